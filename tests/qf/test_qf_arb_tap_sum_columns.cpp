// Where the tap-sum kernel reads along a row: which columns read the texture as it stands,
// which through the map, how far from the fetch's own place they read, and when the kernel
// leaves a draw to the steps, from hand-made column taps of one tap.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "qf/arb/qf_arb_tap_sum_p.h"

namespace {

constexpr int32_t kWidth = 8;

// Where a column's fetch lands, in 256ths of a texel from texel 0's centre, or a clamp to the
// first texel (kLeft) or the last (kRight), as the fetch works out its texels with a repeating
// sampler.
constexpr int32_t kLeft = -1000000, kRight = 1000000;

struct TCase {
  const char* Name;
  std::vector<int32_t> Places;  // per column
  double Weight;
  bool Covers;
  int32_t InteriorBegin, InteriorEnd, Shift;
};

TArbTapSumMemory columns_of(const TCase& c) {
  TArbTapSumMemory m;
  m.Columns.assign(3 * kWidth, 0);
  for (int32_t x = 0; x < kWidth; ++x) {
    int32_t p = c.Places[static_cast<size_t>(x)];
    if (p == kLeft) p = 0;
    if (p == kRight) p = (kWidth - 1) * 256;
    const int32_t i0 = ((p >> 8) % kWidth + kWidth) % kWidth;
    m.Columns[static_cast<size_t>(x)] = i0;
    m.Columns[static_cast<size_t>(kWidth + x)] = (i0 + 1) % kWidth;
    m.Columns[static_cast<size_t>(2 * kWidth + x)] = p & 255;
  }
  ArbTapSumColumns(m, kWidth, kWidth, 1);
  m.Weights = {c.Weight};
  return m;
}

// Column x's place when the tap reads `offset` 256ths after the pixel's centre.
std::vector<int32_t> along(int32_t offset) {
  std::vector<int32_t> places;
  for (int32_t x = 0; x < kWidth; ++x)
    places.push_back(x * 256 + offset);
  return places;
}

std::vector<int32_t> with(std::vector<int32_t> places, int32_t x, int32_t place) {
  places[static_cast<size_t>(x)] = place;
  return places;
}

TEST(ArbTapSumColumns, ColumnsReadAtTheFetchesPlacesOrAFewTwoHundredFiftySixthsOff) {
  // A fifth of the sum on the tap: a 256th off costs a fifth of a level at most.
  const TCase kCases[] = {
      {"on texel centres", along(0), 0.2, true, 0, kWidth, 0},
      {"between texels", along(100), 0.2, true, 0, kWidth - 1, 0},
      // Float land puts one column's fetch a 256th either side of its neighbours'.
      {"a 256th further", with(along(100), 2, 2 * 256 + 101), 0.2, true, 0, kWidth - 1, 1},
      {"a 256th before a centre", with(along(512), 3, 3 * 256 + 511), 0.2, true, 0, kWidth - 2, 1},
      {"a 256th after a centre", with(along(255), 3, 3 * 256 + 256), 0.2, true, 0, kWidth - 1, 1},
      // Further off, or a heavier weight on a shift, is more than the level allows.
      {"a quarter texel off", with(along(100), 2, 2 * 256 + 164), 0.2, false, 3, kWidth - 1, 0},
      {"heavy weight shifted", with(along(100), 2, 2 * 256 + 103), 0.9, false, 0, kWidth - 1, 3},
      // Clamped to the edge texels: the map sends the places before and after them there.
      {"clamped between texels", with(along(-150), 0, kLeft), 0.2, true, 1, kWidth, 0},
      {"clamped ahead", with(with(along(300), 6, kRight), 7, kRight), 0.2, true, 0, kWidth - 2, 0},
      // Repeated: the texels of the other side.
      {"repeated", along(2 * 256 + 40), 0.2, true, 0, kWidth - 3, 0},
  };
  for (const TCase& c : kCases) {
    SCOPED_TRACE(c.Name);
    const TArbTapSumMemory m = columns_of(c);
    EXPECT_EQ(ArbTapSumCovers(m), c.Covers);
    EXPECT_EQ(m.InteriorBegin, c.InteriorBegin);
    EXPECT_EQ(m.InteriorEnd, c.InteriorEnd);
    EXPECT_EQ(m.Shift[0], c.Shift);
  }
}

TEST(ArbTapSumColumns, TheMapSendsEachPlaceToTheTexelItsFetchesRead) {
  // Taps 1.6 texels before the pixel, clamped: columns 0 and 1 read texel 0 alone.
  TCase clamped{"", with(with(along(-410), 0, kLeft), 1, kLeft), 0.5, true, 0, 0, 0};
  const TArbTapSumMemory m = columns_of(clamped);
  ASSERT_TRUE(ArbTapSumCovers(m));
  EXPECT_EQ(m.InteriorBegin, 2);
  EXPECT_EQ(m.Offset[0], -2);
  EXPECT_EQ(m.Frac[0], 102);
  // Column 0 blends places -2 and -1, column 1 places -1 and 0: all of them texel 0.
  for (int32_t j = -2; j <= 0; ++j)
    EXPECT_EQ(m.Map[static_cast<size_t>(j - m.MapFirst)], 0) << j;
  // Repeated instead: place -1 is the last texel, place -2 the one before.
  const TArbTapSumMemory r = columns_of({"", along(-410), 0.5, true, 0, 0, 0});
  ASSERT_TRUE(ArbTapSumCovers(r));
  EXPECT_EQ(r.Map[static_cast<size_t>(-1 - r.MapFirst)], kWidth - 1);
  EXPECT_EQ(r.Map[static_cast<size_t>(-2 - r.MapFirst)], kWidth - 2);
}

}  // namespace
