// The SIMD engine's bilinear sampling: taps, texel conversion and blending, bit for bit the
// reference interpreter's.
// Per instruction set: each qf_arb_simd_<target>.cpp includes it through qf_arb_simd_engine_p.h.
#if defined(QF_ARB_SIMD_SAMPLE_P_H_) == defined(HWY_TARGET_TOGGLE)
#ifdef QF_ARB_SIMD_SAMPLE_P_H_
#undef QF_ARB_SIMD_SAMPLE_P_H_
#else
#define QF_ARB_SIMD_SAMPLE_P_H_
#endif

#include <hwy/highway.h>

#include "qf/arb/qf_arb_exec_p.h"
#include "qf/arb/qf_arb_simd_math_p.h"

HWY_BEFORE_NAMESPACE();
namespace qf_arb {
namespace HWY_NAMESPACE {
namespace {

// ---- bilinear sampling ----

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

// A bilinear fetch before it becomes channels: the texel words when every lane sits on a texel
// centre, else the two rows blended along x and the weight of the second (0 to 255 per lane),
// or the first row alone when the second weighs 0 in every lane.
struct TFetched {
  enum { Texels, OneRow, TwoRows } Kind;
  VU Words;
  TRow Top, Bottom;
  VI Fy;
};

HWY_INLINE TFetched fetched_texels(VU words) {
  return {TFetched::Texels, words, {words, words}, {words, words}, hn::Zero(DI())};
}

// Channels r, g, b, a in [0, 1]: what the reference computes.
HWY_INLINE void fetched_channels(const TFetched& f, V* out) {
  const D d;
  switch (f.Kind) {
    case TFetched::Texels:
      unpack(f.Words, out);
      for (int c = 0; c < 4; ++c)
        out[c] = div255(out[c]);
      break;
    case TFetched::OneRow:
      scale_row(f.Top, out);
      break;
    case TFetched::TwoRows:
      blend_y(f.Top, f.Bottom, hn::Mul(hn::ConvertTo(d, f.Fy), hn::Set(d, 1.0f / 256)), out);
      break;
  }
}

// The result word storing fetched_channels() gives, worked out in integers. A channel blended to
// S / 65536 (S = top * 256 + (bottom - top) * Fy, 0 to 255 * 65536, top and bottom the x blends)
// is divided by 255 and rounded, then stored as round(v * 255): the byte is (S + 32768) >> 16,
// checked for every S with both ways the store's multiply-add may round. A channel on a texel
// centre is its byte.
HWY_INLINE VU result_word(const TFetched& f) {
  const DU du;
  const DI di;
  if (f.Kind == TFetched::Texels) return f.Words;
  if (f.Kind == TFetched::OneRow) {
    // S = top * 256: (top + 128) >> 8 per 16-bit half, which cannot carry into the next.
    const VU half = hn::Set(du, 0x00800080u);
    const VU mask = hn::Set(du, 0x00FF00FFu);
    const VU even = hn::And(hn::ShiftRight<8>(hn::Add(f.Top.Even, half)), mask);
    const VU odd = hn::And(hn::ShiftRight<8>(hn::Add(f.Top.Odd, half)), mask);
    return hn::Or(even, hn::ShiftLeft<8>(odd));
  }
  const VI low = hn::Set(di, 0xFFFF);
  auto byte = [&](VU top, VU bottom) {
    const VI t = hn::BitCast(di, top);
    const VI s = hn::Add(hn::ShiftLeft<8>(t), hn::Mul(hn::Sub(hn::BitCast(di, bottom), t), f.Fy));
    return hn::BitCast(du, hn::ShiftRight<16>(hn::Add(s, hn::Set(di, 32768))));
  };
  const VU blue =
      byte(hn::And(f.Top.Even, hn::BitCast(du, low)), hn::And(f.Bottom.Even, hn::BitCast(du, low)));
  const VU red = byte(hn::ShiftRight<16>(f.Top.Even), hn::ShiftRight<16>(f.Bottom.Even));
  const VU green =
      byte(hn::And(f.Top.Odd, hn::BitCast(du, low)), hn::And(f.Bottom.Odd, hn::BitCast(du, low)));
  const VU alpha = byte(hn::ShiftRight<16>(f.Top.Odd), hn::ShiftRight<16>(f.Bottom.Odd));
  return hn::Or(hn::Or(blue, hn::ShiftLeft<8>(green)),
                hn::Or(hn::ShiftLeft<16>(red), hn::ShiftLeft<24>(alpha)));
}

// Bilinear fetch with repeat addressing of a texture that has texels.
HWY_INLINE TFetched fetch(const TArbTexture& tex, V u, V v) {
  const DI di;
  const DU du;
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
    return fetched_texels(linear
                              ? hn::LoadU(du, texels + r0 + first)
                              : hn::GatherIndex(du, texels, hn::Add(hn::Mul(ty.I0, width), tx.I0)));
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
  return {TFetched::TwoRows, t00, blend_x(t00, t10, wx, wx_left), blend_x(t01, t11, wx, wx_left),
          ty.Frac};
}

}  // namespace
}  // namespace HWY_NAMESPACE
}  // namespace qf_arb
HWY_AFTER_NAMESPACE();

#endif
