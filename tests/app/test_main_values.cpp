// The window's value readouts and value box, point defaults scaled to the picture, and the
// control faults seen on screen: the colour box's text, the message box's keys, long effect
// names in a narrowed list.
#include <cmath>
#include <string>
#include <vector>

#include "kx/core/kx_scene_encodings.h"
#include "tests/app/main_window_fixture.h"
#include "tk/tk_keys.h"

namespace {

class MainWindowValuesTest : public MainWindowTest {
 protected:
  TkxCustomTrack* track_of(int r) {
    return dynamic_cast<TkxCustomTrack*>(row(r)->FindBindingObject("track"));
  }
  TkxTextControl* readout_of(int r) {
    return dynamic_cast<TkxTextControl*>(row(r)->FindBindingObject("value"));
  }
  // The text box that has the focus, or null.
  TkxEdit* focused_box() { return dynamic_cast<TkxEdit*>(window->kxScene1->Focused()); }
  void type(const std::string& text) {
    TApplication::Instance().PostText(*window, text);
    pump();
  }
  void press(int key, unsigned shift = 0) {
    post_key(key, shift);
    pump();
  }
  // Opens the value box of row `r` with a click on its readout; the box, or null.
  TkxEdit* open_box(int r) {
    TkxTextControl* readout = readout_of(r);
    if (!readout) return nullptr;
    post_click(centre(*readout));
    pump();
    return focused_box();
  }
};

TEST_F(MainWindowValuesTest, EveryNumberRowShowsItsValueAsTheSliderMoves) {
  for (const auto& [category, effect] :
       {std::pair{"Blur", "GaussianBlur"}, std::pair{"Color Adjust", "Bloom"}}) {
    SCOPED_TRACE(effect);
    TStringList names;
    GetFiltersByCategory(category, names);
    if (names.IndexOf(effect) < 0) continue;
    choose(category, effect);
    ASSERT_GT(row_count(), 0);
    for (int r = 0; r < row_count(); ++r) {
      TkxCustomTrack* track = track_of(r);
      TkxTextControl* readout = readout_of(r);
      ASSERT_NE(track, nullptr);
      ASSERT_NE(readout, nullptr);
      EXPECT_EQ(readout->Text(), FloatToText(track->Value()));
      // Keys move the slider as a drag does: the readout follows, equal to the parameter.
      window->kxScene1->SetFocused(track);
      press(tk_key::kEnd);
      press(tk_key::kLeft);
      const std::string& text = row(r)->Text();
      const double value =
          window->CurrentFilter->GetValue(text.substr(0, text.find(" ("))).AsDouble();
      EXPECT_EQ(readout->Text(), FloatToText(value));
      EXPECT_EQ(readout->Text(), FloatToText(track->Value()));
    }
  }
}

TEST_F(MainWindowValuesTest, TypingIntoTheValueBoxGivesThePictureAtThatValue) {
  choose("Blur", "GaussianBlur");
  TkxEdit* box = open_box(0);
  ASSERT_NE(box, nullptr);
  // It opens over the readout with the value selected, so typing replaces it.
  EXPECT_EQ(box->Text(), "1");
  EXPECT_EQ(box->SelLength(), 1u);
  type("2.5");
  press(tk_key::kReturn);
  EXPECT_FALSE(box->Visible());
  EXPECT_FLOAT_EQ(track_of(0)->Value(), 2.5f);
  EXPECT_EQ(readout_of(0)->Text(), "2.500");
  auto direct =
      apply_directly(*window, "GaussianBlur", [](TqfFilter& f) { f.SetValue("BlurAmount", 2.5); });
  EXPECT_TRUE(same_pixels(*window->Dest->Bitmap(), *direct));
  // The focus is back on the row's slider.
  EXPECT_EQ(window->kxScene1->Focused(), track_of(0));

  // F2 on the settings list opens the box of its selected row.
  window->kxScene1->SetFocused(window->panelSettings);
  press(tk_key::kF2);
  box = focused_box();
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->Text(), "2.500");
  press(tk_key::kEscape);
  EXPECT_FALSE(box->Visible());
}

