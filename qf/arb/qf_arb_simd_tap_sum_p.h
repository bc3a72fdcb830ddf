// The tap-sum kernel: a draw of a program that sums weighted fetches on kept taps (TArbTapSum),
// run in 16-bit fixed point over the texture's bytes instead of the steps. The taps become terms
// (texture row, column offset, weight); terms of equal weight are added in pairs before their one
// multiply (symmetric taps folded). Results are within 1 level of the steps' and the same on
// every target and thread count: every pixel's arithmetic is the same lane by lane, in vectors
// or one lane at a time.
// Per instruction set: each qf_arb_simd_<target>.cpp includes it through qf_arb_simd_engine_p.h.
#if defined(QF_ARB_SIMD_TAP_SUM_P_H_) == defined(HWY_TARGET_TOGGLE)
#ifdef QF_ARB_SIMD_TAP_SUM_P_H_
#undef QF_ARB_SIMD_TAP_SUM_P_H_
#else
#define QF_ARB_SIMD_TAP_SUM_P_H_
#endif

#include <hwy/highway.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "qf/arb/qf_arb_scratch_p.h"
#include "qf/arb/qf_arb_simd_kernels_p.h"
#include "qf/arb/qf_arb_tap_sum_p.h"

HWY_BEFORE_NAMESPACE();
namespace qf_arb {
namespace HWY_NAMESPACE {
namespace {

using D16 = hn::ScalableTag<uint16_t>;

// One channel pair (a 16-bit half of a texel word) of a pixel: the lane arithmetic of
// sum_lanes, one lane at a time.
inline uint16_t sum_lane(const TArbTapTerms& t, size_t i) {
  auto part = [&](const std::vector<TArbTapTerm>& terms, uint32_t bias, uint32_t shift) {
    uint32_t acc = bias;
    for (const TArbTapTerm& q : terms) {
      uint32_t v = (q.A[i] >> shift) & 0xFFu;
      if (q.B) v += (q.B[i] >> shift) & 0xFFu;
      acc = (acc + (((v << 7) * q.W) >> 16)) & 0xFFFFu;
    }
    return acc;
  };
  uint16_t word = 0;
  for (uint32_t shift : {0u, 8u}) {
    const uint32_t pos = part(t.Pos, t.PosBias, shift), neg = part(t.Neg, t.NegBias, shift);
    const uint32_t v = std::min<uint32_t>(pos > neg ? pos - neg : 0, kArbTapSumFull);
    word = static_cast<uint16_t>(word | (((v + 64) >> 7) << shift));
  }
  return word;
}

// `kVectors` vectors of channel pairs from i on: each term's weight and sources are read once for
// all of them, and the sums stay in registers.
template <size_t kVectors>
HWY_INLINE void sum_vectors(const TArbTapTerms& t, uint16_t* out, size_t i) {
  const D16 d;
  const size_t n = hn::Lanes(d);
  using V16 = hn::Vec<D16>;
  const auto low = hn::Set(d, 0xFF);
  auto add = [&](const std::vector<TArbTapTerm>& terms, uint32_t bias, V16* even, V16* odd) {
    for (size_t v = 0; v < kVectors; ++v)
      even[v] = odd[v] = hn::Set(d, static_cast<uint16_t>(bias));
    for (const TArbTapTerm& q : terms) {
      const auto w = hn::Set(d, static_cast<uint16_t>(q.W));
      for (size_t v = 0; v < kVectors; ++v) {
        const auto a = hn::LoadU(d, q.A + i + v * n);
        auto e = hn::And(a, low);
        auto o = hn::ShiftRight<8>(a);
        if (q.B) {
          const auto b = hn::LoadU(d, q.B + i + v * n);
          e = hn::Add(e, hn::And(b, low));
          o = hn::Add(o, hn::ShiftRight<8>(b));
        }
        even[v] = hn::Add(even[v], hn::MulHigh(hn::ShiftLeft<7>(e), w));
        odd[v] = hn::Add(odd[v], hn::MulHigh(hn::ShiftLeft<7>(o), w));
      }
    }
  };
  V16 pe[kVectors], po[kVectors], ne[kVectors], no[kVectors];
  add(t.Pos, t.PosBias, pe, po);
  add(t.Neg, t.NegBias, ne, no);
  const auto full = hn::Set(d, kArbTapSumFull);
  const auto half = hn::Set(d, 64);
  for (size_t v = 0; v < kVectors; ++v) {
    const auto e = hn::ShiftRight<7>(hn::Add(hn::Min(hn::SaturatedSub(pe[v], ne[v]), full), half));
    const auto o = hn::ShiftRight<7>(hn::Add(hn::Min(hn::SaturatedSub(po[v], no[v]), full), half));
    hn::StoreU(hn::Or(e, hn::ShiftLeft<8>(o)), d, out + i + v * n);
  }
}

// The channel pairs [0, count) of a span: every term's sources and `out` start at the span.
void sum_lanes(const TArbTapTerms& t, uint16_t* out, size_t count) {
  const size_t n = hn::Lanes(D16());
  // Four vectors' sums take 16 registers: all of them on targets with 16, which then spill a
  // little, half of them on those with 32.
  constexpr size_t kWide = 4;
  size_t i = 0;
  for (; i + kWide * n <= count; i += kWide * n)
    sum_vectors<kWide>(t, out, i);
  for (; i + n <= count; i += n)
    sum_vectors<1>(t, out, i);
  for (; i < count; ++i)
    out[i] = sum_lane(t, i);
}

// Runs the steps that work out the fetches' coordinates (first-row and first-vector steps) for
// the block, and hands each tap's coordinate rows to `seen(tap, u, v)`.
template <class F>
void tap_coordinates(TBlock& b, const TArbPlan& plan, bool columns, F seen) {
  const D d;
  TBlock first = b;
  first.Lanes = hn::Lanes(d);
  size_t tap = 0;
  for (size_t i = 0; i < plan.Steps.size(); ++i) {
    const TArbStep& s = plan.Steps[i];
    if (tap < plan.TapSum.Taps.size() && plan.TapSum.Taps[tap].Step == static_cast<int32_t>(i)) {
      seen(tap++, b.Row(s.Src[0]), b.Row(s.Src[1]));
      continue;
    }
    if (s.Runs == TArbRuns::FirstRow && columns) {
      run_step(b, s);
    } else if (s.Runs == TArbRuns::FirstVector) {
      run_step(first, s);
      if (s.Splat && columns) {
        float* const out = b.Row(s.Dst[0]);
        const V v = hn::Load(d, out);
        for (size_t k = hn::Lanes(d); k < b.Lanes; k += hn::Lanes(d))
          hn::Store(v, d, out + k);
      }
    }
  }
}

// The column taps of every tap over the draw's width, into memory.Columns.
void column_taps(TBlock& b, const TArbDraw& draw, int32_t y, TArbTapSumMemory& m) {
  const D d;
  const DI di;
  const size_t n = hn::Lanes(d);
  const int32_t width = draw.Width;
  const size_t tap_count = draw.Program->Plan.TapSum.Taps.size();
  const int32_t tex_width = draw.Textures[draw.Program->Plan.TapSum.Unit].Width;
  m.Columns.resize(tap_count * 3 * static_cast<size_t>(width));
  HWY_ALIGN int32_t lanes[3][hn::MaxLanes(di)];
  b.Column = 0;
  for (int32_t x0 = 0; x0 < width; x0 += kArbBlock, ++b.Column) {
    const auto count = static_cast<size_t>(std::min<int32_t>(kArbBlock, width - x0));
    b.Lanes = (count + n - 1) / n * n;
    b.X0 = x0;
    b.Y = y;
    set_coordinates(b, x0, y);
    tap_coordinates(b, draw.Program->Plan, true, [&](size_t k, const float* u, const float*) {
      int32_t* out = m.Columns.data() + k * 3 * static_cast<size_t>(width);
      for (size_t i = 0; i < count; i += n) {
        const TTaps t = taps(hn::Load(d, u + i), tex_width);
        hn::Store(t.I0, di, lanes[0]);
        hn::Store(t.I1, di, lanes[1]);
        hn::Store(t.Frac, di, lanes[2]);
        for (size_t j = 0; j < n && i + j < count; ++j)
          for (int c = 0; c < 3; ++c)
            out[static_cast<size_t>(c) * static_cast<size_t>(width) + x0 + i + j] = lanes[c][j];
      }
    });
  }
}

// Output rows [y0, y1) of a draw whose program has a tap sum; false when the draw's weights do
// not suit the kernel (the steps then run it).
bool tap_sum_rows(const TArbDraw& draw, int32_t y0, int32_t y1, TArbScratch& scratch) {
  const D d;
  const TArbPlan& plan = draw.Program->Plan;
  const TArbTexture& tex = draw.Textures[plan.TapSum.Unit];
  if (plan.TapSum.Taps.empty() || !tex.Texels || tex.Width <= 0 || tex.Height <= 0 ||
      draw.Width <= 0)
    return false;
  scratch.Reserve(plan.Rows);
  TBlock b{&draw, scratch.Rows(), scratch.Kill(), kArbBlock, 0, y0};
  b.Columns = static_cast<size_t>((draw.Width + kArbBlock - 1) / kArbBlock);
  keep_columns(b, plan, scratch);
  start_range(b);
  TArbTapSumMemory& m = scratch.TapSum;
  if (!ArbTapSumWeights(
          plan.TapSum, [&](int32_t row) { return b.Row(row)[0]; }, m.Weights))
    return false;
  if (draw.Serial == 0 || m.Draw != draw.Serial || m.Width != draw.Width) {
    column_taps(b, draw, y0, m);
    ArbTapSumColumns(m, draw.Width, tex.Width, plan.TapSum.Taps.size());
    m.Draw = draw.Serial;
    m.Width = draw.Width;
  }
  if (!ArbTapSumCovers(m)) return false;
  m.Rows.resize(plan.TapSum.Taps.size());
  TBlock first = b;
  first.Lanes = hn::Lanes(d);
  first.Column = 0;
  for (int32_t y = y0; y < y1; ++y) {
    set_coordinates(first, 0, y);
    tap_coordinates(first, plan, false, [&](size_t k, const float*, const float* v) {
      const TArbTap t = ArbTapOf(v[0], tex.Height);
      m.Rows[k] = {t.I0, t.I1, t.Frac};
    });
    uint32_t* out = draw.Output + static_cast<size_t>(y) * static_cast<size_t>(draw.Width);
    ArbTapSumRow(m, tex, out, y, draw.Width, sum_lanes);
  }
  return true;
}

}  // namespace
}  // namespace HWY_NAMESPACE
}  // namespace qf_arb
HWY_AFTER_NAMESPACE();

#endif
