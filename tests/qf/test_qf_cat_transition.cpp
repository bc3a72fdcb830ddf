// The 22 transitions: registration and parameter rows, both ends of every transition, and the
// formulas against a double-precision reference. Transitions without the cloud texture run
// through the whole pipeline (filter, Apply, CPU device); the noise-driven ones run their
// program on the ARB engine with the generated cloud texture bound to sampler 2, and through
// the pipeline too when the program's resource table can hold the "CLOUDS" picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "qf/arb/qf_arb.h"
#include "qf/qf_cat_distortion.h"
#include "qf/qf_cat_transition.h"
#include "qf/qf_shader_cpu.h"
#include "qf_arb_test_support.h"
#include "qf_test_sampling.h"
#include "tk/tk_resources.h"
#include "tools/cloudgen/cloud_noise.h"

namespace {

using TSettings = std::vector<std::pair<const char*, TVariant>>;

// The sides differ, so a formula that mixes up u and v or divides by the wrong side gives another
// picture. There are 64 * 48 = 3072 pixels, against which the later demand for more than 2000 is
// set.
constexpr int kW = 64;
constexpr int kH = 48;

// The picture is generated on the first call and then shared by every test, by the registered
// resource and by the reference formulas, so all of them read the same noise.
const TSampledImage& clouds() {
  static const TSampledImage image = [] {
    TSampledImage p(kCloudTextureSize, kCloudTextureSize);
    p.pixels = GenerateCloudNoise(kCloudTextureSize, kCloudTextureSeed);
    return p;
  }();
  return image;
}

// Registers the generated texture as "CLOUDS" once, when the resource table exists; it
// shadows an embedded one, so the tests know the texture they compare with.
bool cloud_resource_registered() {
  // The static initialiser runs once per process. The row holds only a pointer to the encoded
  // bytes and their size, so the bytes are static too and stay valid after this function returns.
  static const bool registered = [] {
    static const std::vector<uint8_t> bytes =
        EncodePictureResource(kCloudTextureSize, kCloudTextureSize, clouds().pixels);
    static const TResource row{"CLOUDS", bytes.data(), bytes.size()};
    RegisterResources(&row, 1);
    // The answer comes from looking the name up again. If the row cannot be found the result is
    // false, and render sends the noise-driven transitions through run_program instead.
    return FindResource("clouds") != nullptr;
  }();
  return registered;
}

// Each test gets a fresh adapter, a library started on the CPU device and the same two pictures.
// Tests call render, which builds the filter with make and then picks run_filter or run_program;
// some tests call these directly to compare the two routes.
class TransitionTest : public ::testing::Test {
 protected:
  // The adapter is registered first, so it is already known when the library starts and pictures
  // begin to pass through it.
  void SetUp() override {
    RegisterAdapter(&adapter);
    StartLibraryOnCPU();
  }
  // GoogleTest calls this before it destroys the fixture, so the library shuts down while the
  // adapter member still exists.
  void TearDown() override { qfShutdown(); }

  static std::unique_ptr<TqfShaderFilter> make(const char* name, const TSettings& settings) {
    std::unique_ptr<TqfShaderFilter> filter(
        dynamic_cast<TqfShaderFilter*>(CreateFilterByName(name).release()));
    // A function that returns a value cannot use ASSERT, so a failed creation is recorded here and
    // null goes back to the caller; render turns that into an empty picture.
    EXPECT_NE(filter, nullptr) << name;
    // Settings are applied in list order to a filter that has no pictures yet.
    if (filter)
      for (const auto& [param, value] : settings)
        filter->SetValue(param, value);
    return filter;
  }

  // Through the pipeline: Input, Target, Output.
  static TSampledImage run_filter(TqfShaderFilter& filter, const TSampledImage& in,
                                  const TSampledImage* tg) {
    // Both pictures belong to this function while the filter is given bare pointers, so they have
    // to outlive the GetBitmap call below. Without a Target the parameter is left unset, which is
    // the case the transparent black test needs.
    std::unique_ptr<TestPicture> input = ToPicture(in);
    std::unique_ptr<TestPicture> target = tg ? ToPicture(*tg) : nullptr;
    if (target) filter.SetBitmap("Target", target.get());
    filter.SetBitmap("Input", input.get());
    auto* out = dynamic_cast<TestPicture*>(filter.GetBitmap("Output"));
    EXPECT_NE(out, nullptr);
    // The result is taken out of the filter's picture before the inputs are withdrawn. If the
    // output is missing or of another type, an empty picture is returned after the failure is
    // recorded.
    TSampledImage result = out ? TSampledImage(*out) : TSampledImage();
    // The input pictures are destroyed on return, so the filter must not keep pointers to them;
    // callers may still hold the filter and use it again.
    filter.SetBitmap("Input", nullptr);
    filter.SetBitmap("Target", nullptr);
    return result;
  }

