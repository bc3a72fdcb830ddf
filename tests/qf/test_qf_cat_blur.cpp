// The blur filters on the CPU device: registration and parameters, uniform pictures, the
// Gaussian's tap table, step and edge clamping against a model, and the box, directional and
// radial blurs against their formulas on chosen pixels.
#include <gtest/gtest.h>

#include <cmath>

#include "qf/qf_cat_blur.h"
#include "qf_cat_test_support.h"

namespace {

class BlurTest : public CatalogueTest {};

// The Gaussian's weights from their rule: a Gaussian of 9 steps centred on tap +1, whose own
// tap takes the value of the outermost ones, normalised. Index j + 8 for tap j.
std::vector<double> gaussian_weights() {
  std::vector<double> g;
  for (int j = -8; j <= 10; ++j)
    g.push_back(std::exp(-(j == 1 ? 81.0 : (j - 1.0) * (j - 1.0)) / 162));
  double sum = 0;
  for (double v : g)
    sum += v;
  for (double& v : g)
    v /= sum;
  return g;
}

// One pass of the Gaussian along a line of n pixels: every tap position is clamped to the
// first and last pixel and read with linear filtering (1/256 weight steps).
std::vector<TRGBA> gaussian_line(const std::vector<TRGBA>& line, double amount) {
  const std::vector<double> w = gaussian_weights();
  const int n = static_cast<int>(line.size());
  std::vector<TRGBA> out(line.size());
  for (int x = 0; x < n; ++x) {
    TRGBA sum;
    for (int j = -8; j <= 10; ++j) {
      const double pos = std::clamp(x + j * amount, 0.0, n - 1.0);
      const double snapped = std::nearbyint(pos * 256) / 256;
      const int i0 = static_cast<int>(std::floor(snapped));
      const int i1 = std::min(i0 + 1, n - 1);
      const double f = snapped - i0;
      sum = sum + (line[i0] * (1 - f) + line[i1] * f) * w[j + 8];
    }
    out[x] = sum;
  }
  return out;
}

// Both passes, with the 8-bit store between them.
TImage gaussian_model(const TImage& in, double amount) {
  TImage mid = in;
  for (int y = 0; y < in.height; ++y) {
    std::vector<TRGBA> row;
    for (int x = 0; x < in.width; ++x)
      row.push_back(rgba_of(in.at(x, y)));
    const std::vector<TRGBA> r = gaussian_line(row, amount);
    for (int x = 0; x < in.width; ++x)
      mid.pixels[static_cast<size_t>(y) * in.width + x] = pack(r[x]);
  }
  TImage out = mid;
  for (int x = 0; x < in.width; ++x) {
    std::vector<TRGBA> column;
    for (int y = 0; y < in.height; ++y)
      column.push_back(rgba_of(mid.at(x, y)));
    const std::vector<TRGBA> c = gaussian_line(column, amount);
    for (int y = 0; y < in.height; ++y)
      out.pixels[static_cast<size_t>(y) * in.width + x] = pack(c[y]);
  }
  return out;
}

}  // namespace

TEST_F(BlurTest, UniformPictureStaysUnchanged) {
  const struct {
    const char* Filter;
    const char* Param;
    double Value;
  } cases[] = {
      {"GaussianBlur", "BlurAmount", 1}, {"GaussianBlur", "BlurAmount", 7.3},
      {"BoxBlur", "BlurAmount", 1},      {"BoxBlur", "BlurAmount", 10},
      {"DirectionalBlur", "Angle", 33},  {"DirectionalBlur", "BlurAmount", 10},
      {"RadialBlur", "BlurAmount", 10},  {"RadialBlur", "BlurAmount", 0.01},
  };
  const TImage in = uniform_picture(23, 17, argb(200, 120, 60, 10));
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.Filter) + " " + c.Param + " " + std::to_string(c.Value));
    std::unique_ptr<TqfFilter> filter = create(c.Filter);
    filter->SetValue(c.Param, c.Value);
    const TImage out = run(*filter, in);
    ASSERT_EQ(out.width, 23);
    ASSERT_EQ(out.height, 17);
    EXPECT_EQ(out.pixels, in.pixels);
  }
}

