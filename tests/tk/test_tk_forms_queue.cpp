// Calls queued on the event loop from other threads: run in order on the loop's thread at its
// next turn, and dropped when their owner unqueues them first.
#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>
#include <vector>

#include "tk/tk_forms.h"

namespace {

class FormQueue : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    TApplication::Instance().Initialize();
  }
  void TearDown() override {
    TApplication::Instance().Shutdown();
    unsetenv("SDL_VIDEODRIVER");
  }
};

TEST_F(FormQueue, CallsFromAnotherThreadRunOnTheLoopsThreadInOrder) {
  TApplication& app = TApplication::Instance();
  const std::thread::id loop_thread = std::this_thread::get_id();
  std::vector<int> ran;
  bool all_on_loop_thread = true;
  const int owner = 0;
  std::thread worker([&] {
    for (int i = 0; i < 50; ++i)
      app.Queue(&owner, [&, i] {
        ran.push_back(i);
        all_on_loop_thread = all_on_loop_thread && std::this_thread::get_id() == loop_thread;
      });
  });
  worker.join();
  EXPECT_TRUE(ran.empty());  // nothing runs before the loop turns
  app.ProcessMessages();
  ASSERT_EQ(ran.size(), 50u);
  for (int i = 0; i < 50; ++i)
    EXPECT_EQ(ran[static_cast<size_t>(i)], i);
  EXPECT_TRUE(all_on_loop_thread);
}

TEST_F(FormQueue, AnOwnerThatUnqueuesFindsNoneOfItsCallsRunLater) {
  TApplication& app = TApplication::Instance();
  const int gone = 0, stays = 0;
  std::vector<const int*> ran;
  app.Queue(&gone, [&] { ran.push_back(&gone); });
  app.Queue(&stays, [&] { ran.push_back(&stays); });
  app.Queue(&gone, [&] { ran.push_back(&gone); });
  app.Unqueue(&gone);
  app.ProcessMessages();
  EXPECT_EQ(ran, (std::vector<const int*>{&stays}));
}

}  // namespace
