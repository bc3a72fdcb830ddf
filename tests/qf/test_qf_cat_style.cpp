// The style filters on the CPU device: registration and parameters, every formula against a
// model on a random picture, and the settings whose results are known exactly.
#include <gtest/gtest.h>

#include <cmath>

#include "qf/qf_cat_style.h"
#include "qf_cat_test_support.h"

namespace {

class StyleTest : public CatalogueTest {};

using TParams = std::vector<std::pair<const char*, double>>;

// A model of one output pixel at texture coordinate (u, v) of `in`; it sets `ambiguous` where
// the formula sits on a knife's edge (a floor at an integer, a sign at zero) and single
// precision may fall either way.
using TModel = std::function<TRGBA(const TImage& in, double u, double v, bool& ambiguous)>;

// Zero is exact in any precision; other integers may come out a hair below.
bool near_integer(double x) {
  return x > 0.5 && std::abs(x - std::nearbyint(x)) < 1e-4;
}

double laplacian(const TImage& in, double u, double v, double d) {
  return sample(in, u, v + d).R + sample(in, u + d, v).R + sample(in, u - d, v).R +
         sample(in, u, v - d).R - 4 * sample(in, u, v).R;
}

}  // namespace

TEST_F(StyleTest, FormulasAgainstModels) {
  const struct {
    const char* Filter;
    TParams Params;
    TModel Model;
  } cases[] = {
      {"Pixellate",
       {{"BlockCount", 7}},
       [](const TImage& in, double u, double v, bool&) {
         return sample(in, (std::floor(u * 7) + 0.5) / 7, (std::floor(v * 7) + 0.5) / 7);
       }},
      {"Emboss",
       {{"Amount", 0.8}, {"Width", 6}},
       [](const TImage& in, double u, double v, bool&) {
         const double d = 0.006;
         const TRGBA s1 = sample(in, u - d, v - d), s2 = sample(in, u + d, v + d);
         const TRGBA e = TRGBA{0.5, 0.5, 0.5, 1} + (s2 + s1 * -1) * 0.8;
         const double g = (e.R + e.G + e.B) / 3;
         return TRGBA{g, g, g, e.A};
       }},
      {"Toon",
       {{"Levels", 4.6}},
       [](const TImage& in, double u, double v, bool& ambiguous) {
         const TRGBA c = sample(in, u, v);
         auto step = [&](double x) {
           ambiguous |= near_integer(x / c.A * 4);
           return c.A * std::floor(x / c.A * 4) / 4;
         };
         return TRGBA{step(c.R), step(c.G), step(c.B), c.A};
       }},
      {"Sharpen",
       {{"Amount", 1.7}},
       [](const TImage& in, double u, double v, bool&) {
         const TRGBA c = sample(in, u, v);
         const TRGBA a = sample(in, u - 0.003, v - 0.003), b = sample(in, u + 0.003, v + 0.003);
         const TRGBA r = c + (a + b * -1) * 1.7;
         return TRGBA{r.R, r.G, r.B, c.A};
       }},
      {"Sepia",
       {{"Amount", 0.7}},
       [](const TImage& in, double u, double v, bool&) {
         const TRGBA c = sample(in, u, v);
         const double m = (c.R + c.G + c.B) / 3;
         return TRGBA{0.3 * c.R + 0.8 * 0.7 * m, 0.3 * c.G + 0.4 * 0.7 * m,
                      0.3 * c.B + 0.2 * 0.7 * m, c.A};
       }},
      {"PaperSketch",
       {{"BrushSize", 7}},
       [](const TImage& in, double u, double v, bool& ambiguous) {
         const TRGBA c = sample(in, u, v);
         const double l = laplacian(in, u, v, 0.007);
         ambiguous = std::abs(l) < 1e-5;
         const double g = l >= 0 ? 0.3 * c.R + 0.59 * c.G + 0.11 * c.B : 1 - 1 / l;
         return TRGBA{g, g, g, c.A};
       }},
      {"PencilStroke",
       {{"BrushSize", 2}},
       [](const TImage& in, double u, double v, bool&) {
         const double l = laplacian(in, u, v, 0.02);
         return TRGBA{1 - l, 1 - l, 1 - l, sample(in, u, v).A};
       }},
  };
  const TImage in = random_picture(60, 45, 31, false);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Filter);
    std::unique_ptr<TqfFilter> filter = create(c.Filter);
    for (const auto& [name, value] : c.Params)
      filter->SetValue(name, value);
    const TImage out = run(*filter, in);
    ASSERT_EQ(out.width, 60);
    ASSERT_EQ(out.height, 45);
    int checked = 0;
    for (int y = 0; y < 45; ++y)
      for (int x = 0; x < 60; ++x) {
        bool ambiguous = false;
        const uint32_t expected = pack(c.Model(in, centre(x, 60), centre(y, 45), ambiguous));
        if (ambiguous) continue;
        ++checked;
        EXPECT_PIXEL_NEAR(out.at(x, y), expected, 1) << x << "," << y;
      }
    EXPECT_GT(checked, 60 * 45 * 9 / 10);
  }
}

