// The distortion filters through the whole pipeline (filter, Apply, CPU device): registration,
// parameters, identity settings, and every filter's formula against a double-precision
// reference over whole pictures.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <numbers>
#include <utility>
#include <vector>

#include "qf/arb/qf_arb.h"
#include "qf/qf_arb_math_p.h"
#include "qf/qf_cat_distortion.h"
#include "qf/qf_shader_cpu.h"
#include "qf_arb_test_support.h"
#include "qf_test_sampling.h"

namespace {

using TSettings = std::vector<std::pair<const char*, TVariant>>;

// The library starts before each test and shuts down after it, so no filter state carries over
// from one test to the next. The adapter is a member because it is registered by address: it
// outlives TearDown, which runs before the fixture is destroyed.
class DistortionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterAdapter(&adapter);
    StartLibraryOnCPU();
  }
  void TearDown() override { qfShutdown(); }

  // Runs the named filter with `settings` over `in` and returns a copy of its output.
  static TSampledImage run(const char* name, const TSettings& settings, const TSampledImage& in) {
    std::unique_ptr<TqfFilter> filter(CreateFilterByName(name));
    EXPECT_NE(filter, nullptr);
    // EXPECT_NE records a failure but lets the function go on, so this check is what prevents a
    // null dereference. The caller then gets an empty picture.
    if (!filter) return {};
    for (const auto& [param, value] : settings)
      filter->SetValue(param, value);
    std::unique_ptr<TestPicture> input = ToPicture(in);
    filter->SetBitmap("Input", input.get());
    // The cast gives null when there is no output or when it is not a TestPicture; both end as an
    // empty result. The pixels are taken while the filter and the input are still alive, since
    // both are destroyed on return.
    auto* out = dynamic_cast<TestPicture*>(filter->GetBitmap("Output"));
    EXPECT_NE(out, nullptr);
    return out ? TSampledImage(*out) : TSampledImage();
  }

  TestPictureAdapter adapter;
};

constexpr double kPi = std::numbers::pi;

// Takes the colour by value, so the caller's copy stays as it was. The loop stops after three
// components, which leaves alpha unscaled.
TColorD scaled_rgb(TColorD c, double k) {
  for (int i = 0; i < 3; ++i)
    c.c[i] *= k;
  return c;
}

}  // namespace

// Each case sets one parameter to its neutral value and leaves the rest of the effect active, so a
// filter must cancel out through its own formula. For Wrap, both controls of an edge are set and
// its start and end keep their defaults.
TEST_F(DistortionTest, IdentitySettingsReturnTheInput) {
  const TVariant zero = TVariant::SmallInt(0);
  const TVariant one = TVariant::SmallInt(1);
  const struct {
    const char* Name;
    TSettings Settings;
  } cases[] = {
      {"Ripple", {{"Center", PointToVariant(20, 30)}, {"Amplitude", zero}}},
      {"Bands", {{"BandDensity", zero}}},
      {"Bands", {{"BandIntensity", zero}}},
      {"Pinch", {{"Center", PointToVariant(20, 30)}, {"Radius", zero}}},
      {"Pinch", {{"Center", PointToVariant(20, 30)}, {"Strength", zero}}},
      {"Swirl", {{"Center", PointToVariant(20, 30)}, {"Strength", zero}}},
      {"Magnify", {{"Center", PointToVariant(20, 30)}, {"Magnification", one}}},
      {"Magnify", {{"Center", PointToVariant(20, 30)}, {"Radius", zero}}},
      {"SmoothMagnify", {{"Center", PointToVariant(20, 30)}, {"Magnification", one}}},
      {"BandedSwirl", {{"Center", PointToVariant(20, 30)}, {"Strength", zero}}},
      {"Wrap",
       {{"LeftControl1", zero},
        {"LeftControl2", zero},
        {"RightControl1", one},
        {"RightControl2", one}}},
  };
  const TSampledImage in = SmoothPicture(48, 40);
  for (const auto& c : cases) {
    // The last setting is part of the trace because some filters appear twice and differ just
    // there, such as Pinch with Radius and Pinch with Strength.
    SCOPED_TRACE(c.Name + std::string(" ") + c.Settings.back().first);
    EXPECT_LE(MaxDifference(run(c.Name, c.Settings, in), in), 1);
  }
}

