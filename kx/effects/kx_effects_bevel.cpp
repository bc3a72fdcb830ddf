// The bevel's shading of one row: the blurred alpha's slope gives a normal, its angle to the
// light lifts or lowers the pixel's lightness. A scalar reference and a SIMD path (Highway,
// chosen at run time) that computes the same operations in the same order.
#include "kx/effects/kx_effects_p.h"

#include <algorithm>
#include <cmath>

#include "kx/core/kx_scene_hsl.h"

// clang-format off
#undef HWY_TARGET_INCLUDE
// Highway includes this very file again for each instruction set, so the path must follow the file
// when it is moved or renamed.
#define HWY_TARGET_INCLUDE "kx/effects/kx_effects_bevel.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>
// clang-format on

#if HWY_ONCE
namespace {

// The alpha as a height from 0 to 1; colour channels play no part in the slope.
float alpha_of(TkxColor c) {
  return static_cast<float>(c >> 24) / 255;
}

// One pixel with alpha a > 0 at column j.
TkxColor bevel_pixel(TkxColor px, const TkxColor* blurred, const TkxColor* below, int j,
                     const TkxBevelLight& light) {
  const uint32_t a = px >> 24;
  // Both slopes are measured against the pixel diagonally below right, so column j + 1 and the row
  // below must exist.
  const float e = alpha_of(blurred[j + 1]) - alpha_of(below[j + 1]);
  const float f = alpha_of(below[j]) - alpha_of(below[j + 1]);
  // Normal (-e, 1, -f) against the light (cos d, 0, sin d).
  const float len = light.Length * std::sqrt(e * e + 1 + f * f);
  // A flat area has e = f = 0, so l is 0 and the lightness stays. With light at 45 degrees, e =
  // 0.2 and f = 0 give l of about -0.139; a Lift of 4 then darkens by 0.55. The comparison avoids
  // a division by zero for a light of no length.
  const float l = len > 1e-40f ? (-e * light.X - f * light.Z) / len : 1;
  return PremultiplyColor(
      MakeColor(ChangeHSL(px, 0, 0, light.Lift * l), static_cast<float>(a) / 255));
}

}  // namespace

void kxBevelRowReference(TkxColor* row, const TkxColor* blurred, const TkxColor* below, int width,
                         const TkxBevelLight& light) {
  // Stops before the last column, which has no right neighbour; a width of 1 or less does nothing.
  // Transparent pixels are skipped.
  for (int j = 0; j < width - 1; ++j)
    if (row[j] >> 24) row[j] = bevel_pixel(row[j], blurred, below, j, light);
}
#endif

