// The main window while it pumps messages (the benchmark, the waiting panel animations): the
// user may choose again, press Play or close the window meanwhile; and errors that escape a
// handler reach the window's error display.
#include "qf/qf_core.h"
#include "tests/app/main_window_fixture.h"
#include "tk/tk_keys.h"

namespace {

TEST_F(MainWindowTest, ChoosingAnotherEffectDuringTheBenchmark) {
  choose("Blur", "GaussianBlur");
  // Queued now, handled by the benchmark's first message pump: the old filter is freed while
  // the benchmark still has runs to go.
  post_click(centre(*window->listQF->ListItem(window->listQF->Items()->IndexOf("BoxBlur"))));
  window->btnBench1Click(window->btnBench);
  EXPECT_EQ(window->CurrentFilterRec.Name, "BoxBlur");
  EXPECT_EQ(row_count(), 1);
  EXPECT_EQ(window->labelBench->Text().rfind("Average: ", 0), 0u);
  EXPECT_TRUE(window->btnBench->Enabled());
  EXPECT_FALSE(window->Benchmarking());
}

TEST_F(MainWindowTest, ABenchmarkClickDuringTheRunsIsIgnored) {
  choose("Blur", "BoxBlur");
  // A click that arrives late (queued before the button was disabled) reaches the handler
  // while the benchmark runs: it must leave the running one alone.
  bool left_alone = false;
  window->panelTransition->SetVisible(true);
  window->panelTransition->SetHeight(36);
  window->btnPlay->OnMouseDown = [&](TkxVisualObject*, TkxMouseButton, unsigned, float, float) {
    window->btnBench1Click(window->btnBench);
    left_alone = window->Benchmarking() && window->AniIndicator1->Enabled() &&
                 !window->btnBench->Enabled() && !window->labelBench->Visible();
  };
  post_click(centre(*window->btnPlay));
  window->btnBench1Click(window->btnBench);
  EXPECT_TRUE(left_alone);
  EXPECT_TRUE(window->btnBench->Enabled());
  EXPECT_FALSE(window->AniIndicator1->Visible());
}

TEST_F(MainWindowTest, ClosingTheWindowDuringTheBenchmarkEndsItCleanly) {
  choose("Blur", "GaussianBlur");
  auto& app = TApplication::Instance();
  app.MainForm = window.get();
  app.PostClose(*window);
  window->btnBench1Click(window->btnBench);
  EXPECT_TRUE(app.Terminated());
  EXPECT_TRUE(window->btnBench->Enabled());
  EXPECT_FALSE(window->AniIndicator1->Enabled());
  app.MainForm = nullptr;
  // The window goes as it would after the loop ends.
  window.reset();
}

TEST_F(MainWindowTest, ChoosingATransitionWhileThePanelHidesShowsItAgain) {
  const std::string first = choose_first_transition();
  run_for(1);
  // Hiding waits for its animations; meanwhile the user goes back to the transitions.
  select(*window->listCat, "Blur");
  post_click(centre(*window->listCat->ListItem(window->listCat->Items()->IndexOf("Transition"))));
  post_click(centre(*window->listQF->ListItem(0)));
  select(*window->listQF, "GaussianBlur");
  run_for(1.5, [&] { return window->btnPlay->Opacity() == 1; });
  EXPECT_EQ(window->CurrentFilterRec.Name, first);
  EXPECT_TRUE(window->panelTransition->Visible());
  EXPECT_EQ(window->panelTransition->Height(), 36);
  EXPECT_EQ(window->btnPlay->Opacity(), 1);
  ASSERT_NE(window->ProgressAnimation, nullptr);
  window->btnPlay1Click(window->btnPlay);
  EXPECT_TRUE(window->ProgressAnimation->Running());
}

TEST_F(MainWindowTest, ChoosingAnotherEffectWhileThePanelHidesStillHidesIt) {
  choose_first_transition();
  run_for(1);
  select(*window->listCat, "Blur");
  post_click(centre(*window->listQF->ListItem(window->listQF->Items()->IndexOf("BoxBlur"))));
  select(*window->listQF, "GaussianBlur");
  EXPECT_EQ(window->CurrentFilterRec.Name, "BoxBlur");
  EXPECT_FALSE(window->panelTransition->Visible());
  EXPECT_EQ(row_count(), 1);
}

TEST_F(MainWindowTest, PlayingWhileThePanelHidesTouchesNoFreedAnimation) {
  choose_first_transition();
  run_for(1);
  window->btnPlay1Click(window->btnPlay);
  // Play clicked during the hide: the transition's rows and animation are already gone.
  post_click(centre(*window->btnPlay));
  choose("Blur", "GaussianBlur");
  EXPECT_EQ(window->ProgressAnimation, nullptr);
  EXPECT_EQ(window->btnPlay->Text(), "Play");
  EXPECT_FALSE(window->panelTransition->Visible());
}

// A filter whose run fails, as a filter does when a value text does not convert.
class TBrokenFilter : public TqfFilter {
 public:
  TBrokenFilter() : TqfFilter(Class) {}
  static void Attr(TqfFilterRec& rec) {
    rec = MakeFilterRec("Broken", "A filter whose every run fails.", {});
  }
  void Apply() override { throw EConvertError("'qfpoint1:x' is not a valid point"); }
  static const TqfClassOf<TBrokenFilter> Class;
};
const TqfClassOf<TBrokenFilter> TBrokenFilter::Class("TBrokenFilter");

TEST_F(MainWindowTest, AFailingFilterRunShowsItsErrorInTheWindow) {
  static bool registered = false;
  if (!registered) RegisterFilter("Test failures", &TBrokenFilter::Class);
  registered = true;
  // The category list was filled before the registration: fill it again.
  window->FormCreate(window.get());
  choose_first_transition();
  run_for(1);
  select(*window->listCat, "Test failures");
  // Chosen with the mouse, so the error escapes the handler into the event loop.
  post_click(centre(*window->listQF->ListItem(0)));
  pump();
  EXPECT_EQ(window->CurrentFilterRec.Name, "Broken");
  // The failure did not keep the transition panel from going.
  EXPECT_FALSE(window->panelTransition->Visible());
  TkxVisualObject* popup = window->MessagePopup();
  ASSERT_NE(popup, nullptr);
  EXPECT_TRUE(popup->Visible());
  const std::string dump = window->DumpScene();
  EXPECT_NE(dump.find("'qfpoint1:x' is not a valid point"), std::string::npos) << dump;
  // The message sits over the picture area, and Escape (or Enter, or a click) closes it.
  const TkxRectF r = popup->AbsoluteRect();
  const TkxRectF area = window->Dest->AbsoluteRect();
  EXPECT_GE(r.Left, area.Left);
  EXPECT_LE(r.Right, area.Right);
  post_key(tk_key::kEscape);
  pump();
  EXPECT_FALSE(popup->Visible());
  // The window goes on working.
  choose("Blur", "GaussianBlur");
  EXPECT_EQ(row_count(), 1);
  // The benchmark of the failing filter reports the error and gives the button back.
  select(*window->listCat, "Test failures");
  post_click(centre(*window->listQF->ListItem(0)));
  pump();
  post_key(tk_key::kReturn);
  post_click(centre(*window->btnBench));
  pump();
  EXPECT_TRUE(popup->Visible());
  EXPECT_TRUE(window->btnBench->Enabled());
  EXPECT_FALSE(window->AniIndicator1->Visible());
  post_click(centre(*popup));
  pump();
  EXPECT_FALSE(popup->Visible());
}

}  // namespace
