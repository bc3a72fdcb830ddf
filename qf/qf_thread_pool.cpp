// The persistent worker pool: workers sleep on a condition variable between jobs and take tasks
// from a shared counter, so uneven rows balance themselves.
#include "qf/qf_thread_pool.h"

#include <pthread.h>

#include <algorithm>
#include <new>

namespace {

std::atomic<unsigned> g_fork_generation{0};

// How many times this process's line of descent has forked since the first pool was made.
unsigned fork_generation() {
  static const bool counting = [] {
    return pthread_atfork(nullptr, nullptr,
                          [] { g_fork_generation.fetch_add(1, std::memory_order_relaxed); }) == 0;
  }();
  static_cast<void>(counting);
  return g_fork_generation.load(std::memory_order_relaxed);
}

}  // namespace

TqfThreadPool::TqfThreadPool(int threads) {
  fork_generation();  // counts forks from now on
  SetThreadCount(threads);
}

TqfThreadPool::~TqfThreadPool() {
  stop();
}

void TqfThreadPool::SetThreadCount(int threads) {
  stop();
  if (threads <= 0) threads = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  threads_ = threads;
}

void TqfThreadPool::start_workers() {
  quit_ = false;
  fork_generation_ = fork_generation();
  for (int i = 1; i < threads_; ++i)
    workers_.emplace_back([this, i] { worker(i); });
}

void TqfThreadPool::forget_workers_after_fork() {
  // The thread objects name threads of the parent: there is nothing to join, and destroying a
  // joinable one would end the process, so they are kept, unused. The lock and the condition
  // are the parent's copies, possibly held or waited on by those threads: made anew in place.
  static_cast<void>(new std::vector<std::thread>(std::move(workers_)));
  workers_.clear();
  new (&mutex_) std::mutex;
  new (&wake_) std::condition_variable;
}

void TqfThreadPool::stop() {
  if (!workers_.empty() && fork_generation_ != fork_generation()) forget_workers_after_fork();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    quit_ = true;
  }
  wake_.notify_all();
  for (std::thread& t : workers_)
    t.join();
  workers_.clear();
}

void TqfThreadPool::work(const TJob& job, int thread) {
  const uint64_t id = static_cast<uint64_t>(job.Id) << 32;
  uint64_t claim = claim_.load(std::memory_order_acquire);
  for (;;) {
    if ((claim & ~0xFFFFFFFFull) != id || static_cast<int>(claim & 0xFFFFFFFFu) >= job.Tasks)
      return;
    if (!claim_.compare_exchange_weak(claim, claim + 1, std::memory_order_acq_rel)) continue;
    job.Fn(job.Ctx, static_cast<int>(claim & 0xFFFFFFFFu), thread);
    if (remaining_.fetch_sub(1, std::memory_order_acq_rel) == 1) remaining_.notify_all();
    claim = claim_.load(std::memory_order_acquire);
  }
}

void TqfThreadPool::worker(int index) {
  uint32_t seen = 0;
  for (;;) {
    TJob job;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      wake_.wait(lock, [&] { return quit_ || job_.Id != seen; });
      if (quit_) return;
      job = job_;
      seen = job.Id;
    }
    work(job, index);
  }
}

void TqfThreadPool::run(int tasks, TTaskFn fn, void* ctx) {
  if (tasks <= 0) return;
  if (threads_ == 1 || tasks == 1) {
    for (int task = 0; task < tasks; ++task)
      fn(ctx, task, 0);
    return;
  }
  if (!workers_.empty() && fork_generation_ != fork_generation()) forget_workers_after_fork();
  if (workers_.empty()) start_workers();
  // The caller waits for the tasks, never for the workers: a worker the scheduler wakes late
  // (a busy machine can delay it by a whole scheduler tick) finds the job taken and finished,
  // instead of holding the caller until it has run.
  TJob job;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    job = {fn, ctx, tasks, job_.Id + 1};
    job_ = job;
    remaining_.store(tasks, std::memory_order_relaxed);
    claim_.store(static_cast<uint64_t>(job.Id) << 32, std::memory_order_release);
  }
  wake_.notify_all();
  work(job, 0);
  for (int left = remaining_.load(std::memory_order_acquire); left != 0;
       left = remaining_.load(std::memory_order_acquire))
    remaining_.wait(left, std::memory_order_acquire);
}
