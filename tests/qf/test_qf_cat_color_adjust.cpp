// The colour adjustment filters on the CPU device: registration and parameters, their formulas
// against models on random pictures, and the settings whose results are known exactly.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string_view>

#include "qf/qf_cat_color_adjust.h"
#include "qf_cat_test_support.h"

namespace {

class ColorAdjustTest : public CatalogueTest {};

using TParams = std::vector<std::pair<const char*, double>>;

TRGBA hue_model(const TRGBA& c, double hue) {
  const double v = std::max({c.R, c.G, c.B});
  const double delta = v - std::min({c.R, c.G, c.B});
  double h = 0, s = 0;
  if (delta > 0) {
    s = delta / v;
    auto d = [&](double x) { return ((v - x) / 6 + delta / 2) / delta; };
    if (c.R == v)
      h = d(c.B) - d(c.G);
    else if (c.G == v)
      h = 1.0 / 3 + d(c.R) - d(c.B);
    else
      h = 2.0 / 3 + d(c.G) - d(c.R);
  }
  h += hue / 2;
  h -= std::floor(h);
  // A hair below a whole turn rounds to 1: that is sector 0 again.
  if (6 * h >= 6) h = 0;
  const double i = std::floor(6 * h), f = 6 * h - i;
  const double p = v * (1 - s), q = v * (1 - s * f), r = v * (1 - s * (1 - f));
  const TRGBA sectors[6] = {{v, r, p, c.A}, {q, v, p, c.A}, {p, v, r, c.A},
                            {p, q, v, c.A}, {r, p, v, c.A}, {v, p, q, c.A}};
  return sectors[static_cast<int>(i)];
}

double lum(double r, double g, double b) {
  return 0.3 * r + 0.59 * g + 0.11 * b;
}

// The bloom curve on un-premultiplied channels u, with its four parameters.
std::array<double, 3> bloom_curve(const std::array<double, 3>& u, double bloom_intensity,
                                  double base_intensity, double bloom_saturation,
                                  double base_saturation) {
  std::array<double, 3> b{};
  for (int i = 0; i < 3; ++i)
    b[i] = std::clamp((u[i] - 0.25) / 0.75, 0.0, 1.0);
  const double lb = lum(b[0], b[1], b[2]), lu = lum(u[0], u[1], u[2]);
  std::array<double, 3> x{};
  for (int i = 0; i < 3; ++i) {
    const double g = (lb + bloom_saturation * (b[i] - lb)) * bloom_intensity;
    const double base = (lu + base_saturation * (u[i] - lu)) * base_intensity;
    x[i] = base * (1 - std::clamp(g, 0.0, 1.0)) + g;
  }
  return x;
}

TRGBA tone_model(const char* filter, const TRGBA& c, const TParams& p) {
  const std::array<double, 3> u = {c.R / c.A, c.G / c.A, c.B / c.A};
  std::array<double, 3> x{};
  if (std::string(filter) == "Contrast") {
    const double k = std::max(p[1].second, 0.0);
    for (int i = 0; i < 3; ++i)
      x[i] = (u[i] - 0.5) * k + p[0].second + 0.5;
  } else if (std::string(filter) == "Bloom") {
    x = bloom_curve(u, p[0].second, p[1].second, p[2].second, p[3].second);
  } else {
    const std::array<double, 3> w = {1 - u[0], 1 - u[1], 1 - u[2]};
    x = bloom_curve(w, p[0].second, p[1].second, p[2].second, p[3].second);
    for (double& v : x)
      v = 1 - v;
  }
  return {c.A * x[0], c.A * x[1], c.A * x[2], c.A};
}

// Pixels with alpha above 0: the colour of an alpha-0 pixel is not fixed for these filters.
TImage visible_random(int w, int h, uint32_t seed) {
  TImage pic = random_picture(w, h, seed, false);
  for (uint32_t& p : pic.pixels)
    if ((p >> 24) == 0) p = argb(1, 1, 0, 1);
  return pic;
}

}  // namespace

