// The main window through its handlers: the stored layout, the settings made from an effect's
// parameters, the transition panel and Play, point handles, and the benchmark.
#include <cctype>
#include <string>
#include <utility>
#include <vector>

#include "tests/app/main_window_fixture.h"

namespace {

// "Average: " N "ms", N whole or with three decimals, as FloatToText writes it.
bool is_average_text(const std::string& s) {
  const std::string head = "Average: ", tail = "ms";
  if (s.size() <= head.size() + tail.size() || s.rfind(head, 0) != 0 ||
      s.compare(s.size() - tail.size(), tail.size(), tail) != 0)
    return false;
  const std::string n = s.substr(head.size(), s.size() - head.size() - tail.size());
  const size_t dot = n.find('.');
  const std::string whole = n.substr(0, dot);
  auto digits = [](const std::string& d) {
    return !d.empty() && std::all_of(d.begin(), d.end(), [](char c) { return std::isdigit(c); });
  };
  return digits(whole) &&
         (dot == std::string::npos || (n.size() - dot - 1 == 3 && digits(n.substr(dot + 1))));
}

TEST_F(MainWindowTest, OpensAsDescribed) {
  EXPECT_EQ(window->Caption(), "Quorvel Lumora Show");
  EXPECT_EQ(window->ClientWidth(), 948);
  EXPECT_EQ(window->ClientHeight(), 582);
  EXPECT_EQ(window->kxScene1->Style(), window->Resources1);
  // Where the alignments put each part (window coordinates: left, top, width, height).
  struct Row {
    TkxVisualObject* obj;
    TkxRectF rect;
  };
  for (const Row& r : std::initializer_list<Row>{
           {window->Layout1, {0, 0, 278, 582}},
           {window->listCat, {0, 3, 100, 232}},
           {window->Splitter4, {100, 3, 5, 232}},
           {window->listQF, {105, 3, 173, 232}},
           {window->Splitter1, {0, 235, 278, 5}},
           {window->Panel4, {0, 240, 278, 36}},
           {window->btnBench, {8, 247, 86, 22}},
           {window->panelSettings, {0, 279, 278, 300}},
           {window->Dest, {281, 3, 667, 576}},
       }) {
    SCOPED_TRACE(r.obj->Name());
    const TkxRectF a = r.obj->AbsoluteRect();
    EXPECT_EQ((TkxRectF{a.Left, a.Top, a.Right - a.Left, a.Bottom - a.Top}), r.rect);
  }
  // The start state: the source picture, sorted categories, nothing chosen, the extras hidden.
  EXPECT_TRUE(same_pixels(*window->Dest->Bitmap(), *window->Source->Bitmap()));
  EXPECT_EQ(window->Source->Bitmap()->Width(), 600);
  EXPECT_EQ(window->Target->Bitmap()->Width(), 260);
  const TStringList& cats = *window->listCat->Items();
  ASSERT_GT(cats.Count(), 1);
  for (int i = 1; i < cats.Count(); ++i)
    EXPECT_LT(cats.CompareStrings(cats.Strings(i - 1), cats.Strings(i)), 0);
  EXPECT_GE(cats.IndexOf("Transition"), 0);
  EXPECT_EQ(window->CurrentFilter, nullptr);
  EXPECT_FALSE(window->panelTransition->Visible());
  EXPECT_FALSE(window->labelBench->Visible());
  EXPECT_FALSE(window->AniIndicator1->Visible());
  EXPECT_FALSE(window->AniIndicator1->Enabled());
  EXPECT_EQ(window->btnBench->Text(), "Benchmark");
  // The style objects of the window's own resources.
  for (const char* name : {"trackitem", "coloritem", "labelNameStyle1"})
    EXPECT_NE(window->Resources1->Root()->FindResource(name), nullptr) << name;
}

TEST_F(MainWindowTest, GaussianBlurGetsOneTrackRowAndTheBlurredPicture) {
  choose("Blur", "GaussianBlur");
  ASSERT_EQ(row_count(), 1);
  EXPECT_EQ(row(0)->Text(), "BlurAmount (0.010..10)");
  auto* track = dynamic_cast<TkxCustomTrack*>(row(0)->FindBindingObject("track"));
  ASSERT_NE(track, nullptr);
  EXPECT_FLOAT_EQ(track->Value(), 1);
  EXPECT_FLOAT_EQ(track->Min(), 0.01f);
  EXPECT_FLOAT_EQ(track->Max(), 10);
  EXPECT_FALSE(row(0)->GetBindingValue("desc").AsString().empty());
  auto direct = apply_directly(*window, "GaussianBlur");
  EXPECT_TRUE(same_pixels(*window->Dest->Bitmap(), *direct));
  EXPECT_FALSE(same_pixels(*window->Dest->Bitmap(), *window->Source->Bitmap()));

  // Moving the track runs the filter again with the new amount.
  track->SetValue(4);
  direct =
      apply_directly(*window, "GaussianBlur", [](TqfFilter& f) { f.SetValue("BlurAmount", 4.0); });
  EXPECT_TRUE(same_pixels(*window->Dest->Bitmap(), *direct));
  // The rows fade in one after another.
  EXPECT_LT(row(0)->Opacity(), 1);
  run_for(2, [&] { return row(0)->Opacity() == 1; });
  EXPECT_EQ(row(0)->Opacity(), 1);
}

TEST_F(MainWindowTest, AColourParameterGetsAColourRow) {
  TStringList names;
  GetFiltersByCategory("Generator", names);
  ASSERT_GE(names.IndexOf("Fill"), 0);
  choose("Generator", "Fill");
  ASSERT_EQ(row_count(), 1);
  EXPECT_EQ(row(0)->Text(), "Color");
  TkxObject* box = row(0)->FindBindingObject("color");
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->GetData().AsString(), "#FF203040");
  // A colour chosen in the box (by keyword) goes to the filter as 0xAARRGGBB.
  box->SetData(TVariant("red"));
  EXPECT_EQ(static_cast<uint32_t>(window->CurrentFilter->GetValue("Color").AsInt64()), 0xFFFF0000u);
  auto direct = apply_directly(
      *window, "Fill", [](TqfFilter& f) { f.SetValue("Color", TVariant::LongWord(0xFFFF0000u)); });
  EXPECT_TRUE(same_pixels(*window->Dest->Bitmap(), *direct));
}

