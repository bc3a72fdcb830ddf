// Value interpolation of the animation classes and the path walk: colour channel truncation,
// gradients, key-pair search, cross-fade, strip frames, flattening and arc length.
#include "kx/animation/kx_ani_values.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "kx/animation/kx_ani_flatpath.h"
#include "kx/picture/kx_scene_bitmap.h"

namespace {

TEST(AniValues, ColorChannelsTruncateTheirStepsAndStayInEightBits) {
  struct Row {
    TkxColor start, stop;
    float t;
    TkxColor want;
  };
  const Row rows[] = {
      {0x00000000, 0xFFFFFFFF, 0.0f, 0x00000000},
      {0x00000000, 0xFFFFFFFF, 1.0f, 0xFFFFFFFF},
      // 0.5 * 255 = 127.5 truncates to 127 on every channel.
      {0x00000000, 0xFFFFFFFF, 0.5f, 0x7F7F7F7F},
      // Falling channels truncate towards the start too: 255 + trunc(-127.5) = 128.
      {0xFFFFFFFF, 0x00000000, 0.5f, 0x80808080},
      // Channels move independently; no carry crosses into a neighbour.
      {0xFF00FF00, 0x00FF00FF, 0.25f, 0xC03FC03F},
      {0x80102030, 0x80102030, 0.7f, 0x80102030},
      // Overshooting curves (Back, Elastic) stop at the ends of the range instead of wrapping.
      {0x00000000, 0xFFFFFFFF, 1.2f, 0xFFFFFFFF},
      {0xFF101010, 0xFFF0F0F0, -0.1f, 0xFF000000},
      {0x00F0F0F0, 0x00101010, -0.2f, 0x00FFFFFF},
      {0x12345678, 0x9ABCDEF0, std::numeric_limits<float>::quiet_NaN(), 0x12345678},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(::testing::Message() << std::hex << r.start << " -> " << r.stop << " at " << r.t);
    EXPECT_EQ(InterpolateColor(r.start, r.stop, r.t), r.want);
  }
}

TEST(AniValues, RectSidesMoveLinearly) {
  const TkxRectF a{0, 10, 20, 30}, b{10, 10, 0, 70};
  EXPECT_EQ(InterpolateRect(a, b, 0), a);
  EXPECT_EQ(InterpolateRect(a, b, 1), b);
  EXPECT_EQ(InterpolateRect(a, b, 0.25f), (TkxRectF{2.5f, 10, 15, 40}));
}

TEST(AniValues, GradientPointsArePairedByPositionAndTheLongerTailIsKept) {
  const TkxGradientStop a[] = {{0, 0xFF000000}, {1, 0xFF0000FF}};
  const TkxGradientStop b[] = {{0.5f, 0xFFFFFFFF}, {0.5f, 0xFF0000FF}, {1, 0x80FF0000}};
  const auto mid = InterpolateGradient(a, b, 0.5f);
  ASSERT_EQ(mid.size(), 3u);
  EXPECT_FLOAT_EQ(mid[0].Offset, 0.25f);
  EXPECT_EQ(mid[0].Color, 0xFF7F7F7Fu);
  EXPECT_FLOAT_EQ(mid[1].Offset, 0.75f);
  EXPECT_EQ(mid[1].Color, 0xFF0000FFu);
  EXPECT_FLOAT_EQ(mid[2].Offset, 1.0f);
  EXPECT_EQ(mid[2].Color, 0x80FF0000u);

  // The same the other way round: the start's own extra point stays.
  const auto back = InterpolateGradient(b, a, 1.0f);
  ASSERT_EQ(back.size(), 3u);
  EXPECT_FLOAT_EQ(back[1].Offset, 1.0f);
  EXPECT_EQ(back[2].Color, 0x80FF0000u);
  EXPECT_TRUE(InterpolateGradient({}, {}, 0.5f).empty());
}

TEST(AniValues, KeyPairSearch) {
  struct Row {
    const char* name;
    std::vector<float> keys;
    float t;
    std::optional<TkxKeyPair> want;
  };
  const Row rows[] = {
      {"inside the first pair", {0, 0.5f, 1}, 0.25f, TkxKeyPair{0, 0.5f}},
      {"inside the second pair", {0, 0.5f, 1}, 0.75f, TkxKeyPair{1, 0.5f}},
      {"on a shared key the earlier pair wins", {0, 0.5f, 1}, 0.5f, TkxKeyPair{0, 1}},
      {"at the very start", {0, 1}, 0, TkxKeyPair{0, 0}},
      {"at the very end", {0, 1}, 1, TkxKeyPair{0, 1}},
      {"before the first key", {0.2f, 1}, 0.1f, std::nullopt},
      {"after the last key", {0, 0.8f}, 0.9f, std::nullopt},
      {"one key is no pair", {0.5f}, 0.5f, std::nullopt},
      {"no keys", {}, 0.5f, std::nullopt},
      {"two keys at one position", {0, 0.5f, 0.5f, 1}, 0.5f, TkxKeyPair{0, 1}},
      {"the first enclosing pair shares a position", {0.5f, 0.5f, 1}, 0.5f, std::nullopt},
      {"a descending pair encloses nothing", {1, 0}, 0.5f, std::nullopt},
      {"unsorted keys: the first pair that encloses",
       {0.6f, 0.2f, 0.4f, 1},
       0.7f,
       TkxKeyPair{2, 0.5f}},
      {"not a number", {0, 1}, std::numeric_limits<float>::quiet_NaN(), std::nullopt},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const auto got = FindKeyPair(r.keys, r.t);
    ASSERT_EQ(got.has_value(), r.want.has_value());
    if (!got) continue;
    EXPECT_EQ(got->Index, r.want->Index);
    EXPECT_FLOAT_EQ(got->Fraction, r.want->Fraction);
  }
}

std::unique_ptr<TkxBitmap> filled(int w, int h, TkxColor premultiplied) {
  auto b = std::make_unique<TkxBitmap>(w, h);
  std::fill(b->Bits(), b->Bits() + w * h, premultiplied);
  return b;
}

TEST(AniValues, CrossFadeMixesPremultipliedChannelsByWeight) {
  const auto red = filled(3, 2, 0xFFFF0000);
  const auto half_blue = filled(3, 2, 0x80000080);
  TkxBitmap out;
  struct Row {
    float t;
    TkxColor want;
  };
  const Row rows[] = {
      {0, 0xFFFF0000}, {1, 0x80000080}, {0.5f, 0xC0800040}, {-1, 0xFFFF0000}, {2, 0x80000080},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.t);
    ASSERT_TRUE(CrossFadeBitmaps(*red, *half_blue, r.t, out));
    ASSERT_EQ(out.Width(), 3);
    ASSERT_EQ(out.Height(), 2);
    for (int i = 0; i < 6; ++i)
      EXPECT_EQ(out.Bits()[i], r.want) << i;
  }
}