TEST_F(ColorAdjustTest, HueAdjustFollowsItsHsvModel) {
  const TImage in = random_picture(40, 30, 21, false);
  for (const double hue : {0.0, 0.3, -0.55, 1.0, -1.0}) {
    SCOPED_TRACE(hue);
    std::unique_ptr<TqfFilter> filter = create("HueAdjust");
    filter->SetValue("Hue", hue);
    const TImage out = run(*filter, in);
    for (size_t i = 0; i < in.pixels.size(); ++i)
      EXPECT_PIXEL_NEAR(out.pixels[i], pack(hue_model(rgba_of(in.pixels[i]), hue)), 1)
          << "pixel " << i << " in " << hex(in.pixels[i]);
  }
}

TEST_F(ColorAdjustTest, HueAdjustKnownColours) {
  const struct {
    double Hue;
    uint32_t In, Out;
  } cases[] = {
      {1, argb(255, 255, 0, 0), argb(255, 0, 255, 255)},    // red to cyan
      {1, argb(255, 0, 0, 255), argb(255, 255, 255, 0)},    // blue to yellow
      {-1, argb(255, 0, 255, 0), argb(255, 255, 0, 255)},   // green to magenta
      {0.7, argb(255, 90, 90, 90), argb(255, 90, 90, 90)},  // greys stay
      {-0.2, argb(128, 64, 64, 64), argb(128, 64, 64, 64)},
      {0.4, 0u, 0u},
      // Hue 0 keeps a red with more blue than green (its hue wraps into the last sector).
      {0, argb(255, 200, 10, 60), argb(255, 200, 10, 60)},
      {0, argb(100, 100, 30, 20), argb(100, 100, 30, 20)},
  };
  std::unique_ptr<TqfFilter> filter = create("HueAdjust");
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.Hue) + " " + hex(c.In));
    filter->SetValue("Hue", c.Hue);
    EXPECT_PIXEL_NEAR(run(*filter, uniform_picture(2, 2, c.In)).at(1, 1), c.Out, 1);
  }
}

// Saturated primaries and secondaries (and a dark red, a pink and a half-transparent red) turned
// onto every sector boundary and a hair either side of it, on each device: a hue that lands a
// hair below a whole turn is sector 0, never a seventh sector (red turned magenta). A striped
// red with a trace of blue, whose filtered samples carry hairs of blue on the GL device, stays
// as it is at Hue 0.
TEST_F(ColorAdjustTest, HueAdjustWrapsAtEverySectorBoundaryOnEveryDevice) {
  const struct {
    uint32_t Colour;
    double Turn;  // its hue, in turns
  } colours[] = {
      {argb(255, 255, 0, 0), 0},       {argb(255, 255, 255, 0), 1.0 / 6},
      {argb(255, 0, 255, 0), 2.0 / 6}, {argb(255, 0, 255, 255), 3.0 / 6},
      {argb(255, 0, 0, 255), 4.0 / 6}, {argb(255, 255, 0, 255), 5.0 / 6},
      {argb(255, 128, 0, 0), 0},       {argb(255, 255, 128, 128), 0},
      {argb(128, 128, 0, 0), 0},
  };
  const TImage stripes =
      make_picture(8, 8, [](int x, int) { return argb(255, 255, 0, x % 2 ? 1 : 0); });
  for (const char* device : {"cpu", "gl"}) {
    SCOPED_TRACE(device);
    if (!FindShaderDeviceClass(device)) continue;  // no GL context on this machine
    ASSERT_TRUE(SelectShaderDevice(device));
    // The GL device is held to 2 levels of the model, the CPU device to 1.
    const int tolerance = std::string_view(device) == "gl" ? 2 : 1;
    std::unique_ptr<TqfFilter> filter = create("HueAdjust");
    for (const auto& c : colours)
      for (int boundary = 0; boundary <= 6; ++boundary)
        for (const double hair : {-1e-8, 0.0, 1e-8, -1e-4, 1e-4}) {
          // Hue / 2 turns the colour onto the boundary; the parameter's range is half a turn
          // either way.
          double hue = 2 * (boundary / 6.0 - c.Turn);
          if (hue > 1) hue -= 2;
          if (hue < -1) hue += 2;
          hue = std::clamp(hue + hair, -1.0, 1.0);
          SCOPED_TRACE(hex(c.Colour) + " at Hue " + std::to_string(hue) + " (boundary " +
                       std::to_string(boundary) + ", hair " + std::to_string(hair) + ")");
          filter->SetValue("Hue", hue);
          EXPECT_PIXEL_NEAR(run(*filter, uniform_picture(2, 2, c.Colour)).at(1, 1),
                            pack(hue_model(rgba_of(c.Colour), hue)), tolerance);
        }
    for (const double hue : {0.0, -1e-8, 1e-8}) {
      SCOPED_TRACE(hue);
      filter->SetValue("Hue", hue);
      const TImage out = run(*filter, stripes);
      for (size_t i = 0; i < out.pixels.size(); ++i)
        EXPECT_PIXEL_NEAR(out.pixels[i], stripes.pixels[i], tolerance) << "pixel " << i;
    }
  }
}