TEST_F(DistortionTest, RippleShadesAndDisplacesRadially) {
  const TSampledImage in = SmoothPicture(64, 48);
  // The filter takes the centre in pixels, while the reference works in 0..1 coordinates, hence
  // the divisions. An aspect of 64 / 48 makes the distance circular in pixels: 16 pixels to the
  // right give 0.25, and 16 pixels down give 0.333 / 1.333 = 0.25 too.
  const double cx = 24.0 / 64, cy = 20.0 / 48, amp = 0.3, freq = 40, phase = 2, aspect = 64.0 / 48;
  const TSampledImage out = run("Ripple",
                                {{"Center", PointToVariant(24, 20)},
                                 {"Amplitude", amp},
                                 {"Frequency", freq},
                                 {"Phase", phase},
                                 {"AspectRatio", aspect}},
                                in);
  const int n = ExpectMatchesReference(
      out,
      [&](double u, double v) -> std::optional<TColorD> {
        const double dx = u - cx, dy = (v - cy) / aspect;
        const double r = std::hypot(dx, dy);
        // The sample position divides by r, so the direction is undefined at the centre and no
        // reference value exists there.
        if (r < 1e-6) return std::nullopt;
        const double th = freq * r + phase;
        // The ripple fades with the square of the distance and is gone from r = 1 on. At r = 0.5
        // the factor is 0.25, which limits the shift to 0.3 * 0.25 = 0.075.
        const double f = std::pow(std::clamp(1 - r, 0.0, 1.0), 2);
        // Close to the centre r2 can become negative, and the sample then comes from the opposite
        // side of the centre.
        const double r2 = r + amp * std::sin(th) * f;
        const TColorD c = Sample(in, cx + r2 * dx / r, cy + r2 * dy / r * aspect);
        // Shading depends on the cosine while the shift depends on the sine, so the brightest
        // rings are not where the shift peaks. With amplitude 0.3 the factor stays between 0.94
        // and 1.
        return scaled_rgb(c, 1 - 0.2 * amp * (1 - std::clamp(std::cos(th) * f, 0.0, 1.0)));
      },
      1);
  // The picture has 64 * 48 = 3072 pixels. The bound makes sure that skipped points have not
  // emptied the comparison.
  EXPECT_GT(n, 3000);

  // Far from the centre nothing moves, but the colour is scaled by 1 - 0.2 Amplitude.
  const TSampledImage far =
      run("Ripple", {{"Center", PointToVariant(-200, -200)}, {"Amplitude", 1}}, in);
  // Pixel -200 of 64 is u = -3.125, so r is above 1 for the whole picture and the fade is 0. That
  // leaves r2 = r and a colour factor of 1 - 0.2 * 1 = 0.8.
  ExpectMatchesReference(
      far, [&](double u, double v) { return scaled_rgb(Sample(in, u, v), 0.8); }, 1);
}

TEST_F(DistortionTest, SwirlBlanksOnlySamplesLeavingSideways) {
  const TSampledImage in = SmoothPicture(64, 48);
  const double cx = 40.0 / 64, cy = 30.0 / 48, s = 12, aspect = 1.2;
  const TSampledImage out = run(
      "Swirl", {{"Center", PointToVariant(40, 30)}, {"Strength", s}, {"AspectRatio", aspect}}, in);
  int blank = 0;
  const int n = ExpectMatchesReference(
      out,
      [&](double u, double v) -> std::optional<TColorD> {
        const double dx = u - cx, dy = (v - cy) / aspect;
        const double r = std::hypot(dx, dy);
        // The twist grows linearly with the distance: at r = 0.25 a strength of 12 turns the
        // sample by 3 radians.
        const double th = std::atan2(dy, dx) + s * r;
        const double sx = cx + r * std::cos(th), sy = cy + r * std::sin(th) * aspect;
        // The result jumps from picture to blank at the two side edges. Within this margin single
        // and double precision may fall on different sides, so such points are left out.
        if (std::fabs(sx) < 1e-3 || std::fabs(sx - 1) < 1e-3) return std::nullopt;
        if (sx < 0 || sx > 1) {
          ++blank;
          return TColorD{};
        }
        return Sample(in, sx, sy);  // leaving above or below wraps
      },
      1);
  EXPECT_GT(n, 3000);
  // Without this the test could pass with the blanking branch hardly reached.
  EXPECT_GT(blank, 100);
}

