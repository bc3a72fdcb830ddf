// The easing curves of animations: every curve in every form against the textbook formulas, and
// the published names and defaults of the float animation.
#include "kx/animation/kx_scene_animation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>

#include "kx/animation/kx_ani.h"

namespace {

// Checks the easing function and the metadata of the float animation against fixed expectations. A
// table pairs each curve and form with its eased value at two points, and one test feeds those
// rows through InterpolateValue, passing elapsed time and duration rather than a ready fraction. A
// second test looks up enum names in both directions, reads the defaults of a freshly built
// animation and searches its property table by name. The two tests share no mutable state, so they
// can run in either order.
struct EasingCase {
  TkxInterpolationType interpolation;
  TkxAnimationType type;
  // Lies in the first half of the run, where an in-out form follows its accelerating branch:
  // quadratic gives 2 * 0.25^2 = 0.125.
  double at_quarter;  // E at t = 0.25
  // Lies in the second half, so in-out forms take their other branch: quadratic gives 1 - 2 *
  // 0.4^2 = 0.68.
  double at_60;       // E at t = 0.6
};

// Values computed from the curves' textbook formulas, independently of the mirrored table.
const EasingCase kEasingCases[] = {
    {kxInterpolationLinear, kxAnimationIn, 0.25, 0.6},
    {kxInterpolationLinear, kxAnimationOut, 0.25, 0.6},
    {kxInterpolationLinear, kxAnimationInOut, 0.25, 0.6},
    {kxInterpolationQuadratic, kxAnimationIn, 0.0625, 0.36},
    {kxInterpolationQuadratic, kxAnimationOut, 0.4375, 0.84},
    {kxInterpolationQuadratic, kxAnimationInOut, 0.125, 0.68},
    {kxInterpolationCubic, kxAnimationIn, 0.015625, 0.216},
    {kxInterpolationCubic, kxAnimationOut, 0.578125, 0.936},
    {kxInterpolationCubic, kxAnimationInOut, 0.0625, 0.744},
    {kxInterpolationQuartic, kxAnimationIn, 0.00390625, 0.1296},
    {kxInterpolationQuartic, kxAnimationOut, 0.68359375, 0.9744},
    {kxInterpolationQuartic, kxAnimationInOut, 0.03125, 0.7952},
    {kxInterpolationQuintic, kxAnimationIn, 0.0009765625, 0.07776},
    {kxInterpolationQuintic, kxAnimationOut, 0.762695312, 0.98976},
    {kxInterpolationQuintic, kxAnimationInOut, 0.015625, 0.83616},
    {kxInterpolationSinusoidal, kxAnimationIn, 0.0761204675, 0.412214748},
    {kxInterpolationSinusoidal, kxAnimationOut, 0.382683432, 0.809016994},
    {kxInterpolationSinusoidal, kxAnimationInOut, 0.146446609, 0.654508497},
    {kxInterpolationExponential, kxAnimationIn, 0.00552427173, 0.0625},
    {kxInterpolationExponential, kxAnimationOut, 0.823223305, 0.984375},
    {kxInterpolationExponential, kxAnimationInOut, 0.015625, 0.875},
    {kxInterpolationCircular, kxAnimationIn, 0.0317541634, 0.2},
    {kxInterpolationCircular, kxAnimationOut, 0.661437828, 0.916515139},
    {kxInterpolationCircular, kxAnimationInOut, 0.0669872981, 0.8},
    {kxInterpolationElastic, kxAnimationIn, -0.00552427173, -0.03125},
    {kxInterpolationElastic, kxAnimationOut, 0.911611652, 0.984375},
    {kxInterpolationElastic, kxAnimationInOut, 0.0119694444, 1.11746158},
    {kxInterpolationBack, kxAnimationIn, -0.0641365625, -0.02902752},
    {kxInterpolationBack, kxAnimationOut, 0.817409688, 1.09935168},
    {kxInterpolationBack, kxAnimationInOut, -0.0996818437, 0.910074208},
    {kxInterpolationBounce, kxAnimationIn, 0.02734375, 0.09},
    {kxInterpolationBounce, kxAnimationOut, 0.47265625, 0.7725},
    {kxInterpolationBounce, kxAnimationInOut, 0.1171875, 0.65125},
};

}  // namespace

