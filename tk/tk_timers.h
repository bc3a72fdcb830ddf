// Timers as components, and the event loop that runs them: the forms layer connects one when it
// connects to a window system; without one, timers keep their settings and do not fire.
#pragma once

#include <cstdint>
#include <functional>

#include "tk/tk_classes_component.h"
#include "tk/tk_classes_props.h"

class TTimer;

// What delivers timer ticks and window events.
class TEventLoop {
 public:
  virtual ~TEventLoop() = default;
  // Starts ticking `timer` every Interval milliseconds; it is enabled with a positive interval.
  virtual void StartTimer(TTimer& timer) = 0;
  virtual void StopTimer(TTimer& timer) = 0;
  // Handles every pending event, then paints what needs painting.
  virtual void ProcessMessages() = 0;
};

// The connected event loop, or null.
TEventLoop* EventLoop();
// Connects `loop` (timers made before start on it) or, with null, disconnects the current one
// (every timer stops on it first).
void SetEventLoop(TEventLoop* loop);

// A timer on the event loop: OnTimer every Interval milliseconds while Enabled.
class TTimer : public TComponent {
 public:
  static const TPropertyTable Properties;
  TK_CLASS_INFO()
  explicit TTimer(TComponent* owner = nullptr);
  ~TTimer() override;
  int64_t Interval() const { return interval_; }
  void SetInterval(int64_t v);
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool v);
  TNotifyEvent OnTimer;
  // For code that is not a published handler.
  std::function<void()> OnTimerProc;
  void Loaded() override;
  // One tick, as the event loop delivers it: OnTimer, then OnTimerProc.
  void Fire();

 private:
  friend void SetEventLoop(TEventLoop* loop);
  void restart();
  void stop();
  int64_t interval_ = 1000;
  bool enabled_ = true;
  bool started_ = false;
};

// Unit initialisation of the timers: registers TTimer with the class registry.
void tkTimersInitialize();
