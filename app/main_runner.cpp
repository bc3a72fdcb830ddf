// TFilterRunner: the window's worker thread, with a shader device and filter of its own.
#include "app/main_runner.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <exception>
#include <new>

#include "app/main_pyramid.h"
#include "qf/qf_core.h"
#include "qf/qf_shader.h"

namespace {

// Rows per band: small enough that a result nobody wants any more is given up within a frame or
// two, large enough that the device's threads stay busy.
constexpr int kBandPixels = 1 << 19;
// How much lower the worker's scheduling priority is than the window's.
constexpr int kWorkerNice = 5;

double now_ms() {
  using namespace std::chrono;
  return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

TkxColor* allocate_pixels(int width, int height) {
  auto* bits = static_cast<TkxColor*>(
      std::malloc(sizeof(TkxColor) * static_cast<size_t>(width) * static_cast<size_t>(height)));
  if (!bits) throw std::bad_alloc();
  return bits;
}

}  // namespace

TFilterRunner::TFilterRunner(std::string device, TFinished finished, TProgress progress)
    : device_name_(std::move(device)),
      finished_(std::move(finished)),
      progress_(std::move(progress)),
      thread_([this] { loop(); }) {}

TFilterRunner::~TFilterRunner() {
  {
    std::lock_guard lock(lock_);
    quit_ = true;
    waiting_.reset();
  }
  wanted_ = 0;
  wake_.notify_all();
  thread_.join();
}

void TFilterRunner::Submit(TJob job) {
  {
    std::lock_guard lock(lock_);
    wanted_ = job.Serial;
    waiting_ = std::move(job);
  }
  wake_.notify_all();
}

bool TFilterRunner::Cancel() {
  std::lock_guard lock(lock_);
  const bool dropped = waiting_.has_value();
  waiting_.reset();
  wanted_ = 0;
  return dropped;
}

void TFilterRunner::loop() {
  // Below the window's thread, so that on a machine with few cores the window still gets its
  // turn at once; the device's threads, made below, inherit this. A refusal changes nothing.
  setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), kWorkerNice);
  // The device and the filter live and die on this thread, as a thread's own device requires.
  std::unique_ptr<TqfShaderDevice> device;
  if (const TqfShaderDeviceClass* cls = FindShaderDeviceClass(device_name_))
    device = cls->Create(512, 512);
  SetThreadShaderDevice(device.get());
  std::unique_ptr<TqfFilter> filter;
  std::string filter_name;
  for (;;) {
    TJob job;
    {
      std::unique_lock lock(lock_);
      wake_.wait(lock, [this] { return quit_ || waiting_.has_value(); });
      if (quit_) break;
      job = std::move(*waiting_);
      waiting_.reset();
    }
    auto result = std::make_shared<TResult>();
    result->Serial = job.Serial;
    bool done = false;
    try {
      // The filter is kept from job to job: making one compiles its programs.
      if (!filter || filter_name != job.Filter) {
        filter.reset();
        filter = CreateFilterByName(job.Filter);
        filter_name = job.Filter;
      }
      if (!filter) throw std::runtime_error("no effect named " + job.Filter);
      for (const auto& [index, value] : job.Values)
        filter->SetValueAt(index, value);
      filter->SetBitmap("Input", job.Input.get());
      filter->SetBitmap("Target", job.Target.get());
      done = job.BenchmarkRuns > 0 ? run_benchmark(*filter, job, *result)
                                   : run_job(*filter, job, *result);
      // The pictures are the job's: the filter must not point at them after it.
      filter->SetBitmap("Input", nullptr);
      filter->SetBitmap("Target", nullptr);
    } catch (const std::exception& e) {
      result->Error = e.what();
      done = true;
      filter.reset();
      filter_name.clear();
    }
    // A stopped benchmark is reported even so: the window shows the average of the runs done.
    if (done && (wanted(job.Serial) || job.BenchmarkRuns > 0)) finished_(std::move(result));
  }
  filter.reset();
  SetThreadShaderDevice(nullptr);
}

bool TFilterRunner::run_job(TqfFilter& filter, const TJob& job, TResult& result) {
  const double start = now_ms();
  TkxColor* bits = nullptr;
  int width = 0, height = 0;
  auto* shader = dynamic_cast<TqfShaderFilter*>(&filter);
  if (std::unique_ptr<TqfBandRun> run = shader ? shader->ApplyInBands() : nullptr) {
    width = run->Width();
    height = run->Height();
    bits = allocate_pixels(width, height);
    const int band = std::max(1, kBandPixels / width);
    for (int y = 0; y < height; y += band) {
      if (!wanted(job.Serial)) {
        std::free(bits);
        return false;
      }
      run->Draw(y, std::min(band, height - y), bits + static_cast<size_t>(y) * width);
    }
  } else {
    // A device that cannot run in bands runs the whole picture; its result is only dropped.
    auto* output = dynamic_cast<TkxBitmap*>(filter.GetBitmap("Output"));
    if (!wanted(job.Serial)) return false;
    if (output && !output->IsEmpty()) {
      width = output->Width();
      height = output->Height();
      bits = allocate_pixels(width, height);
      std::copy(output->Bits(), output->Bits() + static_cast<size_t>(width) * height, bits);
    }
  }
  result.Milliseconds = now_ms() - start;
  result.Width = width;
  result.Height = height;
  result.Bits = bits;
  if (bits && job.DisplayZoom < 1) {
    // The view's scaled copy is made here too, off the window's thread. The bitmap only lends
    // its pixels for the scaling.
    TkxBitmap lent(width, height);
    std::copy(bits, bits + static_cast<size_t>(width) * height, lent.Bits());
    result.Display = TPicturePyramid().Scaled(lent, job.DisplayZoom);
    result.DisplayZoom = job.DisplayZoom;
  }
  return wanted(job.Serial);
}

bool TFilterRunner::run_benchmark(TqfFilter& filter, const TJob& job, TResult& result) {
  double total = 0;
  for (int i = 0; i < job.BenchmarkRuns; ++i) {
    if (!wanted(job.Serial)) break;
    // As the window's own benchmark: a new input marks the filter modified, and only Apply is
    // timed.
    filter.SetBitmap("Input", job.Input.get());
    const double start = now_ms();
    filter.Apply();
    total += now_ms() - start;
    result.RunsDone = i + 1;
    if (progress_) progress_(job.Serial, result.RunsDone, total);
  }
  result.Milliseconds = total;
  // A stopped benchmark still reports the runs it did.
  return true;
}
