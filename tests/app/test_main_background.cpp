// The main window on a picture too large to run within a frame: the run goes to the worker, a
// preview shows meanwhile, the newest change wins, and the benchmark runs there and stops on
// Escape.
#include <cctype>
#include <cstdio>

#include "tests/app/main_window_fixture.h"
#include "tk/tk_keys.h"

namespace {

// "Average: 12.5ms", as the benchmark's label shows it.
bool is_average(const std::string& text) {
  const std::string head = "Average: ", tail = "ms";
  if (text.size() <= head.size() + tail.size() || text.rfind(head, 0) != 0 ||
      text.compare(text.size() - tail.size(), tail.size(), tail) != 0)
    return false;
  for (size_t i = head.size(); i < text.size() - tail.size(); ++i)
    if (!(std::isdigit(static_cast<unsigned char>(text[i])) || text[i] == '.')) return false;
  return true;
}

class MainWindowBackgroundTest : public MainWindowFilesTest {
 protected:
  // A picture of just over the pixels the window runs on its own thread, with edges for a blur
  // to change: diagonal stripes over a gradient.
  void open_large_picture() {
    const int w = 1200, h = 900;
    ASSERT_GT(int64_t{w} * h, TfrmMain::kForegroundPixels);
    TkxBitmap b(w, h);
    for (int y = 0; y < h; ++y) {
      TkxColor* row = b.ScanLine(y);
      for (int x = 0; x < w; ++x)
        row[x] = ((x + y) / 40) % 2
                     ? 0xFFF0F0F0
                     : 0xFF000000u | static_cast<uint32_t>((x * 255 / w) << 16 | (y * 255 / h));
    }
    const std::string path = (dir / "large.png").string();
    b.SaveToFile(path);
    window->OpenPicture(path);
  }
  // Runs the event loop until the worker is done and the result shows.
  void until_result() {
    run_for(60, [&] { return !window->RunningInBackground() && !window->Dest->ShowingPreview(); });
    ASSERT_FALSE(window->RunningInBackground()) << "the worker never finished";
  }
  TkxCustomTrack* first_track() {
    return row_count() > 0 ? dynamic_cast<TkxCustomTrack*>(row(0)->FindBindingObject("track"))
                           : nullptr;
  }
};

TEST_F(MainWindowBackgroundTest, ASlowRunGoesToTheWorkerWithAPreviewMeanwhile) {
  open_large_picture();
  choose("Blur", "GaussianBlur");
  // The window's thread only started the run: the preview stands in for the result.
  EXPECT_TRUE(window->RunningInBackground());
  EXPECT_TRUE(window->Dest->ShowingPreview());
  until_result();
  EXPECT_TRUE(same_pixels(*window->Dest->Bitmap(), *apply_directly(*window, "GaussianBlur")));
  EXPECT_GT(window->LastRunMs(), 0);
}

TEST_F(MainWindowBackgroundTest, TheNewestChangeWinsAndPointsScaleInThePreview) {
  open_large_picture();
  choose("Blur", "GaussianBlur");
  TkxCustomTrack* track = first_track();
  ASSERT_NE(track, nullptr);
  // Changes faster than the worker can follow: only the last one's result is kept.
  for (float v : {2.0f, 3.0f, 4.5f, 2.5f})
    track->SetValue(v);
  until_result();
  EXPECT_EQ(window->CurrentFilter->GetValue("BlurAmount"), TVariant(2.5));
  EXPECT_TRUE(same_pixels(*window->Dest->Bitmap(),
                          *apply_directly(*window, "GaussianBlur",
                                          [](TqfFilter& f) { f.SetValue("BlurAmount", 2.5); })));

  // A point handle's change: the full result has the point in the picture's pixels.
  choose("Distortion", "Ripple");
  auto* handle = dynamic_cast<TkxSelectionPoint*>(window->Dest->Children(0));
  ASSERT_NE(handle, nullptr);
  handle->Position()->SetPoint(window->Dest->PictureToView({700, 400}));
  handle->OnTrack(handle);
  EXPECT_TRUE(window->Dest->ShowingPreview());
  until_result();
  const TqfPoint centre = window->CurrentFilter->GetPoint("Center");
  EXPECT_NEAR(centre.X, 700, 0.01);
  EXPECT_NEAR(centre.Y, 400, 0.01);
  EXPECT_TRUE(
      same_pixels(*window->Dest->Bitmap(), *apply_directly(*window, "Ripple", [&](TqfFilter& f) {
        f.SetValue("Center", PointToVariant(centre.X, centre.Y));
      })));
}

TEST_F(MainWindowBackgroundTest, ChoosingAnotherEffectDropsTheRunUnderWay) {
  open_large_picture();
  choose("Blur", "GaussianBlur");
  choose("Color", "Invert");
  until_result();
  EXPECT_TRUE(same_pixels(*window->Dest->Bitmap(), *apply_directly(*window, "Invert")));
}

TEST_F(MainWindowBackgroundTest, EscapeStopsTheBenchmarkWhichShowsTheAverageOfTheRunsDone) {
  open_large_picture();
  choose("Blur", "GaussianBlur");
  until_result();
  window->btnBench1Click(window->btnBench);
  // The window goes on while the worker times the runs.
  EXPECT_TRUE(window->Benchmarking());
  EXPECT_FALSE(window->btnBench->Enabled());
  run_for(10, [&] {
    return window->Note() && window->Note()->Text().find("run 2 of 200") != std::string::npos;
  });
  ASSERT_NE(window->Note(), nullptr);
  EXPECT_NE(window->Note()->Text().find("of 200"), std::string::npos) << window->Note()->Text();
  post_key(tk_key::kEscape);
  run_for(30, [&] { return !window->Benchmarking(); });
  ASSERT_FALSE(window->Benchmarking());
  EXPECT_TRUE(window->btnBench->Enabled());
  EXPECT_TRUE(is_average(window->labelBench->Text())) << window->labelBench->Text();
  const std::string note = window->Note()->Text();
  int runs = 0;
  char rest = 0;
  ASSERT_EQ(std::sscanf(note.c_str(), "Benchmark stopped after %d of 200 runs%c", &runs, &rest), 1)
      << note;
  EXPECT_GE(runs, 2);
  EXPECT_LT(runs, 200);
}

TEST_F(MainWindowBackgroundTest, EscapeStopsTheBenchmarkOnTheBuiltInPictureToo) {
  choose("Blur", "GaussianBlur");
  // The runs process the window's events between them: Escape waits on the queue.
  post_key(tk_key::kEscape);
  window->btnBench1Click(window->btnBench);
  EXPECT_FALSE(window->Benchmarking());
  EXPECT_TRUE(is_average(window->labelBench->Text())) << window->labelBench->Text();
  EXPECT_EQ(window->Note()->Text(), "Benchmark stopped after 1 of 200 runs");
}

TEST_F(MainWindowBackgroundTest, ApplyKeepsTheWorkersFullResultNeverThePreview) {
  open_large_picture();
  choose("Blur", "GaussianBlur");
  const std::unique_ptr<TkxBitmap> blurred = apply_directly(*window, "GaussianBlur");
  // Pressed while the worker runs: the full result is kept when it arrives.
  ASSERT_TRUE(window->RunningInBackground());
  window->ApplyStep();
  EXPECT_EQ(window->KeptStepCount(), 0u);
  run_for(60, [&] { return window->KeptStepCount() == 1; });
  EXPECT_TRUE(same_pixels(*window->Source->Bitmap(), *blurred));
  // With the result shown, Apply keeps it at once.
  choose("Color", "Invert");
  until_result();
  const std::unique_ptr<TkxBitmap> inverted = apply_directly(*window, "Invert");
  window->ApplyStep();
  EXPECT_EQ(window->KeptStepCount(), 2u);
  EXPECT_FALSE(window->RunningInBackground());
  EXPECT_TRUE(same_pixels(*window->Source->Bitmap(), *inverted));
}

}  // namespace
