// The persistent worker pool: workers sleep on a condition variable between jobs and take tasks
// from a shared counter, so uneven rows balance themselves.
#include "qf/qf_thread_pool.h"

#include <algorithm>

TqfThreadPool::TqfThreadPool(int threads) {
  start(threads);
}

TqfThreadPool::~TqfThreadPool() {
  stop();
}

void TqfThreadPool::SetThreadCount(int threads) {
  stop();
  start(threads);
}

void TqfThreadPool::start(int threads) {
  if (threads <= 0) threads = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  quit_ = false;
  for (int i = 1; i < threads; ++i)
    workers_.emplace_back([this, i] { worker(i); });
}

void TqfThreadPool::stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    quit_ = true;
  }
  wake_.notify_all();
  for (std::thread& t : workers_)
    t.join();
  workers_.clear();
}

void TqfThreadPool::work(int thread) {
  for (int task = next_.fetch_add(1); task < tasks_; task = next_.fetch_add(1))
    fn_(ctx_, task, thread);
}

void TqfThreadPool::worker(int index) {
  uint64_t seen = 0;
  for (;;) {
    {
      std::unique_lock<std::mutex> lock(mutex_);
      wake_.wait(lock, [&] { return quit_ || generation_ != seen; });
      if (quit_) return;
      seen = generation_;
    }
    work(index);
    std::lock_guard<std::mutex> lock(mutex_);
    if (--busy_ == 0) done_.notify_one();
  }
}

void TqfThreadPool::run(int tasks, TTaskFn fn, void* ctx) {
  if (tasks <= 0) return;
  if (workers_.empty() || tasks == 1) {
    for (int task = 0; task < tasks; ++task)
      fn(ctx, task, 0);
    return;
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    fn_ = fn;
    ctx_ = ctx;
    tasks_ = tasks;
    next_.store(0);
    busy_ = static_cast<int>(workers_.size());
    ++generation_;
  }
  wake_.notify_all();
  work(0);
  std::unique_lock<std::mutex> lock(mutex_);
  done_.wait(lock, [&] { return busy_ == 0; });
}
