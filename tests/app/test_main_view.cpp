// The main window's picture area on the user's own pictures: fitted, zoomed and panned, the
// handles kept on the picture at every zoom, the source shown on request; and the window-level
// details that come with own pictures (title, minimum size, where a saved file went, a crop
// dragged inside out).
#include <cmath>

#include "kx/core/kx_scene_encodings.h"
#include "tests/app/main_window_fixture.h"

namespace {

// The picture area is 667 x 576 (the window's 948 x 582 less the left column and the padding).
constexpr float kAreaW = 667, kAreaH = 576;
// SDL's key code of the left Ctrl key.
constexpr int kLeftCtrl = 0x400000E0;

using MainWindowViewTest = MainWindowFilesTest;

TEST_F(MainWindowViewTest, PicturesShowFittedLargeOnesDownTinyOnesUpOthersAtTheirSize) {
  struct Case {
    int w, h;
    float zoom;
    TkxPointF origin;
  };
  for (const Case& c : {
           // Larger than the area: scaled down to fit, centred.
           Case{2000, 1500, kAreaW / 2000, {0, 38}},
           Case{600, 1200, kAreaH / 1200, {190, 0}},
           // Fits: at its own size from the top-left corner, as the built-in picture.
           Case{600, 447, 1, {0, 0}},
           Case{100, 50, 1, {0, 0}},
           // Tiny: enlarged in whole steps, centred; a single pixel becomes a 64 x 64 square.
           Case{40, 30, 16, {14, 48}},
           Case{1, 1, 64, {302, 256}},
       }) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    window->OpenPicture(picture("p.png", c.w, c.h, 0xFF336699));
    EXPECT_TRUE(window->Dest->Fitted());
    EXPECT_FLOAT_EQ(window->Dest->Zoom(), c.zoom);
    EXPECT_EQ(window->Dest->Origin(), c.origin);
  }
}

TEST_F(MainWindowViewTest, TheBuiltInPictureShowsAtItsOwnSizeFromTheCorner) {
  EXPECT_EQ(window->Dest->Zoom(), 1);
  EXPECT_EQ(window->Dest->Origin(), (TkxPointF{0, 0}));
  // A picture that shows whole has nowhere to pan to.
  window->Dest->PanBy(40, 40);
  EXPECT_EQ(window->Dest->Origin(), (TkxPointF{0, 0}));
  EXPECT_TRUE(window->Dest->Fitted());
}

TEST_F(MainWindowViewTest, KeysWheelAndDragsZoomAndPan) {
  window->OpenPicture(picture("big.png", 2000, 1500, 0xFF808080));
  TqfPictureView& view = *window->Dest;
  const float fit = view.Zoom();
  post_key('+');
  pump();
  EXPECT_GT(view.Zoom(), fit);
  EXPECT_FALSE(view.Fitted());
  // On the way in, a step lands on the picture's own size rather than over it.
  bool met_one = false;
  for (int i = 0; i < 12 && view.Zoom() < 2; ++i) {
    post_key('=');
    pump();
    met_one = met_one || view.Zoom() == 1;
  }
  EXPECT_TRUE(met_one);
  // 1:1 about the area's centre: the picture point there stays there.
  const TkxPointF middle = view.ViewToPicture({kAreaW / 2, kAreaH / 2});
  post_key('1');
  pump();
  EXPECT_EQ(view.Zoom(), 1);
  EXPECT_NEAR(view.PictureToView(middle).X, kAreaW / 2, 1);
  EXPECT_NEAR(view.PictureToView(middle).Y, kAreaH / 2, 1);
  post_key('0');
  pump();
  EXPECT_TRUE(view.Fitted());
  EXPECT_FLOAT_EQ(view.Zoom(), fit);

  // Ctrl+wheel zooms about the pointer: the picture point under it stays under it.
  auto& app = TApplication::Instance();
  const TkxRectF area = view.AbsoluteRect();
  const TkxPointF at{area.Left + 200, area.Top + 300};
  app.PostMouseMotion(*window, static_cast<int>(at.X), static_cast<int>(at.Y), false);
  pump();
  const TkxPointF before = view.ViewToPicture({200, 300});
  app.PostKey(*window, kLeftCtrl, true, ssCtrl);
  app.PostMouseWheel(*window, static_cast<int>(at.X), static_cast<int>(at.Y), 4);
  app.PostKey(*window, kLeftCtrl, false);
  pump();
  EXPECT_GT(view.Zoom(), fit);
  const TkxPointF after = view.ViewToPicture({200, 300});
  EXPECT_NEAR(after.X, before.X, 1 / view.Zoom() + 0.01f);
  EXPECT_NEAR(after.Y, before.Y, 1 / view.Zoom() + 0.01f);

  // A middle-button drag pans by the pointer's way, within the picture's bounds.
  post_key('1');
  pump();
  const TkxPointF origin = view.Origin();
  app.PostMouseMotion(*window, 600, 300, false);
  app.PostMouseButton(*window, mbMiddle, true, 600, 300);
  app.PostMouseMotion(*window, 640, 270, false);
  app.PostMouseButton(*window, mbMiddle, false, 640, 270);
  pump();
  EXPECT_EQ(view.Origin(), (TkxPointF{origin.X + 40, origin.Y - 30}));
  view.PanBy(100000, 100000);
  EXPECT_EQ(view.Origin(), (TkxPointF{0, 0}));
  view.PanBy(-100000, -100000);
  EXPECT_EQ(view.Origin(), (TkxPointF{kAreaW - 2000, kAreaH - 1500}));
}