// Code from here to HWY_AFTER_NAMESPACE is compiled once for each instruction set, in a namespace
// of its own, so it must stay outside the HWY_ONCE blocks.
HWY_BEFORE_NAMESPACE();
namespace kx_bevel {
namespace HWY_NAMESPACE {
namespace {

namespace hn = hwy::HWY_NAMESPACE;
using DF = hn::ScalableTag<float>;
using DU = hn::RebindToUnsigned<DF>;
using DI = hn::RebindToSigned<DF>;
using VF = hn::Vec<DF>;
using VU = hn::Vec<DU>;

VF byte_of(VU c, int shift) {
  const DF df;
  const DU du;
  const DI di;
  // The value is at most 255, so viewing it as signed keeps it unchanged and allows the signed
  // conversion to float.
  return hn::ConvertTo(df,
                       hn::BitCast(di, hn::And(hn::ShiftRightSame(c, shift), hn::Set(du, 0xFF))));
}

VF clamp01(VF v) {
  const DF df;
  return hn::Min(hn::Max(v, hn::Zero(df)), hn::Set(df, 1.0f));
}

// ChangeHSL's hue_to_channel, every branch computed and the right one kept.
VF hue_to_channel(VF p, VF q, VF t) {
  const DF df;
  const auto one = hn::Set(df, 1.0f);
  t = hn::IfThenElse(hn::Lt(t, hn::Zero(df)), hn::Add(t, one), t);
  t = hn::IfThenElse(hn::Gt(t, one), hn::Sub(t, one), t);
  const auto qp = hn::Sub(q, p);
  const auto rise = hn::Add(p, hn::Mul(hn::Mul(qp, hn::Set(df, 6.0f)), t));
  const auto fall =
      hn::Add(p, hn::Mul(hn::Mul(qp, hn::Sub(hn::Set(df, 2.0f / 3), t)), hn::Set(df, 6.0f)));
  // The widest range is applied first and the narrowest last, so the last match wins just as the
  // first return wins in the scalar code: t = 0.1 passes through fall and q and ends as rise.
  auto out = p;
  out = hn::IfThenElse(hn::Lt(t, hn::Set(df, 2.0f / 3)), fall, out);
  out = hn::IfThenElse(hn::Lt(t, hn::Set(df, 0.5f)), q, out);
  out = hn::IfThenElse(hn::Lt(t, hn::Set(df, 1.0f / 6)), rise, out);
  return out;
}

// Rounded to nearest byte as ChangeHSL rounds: floor(v * 255 + 0.5) of v limited to 0 .. 1.
VU to_byte(VF v) {
  const DF df;
  const DU du;
  const DI di;
  return hn::BitCast(
      du, hn::ConvertTo(
              di, hn::Floor(hn::Add(hn::Mul(clamp01(v), hn::Set(df, 255.0f)), hn::Set(df, 0.5f)))));
}

// floor(n / 255) for n <= 65535, as PremultiplyColor computes it.
VU div255(VU n) {
  // Avoids a vector division: 65025 gives (65025 + 1 + 254) >> 8 = 255, and 254 gives 255 >> 8 =
  // 0.
  const DU du;
  return hn::ShiftRight<8>(hn::Add(hn::Add(n, hn::Set(du, 1)), hn::ShiftRight<8>(n)));
}

void BevelRow(TkxColor* row, const TkxColor* blurred, const TkxColor* below, int width,
              const TkxBevelLight& light) {
  // Each step below mirrors bevel_pixel and ChangeHSL, down to the order of operations. Reordering
  // them or fusing a multiply with an add could round differently and make vector pixels differ
  // from those of the scalar tail.
  const DF df;
  const DU du;
  const DI di;
  const size_t n = hn::Lanes(df);
  // Holds 255 itself, not its inverse, and is used as a divisor; multiplying by 1/255 could round
  // differently from the scalar division.
  const auto inv255 = hn::Set(df, 255.0f);
  const auto one = hn::Set(df, 1.0f);
  const auto half = hn::Set(df, 0.5f);
  const auto zero = hn::Zero(df);
  int j = 0;
  // The loads at j + 1 read up to column j + n, so j + n may not pass width - 1. With a width of
  // 10 and 4 lanes the loop handles columns 0 to 7, and the tail gets column 8.
  for (; j + static_cast<int>(n) <= width - 1; j += static_cast<int>(n)) {
    const VU px = hn::LoadU(du, row + j);
    const VU a = hn::ShiftRight<24>(px);
    // Marks the lanes with some alpha; the others are computed as well, but their results are
    // dropped at the store.
    const auto live = hn::RebindMask(df, hn::Gt(hn::BitCast(di, a), hn::Zero(di)));
    // A vector of transparent pixels needs no work and no store, which saves time in the empty
    // margins.
    if (hn::AllFalse(df, live)) continue;
    const auto b_right = hn::Div(byte_of(hn::LoadU(du, blurred + j + 1), 24), inv255);
    const auto b_corner = hn::Div(byte_of(hn::LoadU(du, below + j + 1), 24), inv255);
    const auto b_below = hn::Div(byte_of(hn::LoadU(du, below + j), 24), inv255);
    const auto e = hn::Sub(b_right, b_corner);
    const auto f = hn::Sub(b_below, b_corner);
    const auto len = hn::Mul(hn::Set(df, light.Length),
                             hn::Sqrt(hn::Add(hn::Add(hn::Mul(e, e), one), hn::Mul(f, f))));
    const auto dot =
        hn::Sub(hn::Mul(hn::Neg(e), hn::Set(df, light.X)), hn::Mul(f, hn::Set(df, light.Z)));
    const auto l = hn::IfThenElse(hn::Gt(len, hn::Set(df, 1e-40f)), hn::Div(dot, len), one);
    const auto dl = hn::Mul(hn::Set(df, light.Lift), l);

    // ChangeHSL(px, 0, 0, dl).
    const auto r = hn::Div(byte_of(px, 16), inv255);
    const auto g = hn::Div(byte_of(px, 8), inv255);
    const auto b = hn::Div(byte_of(px, 0), inv255);
    const auto mx = hn::Max(hn::Max(r, g), b), mn = hn::Min(hn::Min(r, g), b);
    const auto l0 = hn::Div(hn::Add(mx, mn), hn::Set(df, 2.0f));
    const auto d = hn::Sub(mx, mn);
    // In grey lanes d is 0 and the divisions below give no usable number. That does no harm,
    // because h and s are replaced by 0 in these lanes before anything else uses them.
    const auto grey = hn::Eq(mx, mn);
    const auto s_low = hn::Div(d, hn::Add(mx, mn));
    const auto s_high = hn::Div(d, hn::Sub(hn::Sub(hn::Set(df, 2.0f), mx), mn));
    auto s = hn::IfThenElse(hn::Gt(l0, half), s_high, s_low);
    const auto h_r =
        hn::Add(hn::Div(hn::Sub(g, b), d), hn::IfThenElseZero(hn::Lt(g, b), hn::Set(df, 6.0f)));
    const auto h_g = hn::Add(hn::Div(hn::Sub(b, r), d), hn::Set(df, 2.0f));
    const auto h_b = hn::Add(hn::Div(hn::Sub(r, g), d), hn::Set(df, 4.0f));
    // Red is tested before green, as in ChangeHSL, so that ties between the largest channels
    // choose the same formula.
    auto h = hn::IfThenElse(hn::Eq(mx, r), h_r, hn::IfThenElse(hn::Eq(mx, g), h_g, h_b));
    h = hn::Div(h, hn::Set(df, 6.0f));
    h = hn::IfThenElse(grey, zero, h);
    s = hn::IfThenElse(grey, zero, s);
    // The added zeros stand for the hue and saturation deltas, which are 0 for the bevel.
    h = clamp01(hn::Add(h, zero));
    s = clamp01(hn::Add(s, zero));
    const auto lt = clamp01(hn::Add(l0, dl));
    const auto q = hn::IfThenElse(hn::Lt(lt, half), hn::Mul(lt, hn::Add(one, s)),
                                  hn::Sub(hn::Add(lt, s), hn::Mul(lt, s)));
    const auto p = hn::Sub(hn::Mul(hn::Set(df, 2.0f), lt), q);
    const auto third = hn::Set(df, 1.0f / 3);
    // Lanes without saturation take the lightness for all three channels, like the s > 0 test in
    // ChangeHSL.
    const auto coloured = hn::Gt(s, zero);
    const auto ro = hn::IfThenElse(coloured, hue_to_channel(p, q, hn::Add(h, third)), lt);
    const auto go = hn::IfThenElse(coloured, hue_to_channel(p, q, h), lt);
    const auto bo = hn::IfThenElse(coloured, hue_to_channel(p, q, hn::Sub(h, third)), lt);

    // MakeColor(c, a / 255): the alpha a becomes trunc(a / 255 * a); then premultiplied.
    const auto af = hn::ConvertTo(df, hn::BitCast(di, a));
    const VU a2 = hn::BitCast(du, hn::ConvertTo(di, hn::Mul(hn::Div(af, inv255), af)));
    const VU full = hn::Set(du, 255);
    const VU alpha = hn::IfThenElse(hn::Eq(a, full), a, a2);
    // A channel times alpha is at most 255 * 255 = 65025, which is within the range div255
    // accepts.
    const VU out = hn::Or(
        hn::Or(hn::ShiftLeft<24>(alpha), hn::ShiftLeft<16>(div255(hn::Mul(to_byte(ro), alpha)))),
        hn::Or(hn::ShiftLeft<8>(div255(hn::Mul(to_byte(go), alpha))),
               div255(hn::Mul(to_byte(bo), alpha))));
    // Transparent lanes get their old pixel back. Row starts and the j + 1 loads need not be
    // aligned, hence the unaligned forms.
    hn::StoreU(hn::IfThenElse(hn::RebindMask(du, live), out, px), du, row + j);
  }
  // The tail, fewer than a vector of pixels, through the reference.
  if (j < width - 1) kxBevelRowReference(row + j, blurred + j, below + j, width - j, light);
}

}  // namespace
}  // namespace HWY_NAMESPACE
}  // namespace kx_bevel
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace kx_bevel {
// Builds the table of the compiled versions of BevelRow. It belongs in the part compiled once,
// after all versions have been declared.
HWY_EXPORT(BevelRow);
}  // namespace kx_bevel

// Keeps no state between calls, so several threads may shade different rows at once, provided that
// blurred and below are not rows being written.
void kxBevelRow(TkxColor* row, const TkxColor* blurred, const TkxColor* below, int width,
                const TkxBevelLight& light) {
  // Picks the version for the best instruction set that the running processor supports.
  HWY_DYNAMIC_DISPATCH(kx_bevel::BevelRow)(row, blurred, below, width, light);
}
#endif