  // The filter's program on the ARB engine, its constants uploaded by the default rule and the
  // generated cloud texture on sampler 2; c1 may be forced to show what a program reads.
  static TSampledImage run_program(TqfShaderFilter& filter, const TSampledImage& in,
                                   const TSampledImage& tg, const float* c1 = nullptr) {
    // The cast to a reference throws if the filter is not a row filter. Only the first pass is
    // compiled and run here.
    const auto& row = dynamic_cast<const TqfRowFilter&>(filter).Row();
    std::string error;
    TArbProgramPtr program = ArbCompile(row.Passes()[0].ARBCode, error);
    EXPECT_NE(program, nullptr) << error;
    if (!program) return {};
    // Four floats per register, with value i in register i. Registers without a value, and
    // components that are not written below, stay 0.
    std::vector<float> locals(4 * kArbMaxParameters, 0.0f);
    for (size_t i = 0; i < filter.Values.size(); ++i) {
      const TqfValueRec& rec = filter.Values[i];
      if (rec.ValueType == qvFloat) locals[4 * i] = static_cast<float>(rec.Value.AsDouble());
      // Points are given in pixels and the programs work in texture coordinates: on a 64 x 48
      // input the point (32, 24) becomes (0.5, 0.5). Values of other types leave their register at
      // 0.
      if (rec.ValueType == qvPoint) {
        const TqfPoint p = VariantToPoint(rec.Value);
        locals[4 * i] = p.X / static_cast<float>(in.width);
        locals[4 * i + 1] = p.Y / static_cast<float>(in.height);
      }
    }
    // Register 1 occupies floats 4 to 7. The copy comes after the loop so that it replaces
    // whatever the filter's own second value put there.
    if (c1) std::copy(c1, c1 + 4, locals.begin() + 4);
    TSampledImage out(in.width, in.height);
    TArbTestDraw t;
    ArbSetUpTestDraw(t, *program, in.width, in.height, locals);
    // The draw holds pointers into the pictures and copies no pixels, so in, tg, the clouds and
    // out must all live until ArbRunRows returns.
    t.Draw.Textures[0] = {in.pixels.data(), in.width, in.height};
    t.Draw.Textures[1] = {tg.pixels.data(), tg.width, tg.height};
    t.Draw.Textures[2] = {clouds().pixels.data(), clouds().width, clouds().height};
    t.Draw.Output = out.pixels.data();
    // All rows are run in one call. The scratch object is a temporary that lives until the end of
    // this statement, which covers the whole run.
    ArbRunRows(t.Draw, 0, in.height, *ArbNewScratch());
    return out;
  }

  // The named transition over `in` and `tg`: through the pipeline unless it needs the cloud
  // texture and no resource table can hold it.
  static TSampledImage render(const char* name, const TSettings& settings, const TSampledImage& in,
                              const TSampledImage& tg) {
    std::unique_ptr<TqfShaderFilter> filter = make(name, settings);
    if (!filter) return {};
    // The resource check runs only for filters that name a texture, so the others never cause the
    // clouds to be generated or registered.
    if (filter->TextureName.empty() || cloud_resource_registered())
      return run_filter(*filter, in, &tg);
    return run_program(*filter, in, tg);
  }

  TestPictureAdapter adapter;
  const TSampledImage in = SmoothPicture(kW, kH);
  const TSampledImage tg = SmoothPicture(kW, kH, 1.3);
};

// Noise channel k at (u, v), as the programs read it.
double noise(double u, double v, int k) {
  // Values run from 0 to 1; the references that need a signed offset use 2 * noise - 1, which runs
  // from -1 to 1.
  return Sample(clouds(), u, v).c[k];
}

// Wraps a coordinate into the unit range. Because it uses floor, negative values wrap upwards:
// -0.25 gives 0.75, not -0.25.
double frac(double x) {
  return x - std::floor(x);
}

}  // namespace

TEST_F(TransitionTest, ProgressZeroShowsTheInputAndHundredTheTarget) {
  const TVariant middle = PointToVariant(kW / 2.0f, kH / 2.0f);
  // Points are in pixels, so these five transitions get values that fit the 64 x 48 pictures; the
  // others run on their defaults. A SlideAmount of (64, 0) moves the Input out by exactly one
  // width, which leaves the wrapped Target in its own place.
  const std::map<std::string, TSettings> settings = {
      // The line starts a full picture before the origin, so nothing of it is in front yet.
      {"LineTransition", {{"Origin", PointToVariant(-kW, -kH)}}},
      {"MagnifyTransition", {{"Center", middle}}},
      {"CircleTransition", {{"Center", middle}}},
      {"BandedSwirlTransition", {{"Center", middle}}},
      {"SlideTransition", {{"SlideAmount", PointToVariant(kW, 0)}}},
  };
  TStringList transitions;
  GetFiltersByCategory("Transition", transitions);
  // Without this check a transition missing from the category would simply be skipped by the loop
  // and the test would still pass.
  ASSERT_EQ(transitions.Count(), 22);
  for (const std::string& name : transitions.Items()) {
    SCOPED_TRACE(name);
    TSettings s;
    if (auto it = settings.find(name); it != settings.end()) s = it->second;
    // Progress is appended last because the second render below changes it through s.back().
    s.emplace_back("Progress", 0);
    const TSampledImage start = render(name.c_str(), s, in, tg);
    s.back().second = 100;
    const TSampledImage end = render(name.c_str(), s, in, tg);
    // (Disolve shows the Target at Progress 0 where the noise is exactly 0: nowhere here.)
    EXPECT_LE(MaxDifference(start, in), 1);
    // One level of difference is allowed for rounding to 8 bits.
    EXPECT_LE(MaxDifference(end, tg), 1);
  }
}

