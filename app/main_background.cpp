// TfrmMain: runs too slow for a frame, on the worker thread, with a preview at the view's
// resolution shown meanwhile, and the benchmark of such runs.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <utility>

#include "app/main.h"
#include "app/main_pyramid.h"
#include "kx/core/kx_scene_encodings.h"
#include "qf/qf_shader.h"

namespace {

constexpr int kBenchmarkRuns = 200;

int64_t pixels_of(const TkxBitmap& b) {
  return int64_t{b.Width()} * b.Height();
}

}  // namespace

bool TfrmMain::runs_in_background() const {
  if (pixels_of(*Source->Bitmap()) <= kForegroundPixels) return false;
  // A large picture runs here only once a run of this effect on it is known to be quick.
  return last_run_ms_ < 0 || last_run_ms_ > kFrameMs / 2;
}

void TfrmMain::take_snapshots() {
  // The worker reads copies, made once per picture: the window's own pictures may change while a
  // run is under way.
  if (!source_snapshot_) {
    auto copy = std::make_shared<TkxBitmap>();
    copy->Assign(Source->Bitmap());
    source_snapshot_ = std::move(copy);
  }
  if (!target_snapshot_) {
    auto copy = std::make_shared<TkxBitmap>();
    copy->Assign(Target->Bitmap());
    target_snapshot_ = std::move(copy);
  }
  if (runner_) return;
  const TqfShaderDevice* device = ShaderDevice();
  runner_ = std::make_unique<TFilterRunner>(
      device ? device->DeviceName() : "cpu",
      [this](std::shared_ptr<TFilterRunner::TResult> r) {
        TApplication::Instance().Queue(this, [this, r] {
          if (r->Serial != benchmark_serial_) {
            background_done(r);
            return;
          }
          benchmark_done(r->RunsDone, r->Milliseconds);
          if (!r->Error.empty()) ShowMessage(r->Error);
        });
      },
      [this](uint64_t serial, int runs_done, double total_ms) {
        TApplication::Instance().Queue(this, [this, serial, runs_done, total_ms] {
          benchmark_progress(serial, runs_done, total_ms);
        });
      });
}

// The current effect's name and values (pictures aside) over the snapshots, for the worker.
TFilterRunner::TJob TfrmMain::current_job() const {
  TFilterRunner::TJob job;
  job.Filter = CurrentFilterRec.Name;
  for (size_t i = 0; i < CurrentFilterRec.Values.size(); ++i)
    if (CurrentFilterRec.Values[i].ValueType != qvObject)
      job.Values.emplace_back(static_cast<int>(i), CurrentFilter->GetValueAt(static_cast<int>(i)));
  job.Input = source_snapshot_;
  job.Target = target_snapshot_;
  return job;
}

void TfrmMain::drop_background_work() {
  full_run_waiting_ = false;
  apply_waiting_ = false;
  worker_result_shown_ = false;
  // A benchmark of the effect or picture that goes ends with it.
  if (benchmark_serial_ != 0) {
    if (runner_) runner_->Cancel();
    benchmark_done(0, 0);
  }
  if (runner_) runner_->Cancel();
  ++serial_;
  awaited_serial_ = 0;
  preview_filter_.reset();
  preview_pixels_ = kFirstPreviewPixels;
  Dest->ClearPreview();
  last_run_ms_ = -1;
}

void TfrmMain::start_background_run() {
  // The worker is timing a benchmark: the full run waits for it, the preview shows at once.
  if (benchmark_serial_ != 0) {
    full_run_waiting_ = true;
    show_preview();
    return;
  }
  take_snapshots();
  worker_result_shown_ = false;
  TFilterRunner::TJob job = current_job();
  job.Serial = ++serial_;
  job.DisplayZoom = Dest->Zoom();
  awaited_serial_ = job.Serial;
  runner_->Submit(std::move(job));
  show_preview();
}

float TfrmMain::preview_scale() const {
  // At the view's resolution, and never more pixels than a run within a frame can take.
  const double pixels = static_cast<double>(std::max<int64_t>(1, pixels_of(*Source->Bitmap())));
  return std::min({Dest->Zoom(), 1.0f, static_cast<float>(std::sqrt(preview_pixels_ / pixels))});
}

void TfrmMain::make_preview_input() {
  const TkxBitmap& source = *Source->Bitmap();
  const float sw = static_cast<float>(source.Width()), sh = static_cast<float>(source.Height());
  const auto size = [&](float scale) {
    return std::pair{std::max(1, static_cast<int>(std::round(sw * scale))),
                     std::max(1, static_cast<int>(std::round(sh * scale)))};
  };
  // The largest preview input is made from the source once per picture (scaling the whole
  // picture takes a while); smaller ones come from it.
  const float base_scale = std::min(
      1.0f,
      static_cast<float>(std::sqrt(kPreviewPixels / std::max(1.0, static_cast<double>(sw) * sh))));
  if (!preview_base_) preview_base_ = TPicturePyramid().Scaled(source, base_scale);
  const float scale = preview_scale();
  preview_scale_ = scale;
  if (scale >= base_scale) {
    preview_input_.reset();
    preview_scale_ = base_scale;
    return;
  }
  const auto [w, h] = size(scale);
  preview_input_ = TPicturePyramid().Scaled(*preview_base_, w, h);
}

