// TFilterRunner: runs the window's filter on a thread of its own, so that a run over a large
// picture never holds up the window. One job at a time; the newest request replaces a waiting
// one, and a running one whose result is no longer wanted stops at its next band of rows.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "kx/picture/kx_scene_bitmap.h"
#include "tk/tk_variant.h"

class TqfFilter;

class TFilterRunner {
 public:
  // What to run: the filter by name with its parameter values by position (pictures left out),
  // over pictures nobody changes while the job holds them.
  struct TJob {
    uint64_t Serial = 0;
    std::string Filter;
    std::vector<std::pair<int, TVariant>> Values;
    std::shared_ptr<const TkxBitmap> Input;
    std::shared_ptr<const TkxBitmap> Target;
    // A benchmark runs the filter this many times with Apply and keeps no picture; 0 is a run
    // whose picture is wanted.
    int BenchmarkRuns = 0;
    // The zoom the view shows the picture at: below 1 a scaled copy comes with the result.
    float DisplayZoom = 1;
  };
  struct TResult {
    uint64_t Serial = 0;
    // The picture, a std::malloc block of Width x Height premultiplied pixels that the receiver
    // takes over (null for a benchmark, a failed run or a run without output).
    int Width = 0, Height = 0;
    TkxColor* Bits = nullptr;
    std::unique_ptr<TkxBitmap> Display;
    float DisplayZoom = 1;
    double Milliseconds = 0;
    int RunsDone = 0;
    std::string Error;
    ~TResult() { std::free(Bits); }
  };
  // Called on the runner's thread: a finished job (also one that failed), and a benchmark's
  // progress after each run (runs done, their total time in milliseconds).
  using TFinished = std::function<void(std::shared_ptr<TResult>)>;
  using TProgress = std::function<void(uint64_t serial, int runs_done, double total_ms)>;

  // `device` names the shader device class the runs use: the runner makes one of its own.
  TFilterRunner(std::string device, TFinished finished, TProgress progress);
  ~TFilterRunner();
  TFilterRunner(const TFilterRunner&) = delete;
  TFilterRunner& operator=(const TFilterRunner&) = delete;

  // Replaces the waiting job, and stops the running one at its next band or run.
  void Submit(TJob job);
  // Drops the waiting job and stops the running one; nothing is reported for either, but for a
  // benchmark under way, which reports the runs it did. True when a waiting job was dropped.
  bool Cancel();

 private:
  void loop();
  // The job's picture, computed band by band when the device can (checking between bands
  // whether it is still wanted), otherwise in one run. False when it was given up.
  bool run_job(TqfFilter& filter, const TJob& job, TResult& result);
  // Runs until done or no longer wanted; the runs done count either way.
  bool run_benchmark(TqfFilter& filter, const TJob& job, TResult& result);
  bool wanted(uint64_t serial) const { return wanted_.load() == serial; }

  const std::string device_name_;
  TFinished finished_;
  TProgress progress_;
  mutable std::mutex lock_;
  std::condition_variable wake_;
  std::optional<TJob> waiting_;
  bool quit_ = false;
  // The serial of the job whose result is wanted; 0 when none is.
  std::atomic<uint64_t> wanted_{0};
  std::thread thread_;
};
