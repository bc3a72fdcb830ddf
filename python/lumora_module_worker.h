// The one thread of the Python module that starts, runs and stops the effects library.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>

class TLumoraRunner;

// Filters and the shader device belong to one thread: the GL device's context is current only
// on the thread that made it, and filters are not safe to share. Python code calls from any
// thread, so every call is handed to this worker, which runs jobs one at a time in order; the
// caller waits for the result (with the interpreter lock released).
class TLumoraWorker {
 public:
  // Starts the thread and the whole system on it; rethrows what the start-up raised.
  TLumoraWorker();
  // For a child process forked after the system was started by a worker of the parent, whose
  // thread the child does not have: a thread of its own that goes on with the started system,
  // on a new device and with a new runner. The parent's device and runner are let go of, never
  // destroyed: they may hold the parent's threads and GL context.
  struct TAfterFork {};
  explicit TLumoraWorker(TAfterFork);
  TLumoraWorker(const TLumoraWorker&) = delete;
  TLumoraWorker& operator=(const TLumoraWorker&) = delete;
  // Stop() unless it was called.
  ~TLumoraWorker();

  // Runs `job` on the worker and waits for it; what it throws is rethrown here.
  template <class F>
  auto Call(F&& job) -> decltype(job()) {
    using R = decltype(job());
    std::packaged_task<R()> task(std::forward<F>(job));
    std::future<R> result = task.get_future();
    post([&task] { task(); });
    return result.get();
  }

  // What runs filters and keeps their pictures between calls; only for jobs on the worker.
  TLumoraRunner& Runner() { return *runner_; }

  // Shuts the system down on the worker and joins it; later calls raise std::runtime_error.
  void Stop();

  // Around a fork: waits for the job that runs to end and keeps the next from starting, so that
  // the child gets the system between jobs, with none of its locks held; then lets jobs run on.
  void HoldForFork() { gate_.lock(); }
  void ReleaseAfterFork() { gate_.unlock(); }

 private:
  // Starts the thread and runs `prepare` on it (the system's start-up, or what a forked child
  // needs), then makes the runner.
  explicit TLumoraWorker(void (*prepare)());
  void post(std::function<void()> job);
  void loop();

  std::mutex gate_;  // held by the worker while a job runs, and by a fork
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> jobs_;
  bool stopping_ = false;
  std::unique_ptr<TLumoraRunner> runner_;  // made and freed on the worker
  std::thread thread_;
};
