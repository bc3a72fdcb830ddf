// The Tiler on the CPU device: registration and parameters, tiles against the formula, a count
// of zero and offsets that wrap.
#include <gtest/gtest.h>

#include <cmath>

#include "qf/qf_cat_tiles.h"
#include "qf_cat_test_support.h"

namespace {

class TilesTest : public CatalogueTest {};

// The fractional part keeping the sign of its argument.
double signed_frac(double x) {
  return x >= 0 ? x - std::floor(x) : -(-x - std::floor(-x));
}

}  // namespace

TEST_F(TilesTest, TilesFollowTheFormula) {
  const TImage in = random_picture(30, 40, 61, false);
  const struct {
    double V, H, HOffset, VOffset;
  } cases[] = {{4, 3, 0, 0}, {2.5, 7, 0.3, 0.9}, {0, 1, 0.25, 0}, {1, 0, 0, 0.6}, {20, 20, 1, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE("case " + std::to_string(&c - cases));
    std::unique_ptr<TqfFilter> filter = create("Tiler");
    filter->SetValue("VerticalTileCount", c.V);
    filter->SetValue("HorizontalTileCount", c.H);
    filter->SetValue("HorizontalOffset", c.HOffset);
    filter->SetValue("VerticalOffset", c.VOffset);
    const TImage out = run(*filter, in);
    for (int y = 0; y < 40; ++y)
      for (int x = 0; x < 30; ++x)
        EXPECT_PIXEL_NEAR(out.at(x, y),
                          pack(sample(in, signed_frac(centre(x, 30) * c.H) + c.HOffset,
                                      signed_frac(centre(y, 40) * c.V) + c.VOffset)),
                          1)
            << x << "," << y;
  }
}

TEST_F(TilesTest, KnownLayouts) {
  const TImage in = random_picture(30, 40, 62, false);
  std::unique_ptr<TqfFilter> filter = create("Tiler");
  // Defaults: 3 across and 4 down, every copy the same, each a third as wide and a quarter as
  // high. Along x copy pixel i is picture pixel 3i + 1 (shown on a picture of vertical stripes,
  // so that the rows blended along y do not matter).
  const TImage tiled = run(*filter, in);
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 30; ++x)
      ASSERT_EQ(tiled.at(x, y), tiled.at(x % 10, y % 10)) << x << "," << y;
  const TImage stripes = make_picture(30, 40, [&](int x, int) { return in.at(x, 0); });
  const TImage striped = run(*filter, stripes);
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 30; ++x)
      ASSERT_EQ(striped.at(x, y), stripes.at(x % 10 * 3 + 1, 0)) << x << "," << y;

  // One tile shifted by half: the right half on the left and the left half on the right.
  filter->SetValue("HorizontalTileCount", 1);
  filter->SetValue("VerticalTileCount", 1);
  filter->SetValue("HorizontalOffset", 0.5);
  const TImage shifted = run(*filter, in);
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 30; ++x)
      ASSERT_EQ(shifted.at(x, y), in.at((x + 15) % 30, y)) << x << "," << y;

  // No horizontal tiles: every column repeats the picture's column at the offset.
  filter->SetValue("HorizontalTileCount", 0);
  filter->SetValue("HorizontalOffset", 0.25);
  const TImage column = run(*filter, in);
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 30; ++x)
      ASSERT_EQ(column.at(x, y), column.at(0, y)) << x << "," << y;
}
