// The halvings a large picture is drawn scaled down from: the 2 x 2 means against a plain
// computation, and halvings made band by band against those made at once.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>

#include "app/main_pyramid.h"
#include "kx/kx_startup.h"

namespace {

std::unique_ptr<TkxBitmap> noise(int w, int h, unsigned seed) {
  auto b = std::make_unique<TkxBitmap>(w, h);
  std::mt19937 rng(seed);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      b->ScanLine(y)[x] = static_cast<TkxColor>(rng());
  return b;
}

// The rounded mean of the channel at `shift` over the given pixels.
uint32_t channel_mean(std::initializer_list<TkxColor> pixels, int shift) {
  uint32_t sum = 0;
  for (TkxColor p : pixels)
    sum += (p >> shift) & 0xFF;
  return (sum + 2) / 4;
}

// Scaled copies are drawn with the scene's default canvas.
class PicturePyramid : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { kxStartup(); }
};

TEST_F(PicturePyramid, HalvingsAreTheRoundedMeansOfTwoByTwoBlocks) {
  // Odd sides leave their last row or column out; a side of 1 pairs it with itself.
  const struct {
    int w, h, hw, hh;
  } cases[] = {{8, 6, 4, 3}, {7, 5, 3, 2}, {1, 6, 1, 3}, {6, 1, 3, 1}, {1, 1, 1, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h));
    const auto made = noise(c.w, c.h, static_cast<unsigned>(c.w * 31 + c.h));
    const TkxBitmap& picture = *made;
    const auto half = HalvePicture(picture);
    ASSERT_EQ(half->Width(), c.hw);
    ASSERT_EQ(half->Height(), c.hh);
    for (int y = 0; y < c.hh; ++y)
      for (int x = 0; x < c.hw; ++x) {
        const int x1 = c.w > 1 ? 2 * x + 1 : 0, y1 = c.h > 1 ? 2 * y + 1 : 0;
        const TkxColor a = picture.ScanLine(2 * y)[2 * x], b = picture.ScanLine(2 * y)[x1];
        const TkxColor d = picture.ScanLine(y1)[2 * x], e = picture.ScanLine(y1)[x1];
        TkxColor want = 0;
        for (int shift : {0, 8, 16, 24})
          want |= channel_mean({a, b, d, e}, shift) << shift;
        ASSERT_EQ(half->ScanLine(y)[x], want) << "at " << x << ", " << y;
      }
  }
}

TEST_F(PicturePyramid, BandsWithinABudgetGiveWhatAllAtOnceGives) {
  const auto made = noise(1000, 600, 7);
  const TkxBitmap& picture = *made;
  // 120 x 70 is drawn from the third halving (125 x 75), the last at least as large.
  TPicturePyramid at_once;
  const auto want = at_once.Scaled(picture, 120, 70);
  EXPECT_EQ(at_once.Levels(), 3u);
  ASSERT_EQ(want->Width(), 120);
  ASSERT_EQ(want->Height(), 70);

  // No time at all: each call makes one band, and says whether the halvings are all there.
  TPicturePyramid banded;
  int calls = 1;
  while (!banded.Prepare(picture, 120, 70, 0))
    ++calls;
  EXPECT_GT(calls, 3);
  EXPECT_EQ(banded.Levels(), 3u);
  const auto got = banded.Scaled(picture, 120, 70);
  for (int y = 0; y < 70; ++y)
    for (int x = 0; x < 120; ++x)
      ASSERT_EQ(got->ScanLine(y)[x], want->ScanLine(y)[x]) << "at " << x << ", " << y;

  // The same picture resized in place (a new picture read into it) starts afresh too.
  TPicturePyramid resized;
  auto grows = noise(64, 64, 9);
  EXPECT_FALSE(resized.Prepare(*grows, 8, 8, 0));
  grows->SetSize(16, 16);
  EXPECT_TRUE(resized.Prepare(*grows, 8, 8, 0));
  EXPECT_EQ(resized.LevelFor(*grows, 8, 8).Width(), 8);

  // A copy no smaller than half the picture needs no halving; another picture starts afresh.
  EXPECT_TRUE(banded.Prepare(picture, 600, 400, 0));
  const auto other = noise(40, 40, 8);
  EXPECT_TRUE(banded.Prepare(*other, 40, 40, 0));
  EXPECT_EQ(banded.Levels(), 0u);
}

}  // namespace
