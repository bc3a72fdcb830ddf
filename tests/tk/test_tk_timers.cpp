// Timers and the event loop they wait for: a timer runs on the connected loop only while it is
// enabled with a positive interval, stops on the loop when disabled, freed or disconnected, and
// timers made before the loop connects start when it does.
#include <gtest/gtest.h>

#include <set>

#include "tk/tk_timers.h"

namespace {

// An event loop that records which timers it runs.
class RecordingLoop : public TEventLoop {
 public:
  void StartTimer(TTimer& timer) override {
    EXPECT_FALSE(running.count(&timer)) << "started twice without a stop";
    running.insert(&timer);
    ++starts;
  }
  void StopTimer(TTimer& timer) override {
    EXPECT_TRUE(running.count(&timer)) << "stopped without a start";
    running.erase(&timer);
  }
  void ProcessMessages() override {
    for (TTimer* t : std::set<TTimer*>(running))
      t->Fire();
  }
  std::set<TTimer*> running;
  int starts = 0;
};

struct LoopConnection {
  explicit LoopConnection(TEventLoop* loop) { SetEventLoop(loop); }
  ~LoopConnection() { SetEventLoop(nullptr); }
};

}  // namespace

TEST(Timers, RunOnTheConnectedLoopWhileEnabled) {
  RecordingLoop loop;
  TTimer early;  // made before the loop connects
  TTimer disabled;
  disabled.SetEnabled(false);
  EXPECT_EQ(EventLoop(), nullptr);
  {
    LoopConnection connection(&loop);
    EXPECT_EQ(EventLoop(), &loop);
    EXPECT_EQ(loop.running, (std::set<TTimer*>{&early}));

    int ticks = 0;
    early.OnTimerProc = [&] { ++ticks; };
    loop.ProcessMessages();
    EXPECT_EQ(ticks, 1);

    // A new interval restarts the timer; an interval of 0 and a disabled timer stop it.
    early.SetInterval(50);
    EXPECT_EQ(loop.running.size(), 1u);
    early.SetInterval(0);
    EXPECT_TRUE(loop.running.empty());
    early.SetInterval(20);
    disabled.SetEnabled(true);
    EXPECT_EQ(loop.running.size(), 2u);
    early.SetEnabled(false);
    EXPECT_EQ(loop.running, (std::set<TTimer*>{&disabled}));

    {
      TTimer freed;
      EXPECT_EQ(loop.running.size(), 2u);
    }
    EXPECT_EQ(loop.running, (std::set<TTimer*>{&disabled}));
  }
  // Disconnecting stops every timer on the loop; the timers keep their settings.
  EXPECT_TRUE(loop.running.empty());
  EXPECT_EQ(EventLoop(), nullptr);
  EXPECT_TRUE(disabled.Enabled());
  const int starts = loop.starts;
  disabled.SetInterval(70);
  EXPECT_EQ(loop.starts, starts);
}