TEST(AniValues, CrossFadeOfDifferentSizesTakesTheStartFrameAndSamplesTheStop) {
  // A 2 x 1 stop picture, left black, right white, under a 4 x 2 start frame.
  TkxBitmap stop(2, 1);
  stop.Bits()[0] = 0xFF000000;
  stop.Bits()[1] = 0xFFFFFFFF;
  const auto start = filled(4, 2, 0x00000000);
  TkxBitmap out;
  ASSERT_TRUE(CrossFadeBitmaps(*start, stop, 1, out));
  ASSERT_EQ(out.Width(), 4);
  const TkxColor want[] = {0xFF000000, 0xFF000000, 0xFFFFFFFF, 0xFFFFFFFF};
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 4; ++x)
      EXPECT_EQ(out.ScanLine(y)[x], want[x]) << x << "," << y;

  // An empty start fades the stop picture in from transparency, at the stop's size.
  ASSERT_TRUE(CrossFadeBitmaps(TkxBitmap(), stop, 0.5f, out));
  EXPECT_EQ(out.Width(), 2);
  EXPECT_EQ(out.Bits()[1], 0x80808080u);

  // Nothing to show leaves the output alone.
  const auto untouched = filled(1, 1, 0xFF123456);
  EXPECT_FALSE(CrossFadeBitmaps(TkxBitmap(), TkxBitmap(), 0.5f, *untouched));
  EXPECT_EQ(untouched->Bits()[0], 0xFF123456u);
}

