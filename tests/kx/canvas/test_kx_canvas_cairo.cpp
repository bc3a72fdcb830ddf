// The cairo canvas drawing into headless bitmaps: figures land where expected in the expected
// colours, bitmaps are scaled with and without interpolation, text is drawn and measured.
#include "kx/kx_units_p.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>

#include "kx/canvas/kx_scene_canvas.h"
#include "kx/picture/kx_scene_bitmap.h"

namespace {

class CanvasTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kxCanvasCairoInitialize();
    canvas = bmp.Canvas();
    ASSERT_NE(canvas, nullptr);
    ASSERT_TRUE(canvas->BeginScene());
  }
  TkxColor At(int x, int y) {
    canvas->EndScene();
    const TkxColor c = bmp.ScanLine(y)[x];
    canvas->BeginScene();
    return c;
  }
  // Pixels with any alpha inside r (left/top inclusive, right/bottom exclusive).
  int Covered(int l, int t, int r, int b) {
    canvas->EndScene();
    int n = 0;
    for (int y = t; y < b; ++y)
      for (int x = l; x < r; ++x)
        n += (bmp.ScanLine(y)[x] >> 24) != 0;
    canvas->BeginScene();
    return n;
  }
  void TearDown() override {
    if (canvas) canvas->EndScene();
  }
  TkxBitmap bmp{40, 40};
  TkxCanvas* canvas = nullptr;
};

TEST_F(CanvasTest, FiguresLandWhereExpected) {
  canvas->Fill.Color = 0xFFFF0000;
  canvas->FillRect({10, 10, 20, 20}, 0, 0, kxAllCorners, 1);
  EXPECT_EQ(At(10, 10), 0xFFFF0000u);
  EXPECT_EQ(At(19, 19), 0xFFFF0000u);
  EXPECT_EQ(At(9, 15), 0u);
  EXPECT_EQ(At(20, 15), 0u);
  EXPECT_EQ(Covered(0, 0, 40, 40), 100);

  // Half opacity gives the premultiplied half of the colour.
  canvas->Clear(0);
  canvas->FillRect({0, 0, 4, 4}, 0, 0, kxAllCorners, 0.5f);
  const TkxColor half = At(1, 1);
  EXPECT_NEAR(static_cast<int>(half >> 24), 128, 1);
  EXPECT_NEAR(static_cast<int>((half >> 16) & 0xFF), 128, 1);
  EXPECT_EQ(half & 0xFFFF, 0u);

  // A translation moves what follows.
  canvas->Clear(0);
  canvas->SetMatrix(TkxMatrix::Translation(30, 30));
  canvas->Fill.Color = 0xFF0000FF;
  canvas->FillRect({0, 0, 5, 5}, 0, 0, kxAllCorners, 1);
  EXPECT_EQ(At(32, 32), 0xFF0000FFu);
  EXPECT_EQ(At(2, 2), 0u);
}

TEST_F(CanvasTest, RoundCornersEllipseLineAndClip) {
  canvas->Fill.Color = 0xFF00FF00;
  canvas->FillRect({0, 0, 20, 20}, 8, 8, kxAllCorners, 1);
  EXPECT_EQ(At(0, 0), 0u);
  EXPECT_EQ(At(10, 10), 0xFF00FF00u);
  // Only the top-left corner rounded.
  canvas->Clear(0);
  canvas->FillRect({0, 0, 20, 20}, 8, 8, kxCornerTopLeft, 1);
  EXPECT_EQ(At(0, 0), 0u);
  EXPECT_EQ(At(19, 0), 0xFF00FF00u);
  EXPECT_EQ(At(0, 19), 0xFF00FF00u);

  canvas->Clear(0);
  canvas->FillEllipse({0, 0, 40, 40}, 1);
  EXPECT_EQ(At(20, 20), 0xFF00FF00u);
  EXPECT_EQ(At(1, 1), 0u);

  canvas->Clear(0);
  canvas->Stroke.Color = 0xFFFFFFFF;
  canvas->StrokeThickness = 2;
  canvas->DrawLine({0, 10}, {40, 10}, 1);
  EXPECT_EQ(At(20, 9), 0xFFFFFFFFu);
  EXPECT_EQ(At(20, 10), 0xFFFFFFFFu);
  EXPECT_EQ(At(20, 12), 0u);

  canvas->Clear(0);
  canvas->SaveState();
  canvas->IntersectClipRect({0, 0, 10, 40});
  canvas->FillRect({0, 0, 40, 40}, 0, 0, 0, 1);
  canvas->RestoreState();
  EXPECT_EQ(Covered(0, 0, 40, 40), 400);
  canvas->FillRect({30, 30, 31, 31}, 0, 0, 0, 1);  // the clip is gone after RestoreState
  EXPECT_EQ(At(30, 30), 0xFF00FF00u);
}

