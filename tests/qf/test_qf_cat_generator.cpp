// Fill and FillRGB on the CPU device: registration and parameters, the colour written as it is,
// and the colour poured into the Input's alpha.
#include <gtest/gtest.h>

#include "qf/qf_cat_generator.h"
#include "qf_cat_test_support.h"

namespace {

class GeneratorTest : public CatalogueTest {};

}  // namespace

TEST_F(GeneratorTest, FillWritesTheColourAsItIs) {
  const TImage in = random_picture(13, 7, 51, false);
  std::unique_ptr<TqfFilter> filter = create("Fill");
  const TImage out = run(*filter, in);
  ASSERT_EQ(out.width, 13);
  ASSERT_EQ(out.height, 7);
  for (uint32_t p : out.pixels)
    ASSERT_EQ(p, argb(255, 32, 48, 64));
  // Not premultiplied: a half-transparent red stays full red.
  filter->SetValue("Color", TVariant::LongWord(0x80FF0000u));
  for (uint32_t p : run(*filter, in).pixels)
    ASSERT_EQ(p, argb(128, 255, 0, 0));
}

TEST_F(GeneratorTest, FillRGBKeepsTheAlphaMaskAndIgnoresTheColoursAlpha) {
  // A soft-edged alpha from 0 to 255 across the picture.
  const TImage in = make_picture(52, 3, [](int x, int y) {
    const int a = x * 5;
    return argb(a, a / (y + 1), 0, a / 2);
  });
  std::unique_ptr<TqfFilter> filter = create("FillRGB");
  for (const uint32_t colour : {0xFF203040u, 0x00FF8000u}) {
    SCOPED_TRACE(hex(colour));
    filter->SetValue("Color", TVariant::LongWord(colour));
    const TImage out = run(*filter, in);
    const TRGBA c = rgba_of(colour);
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 52; ++x) {
        const double a = x * 5 / 255.0;
        EXPECT_PIXEL_NEAR(out.at(x, y), pack({a * c.R, a * c.G, a * c.B, a}), 1) << x << "," << y;
      }
    EXPECT_EQ(out.at(0, 0), 0u);
  }
}