TEST_F(ColorAdjustTest, ToneFiltersFollowTheirModels) {
  const struct {
    const char* Filter;
    TParams Params;
  } cases[] = {
      {"Contrast", {{"Brightness", 0}, {"Contrast", 1.5}}},
      {"Contrast", {{"Brightness", -0.3}, {"Contrast", 0.4}}},
      {"Contrast", {{"Brightness", 0.6}, {"Contrast", 2}}},
      {"Bloom",
       {{"BloomIntensity", 1},
        {"BaseIntensity", 0.5},
        {"BloomSaturation", 1},
        {"BaseSaturation", 0.5}}},
      {"Bloom",
       {{"BloomIntensity", 0.3},
        {"BaseIntensity", 0.9},
        {"BloomSaturation", 0.2},
        {"BaseSaturation", 0.8}}},
      {"Gloom",
       {{"GloomIntensity", 1},
        {"BaseIntensity", 0.5},
        {"GloomSaturation", 1},
        {"BaseSaturation", 0.5}}},
      {"Gloom",
       {{"GloomIntensity", 0.6},
        {"BaseIntensity", 0.1},
        {"GloomSaturation", 0},
        {"BaseSaturation", 1}}},
  };
  const TImage in = visible_random(40, 30, 22);
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.Filter) + " case " + std::to_string(&c - cases));
    std::unique_ptr<TqfFilter> filter = create(c.Filter);
    for (const auto& [name, value] : c.Params)
      filter->SetValue(name, value);
    const TImage out = run(*filter, in);
    for (size_t i = 0; i < in.pixels.size(); ++i)
      EXPECT_PIXEL_NEAR(out.pixels[i], pack(tone_model(c.Filter, rgba_of(in.pixels[i]), c.Params)),
                        1)
          << "pixel " << i << " in " << hex(in.pixels[i]);
  }
}

TEST_F(ColorAdjustTest, ToneFiltersKnownValues) {
  const auto grey = [](int a, int v) { return argb(a, v, v, v); };
  const struct {
    const char* Filter;
    TParams Params;
    uint32_t In, Out;
  } cases[] = {
      // Defaults: 0.5 stays, 0.7 becomes 0.8, 0.9 is clamped from 1.1.
      {"Contrast", {}, grey(255, 128), grey(255, 128)},
      {"Contrast", {}, grey(255, 179), grey(255, 204)},
      {"Contrast", {}, grey(255, 230), grey(255, 255)},
      // No contrast: mid-grey, premultiplied by the alpha.
      {"Contrast", {{"Contrast", 0}}, argb(255, 10, 200, 90), grey(255, 128)},
      {"Contrast", {{"Contrast", 0}}, argb(128, 10, 100, 90), grey(128, 64)},
      {"Bloom", {}, grey(255, 0), grey(255, 0)},
      {"Bloom", {}, grey(255, 255), grey(255, 255)},
      {"Gloom", {}, grey(255, 0), grey(255, 0)},
      {"Gloom", {}, grey(255, 255), grey(255, 255)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.Filter) + " " + hex(c.In));
    std::unique_ptr<TqfFilter> filter = create(c.Filter);
    for (const auto& [name, value] : c.Params)
      filter->SetValue(name, value);
    EXPECT_PIXEL_NEAR(run(*filter, uniform_picture(1, 1, c.In)).at(0, 0), c.Out, 1);
  }
  // A transparent pixel stays transparent under every filter of the unit.
  for (const char* name : {"HueAdjust", "Contrast", "Bloom", "Gloom"}) {
    std::unique_ptr<TqfFilter> filter = create(name);
    EXPECT_EQ(run(*filter, uniform_picture(1, 1, 0u)).at(0, 0) >> 24, 0u) << name;
  }
}