TEST_F(MainWindowViewTest, HandlesStayOnThePictureAtEveryZoomAndInsideTheArea) {
  window->OpenPicture(picture("big.png", 2000, 1500, 0xFF808080));
  choose("Geometry", "PerspectiveTransform");
  TqfPictureView& view = *window->Dest;
  ASSERT_EQ(handle_count(), 4);
  for (const char* keys : {"", "+", "++++", "1"}) {
    SCOPED_TRACE(std::string("after '") + keys + "'");
    for (const char* k = keys; *k; ++k)
      post_key(*k);
    pump();
    for (int h = 0; h < handle_count(); ++h) {
      auto* handle = dynamic_cast<TkxSelectionPoint*>(window->Dest->Children(h));
      const TkxPointF at = handle->Position()->Point();
      // Whole and inside the area, even for the corners at the picture's edge.
      EXPECT_GE(at.X, handle->GripSize());
      EXPECT_GE(at.Y, handle->GripSize());
      EXPECT_LE(at.X, kAreaW - handle->GripSize());
      EXPECT_LE(at.Y, kAreaH - handle->GripSize());
      // Where its point is, as far as the area lets it be.
      const TqfPoint p = VariantToPoint(window->CurrentFilter->GetValueAt(h));
      const TkxPointF want = view.PictureToView({p.X, p.Y});
      EXPECT_NEAR(at.X, std::clamp(want.X, 6.0f, kAreaW - 6), 0.01f);
      EXPECT_NEAR(at.Y, std::clamp(want.Y, 6.0f, kAreaH - 6), 0.01f);
    }
  }
  // A drag of a handle sets its point in the picture's pixels.
  auto* handle = dynamic_cast<TkxSelectionPoint*>(window->Dest->Children(2));
  handle->Position()->SetPoint({300, 200});
  handle->OnTrack(handle);
  const TkxPointF want = view.ViewToPicture({300, 200});
  EXPECT_EQ(window->CurrentFilter->GetValueAt(2), PointToVariant(want.X, want.Y));
}

TEST_F(MainWindowViewTest, ANewPictureBringsThePointsToItsDefaultsAndTheHandlesOntoIt) {
  // Ripple's centre is (150, 150) on the built-in 600 x 447 picture; on another it scales.
  const struct {
    int w, h;
    TqfPoint expected;
  } cases[] = {{1200, 894, {300, 300}}, {600, 447, {150, 150}}, {300, 200, {75, 67}}};
  choose("Distortion", "Ripple");
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h));
    auto* handle = dynamic_cast<TkxSelectionPoint*>(window->Dest->Children(0));
    ASSERT_NE(handle, nullptr);
    // The user has moved the point somewhere on the last picture.
    handle->Position()->SetPoint({30, 20});
    handle->OnTrack(handle);
    window->OpenPicture(picture("p.png", c.w, c.h, 0xFF336699));
    pump();
    EXPECT_EQ(window->CurrentFilter->GetPoint("Center"), c.expected);
    EXPECT_EQ(handle->Caption(),
              "Center (" + FloatToText(c.expected.X) + ", " + FloatToText(c.expected.Y) + ")");
    const TkxPointF at = handle->Position()->Point();
    const TkxPointF want = window->Dest->PictureToView({c.expected.X, c.expected.Y});
    EXPECT_NEAR(at.X, want.X, 0.01f);
    EXPECT_NEAR(at.Y, want.Y, 0.01f);
    const TkxRectF shown = window->Dest->PictureRect();
    EXPECT_TRUE(at.X > shown.Left && at.X < shown.Right && at.Y > shown.Top && at.Y < shown.Bottom);
  }
}