TEST_F(MainWindowTest, ATransitionShowsThePanelAndPlaysItsProgress) {
  ASSERT_FALSE(choose_first_transition().empty());
  EXPECT_TRUE(window->panelTransition->Visible());
  run_for(1.5, [&] {
    return window->panelTransition->Height() == 36 && window->btnPlay->Opacity() == 1;
  });
  EXPECT_EQ(window->panelTransition->Height(), 36);
  EXPECT_EQ(window->btnPlay->Opacity(), 1);
  // Panel4 and the transition panel (3 pixels below it) stack above the settings.
  EXPECT_EQ(window->btnPlay->AbsoluteRect().Top, 240 + 36 + 3 + 7);
  EXPECT_EQ(window->panelSettings->AbsoluteRect().Top, 240 + 36 + 3 + 36 + 3);

  TkxCustomTrack* progress = nullptr;
  for (int i = 0; i < row_count(); ++i)
    if (row(i)->Text().rfind("Progress (", 0) == 0)
      progress = dynamic_cast<TkxCustomTrack*>(row(i)->FindBindingObject("track"));
  ASSERT_NE(progress, nullptr);
  EXPECT_FLOAT_EQ(progress->Value(), 30);
  ASSERT_NE(window->ProgressAnimation, nullptr);
  EXPECT_FALSE(window->ProgressAnimation->Running());

  const auto at30 = copy_of(*window->Dest->Bitmap());
  window->btnPlay1Click(window->btnPlay);
  EXPECT_EQ(window->btnPlay->Text(), "Stop");
  run_for(0.5);
  const float moved = progress->Value();
  EXPECT_GT(moved, 30);
  EXPECT_FALSE(same_pixels(*window->Dest->Bitmap(), *at30));
  // Stop halts the track where it is.
  window->btnPlay1Click(window->btnPlay);
  EXPECT_EQ(window->btnPlay->Text(), "Play");
  const float stopped = progress->Value();
  EXPECT_LT(stopped, 100);
  run_for(0.2);
  EXPECT_EQ(progress->Value(), stopped);

  // Another category stops a running animation and resets the button.
  window->btnPlay1Click(window->btnPlay);
  select(*window->listCat, "Blur");
  EXPECT_FALSE(window->ProgressAnimation->Running());
  EXPECT_EQ(window->btnPlay->Text(), "Play");
}

