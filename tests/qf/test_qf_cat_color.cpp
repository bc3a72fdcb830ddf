// The colour filters through the whole pipeline (filter, Apply, CPU device): registration order,
// descriptions, and their formulas on chosen pixels.
#include <gtest/gtest.h>

#include <cmath>

#include "qf/qf_cat_color.h"
#include "qf/qf_shader_cpu.h"
#include "qf_test_support.h"

namespace {

uint32_t argb(int a, int r, int g, int b) {
  return static_cast<uint32_t>(a) << 24 | static_cast<uint32_t>(r) << 16 |
         static_cast<uint32_t>(g) << 8 | static_cast<uint32_t>(b);
}

class ColorFilterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterAdapter(&adapter);
    StartLibraryOnCPU();
  }
  void TearDown() override { qfShutdown(); }

  // Runs the named filter over a one-row picture of `pixels`.
  static std::vector<uint32_t> apply(TqfFilter& filter, const std::vector<uint32_t>& pixels) {
    TestPicture in(static_cast<int>(pixels.size()), 1);
    in.pixels = pixels;
    filter.SetBitmap("Input", &in);
    auto* out = dynamic_cast<TestPicture*>(filter.GetBitmap("Output"));
    EXPECT_NE(out, nullptr);
    filter.SetBitmap("Input", nullptr);
    return out ? out->pixels : std::vector<uint32_t>{};
  }

  TestPictureAdapter adapter;
};

}  // namespace

TEST_F(ColorFilterTest, InvertWorksInPremultipliedForm) {
  std::unique_ptr<TqfFilter> filter(CreateFilterByName("Invert"));
  const std::vector<uint32_t> in = {argb(255, 255, 0, 128), argb(128, 100, 28, 0), 0u,
                                    argb(255, 10, 20, 30)};
  EXPECT_EQ(apply(*filter, in),
            (std::vector<uint32_t>{argb(255, 0, 255, 127), argb(128, 28, 100, 128), 0u,
                                   argb(255, 245, 235, 225)}));
  // Twice gives the input back.
  filter->Modified = true;
  EXPECT_EQ(apply(*filter, apply(*filter, in)), in);
}

TEST_F(ColorFilterTest, MonochromeUsesBt709Luma) {
  std::unique_ptr<TqfFilter> filter(CreateFilterByName("Monochrome"));
  const auto luma = [](int r, int g, int b) {
    return static_cast<int>((0.21259999 * r + 0.71520001 * g + 0.0722 * b) + 0.5);
  };
  const std::vector<uint32_t> out =
      apply(*filter, {argb(255, 255, 0, 0), argb(255, 0, 255, 0), argb(200, 10, 150, 90)});
  // Pure red: 0.2126 -> 54 of 255; alpha unchanged.
  EXPECT_EQ(out[0], argb(255, 54, 54, 54));
  const int g = luma(0, 255, 0);
  EXPECT_EQ(out[1], argb(255, g, g, g));
  const int m = luma(10, 150, 90);
  EXPECT_EQ(out[2], argb(200, m, m, m));
}

TEST_F(ColorFilterTest, ColorKeyAlphaClearsPixelsStrictlyWithinTolerance) {
  std::unique_ptr<TqfFilter> filter(CreateFilterByName("ColorKeyAlpha"));
  // Defaults: key 0, tolerance 0.3 = 76.5 levels.
  const std::vector<uint32_t> in = {argb(255, 76, 76, 76), argb(255, 77, 0, 0), 0u,
                                    argb(40, 30, 20, 10), argb(255, 0, 0, 200)};
  EXPECT_EQ(apply(*filter, in),
            (std::vector<uint32_t>{0u, argb(255, 77, 0, 0), 0u, 0u, argb(255, 0, 0, 200)}));

  // A difference equal to the tolerance is not below it.
  filter->SetValue("Tolerance", 76 / 255.0);
  EXPECT_EQ(apply(*filter, {argb(255, 76, 0, 0), argb(255, 75, 75, 75)}),
            (std::vector<uint32_t>{argb(255, 76, 0, 0), 0u}));

  // Tolerance 0 keeps every pixel, even the key itself; the key sits in red only.
  filter->SetValue("Tolerance", 0);
  EXPECT_EQ(apply(*filter, {0u, argb(255, 0, 0, 0)}),
            (std::vector<uint32_t>{0u, argb(255, 0, 0, 0)}));
  filter->SetValue("Tolerance", 0.1);
  filter->SetValue("ColorKey", 1);
  EXPECT_EQ(
      apply(*filter, {argb(255, 255, 10, 10), argb(255, 10, 255, 10), argb(255, 255, 255, 255)}),
      (std::vector<uint32_t>{0u, argb(255, 10, 255, 10), argb(255, 255, 255, 255)}));
}

TEST_F(ColorFilterTest, MaskToAlphaUnpremultipliesAndTakesRedAsAlpha) {
  std::unique_ptr<TqfFilter> filter(CreateFilterByName("MaskToAlpha"));
  const std::vector<uint32_t> out =
      apply(*filter, {argb(255, 100, 100, 100), argb(255, 30, 60, 90), argb(128, 64, 32, 128), 0u});
  // An opaque grey of level g becomes (g, g, g, g); opaque colours keep their colour.
  EXPECT_EQ(out[0], argb(100, 100, 100, 100));
  EXPECT_EQ(out[1], argb(30, 30, 60, 90));
  // Half transparent: colour divided by alpha 128/255.
  const auto unpremul = [](int c) { return static_cast<int>(c / (128 / 255.0) + 0.5); };
  EXPECT_EQ(out[2], argb(64, unpremul(64), unpremul(32), 255));
  // Alpha 0: 0 times the infinite reciprocal is undefined and is stored as 0.
  EXPECT_EQ(out[3], 0u);
}