TEST_F(DistortionTest, BandedSwirlTwistsBandsBothWays) {
  const TSampledImage in = SmoothPicture(64, 48);
  const double cx = 0.5, cy = 0.5, bands = 3, s = 20, aspect = 1.5;
  const TSampledImage out = run("BandedSwirl",
                                {{"Center", PointToVariant(32, 24)},
                                 {"Bands", bands},
                                 {"Strength", s},
                                 {"AspectRatio", aspect}},
                                in);
  ExpectMatchesReference(
      out,
      [&](double u, double v) -> std::optional<TColorD> {
        const double dx = u - cx, dy = (v - cy) / aspect;
        const double r = std::hypot(dx, dy);
        // Position within the current band, from 0 to 1. With 3 bands each one is a third of a
        // unit of r wide.
        const double f = r * bands - std::floor(r * bands);
        // A trapezoid that holds 1, falls to -1, holds it and climbs back. The pieces meet without
        // a jump: 3 - 8 * 0.5 = -1 and 8 * 1 - 7 = 1, so neighbouring bands join smoothly. At f =
        // 0.375 there is no twist at all.
        const double g = f < 0.25 ? 1 : f < 0.5 ? 3 - 8 * f : f < 0.75 ? -1 : 8 * f - 7;
        const double th = std::atan2(dy, dx) + s * g * r;
        return Sample(in, cx + r * std::cos(th), cy + r * std::sin(th) * aspect);
      },
      1);

  // Bands 0: a swirl that blanks nothing.
  const TSampledImage plain =
      run("BandedSwirl", {{"Center", PointToVariant(32, 24)}, {"Bands", 0}, {"Strength", s}}, in);
  ExpectMatchesReference(
      plain,
      [&](double u, double v) -> std::optional<TColorD> {
        // AspectRatio is not set in this run, so the 1.5 here also pins the filter's default. With
        // Bands 0 the band position is 0 and the direction factor stays 1, which leaves a plain s
        // * r twist.
        const double dx = u - cx, dy = (v - cy) / 1.5;
        const double r = std::hypot(dx, dy);
        const double th = std::atan2(dy, dx) + s * r;
        return Sample(in, cx + r * std::cos(th), cy + r * std::sin(th) * 1.5);
      },
      1);
}

TEST_F(DistortionTest, PinchUsesTheEffectiveRadius) {
  const TSampledImage in = SmoothPicture(64, 64);
  const double cx = 0.5, cy = 0.5, radius = 0.25, s = 3, aspect = 1;
  const TSampledImage out = run("Pinch",
                                {{"Center", PointToVariant(32, 32)},
                                 {"Radius", radius},
                                 {"Strength", s},
                                 {"AspectRatio", aspect}},
                                in);
  // For radius 0.25 this is 0.25 * sin(2), about 0.2273. The sine may be negative, hence the
  // absolute value, and the small constant keeps the division below defined when the product is 0.
  const double rho = std::fabs(radius * std::sin(8 * radius)) + 1e-8;
  ExpectMatchesReference(
      out,
      [&](double u, double v) -> std::optional<TColorD> {
        // The offset points towards the centre here, opposite to the other tests, so adding it
        // pulls the sample position inwards.
        const double dx = cx - u, dy = cy - v;
        const double f = std::clamp(1 - std::hypot(dx, dy / aspect) / rho, 0.0, 1.0);
        // With strength 3 a sample lands exactly on the centre where f is 1/3. Nearer in, it
        // overshoots and shows the opposite side.
        return Sample(in, u + dx * f * s, v + dy * f * s);
      },
      1);
  // Between the effective radius (about 0.227) and the nominal 0.25 nothing moves.
  const int x = 32 + 15;  // distance 15 / 64 = 0.234
  EXPECT_EQ(out.pixels[32 * 64 + x], in.pixels[32 * 64 + x]);
}