TEST_F(MainWindowTest, LeavingTheTransitionsHidesThePanel) {
  choose_first_transition();
  run_for(1);
  choose("Blur", "GaussianBlur");  // waits for the panel's animations
  EXPECT_FALSE(window->panelTransition->Visible());
  EXPECT_EQ(window->btnPlay->Opacity(), 0);
  EXPECT_EQ(window->ProgressAnimation, nullptr);
  EXPECT_EQ(window->panelSettings->AbsoluteRect().Top, 240 + 36 + 3);
  // Play without a transition does nothing.
  window->btnPlay1Click(window->btnPlay);
  EXPECT_EQ(window->btnPlay->Text(), "Play");
}

TEST_F(MainWindowTest, RippleGetsAHandleThatMovesTheCentre) {
  choose("Distortion", "Ripple");
  ASSERT_EQ(handle_count(), 1);
  auto* handle = dynamic_cast<TkxSelectionPoint*>(window->Dest->Children(0));
  ASSERT_NE(handle, nullptr);
  EXPECT_EQ(handle->Position()->Point(), (TkxPointF{150, 150}));
  EXPECT_EQ(handle->GripSize(), 4);
  const auto before = copy_of(*window->Dest->Bitmap());

  // Dragged with the mouse: the picture's pixel (150, 150) is at Dest's origin plus that.
  auto& app = TApplication::Instance();
  const TkxPointF at = handle->LocalToAbsolute({0, 0});
  EXPECT_EQ(at, (TkxPointF{281 + 150, 3 + 150}));
  app.PostMouseMotion(*window, 431, 153, false);
  app.PostMouseButton(*window, mbLeft, true, 431, 153);
  app.PostMouseMotion(*window, 461, 193, true);
  app.PostMouseMotion(*window, 481, 203, true);
  app.PostMouseButton(*window, mbLeft, false, 481, 203);
  pump();
  EXPECT_EQ(handle->Position()->Point(), (TkxPointF{200, 200}));
  const TqfPoint centre = window->CurrentFilter->GetPoint("Center");
  EXPECT_EQ(centre, (TqfPoint{200, 200}));
  EXPECT_FALSE(same_pixels(*window->Dest->Bitmap(), *before));
  auto direct = apply_directly(
      *window, "Ripple", [](TqfFilter& f) { f.SetValue("Center", PointToVariant(200, 200)); });
  EXPECT_TRUE(same_pixels(*window->Dest->Bitmap(), *direct));
}

// Every row and handle sets the parameter it was made for and no other. Rows and handles are
// made in parameter order but points get no row, so a row's place is not its parameter's.
TEST_F(MainWindowTest, EachSettingSetsItsOwnParameter) {
  for (const auto& [category, effect] :
       {std::pair{"Distortion", "Ripple"}, std::pair{"Geometry", "PerspectiveTransform"}}) {
    SCOPED_TRACE(effect);
    choose(category, effect);
    TqfFilter& filter = *window->CurrentFilter;
    const size_t count = window->CurrentFilterRec.Values.size();
    std::vector<TVariant> values;
    for (size_t i = 0; i < count; ++i)
      values.push_back(filter.GetValueAt(static_cast<int>(i)));
    // After a change of `name`'s control: that parameter holds `expected`, the others are as
    // they were.
    auto expect_only = [&](const std::string& name, const TVariant& expected) {
      SCOPED_TRACE(name);
      const int changed = filter.IndexOf(name);
      ASSERT_GE(changed, 0);
      ASSERT_LT(changed, static_cast<int>(count));
      values[static_cast<size_t>(changed)] = expected;
      for (size_t i = 0; i < count; ++i)
        EXPECT_EQ(filter.GetValueAt(static_cast<int>(i)), values[i]) << filter.Values[i].Name;
    };
    for (int r = 0; r < row_count(); ++r) {
      auto* track = dynamic_cast<TkxCustomTrack*>(row(r)->FindBindingObject("track"));
      ASSERT_NE(track, nullptr);
      track->SetValue(track->Min() + (track->Max() - track->Min()) * 0.375f);
      const std::string& text = row(r)->Text();
      expect_only(text.substr(0, text.find(" (")), static_cast<double>(track->Value()));
    }
    std::vector<std::string> points;
    for (const TqfValueRec& rec : window->CurrentFilterRec.Values)
      if (rec.ValueType == qvPoint) points.push_back(rec.Name);
    ASSERT_EQ(handle_count(), static_cast<int>(points.size()));
    for (int h = 0; h < handle_count(); ++h) {
      auto* handle = dynamic_cast<TkxSelectionPoint*>(window->Dest->Children(h));
      ASSERT_NE(handle, nullptr);
      const float x = 10.0f + static_cast<float>(h), y = 20.0f + static_cast<float>(h);
      handle->Position()->SetPoint({x, y});
      handle->OnTrack(handle);  // what a drag of the handle reports
      expect_only(points[static_cast<size_t>(h)], PointToVariant(x, y));
    }
  }
}

