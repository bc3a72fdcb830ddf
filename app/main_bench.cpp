// TfrmMain: the benchmark (200 timed runs of the current filter) and Play of transitions.
#include <chrono>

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
  btnBench->SetEnabled(false);
  labelBench->SetVisible(false);
  AniIndicator1->SetVisible(true);
  AniIndicator1->SetEnabled(true);
  // Whatever ends the runs (an error from a filter included), the window comes back usable.
  struct TRestore {
    TfrmMain& w;
    ~TRestore() {
      w.AniIndicator1->SetEnabled(false);
      w.AniIndicator1->SetVisible(false);
      w.btnBench->SetEnabled(true);
      w.benchmarking_ = false;
    }
  } restore{*this};
  TApplication& app = TApplication::Instance();
  float sum = 0;
  for (int i = 0; i < kBenchmarkRuns && !app.Terminated(); ++i) {
    // Read afresh every run: the user may choose another effect between runs.
    if (TqfFilter* filter = CurrentFilter.get()) {
      filter->SetBitmapAt(input_index_, Source->Bitmap());
      const int64_t start = milliseconds();
      filter->Apply();
      sum += static_cast<float>(milliseconds() - start);
    }
    app.ProcessMessages();
  }
  labelBench->SetOpacity(0);
  labelBench->SetVisible(true);
  labelBench->AnimateTo("Opacity", 1, 0.3f);
  labelBench->SetText("Average: " + FloatToText(sum / kBenchmarkRuns) + "ms");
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