TEST(AnimationEasing, EveryCurveInEveryForm) {
  // Eleven curves times three forms. The count catches a dropped row, but not a row entered twice
  // in place of another.
  ASSERT_EQ(std::size(kEasingCases), 33u);
  for (const EasingCase& c : kEasingCases) {
    // The std::string comes first so that + joins text; the trace names the curve and form in any
    // failure of this iteration.
    SCOPED_TRACE(std::string(kxInterpolationTypeInfo.NameOf(c.interpolation)) + " " +
                 kxAnimationTypeInfo.NameOf(c.type));
    // A duration of 2 s: the elastic period is a fraction of the duration, which must cancel.
    EXPECT_NEAR(InterpolateValue(c.interpolation, c.type, 0, 2), 0, 1e-12);
    // The end must be exact even where the bare formula falls short: exponential out, 1 -
    // 2^(-10t), gives only about 0.99902 at t = 1.
    EXPECT_NEAR(InterpolateValue(c.interpolation, c.type, 2, 2), 1, 1e-12);
    // 0.5 s of 2 s is t = 0.25. The tolerance is looser than at the ends because the table holds
    // values rounded to about nine significant digits.
    EXPECT_NEAR(InterpolateValue(c.interpolation, c.type, 0.5, 2), c.at_quarter, 1e-8);
    EXPECT_NEAR(InterpolateValue(c.interpolation, c.type, 1.2, 2), c.at_60, 1e-8);
  }
  // The third bounce segment begins at 2 / 2.75 = 0.7272...: 0.73 lies inside it.
  EXPECT_NEAR(InterpolateValue(kxInterpolationBounce, kxAnimationOut, 0.73, 1),
              7.5625 * std::pow(0.73 - 2.25 / 2.75, 2) + 0.9375, 1e-12);
}

TEST(AnimationEasing, NamesAndDefaults) {
  // STREQ compares the characters; EXPECT_EQ on C strings would compare addresses.
  EXPECT_STREQ(kxInterpolationTypeInfo.NameOf(kxInterpolationBounce), "kxInterpolationBounce");
  EXPECT_EQ(kxInterpolationTypeInfo.ValueOf("kxInterpolationElastic"), kxInterpolationElastic);
  EXPECT_STREQ(kxAnimationTypeInfo.NameOf(kxAnimationInOut), "kxAnimationInOut");
  // No setter is called on it, so the getters below report the constructed defaults.
  TkxFloatAnimation a;
  EXPECT_FLOAT_EQ(a.Duration(), 0.2f);
  EXPECT_EQ(a.AnimationType(), kxAnimationIn);
  EXPECT_EQ(a.Interpolation(), kxInterpolationLinear);
  // Every published name is in the table with its kind.
  const std::pair<const char*, TPropKind> rows[] = {
      {"AnimationType", TPropKind::Enum},
      {"AutoReverse", TPropKind::Boolean},
      {"Enabled", TPropKind::Boolean},
      {"Delay", TPropKind::Float},
      {"Duration", TPropKind::Float},
      {"Interpolation", TPropKind::Enum},
      {"Inverse", TPropKind::Boolean},
      {"HideOnFinish", TPropKind::Boolean},
      {"Loop", TPropKind::Boolean},
      {"Trigger", TPropKind::String},
      {"TriggerInverse", TPropKind::String},
      {"OnProcess", TPropKind::Event},
      {"OnFinish", TPropKind::Event},
      {"StartValue", TPropKind::Float},
      {"StartFromCurrent", TPropKind::Boolean},
      {"StopValue", TPropKind::Float},
      {"PropertyName", TPropKind::String},
  };
  // Looks up the listed names only, so an extra property in the table would not fail here.
  for (const auto& [name, kind] : rows) {
    SCOPED_TRACE(name);
    const TPropInfo* p = FindPropInfo(a, name);
    // A missing name ends the whole test here, before p is dereferenced, and later rows go
    // unchecked; a wrong kind lets the loop go on.
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->Kind, kind);
  }
}