TEST_F(CanvasTest, PathAndGradient) {
  TkxPathData path;
  ASSERT_TRUE(path.SetText("M 0 0 L 40 0 L 0 40 Z"));
  canvas->Fill.Color = 0xFFFFFF00;
  canvas->FillPath(path, 1);
  EXPECT_EQ(At(5, 5), 0xFFFFFF00u);
  EXPECT_EQ(At(35, 35), 0u);
  EXPECT_FALSE(path.SetText("M 0 0 L 40"));
  EXPECT_TRUE(path.IsEmpty());

  canvas->Clear(0);
  canvas->Fill.Kind = TkxBrushKind::kxBrushGradient;
  canvas->Fill.Stops = {{0, 0xFF000000}, {1, 0xFFFFFFFF}};
  canvas->FillRect({0, 0, 40, 40}, 0, 0, 0, 1);
  const int top = static_cast<int>(At(20, 0) & 0xFF);
  const int bottom = static_cast<int>(At(20, 39) & 0xFF);
  EXPECT_LT(top, 10);
  EXPECT_GT(bottom, 245);
}

TEST_F(CanvasTest, BitmapsScaleWithAndWithoutInterpolation) {
  TkxBitmap src(2, 1);
  src.ScanLine(0)[0] = 0xFFFF0000;
  src.ScanLine(0)[1] = 0xFF0000FF;
  canvas->DrawBitmap(src, {0, 0, 2, 1}, {0, 0, 40, 20}, 1, true);
  // Nearest pixel: two flat halves, and the border reaches the edge (no fade).
  EXPECT_EQ(At(0, 0), 0xFFFF0000u);
  EXPECT_EQ(At(19, 19), 0xFFFF0000u);
  EXPECT_EQ(At(20, 0), 0xFF0000FFu);
  EXPECT_EQ(At(39, 19), 0xFF0000FFu);
  EXPECT_EQ(At(0, 20), 0u);
  // Interpolated: the middle is a blend, the borders keep full alpha.
  canvas->Clear(0);
  canvas->DrawBitmap(src, {0, 0, 2, 1}, {0, 0, 40, 20}, 1, false);
  const TkxColor mid = At(20, 10);
  EXPECT_GT((mid >> 16) & 0xFF, 40u);
  EXPECT_GT(mid & 0xFF, 40u);
  EXPECT_EQ(At(0, 0) >> 24, 0xFFu);
  EXPECT_EQ(At(39, 19) >> 24, 0xFFu);
  // Opacity scales alpha; a source rectangle picks a part.
  canvas->Clear(0);
  canvas->DrawBitmap(src, {1, 0, 2, 1}, {0, 0, 10, 10}, 0.5f, true);
  EXPECT_NEAR(static_cast<int>(At(5, 5) >> 24), 128, 1);
  EXPECT_NEAR(static_cast<int>(At(5, 5) & 0xFF), 128, 1);
}

TEST(CanvasText, TextIsDrawnAndMeasured) {
  kxCanvasCairoInitialize();
  TkxBitmap bmp(200, 60);
  TkxCanvas* c = bmp.Canvas();
  ASSERT_NE(c, nullptr);
  c->Font.Family = "Tahoma";
  c->Font.Size = 8 * 96.0f / 72;
  const TkxRectF area{0, 0, 200, 60};
  const TkxRectF one = c->MeasureText(area, "Hello", false);
  const TkxRectF two = c->MeasureText(area, "Hello Hello", false);
  EXPECT_GT(one.Right - one.Left, 15);
  EXPECT_LT(one.Right - one.Left, 45);
  EXPECT_GT(two.Right - two.Left, 2 * (one.Right - one.Left));
  EXPECT_GE(one.Bottom - one.Top, 11);
  EXPECT_LE(one.Bottom - one.Top, 16);
  // Word wrap in a narrow rectangle makes more lines.
  const TkxRectF wrapped = c->MeasureText({0, 0, 40, 60}, "Hello Hello Hello", true);
  EXPECT_GE(wrapped.Bottom - wrapped.Top, 2 * (one.Bottom - one.Top));

  ASSERT_TRUE(c->BeginScene());
  c->Fill.Color = 0xFF000000;
  c->FillText({0, 0, 100, 30}, "Hello", false, 1, TkxTextAlign::kxTextCenter,
              TkxTextAlign::kxTextCenter);
  c->EndScene();
  // Centred: ink only around the middle of the first 100 x 30, none to the far sides.
  int inside = 0, outside = 0;
  for (int y = 0; y < 60; ++y)
    for (int x = 0; x < 200; ++x) {
      if ((bmp.ScanLine(y)[x] >> 24) == 0) continue;
      if (x >= 30 && x < 70 && y >= 5 && y < 25)
        ++inside;
      else
        ++outside;
    }
  EXPECT_GT(inside, 30);
  EXPECT_EQ(outside, 0);
}

