// A persistent pool of worker threads that runs numbered tasks in parallel with the caller.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

class TqfThreadPool {
 public:
  // `threads` counts the calling thread too; 0 means one per processor core. The workers start
  // with the first job that has tasks for more than one thread, so that a program whose work
  // all fits on the calling thread never pays for them.
  explicit TqfThreadPool(int threads = 0);
  TqfThreadPool(const TqfThreadPool&) = delete;
  TqfThreadPool& operator=(const TqfThreadPool&) = delete;
  ~TqfThreadPool();

  // Stops the workers; `threads` - 1 new ones (0: one per core) start when next needed.
  void SetThreadCount(int threads);
  int ThreadCount() const { return threads_; }

  // Calls fn(task, thread) for every task in [0, tasks), spread over the workers and the calling
  // thread (thread 0); returns when all are done. `fn` must not throw. Not reentrant.
  template <class F>
  void Run(int tasks, F& fn) {
    run(
        tasks, [](void* ctx, int task, int thread) { (*static_cast<F*>(ctx))(task, thread); }, &fn);
  }

 private:
  using TTaskFn = void (*)(void* ctx, int task, int thread);
  // What a worker copies under the lock when it wakes for a job.
  struct TJob {
    TTaskFn Fn = nullptr;
    void* Ctx = nullptr;
    int Tasks = 0;
    uint32_t Id = 0;
  };
  void run(int tasks, TTaskFn fn, void* ctx);
  void start_workers();
  // Lets go of workers that a fork left behind in the parent (see fork_generation_).
  void forget_workers_after_fork();
  void stop();
  void worker(int index);
  void work(const TJob& job, int thread);

  int threads_ = 1;  // the calling thread and the workers, started or not
  std::vector<std::thread> workers_;
  // The process's fork count when the workers started: a child forked since then has none of
  // them, and their lock may have been held at the fork, so it starts over on its next job.
  unsigned fork_generation_ = 0;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool quit_ = false;
  TJob job_;  // the latest job, guarded by mutex_
  // The job id in the high half and the next task to hand out in the low half: a worker that
  // wakes after its job has ended sees another id and takes nothing.
  std::atomic<uint64_t> claim_{0};
  std::atomic<int> remaining_{0};  // tasks of the current job not yet finished
};
