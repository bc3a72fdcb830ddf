// The persistent worker pool: every task runs exactly once on a valid thread index, job after
// job, for any thread count; workers start only when a job needs them.
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <string>
#include <vector>

#include "qf/qf_thread_pool.h"

namespace {

// The threads of this process, as the kernel counts them.
int process_threads() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("Threads:", 0) == 0) return std::stoi(line.substr(8));
  return -1;
}

}  // namespace

TEST(ThreadPool, RunsEveryTaskOnceJobAfterJob) {
  for (int threads : {1, 2, 4}) {
    SCOPED_TRACE(threads);
    TqfThreadPool pool(threads);
    EXPECT_EQ(pool.ThreadCount(), threads);
    for (int job = 0; job < 50; ++job) {
      const int tasks = job % 7 == 0 ? 0 : 1 + job * 3;
      std::vector<std::atomic<int>> runs(static_cast<size_t>(tasks));
      std::atomic<bool> bad_thread{false};
      auto fn = [&](int task, int thread) {
        if (thread < 0 || thread >= threads) bad_thread = true;
        runs[static_cast<size_t>(task)].fetch_add(1);
      };
      pool.Run(tasks, fn);
      for (int t = 0; t < tasks; ++t)
        ASSERT_EQ(runs[static_cast<size_t>(t)].load(), 1) << t;
      EXPECT_FALSE(bad_thread);
    }
  }
}

TEST(ThreadPool, ChangingTheThreadCountKeepsItWorking) {
  TqfThreadPool pool(3);
  pool.SetThreadCount(1);
  EXPECT_EQ(pool.ThreadCount(), 1);
  pool.SetThreadCount(0);  // one per core
  EXPECT_GE(pool.ThreadCount(), 1);
  std::atomic<int> sum{0};
  auto fn = [&](int task, int) { sum += task; };
  pool.Run(100, fn);
  EXPECT_EQ(sum.load(), 4950);
}

TEST(ThreadPool, WorkersWakingLateNeverRunAnEndedJob) {
  // Jobs so short that the caller often finishes them alone: a worker woken for one of them
  // must take nothing from it once a later job has started, and every task still runs once.
  TqfThreadPool pool(3);
  for (int job = 0; job < 3000; ++job) {
    const int tasks = 2 + job % 2;
    std::vector<std::atomic<int>> runs(static_cast<size_t>(tasks));
    auto fn = [&](int task, int) { runs[static_cast<size_t>(task)].fetch_add(1); };
    pool.Run(tasks, fn);
    for (int t = 0; t < tasks; ++t)
      ASSERT_EQ(runs[static_cast<size_t>(t)].load(), 1) << "job " << job << ", task " << t;
  }
}

TEST(ThreadPool, WorkersStartWithTheFirstJobThatNeedsThem) {
  const int before = process_threads();
  ASSERT_GT(before, 0);
  TqfThreadPool pool(4);
  std::atomic<int> sum{0};
  auto fn = [&](int task, int) { sum += task + 1; };
  // Made, or given one task, the pool runs on the calling thread alone.
  pool.Run(1, fn);
  EXPECT_EQ(process_threads(), before);
  EXPECT_EQ(pool.ThreadCount(), 4);
  pool.Run(40, fn);
  EXPECT_EQ(process_threads(), before + 3);
  EXPECT_EQ(sum.load(), 1 + 820);
  pool.Run(40, fn);  // and keeps them
  EXPECT_EQ(process_threads(), before + 3);
}
