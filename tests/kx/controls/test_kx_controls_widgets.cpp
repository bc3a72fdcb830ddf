// The window's controls driven through the scene host with real pointer and key events on SDL's
// dummy driver: selection point drags, the activity indicator's clock, button clicks, splitter
// drags and cursors, and the colour box's popup; plus their binding values.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "kx/animation/kx_ani.h"
#include "kx/controls/kx_colors.h"
#include "kx/controls/kx_controls_buttons.h"
#include "kx/controls/kx_controls_indicator.h"
#include "kx/controls/kx_controls_splitter.h"
#include "kx/core/kx_scene_encodings.h"
#include "kx/scene/kx_scene_host.h"
#include "tests/kx/kx_test_controls.h"
#include "tests/kx/kx_test_styles.h"
#include "tk/tk_forms.h"
#include "tk/tk_keys.h"

namespace {

// Counts the published events that reach it, and keeps a value read at each.
class Counter : public TObject {
 public:
  void Hit(TObject* sender) {
    ++hits;
    if (Read) values.push_back(Read(sender));
  }
  int hits = 0;
  std::function<std::string(TObject*)> Read;
  std::vector<std::string> values;
};
const TMethodEntry kHit = tkMethod<&Counter::Hit>("Hit");

std::string point_text(TObject* o) {
  return PointToText(static_cast<TkxVisualObject*>(o)->Position()->Point());
}

// The controls' host fixture, with a form a little taller and the helpers these tests use: a
// click moves the pointer there first, and children are added under a given parent.
class WidgetsTest : public ControlHostTest {
 protected:
  WidgetsTest() { client_height = 320; }
  template <class T>
  T* add(TkxVisualObject* parent, TkxRectF r) {
    auto* o = new T(parent);
    parent->AddObject(o);
    o->SetBounds(r.Left, r.Top, r.Right, r.Bottom);
    return o;
  }
  void move(int x, int y, bool held = false) {
    TApplication::Instance().PostMouseMotion(*form, x, y, held);
    pump();
  }
  void press(int x, int y, bool down = true) {
    TApplication::Instance().PostMouseButton(*form, mbLeft, down, x, y);
    pump();
  }
  void click(int x, int y) {
    move(x, y);
    press(x, y);
    press(x, y, false);
  }
  void step_seconds(float s) {
    for (int i = 0; i < static_cast<int>(s * 1000 / 33); ++i) {
      clock_ms += 33;
      if (TkxAniThread* t = TkxAniThread::Instance()) t->Step();
    }
    pump();
  }
  TkxColor pixel(int x, int y) const { return scene->Picture().ScanLine(y)[x]; }
};

}  // namespace

// ---- selection point ----

TEST_F(WidgetsTest, ASelectionPointDragsInsideItsParentTrackingEveryMove) {
  auto* parent = add<TkxLayout>(scene->Root(), {20, 20, 100, 60});
  auto* point = add<TkxSelectionPoint>(parent, {50, 30, 0, 0});
  point->SetGripSize(4);
  EXPECT_EQ(point->Width(), 8);
  Counter track, change;
  track.Read = change.Read = point_text;
  point->OnTrack = {&track, &kHit};
  point->OnChange = {&change, &kHit};

  // The centre is the position; a press just outside the grip starts nothing.
  press(75, 50);
  move(90, 60, true);
  press(90, 60, false);
  EXPECT_EQ(track.hits + change.hits, 0);
  EXPECT_EQ(point_text(point), "(50,30)");

  // Grabbed 2 pixels off centre: the centre follows the pointer itself, held inside the parent.
  press(72, 51);
  EXPECT_TRUE(point->Pressed());
  move(80, 60, true);
  move(300, 60, true);
  move(-40, -40, true);
  press(-40, -40, false);
  EXPECT_FALSE(point->Pressed());
  EXPECT_EQ(track.values, (std::vector<std::string>{"(60,40)", "(100,40)", "(0,0)"}));
  EXPECT_EQ(change.values, (std::vector<std::string>{"(0,0)"}));

  // Without ParentBounds the handle goes where the pointer goes.
  point->SetParentBounds(false);
  press(20, 20);
  move(150, 10, true);
  press(150, 10, false);
  EXPECT_EQ(point_text(point), "(130,-10)");
  EXPECT_EQ(change.hits, 2);
}