TEST_F(TransitionTest, BlendFormulas) {
  // The Center (20, 30) used below, in texture coordinates: (0.3125, 0.625).
  const double cx = 20.0 / kW, cy = 30.0 / kH;
  // Each reference receives the texture coordinate of an output pixel and returns the expected
  // colour, or nullopt where a tiny rounding difference could choose another branch and the pixel
  // cannot be judged.
  const struct {
    const char* Name;
    TSettings Settings;
    TReference Ref;
  } cases[] = {
      {"FadeTransition",
       {{"Progress", 35}},
       [&](double u, double v) { return Lerp(Sample(in, u, v), Sample(tg, u, v), 0.35); }},
      {"BlindTransition",
       {{"Progress", 50}, {"NumberOfBlinds", 2}},
       [&](double u, double v) -> std::optional<TColorD> {
         // The upper half of each of the two strips shows the Target.
         return frac(v * 2) < 0.5 ? Sample(tg, u, v) : Sample(in, u, v);
       }},
      {"CircleTransition",
       {{"Progress", 40}, {"FuzzyAmount", 0.15}, {"Size", 0.8}, {"Center", PointToVariant(20, 30)}},
       [&](double u, double v) {
         // The radius is 0.4 * 1.1 - 0.15 = 0.29. Adding twice the fuzzy amount to Size and taking
         // one off again makes the radius -0.15 at Progress 0, so even the centre lies past the
         // soft edge and shows the Input.
         const double r = 0.4 * (0.8 + 0.3) - 0.15;
         // The soft edge reaches 0.15 to both sides of the radius: pure Target up to distance
         // 0.14, an even mix at 0.29 and pure Input from 0.44.
         const double k = std::clamp((std::hypot(u - cx, v - cy) - r + 0.15) / 0.3, 0.0, 1.0);
         return Lerp(Sample(tg, u, v), Sample(in, u, v), k);
       }},
      {"CircleTransition",
       {{"Progress", 40}, {"FuzzyAmount", 0}, {"Size", 0.8}, {"Center", PointToVariant(20, 30)}},
       [&](double u, double v) -> std::optional<TColorD> {
         // With a fuzzy amount of 0 the ramp would divide by zero, so this case checks a hard edge
         // at radius 0.32 instead.
         const double d = std::hypot(u - cx, v - cy) - 0.4 * 0.8;
         if (std::fabs(d) < 1e-4) return std::nullopt;
         return d > 0 ? Sample(in, u, v) : Sample(tg, u, v);
       }},
      {"LineTransition",
       {{"Progress", 30},
        {"Origin", PointToVariant(8, 4)},
        {"Normal", PointToVariant(10, -30)},
        {"Offset", PointToVariant(60, 40)},
        {"FuzzyAmount", 0.2}},
       [&](double u, double v) {
         const double ox = 8.0 / kW, oy = 4.0 / kH;
         // The line has gone 30 percent of the way from Origin to Offset: x is 0.125 + 0.3 *
         // 0.8125 = 0.36875.
         const double qx = ox + 0.3 * (60.0 / kW - ox), qy = oy + 0.3 * (40.0 / kH - oy);
         // The normal is scaled to texture coordinates before it is brought to length 1. On a
         // picture that is not square this gives another direction than normalising in pixels, so
         // the order matters.
         const double nx = 10.0 / kW, ny = -30.0 / kH, nl = std::hypot(nx, ny);
         // The signed distance from the line plus the fuzzy amount. On the line it is 0.2, which
         // gives an even mix; 0.2 behind the line is pure Target and 0.2 in front of it pure
         // Input.
         const double e = (nx * (u - qx) + ny * (v - qy)) / nl + 0.2;
         return Lerp(Sample(tg, u, v), Sample(in, u, v), std::clamp(e / 0.4, 0.0, 1.0));
       }},
      {"SaturateTransition",
       {{"Progress", 80}},
       [&](double u, double v) {
         TColorD c = Sample(in, u, v);
         // The gain is 1 + 2 * 0.8 = 2.6, cut off at 1. It applies to all four components, so an
         // opaque alpha stays 1.
         for (double& x : c.c)
           x = std::min(1.0, x * 2.6);
         return c;
       }},
      {"SaturateTransition",
       {{"Progress", 90}},
       [&](double u, double v) {
         TColorD c = Sample(in, u, v);
         for (double& x : c.c)
           x = std::min(1.0, x * 2.8);
         // The Target is mixed in only over the last fifth of the range: nothing at Progress 80
         // and (0.9 - 0.8) / 0.2 = 0.5 at 90.
         return Lerp(c, Sample(tg, u, v), 0.5);
       }},
      {"PixellateTransition",
       {{"Progress", 50}},
       [&](double u, double v) -> std::optional<TColorD> {
         // A 5 x 5 mosaic of grid points mixed half and half.
         if (std::fabs(frac(u * 5 + 0.5) - 0.5) > 0.49 || std::fabs(frac(v * 5 + 0.5) - 0.5) > 0.49)
           return std::nullopt;
         // Coordinates are rounded to the nearest fifth: u = 0.37 gives floor(2.35) / 5 = 0.4. The
         // blocks are centred on the grid points, so those at the picture's borders are half as
         // wide.
         const double gu = std::floor(u * 5 + 0.5) / 5, gv = std::floor(v * 5 + 0.5) / 5;
         return Lerp(Sample(in, gu, gv), Sample(tg, gu, gv), 0.5);
       }},
      {"BlurTransition",
       {{"Progress", 60}},
       [&](double u, double v) {
         // Each of the 24 samples moves another 0.012 of the way to the centre; the last one, j =
         // 23, has covered 0.276 of it. The Target is mixed in unblurred.
         const double k = 0.02 * 0.6;
         TColorD sum;
         for (int j = 0; j < 24; ++j) {
           const TColorD c = Sample(in, u - j * k * (u - 0.5), v - j * k * (v - 0.5));
           for (int i = 0; i < 4; ++i)
             sum.c[i] += c.c[i] / 24;
         }
         return Lerp(sum, Sample(tg, u, v), 0.6);
       }},
      {"BrightTransition",
       {{"Progress", 70}},
       [&](double u, double v) -> std::optional<TColorD> {
         const double h = 0.007;
         // Three columns by four rows: the pattern reaches one step up but two steps down, so it
         // is not centred on the pixel.
         const int taps[12][2] = {{-1, -1}, {0, -1}, {1, -1}, {-1, 0}, {0, 0}, {1, 0},
                                  {-1, 1},  {0, 1},  {1, 1},  {-1, 2}, {0, 2}, {1, 2}};
         TColorD best = Sample(in, u - h, v - h);
         const auto beta = [](const TColorD& c) { return c.c[0] + 1.1 * c.c[1] + 0.9 * c.c[2]; };
         // The running minimum starts no higher than 1. If the first sample has brightness 2.4, a
         // second one of 1.5 is darker but not below 1, so the first stays chosen.
         double m = std::min(beta(best), 1.0);
         for (int i = 1; i < 12; ++i) {
           const TColorD c = Sample(in, u + h * taps[i][0], v + h * taps[i][1]);
           // Near-ties may fall either way under 8-bit sample weights.
           if (std::fabs(beta(c) - m) < 3e-3) return std::nullopt;
           // The colour must be compared with the old minimum, so it is chosen before the minimum
           // is updated. The darkest sample below the limit wins.
           if (beta(c) < m) best = c;
           m = std::min(m, beta(c));
         }
         return Lerp(best, Sample(tg, u, v), 0.7);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    // More than 2000 of the 3072 pixels must count, so a reference that gives up too often cannot
    // make a case pass with little checked.
    EXPECT_GT(ExpectMatchesReference(render(c.Name, c.Settings, in, tg), c.Ref, 1), 2000);
  }
}

TEST_F(TransitionTest, WarpFormulas) {
  const double cx = 24.0 / kW, cy = 20.0 / kH;
  // Takes x before y like the formulas below, while atan2 expects y first.
  const auto angle = [](double dx, double dy) { return std::atan2(dy, dx); };
  const struct {
    const char* Name;
    TSettings Settings;
    TReference Ref;
  } cases[] = {
      {"RippleTransition",
       {{"Progress", 40}},
       [&](double u, double v) -> std::optional<TColorD> {
         const double dx = u - 0.5, dy = v - 0.5, r = std::hypot(dx, dy);
         // At the centre itself there is no direction to push along, and the division by r below
         // would fail.
         if (r < 1e-6) return std::nullopt;
         const double w = std::cos(20 * r - 4);
         // The Input's ripple grows with Progress and the Target's shrinks: the amplitudes here
         // are 0.05 * 0.4 = 0.02 and 0.05 * 0.6 = 0.03.
         const double ri = r + 0.05 * 0.4 * w, rt = r + 0.05 * 0.6 * w;
         return Lerp(Sample(in, 0.5 + dx / r * ri, 0.5 + dy / r * ri),
                     Sample(tg, 0.5 + dx / r * rt, 0.5 + dy / r * rt), 0.4);
       }},
      {"BandedSwirlTransition",
       {{"Progress", 60}, {"Strength", 4}, {"Frequency", 30}, {"Center", PointToVariant(24, 20)}},
       [&](double u, double v) {
         const double dx = u - cx, dy = v - cy, r = std::hypot(dx, dy);
         // The turn swings back and forth with the distance from the centre and is at most 4 * 0.6
         // = 2.4 radians. Only the Input is turned, and coordinates outside it wrap.
         const double th = angle(dx, dy) + 4 * 0.6 * std::sin(30 * r);
         return Lerp(Sample(in, frac(cx + r * std::cos(th)), frac(cy + r * std::sin(th))),
                     Sample(tg, u, v), 0.6);
       }},
      {"SwirlTransition",
       {{"Progress", 30}, {"Strength", 60}},
       [&](double u, double v) -> std::optional<TColorD> {
         const double dx = u - 0.5, dy = v - 0.5, r = std::hypot(dx, dy);
         // The turn grows with the square of the distance: at r = 0.5 it is 60 * 0.3 * 0.25 = 4.5
         // radians.
         const double th = angle(dx, dy) + 60 * 0.3 * r * r;
         const double sx = 0.5 + r * std::cos(th), sy = 0.5 + r * std::sin(th);
         if (std::min({std::fabs(sx), std::fabs(sy), std::fabs(1 - sx), std::fabs(1 - sy)}) < 1e-3)
           return std::nullopt;
         // This swirl does not wrap: outside the Input it mixes in transparent black, so pixels
         // that land near a border are left out above.
         const bool inside = sx >= 0 && sx <= 1 && sy >= 0 && sy <= 1;
         return Lerp(inside ? Sample(in, sx, sy) : TColorD{}, Sample(tg, u, v), 0.3);
       }},
      {"MagnifyTransition",
       {{"Progress", 40}, {"Center", PointToVariant(24, 20)}},
       [&](double u, double v) -> std::optional<TColorD> {
         const double dx = u - cx, dy = v - cy, r = std::hypot(dx, dy);
         // The circle grows to 0.7071, half the diagonal of the unit square, at Progress 100; here
         // it is about 0.283.
         const double big_r = 0.70710677 * 0.4;
         if (r < 1e-6 || std::fabs(r - big_r) < 1e-4) return std::nullopt;
         const double nx = dx / r, ny = dy / r, m = std::max(std::fabs(nx), std::fabs(ny));
         if (r >= big_r) {
           // Outside the circle the Input is stretched: k is 0 on the circle, where the centre's
           // colour appears, and reaches m at r = m. As m is at least 0.7071, the divisor stays
           // positive at this Progress.
           const double k = m * (r - big_r) / (m - big_r);
           return Sample(in, cx + nx * k, cy + ny * k);
         }
         // Inside, the Target is shrunk to fit the circle. Once the circle's radius exceeds 0.5 *
         // m the factor becomes r itself, which is the Target at its normal size.
         const double k = 0.5 * m * r / std::min(0.5 * m, big_r);
         return Sample(tg, cx + nx * k, cy + ny * k);
       }},
      {"SlideTransition",
       {{"Progress", 45}, {"SlideAmount", PointToVariant(-40, 30)}},
       [&](double u, double v) -> std::optional<TColorD> {
         // Both shifts come to 0.28125, so the Input moves right and up. It can therefore only be
         // left at sx = 0 and sy = 1, and only those two edges need to be skipped.
         const double sx = u - 0.45 * 40 / kW, sy = v + 0.45 * 30 / kH;
         if (std::fabs(sx) < 1e-4 || std::fabs(sy - 1) < 1e-4) return std::nullopt;
         if (sx >= 0 && sx <= 1 && sy >= 0 && sy <= 1) return Sample(in, sx, sy);
         return Sample(tg, frac(sx), frac(sy));
       }},
      {"WaveTransition",
       {{"Progress", 50}},
       [&](double u, double v) -> std::optional<TColorD> {
         // Rows are shifted sideways by up to 0.05. Samples beyond the left or right border count
         // as transparent black.
         const double sx = u + 0.1 * 0.5 * std::sin(20 * v + 7);
         if (std::fabs(sx) < 1e-4 || std::fabs(sx - 1) < 1e-4) return std::nullopt;
         return Lerp(sx >= 0 && sx <= 1 ? Sample(in, sx, v) : TColorD{}, Sample(tg, u, v), 0.5);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_GT(ExpectMatchesReference(render(c.Name, c.Settings, in, tg), c.Ref, 1), 2000);
  }
}

TEST_F(TransitionTest, WarpEdgeCases) {
  // Strength or Frequency 0 make BandedSwirl a plain cross-fade.
  const TSampledImage fade = render("FadeTransition", {{"Progress", 45}}, in, tg);
  // Either value makes the turn Strength * Progress * sin(Frequency * r) zero, so each pixel is
  // sampled at its own place, apart from the rounding of the way through angle and radius.
  for (const char* param : {"Strength", "Frequency"}) {
    SCOPED_TRACE(param);
    EXPECT_LE(MaxDifference(render("BandedSwirlTransition", {{"Progress", 45}, {param, 0}}, in, tg),
                            fade),
              1);
  }
  // The default slide (150, 150) on a 300 x 300 picture ends with the Input's bottom-right
  // quarter still in the top-left quarter.
  const TSampledImage big_in = SmoothPicture(300, 300);
  const TSampledImage big_tg = SmoothPicture(300, 300, 2);
  const TSampledImage slide = render("SlideTransition", {{"Progress", 100}}, big_in, big_tg);
  // The slide is a whole number of pixels, so samples fall on pixel centres and can be compared
  // exactly: (10, 10) reads Input pixel (160, 160).
  EXPECT_EQ(slide.pixels[10 * 300 + 10], big_in.pixels[160 * 300 + 160]);
  // Here 200 + 150 = 350 lies outside the Input, so the Target is read at 350 - 300 = 50.
  EXPECT_EQ(slide.pixels[200 * 300 + 200], big_tg.pixels[50 * 300 + 50]);
  // SlideAmount (0, 0) never shows the Target.
  EXPECT_LE(
      MaxDifference(render("SlideTransition",
                           {{"Progress", 100}, {"SlideAmount", PointToVariant(0, 0)}}, in, tg),
                    in),
      0);
  // Magnify centred in a corner leaves the stretched Input in the far part at Progress 100.
  const TSampledImage corner =
      render("MagnifyTransition", {{"Progress", 100}, {"Center", PointToVariant(0, 0)}}, in, tg);
  // The first pixel lies inside the circle, where at Progress 100 the Target has its normal size.
  // The last pixel is about 1.4 from the corner, far beyond the radius 0.7071.
  EXPECT_EQ(corner.pixels[0], tg.pixels[0]);
  EXPECT_NE(corner.pixels[(kH - 1) * kW + kW - 1], tg.pixels[(kH - 1) * kW + kW - 1]);
}

TEST_F(TransitionTest, TargetOfAnotherSizeIsStretched) {
  const TSampledImage small = SmoothPicture(20, 12, 0.7);
  for (const char* name : {"FadeTransition", "BlindTransition", "CircleTransition"}) {
    SCOPED_TRACE(name);
    // At Progress 100 only the Target shows, so the small picture alone is the reference. Sampling
    // it by texture coordinate spreads its 20 x 12 pixels over the whole output.
    ExpectMatchesReference(
        render(name, {{"Progress", 100}, {"Center", PointToVariant(32, 24)}}, in, small),
        [&](double u, double v) { return Sample(small, u, v); }, 1);
  }
}

TEST_F(TransitionTest, CloudFormulas) {
  const struct {
    const char* Name;
    TSettings Settings;
    TReference Ref;
  } cases[] = {
      {"BloodTransition",
       {{"Progress", 40}, {"RandomSeed", 0.6}},
       [&](double u, double v) -> std::optional<TColorD> {
         // Each column has its own drop, read from one row of the noise chosen by the seed. With
         // noise 0.5 it is 0.4 * 1.5 = 0.6 of the height; the limit of 1 stops it at the bottom.
         const double h = std::min(0.4 * (1 + noise(u, 0.6, 0)), 1.0);
         const double sy = v - h;
         if (std::fabs(sy) < 1e-3) return std::nullopt;
         return sy <= 0 ? Sample(tg, u, frac(sy)) : Sample(in, u, sy);
       }},
      {"CrumbleTransition",
       {{"Progress", 70}, {"RandomSeed", 1}},
       [&](double u, double v) {
         // The seed 1 acts as 0.9, and it moves the strip of noise that is read; frac wraps the
         // strip at the texture's end.
         const double qy = frac(0.2 * v + 0.9);
         const double ox = 2 * noise(0.2 * u, qy, 0) - 1, oy = 2 * noise(0.2 * u, qy, 1) - 1;
         // The scatter is 2 * (1 - 0.7) = 0.6 and falls to 0 at Progress 100, so the Target
         // arrives undisturbed. Input and Target are read at the same scattered point.
         const double a = 2 - 2 * 0.7;
         const double sx = frac(u + a * ox), sy = frac(v + a * oy);
         return Lerp(Sample(in, sx, sy), Sample(tg, sx, sy), 0.7);
       }},
      {"DisolveTransition",
       {{"Progress", 50}, {"RandomSeed", -0.25}},
       [&](double u, double v) -> std::optional<TColorD> {
         // The seed shifts the noise in both directions, and a negative one wraps: u = 0.1 reads
         // at 0.85.
         const double n = noise(frac(u - 0.25), frac(v - 0.25), 0);
         if (std::fabs(n - 0.5) < 2e-3) return std::nullopt;
         return 0.5 >= n ? Sample(tg, u, v) : Sample(in, u, v);
       }},
      {"DropTransition",
       {{"Progress", 60}, {"RandomSeed", 0.2}},
       [&](double u, double v) -> std::optional<TColorD> {
         // Each column of the Input falls by its own share of Progress. Above its top edge the
         // Target shows alone, below it the two are mixed.
         const double sy = v - 0.6 * noise(0.2 * u, 0.2, 0);
         if (std::fabs(sy) < 2e-3) return std::nullopt;
         return sy < 0 ? Sample(tg, u, v) : Lerp(Sample(in, u, sy), Sample(tg, u, v), 0.6);
       }},
      {"WiggleTransition",
       {{"Progress", 20}},
       [&](double u, double v) -> std::optional<TColorD> {
         const double dx = u - 0.5, dy = v - 0.5, r = std::hypot(dx, dy);
         // Turns the angle from -pi to pi into a noise coordinate from 0 to 1; straight down in
         // the picture, pi / 2, gives 0.75.
         const double a = (std::atan2(dy, dx) + 3.141592) * 0.15915498;
         if (a < 1e-3 || a > 1 - 1e-3) return std::nullopt;  // the noise seam at the angle pi
         // The noise becomes a factor from -2 to 2, which the next line uses to stretch or shrink
         // the distance from the centre, with different strengths for Input and Target.
         const double w = 2 * (2 * noise(a, frac(0.2 / 3 + 0.2 * r), 0) - 1);
         const double ki = 1 + w * 0.2, kt = 1 + w * 0.3;
         return Lerp(Sample(in, frac(0.5 + dx * ki), frac(0.5 + dy * ki)),
                     Sample(tg, frac(0.5 + dx * kt), frac(0.5 + dy * kt)), 0.2);
       }},
      {"ShapeTransition",
       {{"Progress", 45}},
       [&](double u, double v) -> std::optional<TColorD> {
         const double dx = u - 0.5, dy = v - 0.5, r = std::hypot(dx, dy);
         const double a = (std::atan2(dy, dx) + 3.141592) * 0.15915498;
         // The edge is a circle made uneven by noise along the angle. At Progress 100 it is at
         // least 0.7071, which reaches the corners even where the noise is 0.
         const double edge = 0.45 * (0.70710677 + noise(a, frac(0.2 * 0.45), 0));
         if (std::fabs(r - edge) < 2e-3) return std::nullopt;
         return r >= edge ? Sample(in, u, v) : Sample(tg, u, v);
       }},
      {"RotateCrumbleTransition",
       {{"Progress", 35}, {"RandomSeed", 0.4}},
       [&](double u, double v) {
         const double qy = frac(0.1 * v + 0.4);
         const double ox = 2 * noise(0.1 * u, qy, 0) - 1, oy = 2 * noise(0.1 * u, qy, 1) - 1;
         // Every pixel turns about a centre of its own, up to 0.1 away on each axis. The turn is
         // Progress times a full circle, so at 100 each pixel is back in its place.
         const double cx = u + 0.1 * ox, cy = v + 0.1 * oy;
         const double ex = u - cx, ey = v - cy, rho = std::hypot(ex, ey);
         const double th = std::atan2(ey, ex) + 6.2831841 * 0.35;
         const double sx = frac(cx + rho * std::cos(th)), sy = frac(cy + rho * std::sin(th));
         return Lerp(Sample(in, sx, sy), Sample(tg, sx, sy), 0.35);
       }},
      {"WaterTransition",
       {{"Progress", 55}},
       [&](double u, double v) {
         const double qy = frac(0.1 * v + 0.3);
         const double ox = 2 * noise(0.1 * u, qy, 0) - 1, oy = 2 * noise(0.1 * u, qy, 1) - 1;
         // The displacement grows with Progress and applies to the Input only; the Target is mixed
         // in at its own place.
         return Lerp(Sample(in, frac(u + 0.55 * ox), frac(v + 0.55 * oy)), Sample(tg, u, v), 0.55);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_GT(ExpectMatchesReference(render(c.Name, c.Settings, in, tg), c.Ref, 1), 2000);
  }
}

TEST_F(TransitionTest, CloudEdgeCases) {
  // Disolve at Progress 50 takes about half of the pixels from the Target.
  const TSampledImage big_in = SmoothPicture(128, 128);
  // An all-zero Target marks its pixels: counting zeros in the result counts the pixels taken from
  // it.
  const TSampledImage black(128, 128);
  const TSampledImage half = render("DisolveTransition", {{"Progress", 50}}, big_in, black);
  const auto target_pixels = std::count(half.pixels.begin(), half.pixels.end(), 0u);
  // The bounds are wide, about 5734 to 10650 of 16384 pixels, because the share depends on how the
  // noise values are spread.
  EXPECT_GT(target_pixels, 128 * 128 * 0.35);
  EXPECT_LT(target_pixels, 128 * 128 * 0.65);

  // Drop shows the Target at once wherever the Input is transparent, even at Progress 0.
  TSampledImage holed = in;
  // One row of the Input becomes transparent black. At Progress 0 nothing has fallen yet, so
  // output row 10 reads exactly this row.
  for (int x = 0; x < kW; ++x)
    holed.pixels[10 * kW + x] = 0;
  const TSampledImage drop = render("DropTransition", {{"Progress", 0}}, holed, tg);
  for (int x = 0; x < kW; ++x)
    EXPECT_EQ(drop.pixels[10 * kW + x], tg.pixels[10 * kW + x]);
  // The next row still shows the Input, so the Target appears only where the hole is.
  EXPECT_EQ(drop.pixels[11 * kW], in.pixels[11 * kW]);

  // Seeds above 0.9 act as 0.9.
  for (const char* name : {"CrumbleTransition", "RotateCrumbleTransition", "WaterTransition"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(render(name, {{"Progress", 50}, {"RandomSeed", 0.95}}, in, tg).pixels,
              render(name, {{"Progress", 50}, {"RandomSeed", 0.9}}, in, tg).pixels);
    // Shows that the seed has an effect at all; a program that ignored it would pass the equality
    // above.
    EXPECT_NE(render(name, {{"Progress", 50}, {"RandomSeed", 0.5}}, in, tg).pixels,
              render(name, {{"Progress", 50}, {"RandomSeed", 0.9}}, in, tg).pixels);
  }
}

TEST_F(TransitionTest, WiggleAndShapeReadNoSeed) {
  // Register c1 may hold anything another filter left there: these two must not depend on it.
  for (const char* name : {"WiggleTransition", "ShapeTransition"}) {
    SCOPED_TRACE(name);
    std::unique_ptr<TqfShaderFilter> filter = make(name, {{"Progress", 40}});
    // The two values differ in all four components, so a read of any part of the register can show
    // in the pixels. run_program writes them over the filter's own second value.
    const float zero[4] = {0, 0, 0, 0};
    const float other[4] = {0.37f, 5, -2, 1};
    EXPECT_EQ(run_program(*filter, in, tg, zero).pixels,
              run_program(*filter, in, tg, other).pixels);
  }
}

TEST_F(TransitionTest, CloudTransitionsLoadTheCloudsResource) {
  if (!cloud_resource_registered()) GTEST_SKIP() << "needs the embedded CLOUDS resource";
  // Through the device, with the resource on sampler 2, the result is the program's on the
  // generated texture; two transitions in a row share it.
  for (const char* name : {"BloodTransition", "WaterTransition"}) {
    SCOPED_TRACE(name);
    std::unique_ptr<TqfShaderFilter> filter = make(name, {{"Progress", 45}, {"RandomSeed", 0.5}});
    // The pixels must match exactly: both routes should run the same program with the same
    // constants and textures, so a difference points to how the pipeline binds or loads them.
    EXPECT_EQ(run_filter(*filter, in, &tg).pixels, run_program(*filter, in, tg).pixels);
  }
}

// A transition without a Target reads transparent black on sampler 1, also after another
// transition ran with one.
TEST_F(TransitionTest, WithoutTargetTheTargetIsTransparentBlack) {
  std::unique_ptr<TqfShaderFilter> first = make("FadeTransition", {{"Progress", 50}});
  // This run binds a Target on sampler 1, and the filter stays alive until the end, so a leftover
  // binding would show in the second result.
  run_filter(*first, in, &tg);
  std::unique_ptr<TqfShaderFilter> fade = make("FadeTransition", {{"Progress", 100}});
  const TSampledImage out = run_filter(*fade, in, nullptr);
  // At Progress 100 the fade shows only the Target, so every pixel, alpha included, must be zero.
  EXPECT_EQ(out.pixels, std::vector<uint32_t>(out.pixels.size(), 0u));
}

// The SIMD engine and the scalar reference interpreter agree on every distortion and transition
// program: the programs use more of the instruction set than any other filters (SCS, FRC, CMP
// chains, swizzled MADs, texture reads at wrapped and far-away coordinates). Bright's strict
// comparison of brightness values holds only because both engines round DP3 alike (the test
// below), so that exact ties pick the same sample.
TEST(CatalogueProgramsTest, SimdEngineMatchesTheReferenceInterpreter) {
  const TSampledImage in = SmoothPicture(40, 30);
  const TSampledImage tg = SmoothPicture(40, 30, 1.3);
  // Nine distortions and the 22 transitions, listed by hand: a new program is compared only once
  // it is added here.
  const std::vector<const TqfFilterRow*> rows = {&qfRippleFilter,        &qfSwirlFilter,
                                                 &qfMagnifyFilter,       &qfSmoothMagnifyFilter,
                                                 &qfBandsFilter,         &qfWaveFilter,
                                                 &qfWrapFilter,          &qfBandedSwirlFilter,
                                                 &qfPinchFilter,         &qfBandedSwirlTransition,
                                                 &qfBlindTransition,     &qfBloodTransition,
                                                 &qfCircleTransition,    &qfMagnifyTransition,
                                                 &qfCrumbleTransition,   &qfDisolveTransition,
                                                 &qfDropTransition,      &qfFadeTransition,
                                                 &qfPixellateTransition, &qfBlurTransition,
                                                 &qfWiggleTransition,    &qfShapeTransition,
                                                 &qfRippleTransition,    &qfRotateCrumbleTransition,
                                                 &qfSaturateTransition,  &qfSlideInTransition,
                                                 &qfSwirlTransition,     &qfWaterTransition,
                                                 &qfWaveTransition,      &qfLineTransition,
                                                 &qfBrightTransition};
  for (const TqfFilterRow* row : rows) {
    SCOPED_TRACE(row->Name());
    std::string error;
    TArbProgramPtr program = ArbCompile(row->Passes()[0].ARBCode, error);
    ASSERT_NE(program, nullptr) << error;
    // Register i holds a value typical of its parameter: progress 37, then points and amounts.
    std::vector<float> locals(4 * kArbMaxParameters, 0.0f);
    const float values[8][2] = {{37, 0},      {0.45f, 0.55f}, {0.3f, 0.2f}, {0.6f, 0.4f},
                                {1.2f, 0.5f}, {0.7f, 0.1f},   {0.8f, 0.3f}, {0.9f, 0.6f}};
    for (int i = 0; i < 8; ++i) {
      locals[4 * i] = values[i][0];
      locals[4 * i + 1] = values[i][1];
    }
    // Only the transitions take Progress in register 0; the distortions get an ordinary coordinate
    // or amount there instead of 37.
    if (std::string(row->Name()).find("Transition") == std::string::npos) locals[0] = 0.45f;
    TSampledImage simd(in.width, in.height), reference(in.width, in.height);
    TArbTestDraw t;
    ArbSetUpTestDraw(t, *program, in.width, in.height, locals);
    t.Draw.Textures[0] = {in.pixels.data(), in.width, in.height};
    t.Draw.Textures[1] = {tg.pixels.data(), tg.width, tg.height};
    t.Draw.Textures[2] = {clouds().pixels.data(), clouds().width, clouds().height};
    t.Draw.Output = simd.pixels.data();
    ArbRunRows(t.Draw, 0, in.height, *ArbNewScratch());
    // Both engines use the same draw with the same constants and textures; only the output buffer
    // changes between the runs.
    t.Draw.Output = reference.pixels.data();
    ArbRunRowsReference(t.Draw, 0, in.height);
    EXPECT_LE(MaxDifference(simd, reference), 1);
  }
}

// DP3 rounds after every step on both engines (0.818682551, not the fused 0.818682611), so
// brightness ties break the same way on both.
TEST(CatalogueProgramsTest, Dp3RoundsLikeTheReference) {
  // The program is a single DP3 on constants, so neither textures nor parameters can influence the
  // result.
  const char* text =
      "!!ARBfp1.0\n"
      "DP3 result.color, {0.299325973, 0.0321691185, 0.537745118, 0}, {1, 1.1, 0.9, 0};\n"
      "END\n";
  std::string error;
  TArbProgramPtr program = ArbCompile(text, error);
  ASSERT_NE(program, nullptr) << error;
  TArbTestDraw t;
  ArbSetUpTestDraw(t, *program, 1, 1);
  // The last argument selects the engine. The colours are compared as floats, before any rounding
  // to 8 bits, which would hide a difference in the seventh digit. DP3 writes one value to all
  // components, so the first is enough.
  EXPECT_EQ(ArbEvaluatePixel(t.Draw, 0, 0, false).Color[0],
            ArbEvaluatePixel(t.Draw, 0, 0, true).Color[0]);
}