// "line 0\nline 1\n..." with `lines` lines, line `wide` (if any) a much longer one.
std::string numbered_lines(int lines, int wide = -1) {
  std::string text;
  for (int i = 0; i < lines; ++i) {
    text += i == wide ? "a much, much longer line than the rest" : "line " + std::to_string(i);
    if (i + 1 < lines) text += '\n';
  }
  return text;
}

// A bitmap with text drawn in `r` (Tahoma 8 pt, black).
std::unique_ptr<TkxBitmap> text_picture(const std::string& text, const TkxRectF& r,
                                        TkxTextAlign horz, TkxTextAlign vert) {
  auto bmp = std::make_unique<TkxBitmap>(200, 100);
  TkxCanvas* c = bmp->Canvas();
  EXPECT_TRUE(c && c->BeginScene());
  c->Font.Size = 8 * 96.0f / 72;
  c->Fill.Color = 0xFF000000;
  c->FillText(r, text, false, 1, horz, vert);
  c->EndScene();
  return bmp;
}

bool same_pixels(const TkxBitmap& a, const TkxBitmap& b) {
  return std::equal(a.Bits(), a.Bits() + size_t(a.Width()) * a.Height(), b.Bits());
}

// A long text is laid out in pieces: what shows is what one layout shows, the time grows with
// the lines (40,000 lines once took a minute), and its measure is that of all its lines.
TEST(CanvasText, ALongTextShowsAndMeasuresAsOneLayout) {
  kxCanvasCairoInitialize();
  const std::string long_text = numbered_lines(40000, 20000);
  const TkxRectF area{0, 0, 200, 100};
  const auto started = std::chrono::steady_clock::now();
  const auto top =
      text_picture(long_text, area, TkxTextAlign::kxTextLeading, TkxTextAlign::kxTextLeading);
  // A bound ten times what it takes, against a hang rather than to time it.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
  EXPECT_TRUE(same_pixels(*top, *text_picture(numbered_lines(10), area, TkxTextAlign::kxTextLeading,
                                              TkxTextAlign::kxTextLeading)));

  TkxBitmap scratch(1, 1);
  TkxCanvas* c = scratch.Canvas();
  c->Font.Size = 8 * 96.0f / 72;
  const TkxRectF all = c->MeasureText(area, long_text, false);
  const TkxRectF half = c->MeasureText(area, numbered_lines(20000, 10000), false);
  const TkxRectF wide = c->MeasureText(area, numbered_lines(1, 0), false);
  EXPECT_NEAR(all.Bottom - all.Top, 2 * (half.Bottom - half.Top), 2);
  // The widest line, wherever it stands, decides the width.
  EXPECT_EQ(all.Right - all.Left, wide.Right - wide.Left);
  EXPECT_EQ(half.Right - half.Left, wide.Right - wide.Left);

  // Aligned at the bottom, the last lines show; centred, the middle ones.
  const auto bottom =
      text_picture(long_text, area, TkxTextAlign::kxTextLeading, TkxTextAlign::kxTextTrailing);
  int ink = 0;
  for (int y = 86; y < 100; ++y)
    for (int x = 0; x < 200; ++x)
      ink += (bottom->ScanLine(y)[x] >> 24) != 0;
  EXPECT_GT(ink, 20);
  const auto middle =
      text_picture(long_text, area, TkxTextAlign::kxTextCenter, TkxTextAlign::kxTextCenter);
  int middle_ink = 0;
  for (int x = 0; x < 200; ++x)
    middle_ink += (middle->ScanLine(50)[x] >> 24) != 0;
  EXPECT_GT(middle_ink, 0);
}

}  // namespace
