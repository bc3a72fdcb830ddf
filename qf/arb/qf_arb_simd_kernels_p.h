// The SIMD engine's kernels: one step of the plan over a block, each kernel only its arithmetic.
// Per instruction set: each qf_arb_simd_<target>.cpp includes it through qf_arb_simd_engine_p.h.
#if defined(QF_ARB_SIMD_KERNELS_P_H_) == defined(HWY_TARGET_TOGGLE)
#ifdef QF_ARB_SIMD_KERNELS_P_H_
#undef QF_ARB_SIMD_KERNELS_P_H_
#else
#define QF_ARB_SIMD_KERNELS_P_H_
#endif

#include <hwy/highway.h>

#include "qf/arb/qf_arb_simd_block_p.h"
#include "qf/arb/qf_arb_simd_fetch_p.h"
#include "qf/arb/qf_arb_simd_math_p.h"

HWY_BEFORE_NAMESPACE();
namespace qf_arb {
namespace HWY_NAMESPACE {
namespace {

// Marks the lanes where any of the four source rows is negative as discarded.
HWY_INLINE void run_kill(const TBlock& b, const TArbStep& s) {
  const D d;
  const DU du;
  const TSources row(b, s);
  for (size_t i = 0; i < b.Lanes; i += hn::Lanes(d)) {
    auto any = hn::Lt(row(0, i), hn::Zero(d));
    for (int c = 1; c < 4; ++c)
      any = hn::Or(any, hn::Lt(row(c, i), hn::Zero(d)));
    const VU killed = hn::BitCast(du, hn::VecFromMask(d, any));
    hn::Store(hn::Or(hn::Load(du, b.Kill + i), killed), du, b.Kill + i);
  }
}

// The three-component dot product of sources 0 to 2 with sources `second` to `second + 2`.
HWY_INLINE V dot3(const TSources& row, int second, size_t i) {
  return hn::Add(
      hn::Add(hn::Mul(row(0, i), row(second, i)), hn::Mul(row(1, i), row(second + 1, i))),
      hn::Mul(row(2, i), row(second + 2, i)));
}

// Runs one step over the block's lanes: the kernel's arithmetic between loading its source rows
// (in the order of its row in the kernel table) and storing its result rows.
void run_step(const TBlock& b, const TArbStep& s) {
  const D d;
  const DU du;
  // Row addresses once per step: the loops below then only load, compute and store. Kernels
  // of more sources find theirs in a TSources.
  const float* const p0 = b.Row(s.Src[0]);
  const float* const p1 = b.Row(s.Src[1]);
  const float* const p2 = b.Row(s.Src[2]);
  auto a = [&](size_t i) { return hn::Load(d, p0 + i); };
  auto y = [&](size_t i) { return hn::Load(d, p1 + i); };
  auto z = [&](size_t i) { return hn::Load(d, p2 + i); };
  switch (s.Kernel) {
    case TArbKernel::Abs:
      put(b, s, [&](size_t i) { return hn::Abs(a(i)); });
      break;
    case TArbKernel::Add:
      put(b, s, [&](size_t i) { return hn::Add(a(i), y(i)); });
      break;
    case TArbKernel::Cmp:
      put(b, s, [&](size_t i) { return hn::IfThenElse(hn::Lt(a(i), hn::Zero(d)), y(i), z(i)); });
      break;
    case TArbKernel::Flr:
      put(b, s, [&](size_t i) { return hn::Floor(a(i)); });
      break;
    case TArbKernel::Frc:
      put(b, s, [&](size_t i) {
        const V x = a(i);
        return hn::Sub(x, hn::Floor(x));
      });
      break;
    case TArbKernel::Lrp:
      put(b, s, [&](size_t i) {
        const V w = z(i);
        return hn::Add(hn::Mul(a(i), hn::Sub(y(i), w)), w);
      });
      break;
    case TArbKernel::Mad:
      put(b, s, [&](size_t i) { return hn::Add(hn::Mul(a(i), y(i)), z(i)); });
      break;
    case TArbKernel::Max:
      put(b, s, [&](size_t i) { return hn::Max(a(i), y(i)); });
      break;
    case TArbKernel::Min:
      put(b, s, [&](size_t i) { return hn::Min(a(i), y(i)); });
      break;
    case TArbKernel::Mov:
      put(b, s, a);
      break;
    case TArbKernel::Mul:
      put(b, s, [&](size_t i) { return hn::Mul(a(i), y(i)); });
      break;
    case TArbKernel::Neg:
      put(b, s, [&](size_t i) {
        return hn::BitCast(d, hn::Xor(hn::BitCast(du, a(i)), hn::Set(du, 0x80000000u)));
      });
      break;
    case TArbKernel::Sge:
      put(b, s, [&](size_t i) { return hn::IfThenElseZero(hn::Ge(a(i), y(i)), hn::Set(d, 1.0f)); });
      break;
    case TArbKernel::Slt:
      put(b, s, [&](size_t i) { return hn::IfThenElseZero(hn::Lt(a(i), y(i)), hn::Set(d, 1.0f)); });
      break;
    case TArbKernel::Sub:
      put(b, s, [&](size_t i) { return hn::Sub(a(i), y(i)); });
      break;
    case TArbKernel::Cos:
      put(b, s, [&](size_t i) { return sine<false>(a(i)); });
      break;
    case TArbKernel::Sin:
      put(b, s, [&](size_t i) { return sine<true>(a(i)); });
      break;
    case TArbKernel::Ex2:
      put(b, s, [&](size_t i) { return ex2(a(i)); });
      break;
    case TArbKernel::Lg2:
      put(b, s, [&](size_t i) { return lg2(a(i)); });
      break;
    case TArbKernel::Rcp:
      put(b, s, [&](size_t i) { return hn::Div(hn::Set(d, 1.0f), a(i)); });
      break;
    case TArbKernel::Rsq:
      put(b, s, [&](size_t i) { return rsq(a(i)); });
      break;
    case TArbKernel::Pow:
      put(b, s, [&](size_t i) { return power(a(i), y(i)); });
      break;
    // Dot products multiply and add in the reference's order, without fused steps, so both
    // paths give the same bits.
    case TArbKernel::Dp3: {
      const TSources row(b, s);
      put(b, s, [&](size_t i) { return dot3(row, 3, i); });
      break;
    }
    case TArbKernel::Dp4: {
      const TSources row(b, s);
      put(b, s, [&](size_t i) {
        const V p3 = hn::Add(hn::Add(hn::Mul(a(i), row(4, i)), hn::Mul(y(i), row(5, i))),
                             hn::Mul(z(i), row(6, i)));
        return hn::Add(p3, hn::Mul(row(3, i), row(7, i)));
      });
      break;
    }
    case TArbKernel::Dph: {
      const TSources row(b, s);
      put(b, s, [&](size_t i) { return hn::Add(dot3(row, 3, i), row(6, i)); });
      break;
    }
    case TArbKernel::Xpd: {
      const TSources row(b, s);
      put(b, s, [&](size_t i) { return hn::Sub(hn::Mul(a(i), y(i)), hn::Mul(z(i), row(3, i))); });
      break;
    }
    case TArbKernel::Lit:
      put(b, s, [&](size_t i) {
        const V zero = hn::Zero(d);
        const V x = hn::Max(a(i), zero);
        const V w = hn::Min(hn::Max(z(i), hn::Set(d, -128.0f)), hn::Set(d, 128.0f));
        return hn::IfThenElseZero(hn::Gt(x, zero), power(hn::Max(y(i), zero), w));
      });
      break;
    case TArbKernel::Tex:
    case TArbKernel::Txp:
      with_channels(b, s, [&](const auto& out) { run_texture(b, s, out); });
      break;
    case TArbKernel::Kil:
      run_kill(b, s);
      break;
  }
}

// Fills the uniform rows and runs the prologue, whose rows then hold for every block of the
// range: the pixel loop never writes them.
void start_range(const TBlock& b) {
  const D d;
  const TArbPlan& p = b.Draw->Program->Plan;
  for (const TArbUniformRow& u : p.UniformRows) {
    const float value = b.Draw->Uniforms[u.Uniform];
    const V v = hn::Set(d, u.Negate ? -value : value);
    float* const out = b.Row(u.Row);
    for (size_t i = 0; i < kArbBlock; i += hn::Lanes(d))
      hn::Store(v, d, out + i);
  }
  TBlock all = b;
  all.Lanes = kArbBlock;
  for (const TArbStep& s : p.Prologue)
    run_step(all, s);
}

// Fills the texture coordinate and position rows of the block's lanes, pixels x0 onwards of
// row y.
HWY_INLINE void set_coordinates(const TBlock& b, int32_t x0, int32_t y) {
  const D d;
  const TArbDraw& draw = *b.Draw;
  const TArbDecoded& p = draw.Program->Decoded;
  const V iota = hn::ConvertTo(d, hn::Add(lane_index(), hn::Set(DI(), x0)));
  const V yy = hn::Set(d, static_cast<float>(y));
  float* const tx = b.Row(kArbRowTexcoordX);
  float* const ty = b.Row(kArbRowTexcoordY);
  float* const px = b.Row(kArbRowPositionX);
  float* const py = b.Row(kArbRowPositionY);
  for (size_t i = 0; i < b.Lanes; i += hn::Lanes(d)) {
    const V x = hn::Add(iota, hn::Set(d, static_cast<float>(i)));
    if (p.UsesTexcoord) {
      const V bias = hn::Set(d, draw.TexcoordBias);
      hn::Store(hn::Mul(hn::Add(x, bias), hn::Set(d, draw.TexcoordScaleX)), d, tx + i);
      hn::Store(hn::Mul(hn::Add(yy, bias), hn::Set(d, draw.TexcoordScaleY)), d, ty + i);
    }
    if (p.UsesPosition) {
      const V half = hn::Set(d, 0.5f);
      hn::Store(hn::Add(x, half), d, px + i);
      hn::Store(hn::Add(yy, half), d, py + i);
    }
  }
}

// Gives the block room for the plan's column rows, one set per block column, kept in the scratch
// with the column taps.
void keep_columns(TBlock& b, const TArbPlan& plan, TArbScratch& scratch) {
  if (plan.ColumnRowStart == kArbNoColumnRows) return;
  b.ColumnRowStart = plan.ColumnRowStart;
  b.ColumnRows = scratch.ColumnRows(static_cast<size_t>(plan.Rows - plan.ColumnRowStart) *
                                    b.Columns * kArbBlock);
}

}  // namespace
}  // namespace HWY_NAMESPACE
}  // namespace qf_arb
HWY_AFTER_NAMESPACE();

#endif