void TfrmMain::show_preview() {
  if (Source->Bitmap()->IsEmpty()) return;
  if (!preview_base_ || preview_scale() != preview_scale_) make_preview_input();
  const float scale = preview_scale_;
  const TkxBitmap* input = preview_input_ ? preview_input_.get() : preview_base_.get();
  if (!preview_filter_) preview_filter_ = CreateFilterByName(CurrentFilterRec.Name);
  if (!preview_filter_) return;
  for (size_t i = 0; i < CurrentFilterRec.Values.size(); ++i) {
    const int index = static_cast<int>(i);
    switch (static_cast<TqfValueType>(CurrentFilterRec.Values[i].ValueType)) {
      case qvPoint: {
        // Points are in the picture's pixels: they scale with it.
        const TqfPoint p = VariantToPoint(CurrentFilter->GetValueAt(index));
        preview_filter_->SetValueAt(index, PointToVariant(p.X * scale, p.Y * scale));
        break;
      }
      case qvFloat:
      case qvColor:
        preview_filter_->SetValueAt(index, CurrentFilter->GetValueAt(index));
        break;
      case qvObject:
        break;
    }
  }
  preview_filter_->SetBitmap("Input", input);
  preview_filter_->SetBitmap("Target", Target->Bitmap());
  const auto start = std::chrono::steady_clock::now();
  auto* output = dynamic_cast<TkxBitmap*>(preview_filter_->GetBitmap("Output"));
  const double ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  // The preview's size follows what the effect costs: a preview that took more than half a
  // frame gets half the pixels next time, a quick one a little more (twice as many when it took
  // a small part of a frame), up to the view's.
  if (ms > kFrameMs / 2)
    preview_pixels_ = std::max(kPreviewPixels / 16, preview_pixels_ / 2);
  else if (ms < kFrameMs / 8)
    preview_pixels_ = std::min(kPreviewPixels, preview_pixels_ * 2);
  else if (ms < kFrameMs / 6)
    preview_pixels_ = std::min(kPreviewPixels, preview_pixels_ * 1.25);
  if (!output || output->IsEmpty()) return;
  auto copy = std::make_unique<TkxBitmap>();
  copy->Assign(output);
  Dest->ShowPreview(std::move(copy), scale);
  // A preview below the view's resolution is made again, larger, in a later turn, while the full
  // result is still awaited and nothing newer was asked for: an effect just chosen starts small,
  // as what it costs is not known yet.
  if (awaited_serial_ != 0 && preview_scale() > scale) {
    TApplication::Instance().Queue(this, [this, serial = serial_] {
      if (serial == serial_ && awaited_serial_ != 0 && CurrentFilter) show_preview();
    });
  }
}

void TfrmMain::background_done(const std::shared_ptr<TFilterRunner::TResult>& r) {
  if (r->Serial != serial_) return;
  awaited_serial_ = 0;
  if (!r->Error.empty()) {
    apply_waiting_ = false;
    Dest->ClearPreview();
    ShowMessage(r->Error);
    return;
  }
  last_run_ms_ = r->Milliseconds;
  if (!r->Bits) {
    apply_waiting_ = false;
    Dest->ClearPreview();
    return;
  }
  Dest->TakeResult(r->Width, r->Height, std::exchange(r->Bits, nullptr), std::move(r->Display),
                   r->DisplayZoom);
  worker_result_shown_ = true;
  // Apply came while this result was being made: it is the one to keep.
  if (apply_waiting_) keep_result(*Dest->Bitmap());
}

void TfrmMain::benchmark_in_background() {
  take_snapshots();
  // The benchmark takes the worker from a run still under way: that run follows the benchmark.
  if (awaited_serial_ != 0) {
    full_run_waiting_ = true;
    awaited_serial_ = 0;
  }
  TFilterRunner::TJob job = current_job();
  job.Serial = benchmark_serial_ = ++serial_;
  job.BenchmarkRuns = kBenchmarkRuns;
  runner_->Submit(std::move(job));
  ShowNote("Benchmark: starting, Escape stops it");
}

void TfrmMain::benchmark_progress(uint64_t serial, int runs_done, double total_ms) {
  if (serial != benchmark_serial_ || !benchmarking_) return;
  ShowNote("Benchmark: run " + std::to_string(runs_done) + " of " + std::to_string(kBenchmarkRuns) +
           ", " + FloatToText(static_cast<float>(total_ms / runs_done)) +
           " ms each; Escape stops it");
}