TEST_F(DistortionTest, BandsAddHalfTheIntensityTimesTangent) {
  const TSampledImage in = SmoothPicture(64, 16);
  const double density = 7, intensity = 0.6;
  const TSampledImage out =
      run("Bands", {{"BandDensity", density}, {"BandIntensity", intensity}}, in);
  int saturated = 0;
  ExpectMatchesReference(
      out,
      [&](double u, double v) -> std::optional<TColorD> {
        const double a = u * density;
        // The angle runs from 0 to 7 and crosses poles of the tangent near 1.571 and 4.712. There
        // a tiny error in the angle changes the result enormously, so columns where the tangent
        // exceeds about 50 are skipped.
        if (std::fabs(std::cos(a)) < 0.02) {
          ++saturated;
          return std::nullopt;
        }
        TColorD c = Sample(in, u, v);
        // The same amount goes to the three colour components and none to alpha. Where the tangent
        // is 1 it is 0.5 * 0.6 = 0.3.
        for (int k = 0; k < 3; ++k)
          c.c[k] += 0.5 * intensity * std::tan(a);
        return c;
      },
      1);
}

TEST_F(DistortionTest, WaveDisplacesAlongTheDiagonal) {
  const TSampledImage in = SmoothPicture(64, 48);
  for (double time : {0.0, 3.5, 40.0}) {
    SCOPED_TRACE(time);
    const double size = 64;
    const TSampledImage out = run("Wave", {{"Time", time}, {"WaveSize", size}}, in);
    ExpectMatchesReference(
        out,
        [&](double u, double v) -> std::optional<TColorD> {
          // Time moves the first source sideways at full speed and the third one vertically at
          // about a seventh of it, while the second stays put. Time 0 gives the rest position of
          // all three.
          const double a1 = std::hypot(u + time - 0.128, v - 0.128);
          const double a2 = std::hypot(u - 0.64, v - 0.64);
          const double a3 = std::hypot(u - 0.192, v + time * 0.14285715 - 0.64);
          // Far from its source a wave's phase is beyond float precision: the devices agree
          // on the displacement's size, not its sign.
          if (size * a1 > 1e4) return std::nullopt;
          const double w = std::sin(size * a1) + std::sin(size * a2) + std::sin(size * a3);
          // Adding one value to both coordinates makes the shift diagonal. The sum of sines is at
          // most 3, so with size 64 the shift stays within 3 / 64, about 0.047.
          return Sample(in, u + w / size, v + w / size);
        },
        1);
  }
}

TEST_F(DistortionTest, MagnifyHardAndSmoothRims) {
  const TSampledImage in = SmoothPicture(64, 48);
  const double cx = 30.0 / 64, cy = 26.0 / 48, aspect = 64.0 / 48, m = 2.5;
  const TSampledImage hard = run("Magnify",
                                 {{"Center", PointToVariant(30, 26)},
                                  {"Radius", 0.3},
                                  {"Magnification", m},
                                  {"AspectRatio", aspect}},
                                 in);
  ExpectMatchesReference(
      hard,
      [&](double u, double v) -> std::optional<TColorD> {
        const double dx = u - cx, dy = v - cy;
        const double r = std::hypot(dx, dy / aspect);
        // The hard rim is a jump in the sample position, so points on it could fall on either side
        // in single precision.
        if (std::fabs(r - 0.3) < 1e-4) return std::nullopt;
        // Dividing the offset by the magnification enlarges the content: a pixel 10 columns from
        // the centre shows what was 4 columns away.
        return r < 0.3 ? Sample(in, cx + dx / m, cy + dy / m) : Sample(in, u, v);
      },
      1);

  // The first pair has a real transition ring; in the second the outer radius is the smaller one,
  // which exercises the case without a rim.
  for (const auto& [inner, outer] : {std::pair{0.15, 0.35}, std::pair{0.3, 0.1}}) {
    SCOPED_TRACE(outer);
    const TSampledImage smooth = run("SmoothMagnify",
                                     {{"Center", PointToVariant(30, 26)},
                                      {"InnerRadius", inner},
                                      {"OuterRadius", outer},
                                      {"Magnification", m},
                                      {"AspectRatio", aspect}},
                                     in);
    ExpectMatchesReference(
        smooth,
        [&](double u, double v) -> std::optional<TColorD> {
          const double dx = u - cx, dy = v - cy;
          const double r = std::hypot(dx, dy / aspect);
          double w;
          if (outer <= inner) {  // no rim: Magnify with the inner radius
            if (std::fabs(r - inner) < 1e-4) return std::nullopt;
            w = r < inner ? 0 : 1;
          } else {
            w = std::clamp((r - inner) / (outer - inner), 0.0, 1.0);
          }
          // Eases the blend so that it starts and ends with zero slope: w = 0.25 gives 0.156 and w
          // = 0.5 gives 0.5. A value of 0 means fully magnified, 1 means untouched.
          const double k = w * w * (3 - 2 * w);
          // The blend mixes sample positions, not colours, so the ring shows a single stretched
          // picture and no double image.
          return Sample(in, k * u + (1 - k) * (cx + dx / m), k * v + (1 - k) * (cy + dy / m));
        },
        1);
  }
}