TEST_F(WidgetsTest, ASelectionPointsGripIsLimitedAndItTurnsRedUnderThePointer) {
  TkxSelectionPoint point;
  for (const auto& [asked, stored] : {std::pair{50.0f, 20.0f}, {0.0f, 1.0f}, {7.0f, 7.0f}}) {
    SCOPED_TRACE(asked);
    point.SetGripSize(asked);
    EXPECT_EQ(point.GripSize(), stored);
    point.SetWidth(3);
    EXPECT_EQ(point.Width(), 2 * stored);
  }
  auto* p = add<TkxSelectionPoint>(scene->Root(), {100, 100, 0, 0});
  p->SetGripSize(6);
  pump();
  EXPECT_EQ(pixel(100, 100), 0xFFFFFFFFu);
  move(101, 101);
  EXPECT_EQ(pixel(100, 100), 0xFFFF0000u);
  EXPECT_EQ(scene->CursorShape(), crHandPoint);
  move(150, 150);
  EXPECT_EQ(pixel(100, 100), 0xFFFFFFFFu);
}

TEST_F(WidgetsTest, ASelectionPointsCaptionShowsWhileDraggedAndLeavesNothingBehind) {
  auto* p = add<TkxSelectionPoint>(scene->Root(), {100, 100, 0, 0});
  p->SetGripSize(4);
  p->SetCaption("Center (100, 100)");
  pump();
  // The tag's place below and to the right of the grip, before, during and after a drag.
  const TkxColor background = pixel(130, 115);
  press(100, 100);
  pump();
  EXPECT_NE(pixel(130, 115), background);
  move(160, 100, true);
  pump();
  EXPECT_EQ(pixel(130, 115), background);  // the tag went with the handle
  EXPECT_NE(pixel(190, 115), background);
  press(160, 100, false);
  pump();
  EXPECT_EQ(pixel(190, 115), background);
}

// ---- activity indicator ----

TEST_F(WidgetsTest, TheIndicatorTurnsWhileEnabledAndStopsWhenDisabled) {
  auto* ind = add<TkxAniIndicator>(scene->Root(), {10, 10, 30, 30});
  ASSERT_NE(ind->Inner(), nullptr);
  EXPECT_TRUE(ind->Inner()->Locked());
  EXPECT_FALSE(ind->Inner()->Stored());
  pump();  // an enabled indicator starts on its first paint in the scene
  step_seconds(2.5f);
  // 360 degrees in 10 seconds.
  const float turned = ind->Inner()->RotateAngle();
  EXPECT_NEAR(turned, 90, 4);
  TkxBitmap enabled_look;
  enabled_look.Assign(&scene->Picture());

  ind->SetEnabled(false);
  const float stopped = ind->Inner()->RotateAngle();
  step_seconds(2);
  EXPECT_EQ(ind->Inner()->RotateAngle(), stopped);
  // Still drawn, but without the dark highlight of the sweep.
  int dark_enabled = 0, dark_disabled = 0;
  for (int y = 10; y < 40; ++y)
    for (int x = 10; x < 40; ++x) {
      dark_enabled += (enabled_look.ScanLine(y)[x] & 0xFF) < 0x30;
      dark_disabled += (pixel(x, y) & 0xFF) < 0x30;
    }
  EXPECT_GT(dark_enabled, 5);
  EXPECT_EQ(dark_disabled, 0);

  ind->SetEnabled(true);
  step_seconds(1);
  // A new run starts from 0 degrees.
  EXPECT_NEAR(ind->Inner()->RotateAngle(), 36, 4);
}

// ---- buttons ----