TEST(AniValues, StripFrameIndex) {
  struct Row {
    float t;
    int count, want;
  };
  const Row rows[] = {
      {0, 4, 0},
      {0.32f, 4, 0},
      {0.34f, 4, 1},
      {0.99f, 4, 2},
      {1, 4, 3},
      {1.3f, 4, 3},
      {-0.2f, 4, 0},
      {0.7f, 1, 0},
      {0.7f, 0, 0},
      {0.7f, -5, 0},
      {std::numeric_limits<float>::quiet_NaN(), 4, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(::testing::Message() << r.t << " of " << r.count);
    EXPECT_EQ(StripFrameIndex(r.t, r.count), r.want);
  }
}

TEST(AniValues, CutStripFrameCopiesOneColumnBlock) {
  // Three frames of 2 x 2 pixels (plus one spare column that belongs to no frame); each pixel
  // names its column and row.
  TkxBitmap strip(7, 2);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 7; ++x)
      strip.ScanLine(y)[x] = 0xFF000000u | static_cast<TkxColor>(x << 8 | y);
  TkxBitmap out;
  for (int frame = 0; frame < 3; ++frame) {
    SCOPED_TRACE(frame);
    ASSERT_TRUE(CutStripFrame(strip, 3, frame, out));
    ASSERT_EQ(out.Width(), 2);
    ASSERT_EQ(out.Height(), 2);
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 2; ++x)
        EXPECT_EQ(out.ScanLine(y)[x],
                  0xFF000000u | static_cast<TkxColor>((frame * 2 + x) << 8 | y));
  }
  EXPECT_FALSE(CutStripFrame(strip, 3, 3, out));
  EXPECT_FALSE(CutStripFrame(strip, 3, -1, out));
  EXPECT_FALSE(CutStripFrame(strip, 8, 0, out));  // frames narrower than a pixel
  EXPECT_FALSE(CutStripFrame(TkxBitmap(), 1, 0, out));
  EXPECT_EQ(out.Width(), 2);
}

TkxPathData path_of(const char* text) {
  TkxPathData p;
  EXPECT_TRUE(p.SetText(text)) << text;
  return p;
}

TEST(AniFlatPath, WalkOfLinesByArcLength) {
  // An L shape: 30 to the right, then 40 down, closed back to the start (50 long).
  const TkxFlatPath path(path_of("M 10 10 L 40 10 L 40 50 Z"));
  EXPECT_FLOAT_EQ(path.Length(), 120);
  struct Row {
    float d, x, y, angle;
  };
  const Row rows[] = {
      {0, 10, 10, 0},         {15, 25, 10, 0},         {30, 40, 10, 90}, {50, 40, 30, 90},
      {95, 25, 30, -126.87f}, {120, 10, 10, -126.87f}, {-5, 10, 10, 0},  {500, 10, 10, -126.87f},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.d);
    const auto place = path.PlaceAt(r.d);
    EXPECT_TRUE(place.HasDirection);
    EXPECT_NEAR(place.Point.X, r.x, 1e-4);
    EXPECT_NEAR(place.Point.Y, r.y, 1e-4);
    EXPECT_NEAR(place.Angle, r.angle, 0.01);
  }
}

TEST(AniFlatPath, CurvesAreFlattenedCloseToTheirLengthAndMovesJump) {
  // A quarter circle of radius 100 as a cubic (control distance 0.5523 r): length 157.08.
  const TkxFlatPath arc(path_of("M 100 0 C 100 55.23 55.23 100 0 100"));
  EXPECT_NEAR(arc.Length(), 157.08, 0.1);
  const auto half = arc.PlaceAt(arc.Length() / 2);
  EXPECT_NEAR(half.Point.X, 70.71, 0.1);
  EXPECT_NEAR(half.Point.Y, 70.71, 0.1);
  EXPECT_NEAR(half.Angle, 135, 1);  // heading down and left

  // Two figures: the move between them adds no length and the walk jumps across it.
  const TkxFlatPath two(path_of("M 0 0 L 10 0 M 100 100 L 100 110"));
  EXPECT_FLOAT_EQ(two.Length(), 20);
  const auto second = two.PlaceAt(15);
  EXPECT_FLOAT_EQ(second.Point.X, 100);
  EXPECT_FLOAT_EQ(second.Point.Y, 105);
}

TEST(AniFlatPath, PathsWithoutLength) {
  TkxFlatPath path;
  EXPECT_TRUE(path.IsEmpty());
  EXPECT_FALSE(path.PlaceAt(3).HasDirection);

  path.Assign(path_of("M 5 6"));
  EXPECT_FALSE(path.IsEmpty());
  EXPECT_FLOAT_EQ(path.Length(), 0);
  const auto place = path.PlaceAt(1);
  EXPECT_FALSE(place.HasDirection);
  EXPECT_EQ(place.Point, (TkxPointF{5, 6}));

  // Zero-length pieces are dropped: no direction is made up for them, nothing divides by zero.
  path.Assign(path_of("M 5 6 L 5 6 L 5 6 Z"));
  EXPECT_FLOAT_EQ(path.Length(), 0);
  EXPECT_FALSE(path.PlaceAt(0).HasDirection);
}

}  // namespace
