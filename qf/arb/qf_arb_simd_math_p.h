// The SIMD engine's vector types, saturation and transcendental functions.
// Per instruction set: each qf_arb_simd_<target>.cpp includes it through qf_arb_simd_engine_p.h.
#if defined(QF_ARB_SIMD_MATH_P_H_) == defined(HWY_TARGET_TOGGLE)
#ifdef QF_ARB_SIMD_MATH_P_H_
#undef QF_ARB_SIMD_MATH_P_H_
#else
#define QF_ARB_SIMD_MATH_P_H_
#endif

#include <hwy/contrib/math/math-inl.h>
#include <hwy/highway.h>

// For lambdas in the pixel loops that the compiler would otherwise call out of line, passing
// their vectors through memory.
#ifndef QF_ARB_INLINE_LAMBDA
#define QF_ARB_INLINE_LAMBDA __attribute__((always_inline))
#endif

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

// 1 / sqrt(|x|), rounded once from double as the reference rounds it. A float square root and a
// float division round twice and land an ulp away now and then, which programs whose phases grow
// large (a wave late in its time) turn into a different texel.
HWY_INLINE V rsq(V x) {
  const D d;
  x = hn::Abs(x);
#if HWY_TARGET == HWY_SCALAR || !HWY_HAVE_FLOAT64
  HWY_ALIGN float lanes[hn::MaxLanes(d)];
  hn::Store(x, d, lanes);
  for (size_t i = 0; i < hn::Lanes(d); ++i)
    lanes[i] = static_cast<float>(1.0 / __builtin_sqrt(static_cast<double>(lanes[i])));
  return hn::Load(d, lanes);
#else
  const hn::Half<D> dh;
  const hn::Rebind<double, decltype(dh)> dd;
  const auto one = hn::Set(dd, 1.0);
  const auto lo = hn::Div(one, hn::Sqrt(hn::PromoteTo(dd, hn::LowerHalf(dh, x))));
  const auto hi = hn::Div(one, hn::Sqrt(hn::PromoteTo(dd, hn::UpperHalf(dh, x))));
  return hn::Combine(d, hn::DemoteTo(dh, hi), hn::DemoteTo(dh, lo));
#endif
}

// Sine (kSine) or cosine. Highway's stay within 3 ulp on [-39000, 39000]; beyond that, and for
// infinities and NaN, their range reduction gives values that are no sine at all, so those lanes
// take the double function the reference takes, rounded once.
template <bool kSine>
HWY_INLINE V sine(V x) {
  const D d;
  constexpr float kReach = 39000.0f;
  const V r = kSine ? hn::Sin(d, x) : hn::Cos(d, x);
  if (HWY_LIKELY(hn::AllTrue(d, hn::Le(hn::Abs(x), hn::Set(d, kReach))))) return r;
  HWY_ALIGN float in[hn::MaxLanes(d)];
  HWY_ALIGN float out[hn::MaxLanes(d)];
  hn::Store(x, d, in);
  hn::Store(r, d, out);
  for (size_t i = 0; i < hn::Lanes(d); ++i)
    if (!(__builtin_fabsf(in[i]) <= kReach))
      out[i] = static_cast<float>(kSine ? __builtin_sin(static_cast<double>(in[i]))
                                        : __builtin_cos(static_cast<double>(in[i])));
  return hn::Load(d, out);
}

// 0, 1, 2, ... for every lane; loaded rather than built with Iota, which this Highway version
// assembles through memory lane by lane on some targets.
HWY_ALIGN constexpr int32_t kLaneIndex[64] = {
    0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21,
    22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43,
    44, 45, 46, 47, 48, 49, 50, 51, 52, 53, 54, 55, 56, 57, 58, 59, 60, 61, 62, 63};

HWY_INLINE VI lane_index() {
  return hn::Load(DI(), kLaneIndex);
}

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

}  // namespace
}  // namespace HWY_NAMESPACE
}  // namespace qf_arb
HWY_AFTER_NAMESPACE();

#endif