TEST_F(WidgetsTest, AButtonClicksOnlyOnAPressAndReleaseOverIt) {
  auto* button = add<TkxButton>(scene->Root(), {50, 50, 100, 30});
  Counter clicks;
  button->OnClick = {&clicks, &kHit};
  struct Row {
    const char* what;
    std::vector<std::pair<int, int>> path;  // press at the first point, release at the last
    int clicks;
  };
  const Row rows[] = {
      {"press and release over it", {{60, 60}, {70, 65}}, 1},
      {"released outside", {{60, 60}, {200, 200}}, 0},
      {"left and came back", {{60, 60}, {300, 10}, {90, 70}}, 1},
      {"pressed outside, released over it", {{10, 10}, {60, 60}}, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    clicks.hits = 0;
    move(row.path.front().first, row.path.front().second);
    press(row.path.front().first, row.path.front().second);
    for (size_t i = 1; i < row.path.size(); ++i) {
      move(row.path[i].first, row.path[i].second, true);
      // The pressed look follows the pointer while the button is held.
      EXPECT_EQ(button->IsPressed(), row.path[i].first < 150 && row.path.front().first >= 50);
    }
    press(row.path.back().first, row.path.back().second, false);
    EXPECT_FALSE(button->IsPressed());
    EXPECT_EQ(clicks.hits, row.clicks);
  }
  // A disabled button takes no click, from the pointer or from code.
  clicks.hits = 0;
  button->SetEnabled(false);
  click(70, 60);
  button->Click();
  EXPECT_EQ(clicks.hits, 0);
}

TEST_F(WidgetsTest, BindingValuesOfButtonsAndLabels) {
  TkxButton button;
  TkxValueLabel label;
  Counter handler;
  button.SetText("Play");
  EXPECT_EQ(button.GetData().AsString(), "Play");
  button.SetData(TVariant("Stop"));  // a text is no handler: ignored
  EXPECT_EQ(button.Text(), "Play");
  button.SetData(MethodToBindingVariant(&handler, &kHit));
  button.Click();
  EXPECT_EQ(handler.hits, 1);

  for (const auto& [value, text] : {std::pair{TVariant("Average: 3ms"), "Average: 3ms"},
                                    {TVariant(2.5), "2.5"},
                                    {TVariant(), ""}}) {
    SCOPED_TRACE(text);
    label.SetData(value);
    EXPECT_EQ(label.Text(), text);
    EXPECT_EQ(label.GetData().AsString(), text);
  }
}

// ---- splitter ----

TEST_F(WidgetsTest, ASplitterResizesItsNeighbourNeverBelowItsMinimum) {
  auto* row = add<TkxLayout>(scene->Root(), {0, 0, 300, 100});
  auto* left = add<TkxPanel>(row, {0, 0, 100, 100});
  left->SetAlign(kaLeft);
  auto* splitter = add<TkxSplitter>(row, {0, 0, 5, 100});
  splitter->SetAlign(kaLeft);
  splitter->SetMinSize(80);
  auto* rest = add<TkxPanel>(row, {0, 0, 10, 10});
  rest->SetAlign(kaClient);
  ASSERT_EQ(splitter->Neighbour(), left);
  ASSERT_EQ(splitter->Position()->X(), 100);

  move(102, 50);
  EXPECT_EQ(scene->CursorShape(), crHSplit);
  EXPECT_EQ(form->Cursor(), crHSplit);
  press(102, 50);
  move(132, 50, true);
  EXPECT_EQ(left->Width(), 130);
  EXPECT_EQ(splitter->Position()->X(), 130);
  move(10, 50, true);  // far past the minimum
  EXPECT_EQ(left->Width(), 80);
  move(390, 50, true);  // beyond the parent: the splitter stays inside it
  EXPECT_EQ(left->Width(), 295);
  press(390, 50, false);
  EXPECT_EQ(left->Width(), 295);
  move(150, 200);
  EXPECT_EQ(form->Cursor(), crDefault);

  // Docked to the top it resizes heights and shows the other resize cursor.
  auto* column = add<TkxLayout>(scene->Root(), {0, 120, 200, 200});
  auto* top = add<TkxPanel>(column, {0, 0, 200, 60});
  top->SetAlign(kaTop);
  auto* bar = add<TkxSplitter>(column, {0, 0, 200, 5});
  bar->SetAlign(kaTop);
  bar->SetMinSize(40);
  move(50, 182);
  EXPECT_EQ(form->Cursor(), crVSplit);
  press(50, 182);
  move(50, 130, true);
  press(50, 130, false);
  EXPECT_EQ(top->Height(), 40);
}

// ---- colour box ----

class ColorBoxTest : public WidgetsTest {
 protected:
  void SetUp() override {
    WidgetsTest::SetUp();
    box = add<TkxComboColorBox>(scene->Root(), {20, 20, 140, 22});
    box->SetColor("#FF3D8EE6");
    box->OnChange = {&changes, &kHit};
    changes.Read = [](TObject* o) { return static_cast<TkxComboColorBox*>(o)->Color(); };
    pump();
  }
  // A point of the open panel, from panel coordinates to the scene's.
  std::pair<int, int> at(TkxPointF p) const {
    const TkxPointF s = box->PopupPanel()->LocalToAbsolute(p);
    return {static_cast<int>(s.X), static_cast<int>(s.Y)};
  }
  void open() {
    click(60, 30);
    ASSERT_TRUE(box->DroppedDown());
  }

  TkxComboColorBox* box = nullptr;
  Counter changes;
};

TEST_F(ColorBoxTest, ASwatchOfThePalettePicksItsKeywordWithOneChange) {
  open();
  TkxColorPanel* panel = box->PopupPanel();
  EXPECT_EQ(scene->Focused(), panel);
  // The panel opens below the box.
  EXPECT_GE(panel->AbsoluteRect().Top, 42);
  const int cell = TkxColorPanel::CellOfKeyword("Tomato");
  ASSERT_GE(cell, 0);
  const TkxRectF r = TkxColorPanel::SwatchRect(static_cast<size_t>(cell));
  const auto [x, y] = at({r.Left + 5, r.Top + 5});
  click(x, y);
  EXPECT_EQ(changes.values, (std::vector<std::string>{"tomato"}));
  EXPECT_FALSE(box->DroppedDown());
  EXPECT_EQ(scene->Focused(), box);
  EXPECT_EQ(TextToColor(box->Color()), 0xFFFF6347u);
}

TEST_F(ColorBoxTest, ADragOnTheSquareAndTheBarsCommitsOncePerRelease) {
  open();
  const TkxRectF sq = TkxColorPanel::SquareRect();
  // Across the square to its top-right corner: full saturation and value of the hue kept.
  auto [x0, y0] = at({sq.Left + 10, sq.Bottom - 10});
  auto [x1, y1] = at({sq.Right + 30, sq.Top - 30});
  move(x0, y0);
  press(x0, y0);
  move((x0 + x1) / 2, (y0 + y1) / 2, true);
  move(x1, y1, true);
  EXPECT_EQ(changes.hits, 0);
  press(x1, y1, false);
  ASSERT_EQ(changes.hits, 1);
  // The hue of the colour the box had, at full saturation and value.
  const TkxColor vivid = HSVAToColor({ColorToHSVA(0xFF3D8EE6).H, 1, 1, 1});
  EXPECT_EQ(box->Color(), ColorToText(vivid));
  EXPECT_TRUE(box->DroppedDown());

  // The alpha bar's bottom is transparent; the hue bar's top is red.
  const TkxRectF alpha = TkxColorPanel::AlphaRect(), hue = TkxColorPanel::HueRect();
  auto [ax, ay] = at({alpha.Left + 5, alpha.Bottom + 20});
  auto [ax0, ay0] = at({alpha.Left + 5, alpha.Top + 5});
  move(ax0, ay0);
  press(ax0, ay0);
  move(ax, ay, true);
  press(ax, ay, false);
  auto [hx, hy] = at({hue.Left + 5, hue.Top});
  click(hx, hy);
  EXPECT_EQ(changes.values, (std::vector<std::string>{
                                ColorToText(vivid), ColorToText(vivid & 0x00FFFFFF), "#00FF0000"}));

  // Escape closes without a change; so does a press outside the panel.
  key(tk_key::kEscape);
  EXPECT_FALSE(box->DroppedDown());
  open();
  click(390, 10);
  EXPECT_FALSE(box->DroppedDown());
  EXPECT_EQ(changes.hits, 3);
  // The press that closed the popup reached nothing below it.
  EXPECT_EQ(scene->Focused(), box);
}

TEST_F(ColorBoxTest, KeysOpenAndCloseThePopup) {
  scene->SetFocused(box);
  for (int opener : {tk_key::kSpace, tk_key::kReturn, tk_key::kF4}) {
    SCOPED_TRACE(opener);
    key(opener);
    ASSERT_TRUE(box->DroppedDown());
    EXPECT_TRUE(box->IsPressed());
    key(tk_key::kEscape);
    EXPECT_FALSE(box->DroppedDown());
    EXPECT_EQ(scene->Focused(), box);
  }
  // A disabled box does not open.
  box->SetEnabled(false);
  box->DropDown();
  EXPECT_FALSE(box->DroppedDown());
  EXPECT_EQ(changes.hits, 0);
}

TEST_F(ColorBoxTest, ThePopupStaysInsideTheScene) {
  struct Row {
    TkxRectF box;
    const char* where;
  };
  // The scene is 400 x 320; the panel is about 285 x 260.
  for (const Row& row :
       {Row{{20, 20, 140, 22}, "below"}, Row{{300, 290, 90, 22}, "above, pushed left"},
        Row{{20, 150, 140, 22}, "neither fits: over the box, inside"}}) {
    SCOPED_TRACE(row.where);
    box->SetBounds(row.box.Left, row.box.Top, row.box.Right, row.box.Bottom);
    box->DropDown();
    ASSERT_TRUE(box->DroppedDown());
    const TkxRectF r = box->PopupPanel()->AbsoluteRect();
    EXPECT_GE(r.Left, 0);
    EXPECT_GE(r.Top, 0);
    EXPECT_LE(r.Right, 400);
    EXPECT_LE(r.Bottom, 320);
    if (row.where[0] == 'b') {
      EXPECT_GE(r.Top, row.box.Top + row.box.Bottom);
    }
    if (row.where[0] == 'a') {
      EXPECT_LE(r.Bottom, row.box.Top);
    }
    box->CloseUp();
  }
}

TEST_F(ColorBoxTest, TheOpenPopupIsAColourPicker) {
  box->SetColor("#C03D8EE6");
  changes.hits = 0;
  open();
  move(at({TkxColorPanel::SwatchRect(30).Left + 3, TkxColorPanel::SwatchRect(30).Top + 3}).first,
       at({TkxColorPanel::SwatchRect(30).Left + 3, TkxColorPanel::SwatchRect(30).Top + 3}).second);
  pump();
  // Kept for people to look at, beside the other pictures of the controls.
  const std::string dir = LUMORA_ARTIFACTS;
  std::filesystem::create_directories(dir);
  scene->Picture().SaveToFile(dir + "/color_popup.png");
  // The square's top-left corner is white, its bottom black, the hue bar starts red.
  const TkxRectF sq = TkxColorPanel::SquareRect();
  const auto [wx, wy] = at({sq.Left + 1, sq.Top + 1});
  const auto [kx, ky] = at({sq.Left + 5, sq.Bottom - 1});
  const auto [rx, ry] = at({TkxColorPanel::HueRect().Left + 3, TkxColorPanel::HueRect().Top});
  EXPECT_GE(pixel(wx, wy) & 0xFF, 0xF0u);
  EXPECT_LE(pixel(kx, ky) & 0xFFFFFF, 0x080808u);
  EXPECT_EQ(pixel(rx, ry) & 0xFFF0F0F0, 0xFFF00000u);
  EXPECT_EQ(changes.hits, 0);
}

TEST_F(ColorBoxTest, BindingValues) {
  Counter other;
  struct Row {
    TVariant value;
    const char* color;
  };
  const Row rows[] = {
      {TVariant("navy"), "navy"},
      {TVariant::LongWord(0xFF102030u), "#FF102030"},
      {TVariant(int64_t{0x80FFFFFF}), "#80FFFFFF"},
      {TVariant(), "#80FFFFFF"},     // ignored
      {TVariant(1.5), "#80FFFFFF"},  // ignored
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.color);
    box->SetData(row.value);
    EXPECT_EQ(box->Color(), row.color);
    EXPECT_EQ(box->GetData().AsString(), row.color);
  }
  EXPECT_EQ(changes.hits, 3);
  box->SetData(MethodToBindingVariant(&other, &kHit));
  box->SetColor("red");
  EXPECT_EQ(other.hits, 1);
  EXPECT_EQ(changes.hits, 3);
}

TEST(ColorModel, EveryKeywordRoundTripsThroughHueSaturationValue) {
  for (size_t i = 0; i < ColorKeywordCount(); ++i) {
    std::string_view name;
    TkxColor c = 0;
    ASSERT_TRUE(ColorKeywordAt(i, name, c));
    SCOPED_TRACE(std::string(name));
    EXPECT_EQ(HSVAToColor(ColorToHSVA(c)), c);
    EXPECT_GE(TkxColorPanel::CellOfKeyword(name), 0);
  }
  EXPECT_EQ(ColorKeywordCount(), 147u);
  // Parts out of range are limited; a hue wraps around.
  EXPECT_EQ(HSVAToColor({480, 2, 1, -1}), 0x0000FF00u);
}
