// The persistent worker pool: every task runs exactly once on a valid thread index, job after
// job, for any thread count; workers start only when a job needs them.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <string>
#include <thread>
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

TEST(ThreadPool, AChildForkedWhileWorkersRunStartsItsOwn) {
  // The child has none of the parent's workers: it must neither wait for them nor join them,
  // and its next job starts workers of its own. A hang ends the child through the alarm.
  TqfThreadPool pool(2);
  std::atomic<int> sum{0};
  auto fn = [&](int task, int) { sum += task; };
  // Both tasks wait for each other, so the worker is running its loop before the fork, not still
  // starting: a thread forked in its start-up may hold the start-up locks of the memory checker
  // of a sanitizer build, which the child's own new thread would then wait for forever.
  std::atomic<int> arrived{0};
  auto meet = [&](int, int) {
    ++arrived;
    while (arrived.load() < 2)
      std::this_thread::yield();
  };
  pool.Run(2, meet);
  pool.Run(100, fn);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    alarm(20);
    int code = 0;
    for (int job = 0; job < 20; ++job) {
      sum = 0;
      pool.Run(100, fn);
      if (sum.load() != 4950) code = 1;
    }
    if (process_threads() != 2) code = 2;  // the child's own worker beside it
    pool.SetThreadCount(3);                // stops (joins) the child's worker
    pool.Run(100, fn);
    _exit(code);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "the child ended with signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  sum = 0;
  pool.Run(100, fn);  // the parent's pool goes on as before
  EXPECT_EQ(sum.load(), 4950);
}