TEST_F(BlurTest, GaussianTapTableFollowsItsRule) {
  // A single bright pixel in a row: the vertical pass sees one row and changes nothing, so the
  // row shows the tap weights themselves. Output x gathers from x - 8 to x + 10, so the pixel at
  // X reaches from X - 10 to X + 8, with the smallest weight at X - 1 (tap +1).
  const std::vector<double> w = gaussian_weights();
  for (const bool vertical : {false, true}) {
    SCOPED_TRACE(vertical ? "column" : "row");
    constexpr int kLength = 41, kBright = 20;
    const TImage in =
        make_picture(vertical ? 1 : kLength, vertical ? kLength : 1, [&](int x, int y) {
          return (vertical ? y : x) == kBright ? argb(255, 255, 255, 255) : argb(255, 0, 0, 0);
        });
    std::unique_ptr<TqfFilter> filter = create("GaussianBlur");
    const TImage out = run(*filter, in);
    for (int i = 0; i < kLength; ++i) {
      SCOPED_TRACE(i);
      const int j = kBright - i;
      const double level = j >= -8 && j <= 10 ? w[j + 8] : 0;
      const int expected = static_cast<int>(std::lround(level * 255));
      EXPECT_PIXEL_NEAR(vertical ? out.at(0, i) : out.at(i, 0),
                        argb(255, expected, expected, expected), 1);
    }
  }
}

TEST_F(BlurTest, GaussianMatchesTheTapModelWithEdgesClamped) {
  // Integer and half-pixel steps, steps that reach past both edges, single lines, a single
  // pixel and a small two-dimensional picture.
  const struct {
    int W, H;
    double Amount;
  } cases[] = {{40, 1, 2}, {40, 1, 1.5}, {100, 1, 10}, {1, 40, 3},
               {13, 9, 1}, {13, 9, 2.5}, {1, 1, 5},    {2, 3, 10}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.W) + "x" + std::to_string(c.H) + " amount " +
                 std::to_string(c.Amount));
    const TImage in = random_picture(c.W, c.H, 7, false);
    std::unique_ptr<TqfFilter> filter = create("GaussianBlur");
    filter->SetValue("BlurAmount", c.Amount);
    const TImage out = run(*filter, in);
    const TImage expected = gaussian_model(in, c.Amount);
    ASSERT_EQ(out.pixels.size(), expected.pixels.size());
    for (size_t i = 0; i < out.pixels.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_PIXEL_NEAR(out.pixels[i], expected.pixels[i], 1);
    }
  }
}

TEST_F(BlurTest, GaussianEdgeReadsTheEdgeColumnNotTheOppositeSide) {
  // Black everywhere but a white last column: the taps beyond the left edge must read the black
  // first column, so nothing of the white reaches the left side.
  const TImage in = make_picture(
      30, 4, [](int x, int) { return x == 29 ? argb(255, 255, 255, 255) : argb(255, 0, 0, 0); });
  std::unique_ptr<TqfFilter> filter = create("GaussianBlur");
  filter->SetValue("BlurAmount", 1);
  const TImage out = run(*filter, in);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 10; ++x)
      EXPECT_EQ(out.at(x, y), argb(255, 0, 0, 0)) << x << "," << y;
  // The right edge reads its own white column for taps 0 to +10, more than half the weight.
  EXPECT_GT(out.at(29, 0) & 0xFF, 0x80u);
}

TEST_F(BlurTest, GaussianAtTheSmallestAmountIsPracticallyTheIdentity) {
  const TImage in =
      make_picture(64, 48, [](int x, int y) { return argb(255, x * 4, y * 5, (x + y) * 2); });
  std::unique_ptr<TqfFilter> filter = create("GaussianBlur");
  filter->SetValue("BlurAmount", 0.01);
  const TImage out = run(*filter, in);
  for (size_t i = 0; i < in.pixels.size(); ++i)
    EXPECT_PIXEL_NEAR(out.pixels[i], in.pixels[i], 1);
}

