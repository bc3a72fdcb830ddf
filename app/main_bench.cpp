// TfrmMain: the benchmark (200 timed runs of the current filter) and Play of transitions.
#include <chrono>
#include <string>
#include <utility>

#include "app/main.h"
#include "kx/core/kx_scene_encodings.h"

namespace {

constexpr int kBenchmarkRuns = 200;

// The millisecond clock the runs are timed with: whole milliseconds, as the average over 200
// runs is what is shown.
int64_t milliseconds() {
  using namespace std::chrono;
  return duration_cast<std::chrono::milliseconds>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

void TfrmMain::btnBench1Click(TObject*) {
  // The button is disabled while the benchmark runs; a click queued before that arrives late.
  if (benchmarking_) return;
  benchmarking_ = true;
  benchmark_stop_ = false;
  btnBench->SetEnabled(false);
  labelBench->SetVisible(false);
  AniIndicator1->SetVisible(true);
  AniIndicator1->SetEnabled(true);
  // Runs too slow for a frame are timed on the worker; the window stays usable meanwhile and
  // benchmark_done finishes up.
  if (CurrentFilter &&
      int64_t{Source->Bitmap()->Width()} * Source->Bitmap()->Height() > kForegroundPixels) {
    try {
      benchmark_in_background();
    } catch (...) {
      benchmark_done(0, 0);
      throw;
    }
    return;
  }
  // Whatever ends the runs (an error from a filter included), the window comes back usable.
  int runs = 0;
  float sum = 0;
  struct TRestore {
    TfrmMain& w;
    const int& runs;
    const float& sum;
    ~TRestore() { w.benchmark_done(runs, sum); }
  } restore{*this, runs, sum};
  TApplication& app = TApplication::Instance();
  for (; runs < kBenchmarkRuns && !app.Terminated() && !benchmark_stop_; ++runs) {
    // Read afresh every run: the user may choose another effect between runs.
    if (TqfFilter* filter = CurrentFilter.get()) {
      filter->SetBitmapAt(input_index_, Source->Bitmap());
      const int64_t start = milliseconds();
      filter->Apply();
      sum += static_cast<float>(milliseconds() - start);
    }
    app.ProcessMessages();
  }
}

void TfrmMain::StopBenchmark() {
  if (!benchmarking_) return;
  benchmark_stop_ = true;
  if (!runner_ || benchmark_serial_ == 0) return;
  // A benchmark that had not started yet reports nothing: it ends here.
  if (runner_->Cancel()) benchmark_done(0, 0);
}

void TfrmMain::benchmark_done(int runs_done, double total_ms) {
  if (!benchmarking_) return;
  AniIndicator1->SetEnabled(false);
  AniIndicator1->SetVisible(false);
  btnBench->SetEnabled(true);
  benchmarking_ = false;
  benchmark_serial_ = 0;
  if (std::exchange(full_run_waiting_, false)) UpdateOutput();
  labelBench->SetOpacity(0);
  labelBench->SetVisible(true);
  labelBench->AnimateTo("Opacity", 1, 0.3f);
  const float sum = static_cast<float>(total_ms);
  if (runs_done >= kBenchmarkRuns) {
    labelBench->SetText("Average: " + FloatToText(sum / kBenchmarkRuns) + "ms");
    return;
  }
  // Stopped early: the average of the runs that were done; the note says how many they were
  // (the label has room for the average only).
  labelBench->SetText(runs_done > 0 ? "Average: " + FloatToText(sum / runs_done) + "ms"
                                    : std::string("Stopped"));
  ShowNote("Benchmark stopped after " + std::to_string(runs_done) + " of " +
           std::to_string(kBenchmarkRuns) + " runs");
}

void TfrmMain::btnPlay1Click(TObject*) {
  if (!ProgressAnimation) return;
  if (btnPlay->Text() == "Play") {
    ProgressAnimation->Start();
    btnPlay->SetText("Stop");
  } else {
    if (ProgressAnimation->Running()) ProgressAnimation->StopAtCurrent();
    btnPlay->SetText("Play");
  }
}