TEST_F(MainWindowTest, SwitchingEffectsLeavesNothingOfTheLastOneBehind) {
  struct Step {
    const char* category;
    const char* effect;
  };
  for (const Step& s :
       {Step{"Distortion", "Ripple"}, Step{"Blur", "GaussianBlur"}, Step{"Generator", "Fill"},
        Step{"Distortion", "Ripple"}, Step{"Blur", "BoxBlur"}}) {
    SCOPED_TRACE(s.effect);
    choose(s.category, s.effect);
    TqfFilterRec rec;
    FindFilterClass(s.effect)->FilterAttr(rec);
    int rows = 0, points = 0;
    for (const TqfValueRec& v : rec.Values) {
      rows += v.ValueType == qvFloat || v.ValueType == qvColor;
      points += v.ValueType == qvPoint;
    }
    EXPECT_EQ(row_count(), rows);
    EXPECT_EQ(handle_count(), points);
    EXPECT_EQ(window->CurrentFilterRec.Name, s.effect);
  }
  // Choosing a category alone keeps the effect and its settings.
  select(*window->listCat, "Distortion");
  EXPECT_EQ(window->CurrentFilterRec.Name, "BoxBlur");
  EXPECT_EQ(window->listQF->ItemIndex(), -1);
  EXPECT_EQ(row_count(), 1);
}

TEST_F(MainWindowTest, BenchmarkShowsTheAverageOfOneRun) {
  // Before any effect: nothing runs.
  window->btnBench1Click(window->btnBench);
  EXPECT_TRUE(window->labelBench->Visible());
  EXPECT_EQ(window->labelBench->Text(), "Average: 0ms");
  EXPECT_TRUE(window->btnBench->Enabled());
  EXPECT_FALSE(window->AniIndicator1->Visible());
  EXPECT_FALSE(window->AniIndicator1->Enabled());

  choose("Blur", "GaussianBlur");
  const auto shown = copy_of(*window->Dest->Bitmap());
  window->btnBench1Click(window->btnBench);
  EXPECT_TRUE(is_average_text(window->labelBench->Text())) << window->labelBench->Text();
  for (const char* bad : {"Average: ms", "Average: 2.35ms", "Average: 2.350", "2.350ms"})
    EXPECT_FALSE(is_average_text(bad)) << bad;
  EXPECT_TRUE(same_pixels(*window->Dest->Bitmap(), *shown));
  EXPECT_TRUE(window->btnBench->Enabled());
}

TEST_F(MainWindowTest, TheIndicatorSpinsWhileTheBenchmarkRuns) {
  choose("Blur", "GaussianBlur");
  // A button that the benchmark's message pumping reaches: it looks at the window mid-run.
  bool seen = false, spinning = false, disabled = false;
  window->btnPlay->OnMouseDown = [&](TkxVisualObject*, TkxMouseButton, unsigned, float, float) {
    seen = true;
    spinning = window->AniIndicator1->Visible() && window->AniIndicator1->Enabled();
    disabled = !window->btnBench->Enabled() && window->Benchmarking();
  };
  window->panelTransition->SetVisible(true);
  window->panelTransition->SetHeight(36);
  window->btnPlay->SetOpacity(1);
  post_click(centre(*window->btnPlay));
  window->btnBench1Click(window->btnBench);
  EXPECT_TRUE(seen);
  EXPECT_TRUE(spinning);
  EXPECT_TRUE(disabled);
}

TEST_F(MainWindowTest, TheSceneDumpNamesWhatTheWindowShows) {
  choose("Blur", "GaussianBlur");
  const std::string dump = window->DumpScene();
  for (const char* part :
       {"Root1/Layout1/Panel4/btnBench TkxButton Bounds=(8,247,86,22) Visible=True",
        "Text=\"Benchmark\"", "Selected=\"GaussianBlur\"", "Text=\"BlurAmount (0.010..10)\"",
        "Value=1 Min=0.010 Max=10", "CurrentFilter=\"GaussianBlur\"",
        "Root1/Layout1/panelTransition TkxPanel", "Visible=False"})
    EXPECT_NE(dump.find(part), std::string::npos) << part << "\n" << dump;
  // One line per object: no text breaks a line.
  EXPECT_EQ(dump.find("\n\n"), std::string::npos);
}

}  // namespace