TEST_F(MainWindowValuesTest, TheValueBoxClampsCancelsAndAppliesOnLeaving) {
  choose("Blur", "GaussianBlur");
  const struct {
    const char* name;
    std::string typed;
    int key;  // 0: the focus moves elsewhere instead
    float value;
    bool note;
  } cases[] = {
      {"above the range clamps with a note", "25", tk_key::kReturn, 10, true},
      {"below the range clamps with a note", "-3", tk_key::kReturn, 0.01f, true},
      {"a decimal comma", "3,5", tk_key::kReturn, 3.5f, false},
      {"Escape cancels", "7", tk_key::kEscape, 3.5f, false},
      {"not a number keeps the value, with a note", "abc", tk_key::kReturn, 3.5f, true},
      {"leaving the box applies", "6", 0, 6, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (window->Note()) window->Note()->SetVisible(false);
    // F2 on the row's slider opens the box as a click on the readout does.
    window->kxScene1->SetFocused(track_of(0));
    press(tk_key::kF2);
    TkxEdit* box = focused_box();
    ASSERT_NE(box, nullptr);
    type(c.typed);
    if (c.key != 0)
      press(c.key);
    else
      window->kxScene1->SetFocused(window->listQF);
    EXPECT_FALSE(box->Visible());
    EXPECT_FLOAT_EQ(track_of(0)->Value(), c.value);
    EXPECT_FLOAT_EQ(static_cast<float>(window->CurrentFilter->GetValue("BlurAmount").AsDouble()),
                    c.value);
    EXPECT_EQ(window->Note() && window->Note()->Visible(), c.note);
  }
}

TEST_F(MainWindowValuesTest, SwitchingEffectsWithTheBoxOpenLeavesTheNewEffectAlone) {
  choose("Blur", "GaussianBlur");
  TkxEdit* box = open_box(0);
  ASSERT_NE(box, nullptr);
  type("9");
  choose("Distortion", "Ripple");
  EXPECT_FALSE(box->Visible());
  ASSERT_NE(window->CurrentFilter, nullptr);
  EXPECT_EQ(window->CurrentFilterRec.Name, "Ripple");
}

// The value labels in the left column, in tree order (the points' lines under the rows).
std::vector<std::string> value_labels(TkxVisualObject& obj) {
  std::vector<std::string> out;
  if (auto* v = dynamic_cast<TkxValueLabel*>(&obj); v && obj.Visible()) out.push_back(v->Text());
  if (!obj.Visible()) return out;
  for (TkxObject* c : obj.ChildList())
    if (auto* child = dynamic_cast<TkxVisualObject*>(c))
      for (std::string& s : value_labels(*child))
        out.push_back(std::move(s));
  return out;
}

TEST_F(MainWindowValuesTest, PointsShowTheirPositionUnderTheRows) {
  choose("Geometry", "PerspectiveTransform");
  const int handles = handle_count();
  ASSERT_GT(handles, 1);
  std::vector<std::string> shown = value_labels(*window->Layout1);
  std::vector<std::string> expected;
  // The lines show the parameters' values in the picture's pixels (the handles sit in the view).
  for (const TqfValueRec& rec : window->CurrentFilterRec.Values) {
    if (rec.ValueType != qvPoint) continue;
    const TqfPoint p = window->CurrentFilter->GetPoint(rec.Name);
    expected.push_back("(" + FloatToText(p.X) + ", " + FloatToText(p.Y) + ")");
  }
  ASSERT_EQ(expected.size(), static_cast<size_t>(handles));
  // Number rows come first in the column, then one line per point in parameter order.
  ASSERT_GE(shown.size(), expected.size());
  shown.erase(shown.begin(), shown.end() - static_cast<ptrdiff_t>(expected.size()));
  EXPECT_EQ(shown, expected);

  // A drag updates the line and the handle's tag (shown while dragging).
  choose("Distortion", "Ripple");
  auto* handle = dynamic_cast<TkxSelectionPoint*>(window->Dest->Children(0));
  ASSERT_NE(handle, nullptr);
  EXPECT_EQ(handle->Caption(), "Center (150, 150)");
  handle->Position()->SetPoint({200.5f, 20});
  handle->OnTrack(handle);
  EXPECT_EQ(handle->Caption(), "Center (200.500, 20)");
  EXPECT_EQ(value_labels(*window->Layout1).back(), "(200.500, 20)");
  // An effect without points shows no point lines.
  choose("Blur", "GaussianBlur");
  EXPECT_EQ(value_labels(*window->Layout1), std::vector<std::string>{"1"});
}

// The label reading `text` under `obj`, or null.
TkxLabel* label_reading(TkxObject& obj, const std::string& text) {
  if (auto* l = dynamic_cast<TkxLabel*>(&obj); l && l->Text() == text) return l;
  for (TkxObject* c : obj.ChildList())
    if (TkxLabel* found = label_reading(*c, text)) return found;
  return nullptr;
}

TEST_F(MainWindowValuesTest, ThePointsPanelIsAsHighAsItsLines) {
  // Back to an effect with fewer points too: the panel shrinks again, and keeps its looks.
  const struct {
    const char *category, *effect;
  } cases[] = {
      {"Distortion", "Ripple"}, {"Geometry", "PerspectiveTransform"}, {"Distortion", "Ripple"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.effect);
    choose(c.category, c.effect);
    pump();
    std::vector<TkxVisualObject*> lines;
    for (const TqfValueRec& rec : window->CurrentFilterRec.Values) {
      if (rec.ValueType != qvPoint) continue;
      TkxLabel* name = label_reading(*window->Layout1, rec.Name);
      ASSERT_NE(name, nullptr) << rec.Name;
      lines.push_back(dynamic_cast<TkxVisualObject*>(name->Parent()));
      ASSERT_NE(lines.back(), nullptr);
    }
    ASSERT_FALSE(lines.empty());
    auto* panel = dynamic_cast<TkxVisualObject*>(lines.front()->Parent());
    ASSERT_NE(panel, nullptr);
    // The lines in the parameters' order, with as much room below the last as above the first,
    // and none left over.
    const float above = lines.front()->Position()->Y();
    for (size_t i = 1; i < lines.size(); ++i)
      EXPECT_FLOAT_EQ(lines[i]->Position()->Y(),
                      above + static_cast<float>(i) * lines[0]->Height());
    const float below = panel->Height() - (lines.back()->Position()->Y() + lines.back()->Height());
    EXPECT_FLOAT_EQ(below, above);
    EXPECT_LE(above, 8);
    // Its style is there as well as its lines, whatever effect had points before.
    EXPECT_GT(panel->ChildrenCount(), lines.size());
  }
}

TEST_F(MainWindowValuesTest, PointDefaultsScaleWithThePicture) {
  const struct {
    int width, height;
    TqfPoint expected;
  } cases[] = {
      {600, 447, {150, 150}}, {1200, 447, {300, 150}}, {300, 894, {75, 300}},
      {60, 45, {15, 15}},     {1, 1, {0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
    TkxBitmap picture(c.width, c.height);
    window->Source->SetBitmap(&picture);
    choose("Distortion", "Ripple");
    auto* handle = dynamic_cast<TkxSelectionPoint*>(window->Dest->Children(0));
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(window->CurrentFilter->GetPoint("Center"), c.expected);
    EXPECT_EQ(value_labels(*window->Layout1).back(),
              "(" + FloatToText(c.expected.X) + ", " + FloatToText(c.expected.Y) + ")");
    select(*window->listQF, "Swirl");
  }
}

TEST_F(MainWindowValuesTest, TheColourBoxShowsItsWholeText) {
  choose("Generator", "Fill");
  auto* box = dynamic_cast<TkxComboColorBox*>(row(0)->FindBindingObject("color"));
  ASSERT_NE(box, nullptr);
  box->SetColor("#FF203040");
  box->ApplyResource();
  auto* text = dynamic_cast<TkxText*>(box->FindResource("text"));
  ASSERT_NE(text, nullptr);
  TkxFontData font;
  font.Family = text->Font()->Family();
  font.Size = text->Font()->Size();
  font.Style = static_cast<unsigned>(text->Font()->Style());
  // The part lies between the swatch and the arrow (its padding inside the box).
  const float room = text->Width();
  EXPECT_LT(room, box->Width());
  EXPECT_LE(kxTextWidth(font, "#FF203040"), room);
}

TEST_F(MainWindowValuesTest, KeysDoNotReachTheListsBehindTheMessageBox) {
  select(*window->listCat, "Blur");
  window->kxScene1->SetFocused(window->listCat);
  window->ShowMessage("Something went wrong");
  for (int key : {tk_key::kDown, tk_key::kEnd, static_cast<int>('t'), tk_key::kTab}) {
    press(key);
    EXPECT_EQ(window->listCat->GetData().AsString(), "Blur");
    EXPECT_EQ(window->kxScene1->Focused(), window->listCat);
  }
  EXPECT_TRUE(window->MessagePopup()->Visible());
  press(tk_key::kEscape);
  EXPECT_FALSE(window->MessagePopup()->Visible());
  // Gone, the lists take keys again.
  press(tk_key::kDown);
  EXPECT_NE(window->listCat->GetData().AsString(), "Blur");
}

TEST_F(MainWindowValuesTest, ANarrowedListEndsLongNamesWithAnEllipsis) {
  select(*window->listCat, "Transition");
  window->Layout1->SetWidth(190);
  TkxStringListBox& list = *window->listQF;
  const int i = list.Items()->IndexOf("BandedSwirlTransition");
  ASSERT_GE(i, 0);
  TkxListBoxItem* item = list.ListItem(i);
  ASSERT_NE(item, nullptr);
  window->kxScene1->PaintScene();
  TkxText* text = item->TextPart();
  ASSERT_NE(text, nullptr);
  const TkxRectF r = text->AbsoluteRect();
  const TkxBitmap& pic = window->kxScene1->Picture();
  auto light = [&pic](int x, int y) {
    return ((pic.Bits()[y * pic.Width() + x] >> 8) & 0xFF) > 0x90;
  };
  // The name is cut: its text reaches the end of the part.
  int right = -1;
  for (int x = static_cast<int>(r.Left); x < static_cast<int>(r.Right); ++x)
    for (int y = static_cast<int>(r.Top); y < static_cast<int>(r.Bottom); ++y)
      if (light(x, y)) right = x;
  ASSERT_GT(right, static_cast<int>(r.Right) - 12);
  // What ends it is the ellipsis's dots on the baseline, not the first columns of a cut letter,
  // which reach up through the letters' height.
  int rows = 0;
  for (int y = static_cast<int>(r.Top); y < static_cast<int>(r.Bottom); ++y) {
    bool any = false;
    for (int x = right - 2; x <= right; ++x)
      any = any || light(x, y);
    rows += any;
  }
  EXPECT_GE(rows, 1);
  EXPECT_LE(rows, 2);
}

}  // namespace