TEST_F(DistortionTest, WrapSqueezesRowsBetweenTheCurves) {
  const TSampledImage in = SmoothPicture(64, 48);
  const TSampledImage padded = PaddedPicture(in);
  const double l[4] = {0.1, 0.25, 0.25, 0.0}, r[4] = {1.0, 0.75, 0.9, 0.8};
  const TSampledImage out = run("Wrap",
                                {{"LeftStart", l[0]},
                                 {"LeftControl1", l[1]},
                                 {"LeftControl2", l[2]},
                                 {"LeftEnd", l[3]},
                                 {"RightStart", r[0]},
                                 {"RightControl1", r[1]},
                                 {"RightControl2", r[2]},
                                 {"RightEnd", r[3]}},
                                in);
  int transparent = 0;
  const int n = ExpectMatchesReference(
      out,
      [&](double u, double v) -> std::optional<TColorD> {
        // Cubic Bezier weights for start, two controls and end; they sum to 1. At v = 0.5 they are
        // 1/8, 3/8, 3/8 and 1/8, which puts the left edge at 0.2 and the right edge at 0.84375.
        const double b[4] = {std::pow(1 - v, 3), 3 * v * std::pow(1 - v, 2), 3 * v * v * (1 - v),
                             v * v * v};
        double left = 0, right = 0;
        for (int i = 0; i < 4; ++i) {
          left += l[i] * b[i];
          right += r[i] * b[i];
        }
        if (std::fabs(u - left) < 1e-4 || std::fabs(u - right) < 1e-4) return std::nullopt;
        if (u < left || u > right) {
          ++transparent;
          return TColorD{};
        }
        // Stretches the span between the edges back to 0..1. In the middle row u = 0.521875 lies
        // halfway between 0.2 and 0.84375 and reads column position 0.5.
        return Sample(padded, (u - left) / (right - left), v);
      },
      1, 1.5, 1);
  EXPECT_GT(n, 3000);
  EXPECT_GT(transparent, 500);

  // The defaults squeeze the middle row into 3/16 .. 13/16 of the padded width.
  const TSampledImage square = SmoothPicture(62, 62);
  // An edge that starts and ends at 0 with both controls at 0.25 reaches 0.75 * 0.25 = 3/16 in the
  // middle row; the right edge mirrors it.
  const TSampledImage def = run("Wrap", {}, square);
  const auto alpha = [&](int x, int y) {
    return def.pixels[static_cast<size_t>(y) * 62 + x] >> 24;
  };
  EXPECT_EQ(alpha(9, 30), 0u);     // t.x = 10.5 / 64 < 3/16
  EXPECT_EQ(alpha(12, 30), 255u);  // 13.5 / 64 > 3/16
  EXPECT_EQ(alpha(31, 0), 255u);   // the top row keeps (nearly) its full width
  EXPECT_EQ(alpha(52, 30), 0u);    // 53.5 / 64 > 13/16
}

