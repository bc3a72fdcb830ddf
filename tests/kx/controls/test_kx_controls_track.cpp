// Track bars and scroll bars driven through the scene host: drags report snapped values in order
// with OnChange by the Tracking rule, clicks, keys and the wheel move the value, hostile ranges
// stay usable, and Tab moves the focus between controls.
#include "kx/controls/kx_controls_track.h"

#include <cmath>
#include <limits>

#include "kx/core/kx_scene_encodings.h"
#include "tests/kx/kx_test_controls.h"

namespace {

class TrackTest : public ControlHostTest {
 protected:
  void SetUp() override {
    ControlHostTest::SetUp();
    log.read = [](TObject* s) {
      auto* track = dynamic_cast<TkxCustomTrack*>(s);
      return track ? track->Value() : -1.0;
    };
  }
  // A 0..100 track bar at (20, 20), 200 x 18, watched by the log.
  TkxTrackBar* track_bar() {
    auto* t = add<TkxTrackBar>(20, 20, 200, 18);
    t->OnChange = {&log, &kLogChange};
    t->OnTracking = {&log, &kLogTracking};
    return t;
  }
};

TEST_F(TrackTest, DraggingTheThumbEndToEndReportsSnappedValuesInOrder) {
  for (bool tracking : {true, false}) {
    SCOPED_TRACE(tracking ? "tracking" : "not tracking");
    log.entries.clear();
    TkxTrackBar* t = track_bar();
    t->SetFrequency(10);
    t->SetTracking(tracking);
    ASSERT_NE(t->Thumb(), nullptr);
    const TkxPointF grip = centre(*t->Thumb());
    down(static_cast<int>(grip.X), static_cast<int>(grip.Y));
    EXPECT_TRUE(t->IsDragging());
    for (int x = 20; x <= 230; x += 7)
      move(x, 29);
    const int changes_during_drag = log.count("change");
    up(230, 29);
    EXPECT_FLOAT_EQ(t->Value(), 100);
    const std::vector<double> tracked = log.values("tracking");
    ASSERT_GT(tracked.size(), 5u);
    for (size_t i = 0; i < tracked.size(); ++i) {
      EXPECT_EQ(std::fmod(tracked[i], 10.0), 0.0) << tracked[i];
      if (i > 0) {
        EXPECT_GT(tracked[i], tracked[i - 1]);
      }
    }
    EXPECT_EQ(tracked.back(), 100);
    if (tracking) {
      EXPECT_EQ(log.values("change"), tracked);
    } else {
      EXPECT_EQ(changes_during_drag, 0);
      EXPECT_EQ(log.values("change"), std::vector<double>{100});
    }
    delete t;
  }
}

TEST_F(TrackTest, AVerticalTrackBarRunsDownwardsWithItsOwnStyle) {
  auto* t = add<TkxTrackBar>(300, 20, 18, 200);
  t->SetOrientation(kxVertical);
  t->ApplyResource();
  ASSERT_NE(t->ResourceLink(), nullptr);
  EXPECT_EQ(t->DefaultStyleName(), "vTrackBarstyle");
  ASSERT_NE(t->Thumb(), nullptr);
  t->SetValue(25);
  const TkxRectF r = t->Thumb()->AbsoluteRect();
  EXPECT_FLOAT_EQ((r.Top + r.Bottom) / 2, 20 + 50);
  EXPECT_FLOAT_EQ(r.Right - r.Left, 18);
  const TkxPointF grip = centre(*t->Thumb());
  down(static_cast<int>(grip.X), static_cast<int>(grip.Y));
  move(309, 20 + 150);
  EXPECT_FLOAT_EQ(t->Value(), 75);
  up(309, 20 + 150);
}

TEST_F(TrackTest, TheThumbCentresOnTheValueAndAClickOnTheTrackJumpsThere) {
  TkxTrackBar* t = track_bar();
  t->SetMin(0.01f);
  t->SetMax(10);
  t->SetValue(1);
  // Round(0.99 / 9.99 * 200) = 20 from the left, the thumb a square about it, narrowed by its
  // padding.
  const TkxRectF r = t->ThumbRect();
  EXPECT_FLOAT_EQ((r.Left + r.Right) / 2, 20);
  EXPECT_FLOAT_EQ(r.Bottom - r.Top, 18);
  EXPECT_FLOAT_EQ(t->Thumb()->Position()->X(), r.Left);
  click(20 + 150, 29);
  EXPECT_NEAR(t->Value(), 0.01 + 0.75 * 9.99, 1e-4);
  EXPECT_EQ(log.count("change"), 2);
  EXPECT_EQ(log.count("tracking"), 0);
}

TEST_F(TrackTest, ValueRules) {
  TkxTrackBar* t = track_bar();
  t->SetValue(150);
  EXPECT_FLOAT_EQ(t->Value(), 100);
  t->SetValue(150);  // 150 differs from the stored 100: a second notification
  EXPECT_EQ(log.count("change"), 2);
  t->SetFrequency(5);
  t->SetValue(12);
  EXPECT_FLOAT_EQ(t->Value(), 10);
  t->SetValue(12.5f);  // halves to even
  EXPECT_FLOAT_EQ(t->Value(), 10);
  t->SetMax(-5);
  EXPECT_FLOAT_EQ(t->Max(), 0.001f);
  EXPECT_FLOAT_EQ(t->Value(), 0.001f);
}

TEST_F(TrackTest, HostileSettingsStayUsable) {
  constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
  constexpr float kInf = std::numeric_limits<float>::infinity();
  TkxTrackBar* t = track_bar();
  t->SetValue(30);
  t->SetValue(kNaN);
  EXPECT_FLOAT_EQ(t->Value(), 30);
  t->SetValue(kInf);
  EXPECT_FLOAT_EQ(t->Value(), 100);
  t->SetValue(-kInf);
  EXPECT_FLOAT_EQ(t->Value(), 0);
  for (float bad : {kNaN, kInf, -kInf}) {
    t->SetMin(bad);
    t->SetMax(bad);
    t->SetFrequency(bad);
    t->SetViewportSize(bad);
  }
  EXPECT_FLOAT_EQ(t->Min(), 0);
  EXPECT_FLOAT_EQ(t->Max(), 100);
  EXPECT_FLOAT_EQ(t->Frequency(), 0);

  // A negative frequency snaps and steps by its size.
  t->SetFrequency(-5);
  t->SetValue(12);
  EXPECT_FLOAT_EQ(t->Value(), 10);
  scene->SetFocused(t);
  key(tk_key::kRight);
  EXPECT_FLOAT_EQ(t->Value(), 15);

  // Min above Max: an empty range keeps the value at Min and the thumb over the whole track;
  // the pointer and keys still work without dividing by the range.
  t->SetMin(200);
  t->SetValue(50);
  EXPECT_FLOAT_EQ(t->Value(), 200);
  const TkxRectF r = t->ThumbRect();
  EXPECT_EQ(r.Right - r.Left, 200);
  click(100, 29);
  key(tk_key::kEnd);
  EXPECT_TRUE(std::isfinite(t->Value()));

  // A track of no width ignores the pointer.
  t->SetMin(0);
  t->SetWidth(0);
  const float before = t->Value();
  t->MouseDown(kxMbLeft, 0, 0, 5);
  EXPECT_FLOAT_EQ(t->Value(), before);
}

TEST_F(TrackTest, KeysAndTheWheelStepTheFocusedTrackBar) {
  TkxTrackBar* t = track_bar();
  t->SetValue(50);
  // The wheel over an unfocused track bar passes on (a list around it scrolls instead).
  wheel(100, 29, 1);
  EXPECT_FLOAT_EQ(t->Value(), 50);
  click(static_cast<int>(centre(*t->Thumb()).X), 29);
  ASSERT_EQ(scene->Focused(), t);
  struct Row {
    int key;
    float expect;
  };
  for (const Row& row : {Row{tk_key::kRight, 51}, Row{tk_key::kDown, 52}, Row{tk_key::kLeft, 51},
                         Row{tk_key::kUp, 50}, Row{tk_key::kPageDown, 60}, Row{tk_key::kPageUp, 50},
                         Row{tk_key::kEnd, 100}, Row{tk_key::kHome, 0}}) {
    SCOPED_TRACE(row.key);
    key(row.key);
    EXPECT_FLOAT_EQ(t->Value(), row.expect);
  }
  wheel(100, 29, -2);
  EXPECT_FLOAT_EQ(t->Value(), 2);
  // Without tracking, a key still gives exactly one notification.
  t->SetTracking(false);
  log.entries.clear();
  key(tk_key::kRight);
  EXPECT_EQ(log.count("change"), 1);
}

TEST_F(TrackTest, ScrollBarPagesStepsAndDragsWithTheGrabOffset) {
  auto* bar = add<TkxScrollBar>(20, 100, 214, 14);
  bar->OnChange = {&log, &kLogChange};
  bar->SetViewportSize(20);
  TkxCustomTrack* track = bar->Track();
  ASSERT_NE(track, nullptr);
  TkxThumb* thumb = track->Thumb();
  ASSERT_NE(thumb, nullptr);
  // The thumb covers the viewport's share of the track.
  EXPECT_NEAR(thumb->Width(), 0.2 * track->Width(), 1);

  // The empty track pages towards the pointer.
  const TkxRectF tr = track->AbsoluteRect();
  click(static_cast<int>(tr.Right) - 5, 107);
  EXPECT_FLOAT_EQ(bar->Value(), 20);
  // The small buttons step by SmallChange.
  bar->SetSmallChange(5);
  click(25, 107);
  EXPECT_FLOAT_EQ(bar->Value(), 15);

  // Grabbed 10 pixels into the thumb, the thumb follows with those 10 pixels kept.
  const TkxRectF th = thumb->AbsoluteRect();
  const int gx = static_cast<int>(th.Left) + 10;
  down(gx, 107);
  move(gx + 40, 107);
  EXPECT_NEAR(thumb->AbsoluteRect().Left, th.Left + 40, 1);
  up(gx + 40, 107);
  EXPECT_NEAR(bar->Value(), 15 + 40 / track->Width() * 100, 0.5);

  // A scroll bar takes the wheel without the focus.
  const float v = bar->Value();
  wheel(100, 107, 1);
  EXPECT_FLOAT_EQ(bar->Value(), v - 5);
  EXPECT_EQ(scene->Focused(), nullptr);
}

TEST_F(TrackTest, BindingValueOfATrack) {
  TkxTrackBar* t = track_bar();
  t->SetValue(40);
  EXPECT_EQ(t->GetData().AsDouble(), 40);
  t->SetData(TVariant(70.0));
  EXPECT_FLOAT_EQ(t->Value(), 70);
  t->SetMin(5);
  t->SetData(TVariant(std::string("not a number")));
  EXPECT_FLOAT_EQ(t->Value(), 5);
  ChangeLog other;
  const TMethodTable table{nullptr, {tkMethod<&ChangeLog::Change>("Change")}};
  t->SetData(MethodToBindingVariant(&other, table.Find("Change")));
  t->SetValue(60);
  EXPECT_EQ(other.count("change"), 1);
}

TEST_F(TrackTest, TabMovesTheFocusInTreeOrderAndSpacePressesAButton) {
  TkxTrackBar* first = track_bar();
  auto* label = add<TkxLabel>(20, 50, 80, 15);  // takes no focus
  auto* button = add<TkxButton>(20, 70, 80, 22);
  button->OnClick = {&log, &kLogClick};
  auto* second = add<TkxTrackBar>(20, 100, 100, 18);
  (void)label;
  key(tk_key::kTab);
  EXPECT_EQ(scene->Focused(), first);
  key(tk_key::kTab);
  EXPECT_EQ(scene->Focused(), button);
  EXPECT_TRUE(button->IsFocused());
  key(tk_key::kSpace);
  key(tk_key::kReturn);
  EXPECT_EQ(log.count("click"), 2);
  key(tk_key::kTab);
  EXPECT_EQ(scene->Focused(), second);
  key(tk_key::kTab);  // wraps around
  EXPECT_EQ(scene->Focused(), first);
  // Shift+Tab goes back.
  scene->ClientKeyDown(tk_key::kTab, 0, kxShift);
  EXPECT_EQ(scene->Focused(), second);
  // A press on a thumb focuses its track bar.
  click(static_cast<int>(centre(*first->Thumb()).X), 29);
  EXPECT_EQ(scene->Focused(), first);
}

}  // namespace