TEST_F(BlurTest, BoxBlurSumsFiveSamplesEachWayAlongBothAxes) {
  // Four times the pixel plus k = 1..5 steps of 0.002 * factor along +x, -x, +y, -y, over 24;
  // samples beyond an edge wrap to the opposite side.
  const TImage in = random_picture(50, 40, 11, false);
  for (const double factor : {10.0, 3.3}) {
    SCOPED_TRACE(factor);
    std::unique_ptr<TqfFilter> filter = create("BoxBlur");
    filter->SetValue("BlurAmount", factor);
    const TImage out = run(*filter, in);
    const double d = 0.002 * factor;
    for (const auto& [x, y] : {std::pair{0, 0}, {49, 20}, {25, 17}, {3, 39}}) {
      SCOPED_TRACE(std::to_string(x) + "," + std::to_string(y));
      const double u = centre(x, 50), v = centre(y, 40);
      TRGBA sum = sample(in, u, v) * 4;
      for (int k = 1; k <= 5; ++k)
        sum = sum + sample(in, u + k * d, v) + sample(in, u - k * d, v) + sample(in, u, v + k * d) +
              sample(in, u, v - k * d);
      EXPECT_PIXEL_NEAR(out.at(x, y), pack(sum * (1.0 / 24)), 1);
    }
  }
}

TEST_F(BlurTest, DirectionalBlurTrailsSixteenSamplesBehindThePixel) {
  const TImage in = random_picture(100, 80, 12, false);
  const struct {
    double Angle, Amount;
  } cases[] = {{0, 10}, {90, 10}, {180, 4}, {45, 7.5}, {360, 10}, {250, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE("angle " + std::to_string(c.Angle) + " amount " + std::to_string(c.Amount));
    std::unique_ptr<TqfFilter> filter = create("DirectionalBlur");
    filter->SetValue("Angle", c.Angle);
    filter->SetValue("BlurAmount", c.Amount);
    const TImage out = run(*filter, in);
    const double theta = c.Angle * M_PI / 180, step = 0.001 * c.Amount;
    for (const auto& [x, y] : {std::pair{0, 0}, {99, 79}, {50, 40}, {1, 70}}) {
      SCOPED_TRACE(std::to_string(x) + "," + std::to_string(y));
      TRGBA sum;
      for (int k = 1; k <= 16; ++k)
        sum = sum + sample(in, centre(x, 100) - k * step * std::cos(theta),
                           centre(y, 80) - k * step * std::sin(theta));
      EXPECT_PIXEL_NEAR(out.at(x, y), pack(sum * (1.0 / 16)), 1);
    }
  }
  // Angle 0 smears from the left: a white first column reaches the next 16 columns at step 1.
  const TImage stripe = make_picture(
      100, 2, [](int x, int) { return x == 0 ? argb(255, 255, 255, 255) : argb(255, 0, 0, 0); });
  std::unique_ptr<TqfFilter> filter = create("DirectionalBlur");
  filter->SetValue("BlurAmount", 10);
  const TImage out = run(*filter, stripe);
  EXPECT_EQ(out.at(0, 0), argb(255, 0, 0, 0));
  EXPECT_EQ(out.at(1, 0), argb(255, 16, 16, 16));
  EXPECT_EQ(out.at(16, 0), argb(255, 16, 16, 16));
  EXPECT_EQ(out.at(17, 0), argb(255, 0, 0, 0));
}

TEST_F(BlurTest, RadialBlurSamplesOutwardsFromTheCentre) {
  const TImage in = random_picture(60, 40, 13, false);
  const struct {
    float Cx, Cy;
    double Amount;
  } cases[] = {{30, 20, 10}, {150, 150, 1}, {-20, 10, 10}, {0, 0, 5}};
  for (const auto& c : cases) {
    SCOPED_TRACE("centre " + std::to_string(c.Cx) + "," + std::to_string(c.Cy));
    std::unique_ptr<TqfFilter> filter = create("RadialBlur");
    filter->SetValue("Center", PointToVariant(c.Cx, c.Cy));
    filter->SetValue("BlurAmount", c.Amount);
    const TImage out = run(*filter, in);
    const double cu = c.Cx / 60.0, cv = c.Cy / 40.0;
    for (const auto& [x, y] : {std::pair{0, 0}, {59, 39}, {30, 20}, {45, 5}}) {
      SCOPED_TRACE(std::to_string(x) + "," + std::to_string(y));
      const double u = centre(x, 60), v = centre(y, 40);
      TRGBA sum;
      for (int k = 0; k <= 14; ++k) {
        const double f = 1 + c.Amount * k / 700;
        sum = sum + sample(in, cu + (u - cu) * f, cv + (v - cv) * f);
      }
      EXPECT_PIXEL_NEAR(out.at(x, y), pack(sum * (1.0 / 15)), 1);
    }
  }
}