TEST_F(StyleTest, KnownResults) {
  const uint32_t colour = argb(255, 200, 100, 50);
  const int luma = static_cast<int>(std::lround((0.3 * 200 + 0.59 * 100 + 0.11 * 50)));
  const struct {
    const char* Filter;
    TParams Params;
    uint32_t In, Out;
  } cases[] = {
      // A uniform picture embosses to opaque mid-grey, whatever the settings.
      {"Emboss", {}, colour, argb(255, 128, 128, 128)},
      {"Emboss", {{"Amount", 1}, {"Width", 10}}, argb(100, 90, 10, 0), argb(255, 128, 128, 128)},
      {"Emboss", {{"Width", 0}}, colour, argb(255, 128, 128, 128)},
      // 0.99 posterises to 0.8 with 5 levels (5.7 counts as 5); 1 stays 1.
      {"Toon", {{"Levels", 5.7}}, argb(255, 252, 255, 0), argb(255, 204, 255, 0)},
      {"Sharpen", {{"Amount", 0}}, colour, colour},
      {"Sharpen", {{"Amount", 2}}, colour, colour},
      {"Sepia", {{"Amount", 0}}, colour, colour},
      {"Sepia", {{"Amount", 1}}, argb(255, 255, 255, 255), argb(255, 204, 102, 51)},
      // Uniform pictures have no edges: the sketches give the luminance and white.
      {"PaperSketch", {}, colour, argb(255, luma, luma, luma)},
      {"PencilStroke", {}, argb(120, 100, 30, 20), argb(120, 255, 255, 255)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.Filter) + " case " + std::to_string(&c - cases));
    std::unique_ptr<TqfFilter> filter = create(c.Filter);
    for (const auto& [name, value] : c.Params)
      filter->SetValue(name, value);
    const TImage out = run(*filter, uniform_picture(9, 7, c.In));
    for (uint32_t p : out.pixels)
      EXPECT_PIXEL_NEAR(p, c.Out, 1);
  }
}

TEST_F(StyleTest, PixellateBlocks) {
  // One block: the whole output is the sample at the picture's centre.
  const TImage in = random_picture(30, 20, 32);
  std::unique_ptr<TqfFilter> filter = create("Pixellate");
  filter->SetValue("BlockCount", 1);
  const TImage one = run(*filter, in);
  for (uint32_t p : one.pixels)
    EXPECT_EQ(p, one.at(0, 0));
  EXPECT_PIXEL_NEAR(one.at(0, 0), pack(sample(in, 0.5, 0.5)), 1);

  // 25 blocks on 300 x 200: blocks of 12 x 8 pixels, each the colour of its centre pixel pair.
  const TImage big = random_picture(300, 200, 33);
  filter->SetValue("BlockCount", 25);
  const TImage blocks = run(*filter, big);
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 300; ++x)
      ASSERT_EQ(blocks.at(x, y), blocks.at(x / 12 * 12, y / 8 * 8)) << x << "," << y;
}

TEST_F(StyleTest, SketchesSeeOnlyTheRedChannel) {
  // Green and blue structure without red: no edges, so PaperSketch shows the luminance and
  // PencilStroke white.
  const TImage in = make_picture(20, 20, [](int x, int y) {
    return argb(255, 0, (x * 37 + y * 11) % 256, (x * 5 + y * 71) % 256);
  });
  std::unique_ptr<TqfFilter> paper = create("PaperSketch");
  std::unique_ptr<TqfFilter> pencil = create("PencilStroke");
  const TImage p = run(*paper, in);
  const TImage q = run(*pencil, in);
  for (size_t i = 0; i < in.pixels.size(); ++i) {
    const TRGBA c = rgba_of(in.pixels[i]);
    const double l = 0.59 * c.G + 0.11 * c.B;
    EXPECT_PIXEL_NEAR(p.pixels[i], pack({l, l, l, 1}), 1);
    EXPECT_EQ(q.pixels[i], argb(255, 255, 255, 255));
  }
}
