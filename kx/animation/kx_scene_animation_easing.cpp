// The easing curves of animations: one row per curve, its "in" form; the out and in-out forms are
// the curve mirrored, so no form is written out per curve.
#include "kx/animation/kx_scene_animation.h"

#include <cmath>
#include <iterator>
#include <numbers>

#define KX_ENUM_NAME(name) #name,
const TEnumInfo kxAnimationTypeInfo{"TkxAnimationType", {KX_ANIMATION_TYPES(KX_ENUM_NAME)}};
const TEnumInfo kxInterpolationTypeInfo{"TkxInterpolationType",
                                        {KX_INTERPOLATION_TYPES(KX_ENUM_NAME)}};
#undef KX_ENUM_NAME

namespace {

using std::numbers::pi;

// Every curve's "in" form f(t) on t in [0, 1] with f(0) = 0 and f(1) = 1, with one parameter:
// the power of the polynomial curves, the period of the elastic curve (a fraction of the
// duration), the overshoot of the back curve.
double ease_power(double t, double k) {
  return std::pow(t, k);
}
double ease_sine(double t, double) {
  return 1 - std::cos(t * pi / 2);
}
double ease_expo(double t, double) {
  return t == 0 ? 0 : std::exp2(10 * (t - 1));
}
double ease_circ(double t, double) {
  return -(std::sqrt(1 - t * t) - 1);
}
// Amplitude 1 and s = p / 4; the duration cancels out of (v * duration - s) * 2 pi / p once p
// and s are fractions of it.
double ease_elastic(double t, double p) {
  if (t == 0) return 0;
  if (t == 1) return 1;
  const double v = t - 1;
  return -(std::exp2(10 * v) * std::sin((v - p / 4) * 2 * pi / p));
}
double ease_back(double t, double s) {
  return t * t * ((s + 1) * t - s);
}
// The bounce curve is defined by its out form B: four parabolas, each segment starting where
// the previous one ends (the third at 2 / 2.75).
double bounce_out(double t) {
  constexpr double k = 7.5625;
  if (t < 1 / 2.75) return k * t * t;
  if (t < 2 / 2.75) {
    t -= 1.5 / 2.75;
    return k * t * t + 0.75;
  }
  if (t < 2.5 / 2.75) {
    t -= 2.25 / 2.75;
    return k * t * t + 0.9375;
  }
  t -= 2.625 / 2.75;
  return k * t * t + 0.984375;
}
double ease_bounce(double t, double) {
  return 1 - bounce_out(1 - t);
}

struct EasingRow {
  TkxInterpolationType Interpolation;
  double (*In)(double t, double param);
  double Param;       // for the in and out forms
  double ParamInOut;  // for the in-out form: the elastic and back curves use their own
};

constexpr double kBackOvershoot = 1.70158;

constexpr EasingRow kEasing[] = {
    {kxInterpolationLinear, ease_power, 1, 1},
    {kxInterpolationQuadratic, ease_power, 2, 2},
    {kxInterpolationCubic, ease_power, 3, 3},
    {kxInterpolationQuartic, ease_power, 4, 4},
    {kxInterpolationQuintic, ease_power, 5, 5},
    {kxInterpolationSinusoidal, ease_sine, 0, 0},
    {kxInterpolationExponential, ease_expo, 0, 0},
    {kxInterpolationCircular, ease_circ, 0, 0},
    {kxInterpolationElastic, ease_elastic, 0.3, 0.45},
    {kxInterpolationBack, ease_back, kBackOvershoot, kBackOvershoot * 1.525},
    {kxInterpolationBounce, ease_bounce, 0, 0},
};
static_assert(std::size(kEasing) == kxInterpolationBounce + 1, "one easing row per curve");

constexpr bool rows_in_enum_order() {
  for (size_t i = 0; i < std::size(kEasing); ++i)
    if (kEasing[i].Interpolation != static_cast<int>(i)) return false;
  return true;
}
static_assert(rows_in_enum_order(), "easing rows follow TkxInterpolationType");

}  // namespace

double InterpolateValue(TkxInterpolationType interpolation, TkxAnimationType type, double time,
                        double duration) {
  const auto index = static_cast<size_t>(interpolation);
  const EasingRow& row = kEasing[index < std::size(kEasing) ? index : 0];
  const double t = time / duration;
  switch (type) {
    case kxAnimationIn:
      return row.In(t, row.Param);
    case kxAnimationOut:
      return 1 - row.In(1 - t, row.Param);
    case kxAnimationInOut:
      // The in form squeezed into the first half, the out form into the second.
      if (t < 0.5) return row.In(2 * t, row.ParamInOut) / 2;
      return 1 - row.In(2 - 2 * t, row.ParamInOut) / 2;
  }
  return t;
}