TEST_F(MainWindowViewTest, BackslashAndTheSourceButtonShowTheSourceWhileHeld) {
  choose("Color", "Invert");
  TqfPictureView& view = *window->Dest;
  auto& app = TApplication::Instance();
  app.PostKey(*window, '\\', true);
  pump();
  EXPECT_TRUE(view.Comparing());
  // The result stays the result: only what is shown changes.
  EXPECT_FALSE(same_pixels(*view.Bitmap(), *window->Source->Bitmap()));
  app.PostKey(*window, '\\', false);
  pump();
  EXPECT_FALSE(view.Comparing());

  const TkxPointF at = centre(*window->btnCompare);
  app.PostMouseMotion(*window, static_cast<int>(at.X), static_cast<int>(at.Y), false);
  app.PostMouseButton(*window, mbLeft, true, static_cast<int>(at.X), static_cast<int>(at.Y));
  pump();
  EXPECT_TRUE(view.Comparing());
  app.PostMouseButton(*window, mbLeft, false, static_cast<int>(at.X), static_cast<int>(at.Y));
  pump();
  EXPECT_FALSE(view.Comparing());
}

TEST_F(MainWindowViewTest, LeavingAnEffectWithHandlesLeavesNoTraceOnScreen) {
  for (const auto& [category, effect] :
       {std::pair{"Geometry", "PerspectiveTransform"}, std::pair{"Geometry", "Crop"}}) {
    SCOPED_TRACE(effect);
    // Neither effect has rows to fade in: the handles show at once.
    choose(category, effect);
    run_for(0.2);
    window->kxScene1->PaintScene();
    choose("Color", "Invert");
    run_for(0.2);
    window->kxScene1->PaintScene();
    const auto shown = copy_of(window->kxScene1->Picture());
    window->Root1->Repaint();
    window->kxScene1->PaintScene();
    EXPECT_TRUE(same_pixels(window->kxScene1->Picture(), *shown));
  }
}

TEST_F(MainWindowViewTest, ACropDraggedInsideOutIsTakenTheRightWayRound) {
  choose("Geometry", "Crop");
  ASSERT_EQ(handle_count(), 2);
  auto* left_top = dynamic_cast<TkxSelectionPoint*>(window->Dest->Children(0));
  auto* right_bottom = dynamic_cast<TkxSelectionPoint*>(window->Dest->Children(1));
  // The right-bottom corner dragged above and left of the left-top one.
  left_top->Position()->SetPoint({200, 150});
  left_top->OnTrack(left_top);
  right_bottom->Position()->SetPoint({50, 30});
  right_bottom->OnTrack(right_bottom);
  TqfFilter& filter = *window->CurrentFilter;
  EXPECT_EQ(filter.GetValue("LeftTop"), PointToVariant(50, 30));
  EXPECT_EQ(filter.GetValue("RightBottom"), PointToVariant(200, 150));
  EXPECT_EQ(window->Dest->Bitmap()->Width(), 150);
  EXPECT_EQ(window->Dest->Bitmap()->Height(), 120);
  // The handles stay where the user put them.
  EXPECT_EQ(right_bottom->Position()->Point(), (TkxPointF{50, 30}));
}

TEST_F(MainWindowViewTest, TheTitleNamesTheUsersPicture) {
  EXPECT_EQ(window->Caption(), "Quorvel Lumora Show");
  window->OpenPicture(picture("holiday.png", 20, 10, 0xFF808080));
  EXPECT_EQ(window->Caption(), "holiday.png - Quorvel Lumora Show");
}

TEST_F(MainWindowViewTest, TheWindowIsNeverLaidOutBelowItsMinimumSize) {
  window->SetClientWidth(300);
  window->SetClientHeight(200);
  pump();
  EXPECT_EQ(window->ClientWidth(), TfrmMain::kMinClientWidth);
  EXPECT_EQ(window->ClientHeight(), TfrmMain::kMinClientHeight);
  // The lists keep their size; the picture area takes what is left.
  EXPECT_EQ(window->listQF->AbsoluteRect().Right - window->listQF->AbsoluteRect().Left, 173);
  EXPECT_GT(window->Dest->Width(), 200);
}

TEST_F(MainWindowViewTest, TheSaveNoteSaysWhereTheFileWent) {
  window->OpenPicture(picture("cup.png", 40, 30, 0xFF808080));
  const std::string written = window->SaveResult();
  ASSERT_NE(window->Note(), nullptr);
  EXPECT_EQ(window->Note()->Text(), "Saved cup-Original.png");
  bool found = false;
  for (TkxObject* c : window->Note()->ChildList())
    if (auto* label = dynamic_cast<TkxLabel*>(c); label && label->Visible())
      found = found || label->Text() == "in " + dir.string();
  EXPECT_TRUE(found) << "no line saying the folder " << dir.string();
}

}  // namespace