namespace {

// Runs a program on one pixel of both engines with c0 = (x, y, 0, 0); result.color.x.
float eval_program(const char* text, float x, float y, bool reference) {
  // Each text is compiled once: the accuracy sweeps evaluate thousands of points.
  static std::map<const char*, TArbProgramPtr> compiled;
  // The key is the pointer, not the text, so callers must pass the same constant each time to
  // reuse a program. A new key starts out as null, which triggers the compilation.
  TArbProgramPtr& program = compiled[text];
  if (!program) {
    std::string error;
    program = ArbCompile(text, error);
    EXPECT_NE(program, nullptr) << error;
    if (!program) return NAN;
  }
  TArbTestDraw t;
  ArbSetUpTestDraw(t, *program, 1, 1, {x, y});
  return ArbEvaluatePixel(t.Draw, 0, 0, reference).Color[0];
}

// atan2(c0.y, c0.x).
constexpr const char* kAtan2Program =
    "!!ARBfp1.0\nPARAM v = program.local[0];\nTEMP a, t1, t2;\n"
    "MOV a.xy, v.yxzw;\n" QF_ARB_ATAN2("a.x", "a", "t1", "t2") "MOV result.color, a.x;\nEND\n";
// cos(c0.x) and sin(c0.x) after the wrap, in result.color.x and .y; .x only is read here, the
// sine is checked through cos(x - pi/2).
constexpr const char* kWrapCosProgram =
    "!!ARBfp1.0\nPARAM v = program.local[0];\nTEMP a;\n"
    "MOV a, v;\n" QF_ARB_WRAP_ANGLE("a.x") "SCS a.xy, a.x;\nMOV result.color, a;\nEND\n";

}  // namespace

TEST(ArbMathTest, Atan2IsAccurateInEveryQuadrant) {
  for (bool reference : {false, true}) {
    SCOPED_TRACE(reference ? "reference" : "simd");
    double worst = 0;
    for (double radius : {1e-3, 1.0, 700.0})
      for (int i = 0; i < 3600; ++i) {
        // Steps of a tenth of a degree, shifted by a quarter step so that no point lies on an axis
        // or on the cut at pi. Those cases are checked separately below.
        const double angle = -kPi + (i + 0.25) * (2 * kPi / 3600);
        const auto x = static_cast<float>(radius * std::cos(angle));
        const auto y = static_cast<float>(radius * std::sin(angle));
        // The expected angle is computed from the rounded coordinates, not from the angle they
        // came from, so their rounding is not counted as an error of the program.
        const double want = std::atan2(static_cast<double>(y), static_cast<double>(x));
        const double got = eval_program(kAtan2Program, x, y, reference);
        worst = std::max(worst, std::fabs(got - want));
      }
    EXPECT_LT(worst, 4e-6);
    // The axes and the origin: the range is (-pi, pi], and (0, 0) gives a finite 0.
    const struct {
      float X, Y;
      double Want;
    } axes[] = {{1, 0, 0}, {0, 1, kPi / 2},     {-1, 0, kPi},    {0, -1, -kPi / 2},
                {0, 0, 0}, {-1, -1e-30f, -kPi}, {3, 3, kPi / 4}, {-2, 2, 3 * kPi / 4}};
    // The points (-1, 0) and (-1, -1e-30) lie on either side of the cut and must give pi and -pi,
    // so even a tiny negative y decides the sign.
    for (const auto& a : axes) {
      SCOPED_TRACE(testing::Message() << a.X << ", " << a.Y);
      EXPECT_NEAR(eval_program(kAtan2Program, a.X, a.Y, reference), a.Want, 4e-6);
    }
  }
}

TEST(ArbMathTest, WrappedAnglesKeepTheirCosine) {
  for (bool reference : {false, true}) {
    SCOPED_TRACE(reference ? "reference" : "simd");
    for (float angle : {0.0f, 1.0f, -3.1415f, 3.1416f, 7.5f, -40.25f, 140.0f, 999.9f}) {
      SCOPED_TRACE(angle);
      // The reduction costs about one float step of angle / 2pi.
      const double tolerance = 2e-6 + 1.2e-7 * std::fabs(angle);
      EXPECT_NEAR(eval_program(kWrapCosProgram, angle, 0, reference),
                  std::cos(static_cast<double>(angle)), tolerance);
      // Uses sin(x) = cos(x - pi/2). The subtraction is done in single precision and adds its own
      // rounding, hence the slightly wider tolerance.
      EXPECT_NEAR(eval_program(kWrapCosProgram, angle - static_cast<float>(kPi / 2), 0, reference),
                  std::sin(static_cast<double>(angle)), tolerance + 4e-7);
    }
  }
}
