// The SIMD engine: runs a decoded ARB program over blocks of pixels held as structure of arrays
// (instruction loop outer, vector lanes inner), compiled for every x86 instruction set Highway
// knows and dispatched once at run time to the best one this processor has.
#include "qf/arb/qf_arb.h"

#include <algorithm>
#include <cstring>

#include "qf/arb/qf_arb_exec_p.h"

// Highway re-includes this file once per instruction set: the order of these lines matters.
// clang-format off
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "qf/arb/qf_arb_exec_simd.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>
#include <hwy/contrib/math/math-inl.h>
// clang-format on

HWY_BEFORE_NAMESPACE();
namespace qf_arb {
namespace HWY_NAMESPACE {
namespace {

namespace hn = hwy::HWY_NAMESPACE;
using D = hn::ScalableTag<float>;
using DI = hn::RebindToSigned<D>;
using DU = hn::RebindToUnsigned<D>;
using V = hn::Vec<D>;
using VI = hn::Vec<DI>;
using VU = hn::Vec<DU>;

// 0, 1, 2, ... for every lane; loaded rather than built with Iota, which this Highway version
// assembles through memory lane by lane on some targets.
HWY_ALIGN constexpr int32_t kLaneIndex[64] = {
    0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21,
    22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43,
    44, 45, 46, 47, 48, 49, 50, 51, 52, 53, 54, 55, 56, 57, 58, 59, 60, 61, 62, 63};

HWY_INLINE VI lane_index() {
  return hn::Load(DI(), kLaneIndex);
}

// Everything the instruction kernels of one block need.
struct TBlock {
  const TArbDraw* Draw;
  float* Rows;
  uint32_t* Kill;
  size_t Lanes;  // lanes to compute: the pixels of the block rounded up to whole vectors
  int32_t X0;    // the block's first pixel
  int32_t Y;
  // Column taps of the Tex steps with a TapSlot: four rows of kArbBlock per slot and block
  // column (first texel, second texel, weight, flags), computed on a range's first row.
  int32_t* Taps = nullptr;
  size_t Columns = 0;
  size_t Column = 0;  // the block's index along its row
  bool FillTaps = true;
  // Texture rows kept as four planes of floats, channel / 255 as div255 gives it, for fetches on
  // texel centres: Slots rows of four planes PlaneStride floats apart, direct-mapped by row
  // index, with the texture and row each slot holds. Null when the program keeps none.
  float* Planes = nullptr;
  TArbRowTag* Tags = nullptr;
  size_t Slots = 0;
  size_t PlaneStride = 0;
};

// Clamp to [0, 1] with NaN going to 0, as ArbSaturate does.
HWY_INLINE V saturate(V v) {
  const D d;
  return hn::IfThenElseZero(hn::Gt(v, hn::Zero(d)), hn::Min(v, hn::Set(d, 1.0f)));
}

// ---- transcendental functions, accurate to a few units in the last place ----

HWY_INLINE V ex2(V x) {
  const D d;
  const DI di;
  const V xc = hn::Min(hn::Max(x, hn::Set(d, -127.0f)), hn::Set(d, 129.0f));
  VI n = hn::NearestInt(xc);
  const V f = hn::Sub(xc, hn::ConvertTo(d, n));  // [-0.5, 0.5]
  // 2^f = e^(f ln 2), Taylor series to degree 7: the remainder stays below 1e-8.
  const V p = hn::MulAdd(
      hn::MulAdd(
          hn::MulAdd(hn::MulAdd(hn::MulAdd(hn::MulAdd(hn::MulAdd(hn::Set(d, 1.5252733e-5f), f,
                                                                 hn::Set(d, 1.5403530e-4f)),
                                                      f, hn::Set(d, 1.3333558e-3f)),
                                           f, hn::Set(d, 9.6181291e-3f)),
                                f, hn::Set(d, 5.5504109e-2f)),
                     f, hn::Set(d, 2.4022651e-1f)),
          f, hn::Set(d, 6.9314718e-1f)),
      f, hn::Set(d, 1.0f));
  n = hn::Min(hn::Max(n, hn::Set(di, -126)), hn::Set(di, 128));
  // n = 128 makes the scale infinite, which is the right answer for such arguments.
  const V scale = hn::BitCast(d, hn::ShiftLeft<23>(hn::Add(n, hn::Set(di, 127))));
  return hn::IfThenElseZero(hn::Ge(x, hn::Set(d, -126.0f)), hn::Mul(p, scale));
}

// log2 |x|: -inf at 0, +inf at infinity.
HWY_INLINE V lg2(V x) {
  const D d;
  const DI di;
  const V ax = hn::Abs(x);
  const VI bits = hn::BitCast(di, ax);
  VI e = hn::Sub(hn::ShiftRight<23>(bits), hn::Set(di, 127));
  V m = hn::BitCast(d, hn::Or(hn::And(bits, hn::Set(di, 0x007FFFFF)), hn::Set(di, 0x3F800000)));
  // Keep the mantissa in [sqrt(1/2), sqrt(2)) so the series below converges fast.
  const auto big = hn::Gt(m, hn::Set(d, 1.41421356f));
  m = hn::IfThenElse(big, hn::Mul(m, hn::Set(d, 0.5f)), m);
  e = hn::IfThenElse(hn::RebindMask(di, big), hn::Add(e, hn::Set(di, 1)), e);
  // ln m = 2 atanh(s), s = (m - 1) / (m + 1), |s| < 0.1716.
  const V s = hn::Div(hn::Sub(m, hn::Set(d, 1.0f)), hn::Add(m, hn::Set(d, 1.0f)));
  const V s2 = hn::Mul(s, s);
  const V series = hn::MulAdd(
      hn::MulAdd(hn::MulAdd(hn::MulAdd(hn::MulAdd(hn::Set(d, 1.0f / 11), s2, hn::Set(d, 1.0f / 9)),
                                       s2, hn::Set(d, 1.0f / 7)),
                            s2, hn::Set(d, 1.0f / 5)),
                 s2, hn::Set(d, 1.0f / 3)),
      s2, hn::Set(d, 1.0f));
  const V ln_m = hn::Mul(hn::Mul(hn::Set(d, 2.0f), s), series);
  V r = hn::MulAdd(ln_m, hn::Set(d, 1.44269504f), hn::ConvertTo(d, e));
  const V inf = hn::Set(d, __builtin_inff());
  r = hn::IfThenElse(hn::Lt(ax, hn::Set(d, 1.17549435e-38f)), hn::Neg(inf), r);
  r = hn::IfThenElse(hn::Eq(ax, inf), inf, r);
  return r;
}

HWY_INLINE V power(V a, V b) {
  const D d;
  return hn::IfThenElse(hn::Eq(b, hn::Zero(d)), hn::Set(d, 1.0f), ex2(hn::Mul(b, lg2(a))));
}

// ---- texture fetch ----

struct TTaps {
  VI I0, I1, Frac;
};

HWY_INLINE TTaps taps(V u, int32_t size) {
  const D d;
  const DI di;
  // NaN (from NaN or infinite coordinates) needs no mask here: its conversion below gives the
  // most negative or, fixed up, the most positive integer, and both clamp to taps that fetch
  // exactly what the reference's "first texel" rule fetches (texels size - 1 and 0, halfway).
  // A fraction of exactly 1 (tiny negative u) likewise fetches what u = 0 fetches.
  const V f = hn::Sub(u, hn::Floor(u));
  const V t = hn::Mul(hn::Sub(hn::Mul(f, hn::Set(d, static_cast<float>(size))), hn::Set(d, 0.5f)),
                      hn::Set(d, 256.0f));
  VI ti = hn::NearestInt(t);
  ti = hn::Min(hn::Max(ti, hn::Set(di, -128)), hn::Set(di, size * 256 - 128));
  VI i0 = hn::ShiftRight<8>(ti);
  const VI frac = hn::And(ti, hn::Set(di, 255));
  const VI vsize = hn::Set(di, size);
  i0 = hn::IfThenElse(hn::Lt(i0, hn::Zero(di)), hn::Add(i0, vsize), i0);
  VI i1 = hn::Add(i0, hn::Set(di, 1));
  i1 = hn::IfThenElseZero(hn::Lt(i1, vsize), i1);
  return {i0, i1, frac};
}

// x / 255 correctly rounded, as texture units convert 8-bit channels: the product with the
// reciprocal, corrected once by its residual.
HWY_INLINE V div255(V x) {
  const D d;
  const V r = hn::Set(d, 1.0f / 255);
  const V q = hn::Mul(x, r);
  return hn::MulAdd(hn::NegMulAdd(q, hn::Set(d, 255.0f), x), r, q);
}

// Byte `Shift / 8` of every texel word as a float 0 to 255.
template <int Shift>
HWY_INLINE V channel(VU t) {
  const D d;
  const DI di;
  return hn::ConvertTo(d, hn::BitCast(di, hn::And(hn::ShiftRight<Shift>(t), hn::Set(DU(), 0xFFu))));
}

HWY_INLINE void unpack(VU t, V* out) {
  out[0] = channel<16>(t);
  out[1] = channel<8>(t);
  out[2] = channel<0>(t);
  out[3] = channel<24>(t);
}

// x / 65280 correctly rounded (x in [0, 65280] with 8 fraction bits: checked for every such x).
HWY_INLINE V div65280(V x) {
  const D d;
  const V r = hn::Set(d, 1.0f / 65280);
  const V q = hn::Mul(x, r);
  return hn::MulAdd(hn::NegMulAdd(q, hn::Set(d, 65280.0f), x), r, q);
}

// One row of a bilinear fetch blended along x in fixed point: left * (256 - w) + right * w per
// channel, blue and red in the 16-bit halves of Even, green and alpha in those of Odd. Exact: at
// most 255 * 256, so no half carries into the next.
struct TRow {
  VU Even, Odd;
};

HWY_INLINE TRow blend_x(VU left, VU right, VU w, VU w_left) {
  const DU du;
#if HWY_TARGET != HWY_SCALAR
  const hn::Repartition<uint16_t, DU> d16;
#endif
  const VU mask = hn::Set(du, 0x00FF00FFu);
  // 16-bit multiplies: each product fits its half, and they are cheaper than 32-bit ones.
  // The one-lane scalar target has no 16-bit view of a lane; it multiplies whole lanes with
  // the weight in the low half only, which gives the same halves.
#if HWY_TARGET == HWY_SCALAR
  auto mul = [&](VU a, VU b) { return hn::Mul(a, hn::And(b, hn::Set(du, 0xFFFFu))); };
#else
  auto mul = [&](VU a, VU b) {
    return hn::BitCast(du, hn::Mul(hn::BitCast(d16, a), hn::BitCast(d16, b)));
  };
#endif
  return {hn::Add(mul(hn::And(left, mask), w_left), mul(hn::And(right, mask), w)),
          hn::Add(mul(hn::And(hn::ShiftRight<8>(left), mask), w_left),
                  mul(hn::And(hn::ShiftRight<8>(right), mask), w))};
}

// Blends two rows along y and scales to [0, 1]. Every step is exact until the one rounding
// division, so the result is bit for bit what the reference interpreter computes.
HWY_INLINE void blend_y(const TRow& top, const TRow& bottom, V wy, V* out) {
  const D d;
  const DI di;
  const VU low = hn::Set(DU(), 0xFFFFu);
  auto lerp = [&](VU t, VU b) {
    const V ft = hn::ConvertTo(d, hn::BitCast(di, t));
    const V fb = hn::ConvertTo(d, hn::BitCast(di, b));
    return div65280(hn::MulAdd(hn::Sub(fb, ft), wy, ft));
  };
  out[0] = lerp(hn::ShiftRight<16>(top.Even), hn::ShiftRight<16>(bottom.Even));
  out[1] = lerp(hn::And(top.Odd, low), hn::And(bottom.Odd, low));
  out[2] = lerp(hn::And(top.Even, low), hn::And(bottom.Even, low));
  out[3] = lerp(hn::ShiftRight<16>(top.Odd), hn::ShiftRight<16>(bottom.Odd));
}

// blend_y with a bottom row of weight 0: the same bits, without the lerp.
HWY_INLINE void scale_row(const TRow& top, V* out) {
  const D d;
  const DI di;
  const VU low = hn::Set(DU(), 0xFFFFu);
  auto scale = [&](VU t) { return div65280(hn::ConvertTo(d, hn::BitCast(di, t))); };
  out[0] = scale(hn::ShiftRight<16>(top.Even));
  out[1] = scale(hn::And(top.Odd, low));
  out[2] = scale(hn::And(top.Even, low));
  out[3] = scale(hn::ShiftRight<16>(top.Odd));
}

// The four texels of bilinear taps that do not wrap from the last column to the first, each
// row's pair fetched as one 64-bit word per lane: half as many gathered elements as 32-bit
// gathers, then split into left and right texels. False (nothing fetched) when a lane wraps,
// as its word would hold the wrong right texel and could reach past the texture's end, and on
// instruction sets without gathers.
HWY_INLINE bool gather_pairs(const uint32_t* texels, const TTaps& tx, VI row0, VI row1, VU& t00,
                             VU& t10, VU& t01, VU& t11) {
#if HWY_TARGET <= HWY_AVX2
  const DI di;
  const DU du;
  if (!hn::AllTrue(di, hn::Eq(tx.I1, hn::Add(tx.I0, hn::Set(di, 1))))) return false;
  const hn::Half<DI> dh;
  const hn::Repartition<uint64_t, DU> d64;
  const hn::RebindToSigned<decltype(d64)> di64;
  const auto* base = reinterpret_cast<const uint64_t*>(texels);
  auto pair = [&](VI index, VU& left, VU& right) {
    const auto low = hn::BitCast(
        du, hn::GatherOffset(d64, base,
                             hn::ShiftLeft<2>(hn::PromoteTo(di64, hn::LowerHalf(dh, index)))));
    const auto high = hn::BitCast(
        du, hn::GatherOffset(d64, base,
                             hn::ShiftLeft<2>(hn::PromoteTo(di64, hn::UpperHalf(dh, index)))));
    left = hn::ConcatEven(du, high, low);
    right = hn::ConcatOdd(du, high, low);
  };
  pair(hn::Add(row0, tx.I0), t00, t10);
  pair(hn::Add(row1, tx.I0), t01, t11);
  return true;
#else
  (void)texels, (void)tx, (void)row0, (void)row1, (void)t00, (void)t10, (void)t01, (void)t11;
  return false;
#endif
}

// Bilinear fetch with repeat addressing; result channels r, g, b, a in [0, 1].
HWY_INLINE void sample(const TArbTexture& tex, V u, V v, V* out) {
  const D d;
  const DI di;
  const DU du;
  if (tex.Width <= 0 || tex.Height <= 0 || !tex.Texels) {
    for (int c = 0; c < 4; ++c)
      out[c] = hn::Zero(d);
    return;
  }
  const TTaps tx = taps(u, tex.Width);
  const TTaps ty = taps(v, tex.Height);
  const bool centred = hn::AllTrue(di, hn::Eq(hn::Or(tx.Frac, ty.Frac), hn::Zero(di)));
  // Lanes reading consecutive texels of one row (a texture drawn at its own size, shifted or
  // not) load them with plain vector loads instead of gathers.
  const int32_t first = hn::GetLane(tx.I0);
  const int32_t y0 = hn::GetLane(ty.I0);
  const int32_t y1 = hn::GetLane(ty.I1);
  const VI consecutive = hn::Add(lane_index(), hn::Set(di, first));
  const bool linear = hn::AllTrue(di, hn::Eq(tx.I0, consecutive)) &&
                      hn::AllTrue(di, hn::Eq(tx.I1, hn::Add(consecutive, hn::Set(di, 1)))) &&
                      hn::AllTrue(di, hn::Eq(ty.I0, hn::Set(di, y0))) &&
                      hn::AllTrue(di, hn::Eq(ty.I1, hn::Set(di, y1)));
  const int32_t r0 = y0 * tex.Width;
  const int32_t r1 = y1 * tex.Width;
  const VI width = hn::Set(di, tex.Width);
  const uint32_t* texels = tex.Texels;
  if (centred) {
    // Fetches at texel centres, common in per-pixel filters, need one texel and no blending.
    unpack(linear ? hn::LoadU(du, texels + r0 + first)
                  : hn::GatherIndex(du, texels, hn::Add(hn::Mul(ty.I0, width), tx.I0)),
           out);
    for (int c = 0; c < 4; ++c)
      out[c] = div255(out[c]);
    return;
  }
  VU t00, t10, t01, t11;
  if (linear) {
    t00 = hn::LoadU(du, texels + r0 + first);
    t10 = hn::LoadU(du, texels + r0 + first + 1);
    t01 = hn::LoadU(du, texels + r1 + first);
    t11 = hn::LoadU(du, texels + r1 + first + 1);
  } else {
    const VI row0 = hn::Mul(ty.I0, width);
    const VI row1 = hn::Mul(ty.I1, width);
    if (!gather_pairs(texels, tx, row0, row1, t00, t10, t01, t11)) {
      t00 = hn::GatherIndex(du, texels, hn::Add(row0, tx.I0));
      t10 = hn::GatherIndex(du, texels, hn::Add(row0, tx.I1));
      t01 = hn::GatherIndex(du, texels, hn::Add(row1, tx.I0));
      t11 = hn::GatherIndex(du, texels, hn::Add(row1, tx.I1));
    }
  }
  // The weights in both 16-bit halves of each lane.
  const VU wx = hn::Mul(hn::BitCast(du, tx.Frac), hn::Set(du, 0x00010001u));
  const VU wx_left = hn::Sub(hn::Set(du, 0x01000100u), wx);
  const V wy = hn::Mul(hn::ConvertTo(d, ty.Frac), hn::Set(d, 1.0f / 256));
  blend_y(blend_x(t00, t10, wx, wx_left), blend_x(t01, t11, wx, wx_left), wy, out);
}

// ---- steps: each reads plain rows and writes one result row (a texture fetch four) ----

HWY_INLINE V row(const TBlock& b, const TArbStep& s, int k, size_t i) {
  return hn::Load(D(), b.Rows + s.Src[k] + i);
}

// Runs f(i) over the block's vectors into the step's result row, saturated if asked.
template <class F>
HWY_INLINE void put(const TBlock& b, const TArbStep& s, F f) {
  const D d;
  float* out = b.Rows + s.Dst[0];
  if (s.Saturate) {
    for (size_t i = 0; i < b.Lanes; i += hn::Lanes(d))
      hn::Store(saturate(f(i)), d, out + i);
  } else {
    for (size_t i = 0; i < b.Lanes; i += hn::Lanes(d))
      hn::Store(f(i), d, out + i);
  }
}

// True when every lane of the block samples the texel under its own pixel: the coordinate is
// fragment.texcoord as it is and the texture has the output's size. Up to 4096 texels a side the
// general path provably lands on texel centres too, so this shortcut changes no result.
HWY_INLINE bool fetches_own_texel(const TBlock& b, const TArbStep& s, const TArbTexture& tex) {
  const TArbDraw& draw = *b.Draw;
  return s.Kernel == TArbKernel::Tex && s.Src[0] == kArbRowTexcoordX * kArbBlock &&
         s.Src[1] == kArbRowTexcoordY * kArbBlock && tex.Width == draw.Width &&
         tex.Height == draw.Height && draw.Width <= 4096 && draw.Height <= 4096 &&
         draw.TexcoordBias == 0.5f &&
         draw.TexcoordScaleX == 1.0f / static_cast<float>(draw.Width) &&
         draw.TexcoordScaleY == 1.0f / static_cast<float>(draw.Height) &&
         b.X0 + static_cast<int32_t>(b.Lanes) <= draw.Width && tex.Texels;
}

// Where a fetch's channels go: stored as they are, or handed to the fused multiply (and add).
// Row addresses are worked out once per step, and the texture loops are compiled once per form.
struct TStoreChannels {
  float* Dst[4];
  bool Saturate;
  TStoreChannels(const TBlock& b, const TArbStep& s) : Saturate(s.Saturate) {
    for (int c = 0; c < 4; ++c)
      Dst[c] = b.Rows + s.Dst[c];
  }
  HWY_INLINE void operator()(const V* r, size_t i) const {
    const D d;
    for (int c = 0; c < 4; ++c)
      hn::Store(Saturate ? saturate(r[c]) : r[c], d, Dst[c] + i);
  }
};

// Fetched channels are in [0, 1] already, so a saturated fetch needs no clamp before the multiply.
// Uniform weights are loaded once per step instead of once per vector.
template <TArbFuse Kind, bool UniformWeights>
struct TFuseChannels {
  float* Dst[4];
  const float* Weight[4];
  const float* Addend[4];
  V Uniform[4];
  bool Saturate;
  TFuseChannels(const TBlock& b, const TArbStep& s) : Saturate(s.FuseSaturate) {
    for (int c = 0; c < 4; ++c) {
      Dst[c] = b.Rows + s.Dst[c];
      Weight[c] = b.Rows + s.Weight[c];
      Addend[c] = b.Rows + s.Addend[c];
      Uniform[c] = hn::Load(D(), Weight[c]);
    }
  }
  // Channel by channel, as the separate steps would run lane by lane: a result row that a later
  // channel reads is read after it is written, as it was.
  HWY_INLINE void operator()(const V* r, size_t i) const {
    if (Saturate)
      channels<true>(r, i);
    else
      channels<false>(r, i);
  }
  template <bool Clamp>
  HWY_INLINE void channels(const V* r, size_t i) const {
    const D d;
    for (int c = 0; c < 4; ++c) {
      V m = r[c];
      if constexpr (Kind != TArbFuse::Add)
        m = hn::Mul(m, UniformWeights ? Uniform[c] : hn::Load(d, Weight[c] + i));
      if constexpr (Kind != TArbFuse::Mul) m = hn::Add(m, hn::Load(d, Addend[c] + i));
      hn::Store(Clamp ? saturate(m) : m, d, Dst[c] + i);
    }
  }
};

// Calls run(out) with the step's form of output.
template <class F>
HWY_INLINE void with_channels(const TBlock& b, const TArbStep& s, F run) {
  const bool uniform = s.UniformWeights;
  switch (s.Fuse) {
    case TArbFuse::None:
      run(TStoreChannels(b, s));
      break;
    case TArbFuse::Mul:
      if (uniform)
        run(TFuseChannels<TArbFuse::Mul, true>(b, s));
      else
        run(TFuseChannels<TArbFuse::Mul, false>(b, s));
      break;
    case TArbFuse::Mad:
      if (uniform)
        run(TFuseChannels<TArbFuse::Mad, true>(b, s));
      else
        run(TFuseChannels<TArbFuse::Mad, false>(b, s));
      break;
    case TArbFuse::Add:
      run(TFuseChannels<TArbFuse::Add, false>(b, s));
      break;
  }
}

// Row `y` of `tex` as four planes of floats, from the block's kept rows; converted on a miss.
HWY_INLINE const float* kept_row(const TBlock& b, const TArbTexture& tex, int32_t y) {
  const D d;
  const DU du;
  const size_t slot = static_cast<size_t>(y) % b.Slots;
  float* planes = b.Planes + slot * 4 * b.PlaneStride;
  TArbRowTag& tag = b.Tags[slot];
  if (tag.Texels == tex.Texels && tag.Row == y) return planes;
  tag = {tex.Texels, y};
  const uint32_t* texels = tex.Texels + static_cast<size_t>(y) * static_cast<size_t>(tex.Width);
  const size_t n = hn::Lanes(d);
  const auto width = static_cast<size_t>(tex.Width);
  HWY_ALIGN uint32_t tail[hn::MaxLanes(du)] = {};
  for (size_t x = 0; x < width; x += n) {
    VU t;
    if (x + n <= width) {
      t = hn::LoadU(du, texels + x);
    } else {
      std::memcpy(tail, texels + x, (width - x) * sizeof(uint32_t));
      t = hn::Load(du, tail);
    }
    V r[4];
    unpack(t, r);
    for (int c = 0; c < 4; ++c)
      hn::Store(div255(r[c]), d, planes + static_cast<size_t>(c) * b.PlaneStride + x);
  }
  return planes;
}

// How a vector of kept column taps reads its texels: consecutive texels (plain loads), texels
// within a window of two vectors (two loads and a permutation, AVX-512 only: a picture drawn a
// little larger or smaller, as zoom blurs do), or gathers; and whether all lie on texel centres.
enum : int32_t { kTapsConsecutive = 1, kTapsCentred = 2, kTapsWindow = 4 };

#if HWY_TARGET <= HWY_AVX3
constexpr bool kHaveWindows = true;
// Lanes of the 2N texels in `low` then `high` picked by `index` (0 to 2N - 1).
HWY_INLINE VU pick_two(VU low, VU high, VI index) {
  return VU{_mm512_permutex2var_epi32(low.raw, index.raw, high.raw)};
}
#else
constexpr bool kHaveWindows = false;
HWY_INLINE VU pick_two(VU low, VU, VI) {
  return low;  // never called: no windows without AVX-512
}
#endif

// The first texel of the window holding every texel (both of each tap) of the lanes, or -1 when
// they wrap, span more than two vectors, or the window would reach past the row's end.
HWY_INLINE int32_t window_of(const TTaps& tx, int32_t width) {
  const DI di;
  if (!kHaveWindows || !hn::AllTrue(di, hn::Eq(tx.I1, hn::Add(tx.I0, hn::Set(di, 1))))) return -1;
  const auto span = static_cast<int32_t>(2 * hn::Lanes(di));
  const int32_t low = hn::GetLane(hn::MinOfLanes(di, tx.I0));
  const int32_t high = hn::GetLane(hn::MaxOfLanes(di, tx.I1));
  const int32_t base = std::min(low, width - span);
  return base >= 0 && high - base < span ? base : -1;
}

// Bilinear fetches of a step whose u follows the pixel's column only and v its row only: the
// column taps are the same on every row, so they are worked out once per range and kept, and
// the row taps once per block. The arithmetic is sample()'s, so are the bits.
template <class Out>
HWY_INLINE void run_texture_separable(const TBlock& b, const TArbStep& s, const TArbTexture& tex,
                                      const Out out) {
  const D d;
  const DI di;
  const DU du;
  int32_t* const cache =
      b.Taps + (static_cast<size_t>(s.TapSlot) * b.Columns + b.Column) * 4 * kArbBlock;
  int32_t* const first = cache;
  int32_t* const second = cache + kArbBlock;
  int32_t* const weight = cache + 2 * kArbBlock;
  int32_t* const flags = cache + 3 * kArbBlock;
  if (b.FillTaps) {
    for (size_t i = 0; i < b.Lanes; i += hn::Lanes(d)) {
      const TTaps tx = taps(hn::Load(d, b.Rows + s.Src[0] + i), tex.Width);
      hn::Store(tx.I0, di, first + i);
      hn::Store(tx.I1, di, second + i);
      // The weight in both 16-bit halves of each lane, as blend_x wants it.
      hn::Store(hn::Mul(tx.Frac, hn::Set(di, 0x00010001)), di, weight + i);
      const VI consecutive = hn::Add(lane_index(), hn::Set(di, hn::GetLane(tx.I0)));
      const bool linear = hn::AllTrue(di, hn::Eq(tx.I0, consecutive)) &&
                          hn::AllTrue(di, hn::Eq(tx.I1, hn::Add(consecutive, hn::Set(di, 1))));
      const bool centred = hn::AllTrue(di, hn::Eq(tx.Frac, hn::Zero(di)));
      const int32_t window = linear ? -1 : window_of(tx, tex.Width);
      flags[i] = (linear ? kTapsConsecutive : 0) | (centred ? kTapsCentred : 0) |
                 (window >= 0 ? kTapsWindow : 0);
      // The flags row has room: windows come with 16 lanes, and only each vector's first word
      // holds flags.
      if (kHaveWindows) flags[i + 1] = window;
    }
  }
  // v is the same in every lane of the block.
  const TTaps ty = taps(hn::Load(d, b.Rows + s.Src[1]), tex.Height);
  const int32_t fy = hn::GetLane(ty.Frac);
  const auto width = static_cast<size_t>(tex.Width);
  const uint32_t* const row0 = tex.Texels + static_cast<size_t>(hn::GetLane(ty.I0)) * width;
  const uint32_t* const row1 = tex.Texels + static_cast<size_t>(hn::GetLane(ty.I1)) * width;
  const V wy = hn::Set(d, static_cast<float>(fy) * (1.0f / 256));
  const float* const planes = b.Planes && fy == 0 ? kept_row(b, tex, hn::GetLane(ty.I0)) : nullptr;
  const size_t n = hn::Lanes(d);
  for (size_t i = 0; i < b.Lanes; i += n) {
    const int32_t f = flags[i];
    // The left texels of the lanes' taps in a row, and the right ones when asked.
    auto texels_of = [&](const uint32_t* row, VU& left, VU* right) {
      if (f & kTapsConsecutive) {
        left = hn::LoadU(du, row + first[i]);
        if (right) *right = hn::LoadU(du, row + first[i] + 1);
      } else if (f & kTapsWindow) {
        const int32_t base = flags[i + 1];
        const VU low = hn::LoadU(du, row + base);
        const VU high = hn::LoadU(du, row + base + n);
        const VI index = hn::Sub(hn::Load(di, first + i), hn::Set(di, base));
        left = pick_two(low, high, index);
        if (right) *right = pick_two(low, high, hn::Add(index, hn::Set(di, 1)));
      } else {
        left = hn::GatherIndex(du, row, hn::Load(di, first + i));
        if (right) *right = hn::GatherIndex(du, row, hn::Load(di, second + i));
      }
    };
    V r[4];
    if ((f & kTapsCentred) && fy == 0) {
      // On a texel centre both ways: one texel, no blending.
      if (planes && (f & kTapsConsecutive)) {
        for (int c = 0; c < 4; ++c)
          r[c] = hn::LoadU(d, planes + static_cast<size_t>(c) * b.PlaneStride + first[i]);
      } else {
        VU t;
        texels_of(row0, t, nullptr);
        unpack(t, r);
        for (int c = 0; c < 4; ++c)
          r[c] = div255(r[c]);
      }
    } else {
      const VU wx = hn::BitCast(du, hn::Load(di, weight + i));
      const VU wx_left = hn::Sub(hn::Set(du, 0x01000100u), wx);
      auto blend_row = [&](const uint32_t* texels) {
        VU left, right;
        if (f & kTapsCentred) {
          // Weight 0 on the right texel: the left one times 256.
          texels_of(texels, left, nullptr);
          const VU mask = hn::Set(du, 0x00FF00FFu);
          return TRow{hn::ShiftLeft<8>(hn::And(left, mask)),
                      hn::And(left, hn::Set(du, 0xFF00FF00u))};
        }
        texels_of(texels, left, &right);
        return blend_x(left, right, wx, wx_left);
      };
      const TRow top = blend_row(row0);
      if (fy == 0)
        scale_row(top, r);  // a second row of weight 0 adds exactly nothing
      else
        blend_y(top, blend_row(row1), wy, r);
    }
    out(r, i);
  }
}

template <class Out>
HWY_INLINE void run_texture(const TBlock& b, const TArbStep& s, const Out out) {
  const D d;
  const DU du;
  const TArbTexture& tex = b.Draw->Textures[s.TextureUnit];
  if (s.TapSlot >= 0 && tex.Texels && tex.Width > 0 && tex.Height > 0) {
    run_texture_separable(b, s, tex, out);
    return;
  }
  if (fetches_own_texel(b, s, tex)) {
    const uint32_t* texels =
        tex.Texels + static_cast<size_t>(b.Y) * static_cast<size_t>(tex.Width) + b.X0;
    for (size_t i = 0; i < b.Lanes; i += hn::Lanes(d)) {
      V r[4];
      unpack(hn::LoadU(du, texels + i), r);
      for (int c = 0; c < 4; ++c)
        r[c] = div255(r[c]);
      out(r, i);
    }
    return;
  }
  for (size_t i = 0; i < b.Lanes; i += hn::Lanes(d)) {
    V u = row(b, s, 0, i);
    V v = row(b, s, 1, i);
    if (s.Kernel == TArbKernel::Txp) {
      const V w = row(b, s, 2, i);
      u = hn::Div(u, w);
      v = hn::Div(v, w);
    }
    // TXB's bias selects among mipmap levels; a texture here has one level, so it is unused.
    V r[4];
    sample(tex, u, v, r);
    out(r, i);
  }
}

HWY_INLINE void run_kill(const TBlock& b, const TArbStep& s) {
  const D d;
  const DU du;
  for (size_t i = 0; i < b.Lanes; i += hn::Lanes(d)) {
    auto any = hn::Lt(row(b, s, 0, i), hn::Zero(d));
    for (int c = 1; c < 4; ++c)
      any = hn::Or(any, hn::Lt(row(b, s, c, i), hn::Zero(d)));
    const VU killed = hn::BitCast(du, hn::VecFromMask(d, any));
    hn::Store(hn::Or(hn::Load(du, b.Kill + i), killed), du, b.Kill + i);
  }
}

HWY_INLINE V dot3(const TBlock& b, const TArbStep& s, int second, size_t i) {
  return hn::Add(hn::Add(hn::Mul(row(b, s, 0, i), row(b, s, second, i)),
                         hn::Mul(row(b, s, 1, i), row(b, s, second + 1, i))),
                 hn::Mul(row(b, s, 2, i), row(b, s, second + 2, i)));
}

void run_step(const TBlock& b, const TArbStep& s) {
  const D d;
  const DU du;
  // Row addresses once per step: the loops below then only load, compute and store.
  const float* const p0 = b.Rows + s.Src[0];
  const float* const p1 = b.Rows + s.Src[1];
  const float* const p2 = b.Rows + s.Src[2];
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
      put(b, s, [&](size_t i) { return hn::Cos(d, a(i)); });
      break;
    case TArbKernel::Sin:
      put(b, s, [&](size_t i) { return hn::Sin(d, a(i)); });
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
      put(b, s, [&](size_t i) { return hn::Div(hn::Set(d, 1.0f), hn::Sqrt(hn::Abs(a(i)))); });
      break;
    case TArbKernel::Pow:
      put(b, s, [&](size_t i) { return power(a(i), y(i)); });
      break;
    // Dot products multiply and add in the reference's order, without fused steps, so both
    // paths give the same bits.
    case TArbKernel::Dp3:
      put(b, s, [&](size_t i) { return dot3(b, s, 3, i); });
      break;
    case TArbKernel::Dp4:
      put(b, s, [&](size_t i) {
        const V p3 =
            hn::Add(hn::Add(hn::Mul(a(i), row(b, s, 4, i)), hn::Mul(y(i), row(b, s, 5, i))),
                    hn::Mul(z(i), row(b, s, 6, i)));
        return hn::Add(p3, hn::Mul(row(b, s, 3, i), row(b, s, 7, i)));
      });
      break;
    case TArbKernel::Dph:
      put(b, s, [&](size_t i) { return hn::Add(dot3(b, s, 3, i), row(b, s, 6, i)); });
      break;
    case TArbKernel::Xpd:
      put(b, s,
          [&](size_t i) { return hn::Sub(hn::Mul(a(i), y(i)), hn::Mul(z(i), row(b, s, 3, i))); });
      break;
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
  const TArbProgram& p = *b.Draw->Program;
  for (const TArbUniformRow& u : p.UniformRows) {
    const float value = b.Draw->Uniforms[u.Uniform];
    const V v = hn::Set(d, u.Negate ? -value : value);
    for (size_t i = 0; i < kArbBlock; i += hn::Lanes(d))
      hn::Store(v, d, b.Rows + u.Offset + i);
  }
  TBlock all = b;
  all.Lanes = kArbBlock;
  for (const TArbStep& s : p.Prologue)
    run_step(all, s);
}

// Prepares the block's rows for pixels x0 .. x0 + Lanes - 1 of row y and runs the program.
void run_block(const TBlock& b, int32_t x0, int32_t y) {
  const D d;
  const DU du;
  const TArbDraw& draw = *b.Draw;
  const TArbProgram& p = *draw.Program;
  for (int32_t r : p.ZeroRows)
    for (size_t i = 0; i < b.Lanes; i += hn::Lanes(d))
      hn::Store(hn::Zero(d), d, b.Rows + r * kArbBlock + i);
  if (p.HasKill)
    for (size_t i = 0; i < b.Lanes; i += hn::Lanes(d))
      hn::Store(hn::Zero(du), du, b.Kill + i);
  const V iota = hn::ConvertTo(d, hn::Add(lane_index(), hn::Set(DI(), x0)));
  const V yy = hn::Set(d, static_cast<float>(y));
  for (size_t i = 0; i < b.Lanes; i += hn::Lanes(d)) {
    const V x = hn::Add(iota, hn::Set(d, static_cast<float>(i)));
    if (p.UsesTexcoord) {
      const V bias = hn::Set(d, draw.TexcoordBias);
      hn::Store(hn::Mul(hn::Add(x, bias), hn::Set(d, draw.TexcoordScaleX)), d,
                b.Rows + kArbRowTexcoordX * kArbBlock + i);
      hn::Store(hn::Mul(hn::Add(yy, bias), hn::Set(d, draw.TexcoordScaleY)), d,
                b.Rows + kArbRowTexcoordY * kArbBlock + i);
    }
    if (p.UsesPosition) {
      const V half = hn::Set(d, 0.5f);
      hn::Store(hn::Add(x, half), d, b.Rows + kArbRowPositionX * kArbBlock + i);
      hn::Store(hn::Add(yy, half), d, b.Rows + kArbRowPositionY * kArbBlock + i);
    }
  }
  TBlock first = b;
  first.Lanes = hn::Lanes(d);
  const bool row_values_kept = p.FirstVectorOncePerRow && b.Column > 0;
  for (const TArbStep& s : p.Steps) {
    if (s.FirstRowOnly && !b.FillTaps) continue;
    if (s.FirstVectorOnly) {
      if (!row_values_kept) run_step(first, s);
    } else {
      run_step(b, s);
    }
  }
}

// Packs result.color of `count` lanes into 0xAARRGGBB words; discarded lanes become 0.
void store_block(const TBlock& b, uint32_t* out, size_t count) {
  const D d;
  const DU du;
  const size_t n = hn::Lanes(d);
  HWY_ALIGN uint32_t tail[hn::MaxLanes(du)];
  const float* rows = b.Rows + kArbRowColor * kArbBlock;
  for (size_t i = 0; i < count; i += n) {
    // v lies in [0.5, 255.5], so its truncation is its floor, and 2^23 + floor(v) is exact: the
    // float's low mantissa byte is the channel (cheaper than a checked float-to-int conversion).
    // The shifts drop the exponent bits above it; only the unshifted channel needs a mask.
    auto q = [&](int c) {
      const V v = hn::MulAdd(saturate(hn::Load(d, rows + c * kArbBlock + i)), hn::Set(d, 255.0f),
                             hn::Set(d, 0.5f));
      return hn::BitCast(du, hn::Add(hn::Floor(v), hn::Set(d, 8388608.0f)));
    };
    VU word = hn::Or(hn::Or(hn::ShiftLeft<24>(q(3)), hn::ShiftLeft<16>(q(0))),
                     hn::Or(hn::ShiftLeft<8>(q(1)), hn::And(q(2), hn::Set(du, 0xFFu))));
    if (b.Draw->Program->HasKill) word = hn::AndNot(hn::Load(du, b.Kill + i), word);
    if (i + n <= count) {
      hn::StoreU(word, du, out + i);
    } else {
      hn::Store(word, du, tail);
      std::memcpy(out + i, tail, (count - i) * sizeof(uint32_t));
    }
  }
}

// Kept texture rows per thread: at least 32, room for the 19 rows a vertical blur reads around
// its own and some spread between them, whatever the width (fewer make such a blur convert
// rows again and again); up to 64 while they take no more than this many bytes.
constexpr size_t kKeptRowBytes = 512 * 1024;
constexpr size_t kFewestKeptRows = 32;
constexpr size_t kMostKeptRows = 64;

// Gives the block its kept texture rows when the program keeps them: all empty for a new draw,
// since the textures change from draw to draw.
void keep_rows(TBlock& b, const TArbDraw& draw, TArbScratch& scratch, bool same_draw) {
  if (!draw.Program->KeepTexelRows) return;
  int32_t width = 0;
  for (const TArbTexture& t : draw.Textures)
    if (t.Texels) width = std::max(width, t.Width);
  if (width <= 0) return;
  // Whole vectors of the widest instruction set, so that converting a row's tail stays inside.
  b.PlaneStride = (static_cast<size_t>(width) + 15) / 16 * 16;
  b.Slots =
      std::clamp<size_t>(kKeptRowBytes / (16 * b.PlaneStride), kFewestKeptRows, kMostKeptRows);
  b.Planes = scratch.TexelRows(b.Slots * 4 * b.PlaneStride);
  b.Tags = same_draw ? scratch.RowTags() : scratch.EmptyRowTags(b.Slots);
}

void RunRows(const TArbDraw& draw, int32_t y0, int32_t y1, TArbScratch& scratch) {
  const D d;
  if (y0 >= y1) return;  // nothing run, nothing kept
  scratch.Reserve(draw.Program->EngineRows);
  TBlock b{&draw, scratch.Rows(), scratch.Kill(), 0, 0, 0};
  // Blocks of equal width, whole vectors each: a row of 600 runs as two blocks of 304 and 296
  // lanes rather than 256, 256 and 88, so that the fixed cost of each step is spread evenly.
  const size_t n = hn::Lanes(d);
  b.Columns = static_cast<size_t>((draw.Width + kArbBlock - 1) / kArbBlock);
  const size_t even = (static_cast<size_t>(draw.Width) + b.Columns - 1) / b.Columns;
  const auto width = static_cast<int32_t>((even + n - 1) / n * n);
  b.Taps = scratch.Taps(static_cast<size_t>(draw.Program->TapSlots) * b.Columns * 4 * kArbBlock);
  // Column taps are the same on every row of a draw: a range after the first of this worker
  // finds them kept, with the texture rows it converted.
  const bool same_draw = draw.Serial != 0 && scratch.KeptDraw == draw.Serial;
  scratch.KeptDraw = draw.Serial;
  keep_rows(b, draw, scratch, same_draw);
  start_range(b);
  for (int32_t y = y0; y < y1; ++y) {
    b.FillTaps = y == y0 && !same_draw;
    uint32_t* out = draw.Output + static_cast<size_t>(y) * static_cast<size_t>(draw.Width);
    b.Column = 0;
    for (int32_t x0 = 0; x0 < draw.Width; x0 += width, ++b.Column) {
      const auto count = static_cast<size_t>(std::min<int32_t>(width, draw.Width - x0));
      b.Lanes = (count + n - 1) / n * n;
      b.X0 = x0;
      b.Y = y;
      run_block(b, x0, y);
      store_block(b, out + x0, count);
    }
  }
}

TArbPixelResult EvaluatePixel(const TArbDraw& draw, int32_t x, int32_t y) {
  const D d;
  TArbScratch scratch;
  scratch.Reserve(draw.Program->EngineRows);
  TBlock b{&draw, scratch.Rows(), scratch.Kill(), hn::Lanes(d), x, y};
  b.Columns = 1;
  b.Taps = scratch.Taps(static_cast<size_t>(draw.Program->TapSlots) * b.Columns * 4 * kArbBlock);
  keep_rows(b, draw, scratch, false);
  start_range(b);
  run_block(b, x, y);
  TArbPixelResult r;
  for (int c = 0; c < 4; ++c)
    r.Color[c] = b.Rows[(kArbRowColor + c) * kArbBlock];
  r.Killed = draw.Program->HasKill && b.Kill[0] != 0;
  return r;
}

const char* TargetName() {
  return hwy::TargetName(HWY_TARGET);
}

}  // namespace

}  // namespace HWY_NAMESPACE
}  // namespace qf_arb
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace qf_arb {
HWY_EXPORT(RunRows);
HWY_EXPORT(EvaluatePixel);
HWY_EXPORT(TargetName);
}  // namespace qf_arb

void ArbRunRows(const TArbDraw& draw, int32_t y0, int32_t y1, TArbScratch& scratch) {
  HWY_DYNAMIC_DISPATCH(qf_arb::RunRows)(draw, y0, y1, scratch);
}

TArbPixelResult ArbEvaluatePixelSimd(const TArbDraw& draw, int32_t x, int32_t y) {
  return HWY_DYNAMIC_DISPATCH(qf_arb::EvaluatePixel)(draw, x, y);
}

TArbPixelResult ArbEvaluatePixel(const TArbDraw& draw, int32_t x, int32_t y, bool reference) {
  return reference ? ArbEvaluatePixelReference(draw, x, y) : ArbEvaluatePixelSimd(draw, x, y);
}

const char* ArbSimdTargetName() {
  return HWY_DYNAMIC_DISPATCH(qf_arb::TargetName)();
}
#endif
