// NormalBlend on the CPU device: registration and parameters, the "over" operator on chosen and
// random pixels, a Target of another size, and what it reads without a Target.
#include <gtest/gtest.h>

#include "qf/qf_cat_composite.h"
#include "qf_cat_test_support.h"

namespace {

class CompositeTest : public CatalogueTest {};

TRGBA over(const TRGBA& i, const TRGBA& g) {
  return g + i * (1 - g.A);
}

}  // namespace

TEST_F(CompositeTest, TheTargetComesBeforeInputAndOutput) {
  std::unique_ptr<TqfFilter> filter = create("NormalBlend");
  ASSERT_EQ(filter->Values.size(), 3u);
  EXPECT_EQ(filter->Values[1].Name, "Input");
  EXPECT_EQ(filter->Values[2].Name, "Output");
}

TEST_F(CompositeTest, TargetGoesOverTheInput) {
  const TImage in = random_picture(20, 15, 41, false);
  std::unique_ptr<TqfFilter> filter = create("NormalBlend");

  const TImage target = random_picture(20, 15, 42, false);
  const TImage out = run(*filter, in, &target);
  for (size_t i = 0; i < in.pixels.size(); ++i)
    EXPECT_PIXEL_NEAR(out.pixels[i], pack(over(rgba_of(in.pixels[i]), rgba_of(target.pixels[i]))),
                      1)
        << "pixel " << i;

  // An opaque Target hides the Input; a transparent one shows it unchanged.
  const TImage opaque = random_picture(20, 15, 43, true);
  EXPECT_EQ(run(*filter, in, &opaque).pixels, opaque.pixels);
  const TImage clear = uniform_picture(20, 15, 0u);
  EXPECT_EQ(run(*filter, in, &clear).pixels, in.pixels);
}

TEST_F(CompositeTest, TargetIsStretchedOverTheOutput) {
  const TImage in = random_picture(16, 12, 44, false);
  const TImage target = random_picture(5, 3, 45, false);
  std::unique_ptr<TqfFilter> filter = create("NormalBlend");
  const TImage out = run(*filter, in, &target);
  ASSERT_EQ(out.width, 16);
  ASSERT_EQ(out.height, 12);
  for (int y = 0; y < 12; ++y)
    for (int x = 0; x < 16; ++x)
      EXPECT_PIXEL_NEAR(
          out.at(x, y),
          pack(over(rgba_of(in.at(x, y)), sample(target, centre(x, 16), centre(y, 12)))), 1)
          << x << "," << y;
}

TEST_F(CompositeTest, WithoutATargetOnAFreshDeviceTheResultIsTheInput) {
  const TImage in = random_picture(9, 6, 46, false);
  std::unique_ptr<TqfFilter> filter = create("NormalBlend");
  EXPECT_EQ(run(*filter, in).pixels, in.pixels);
}

// A run without a Target reads a transparent-black sampler 1, so that the result is the Input,
// whatever an earlier filter bound there.
TEST_F(CompositeTest, WithoutATargetTheResultIsTheInputAfterAnyEarlierRun) {
  const TImage in = random_picture(9, 6, 47, false);
  const TImage target = random_picture(9, 6, 48, true);
  std::unique_ptr<TqfFilter> with_target = create("NormalBlend");
  run(*with_target, in, &target);
  std::unique_ptr<TqfFilter> without = create("NormalBlend");
  EXPECT_EQ(run(*without, in).pixels, in.pixels);
}
