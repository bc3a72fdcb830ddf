// TkxAniThread: the process's frame timer on the toolkit's event loop, its replaceable clock,
// and the wait for an animation that pumps the event loop.
#include "kx/animation/kx_scene_animation.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace {

// Ticks every 33 ms: about 30 frames a second.
constexpr int64_t kFrameInterval = 33;

TkxAniThread* g_instance = nullptr;

int64_t system_clock_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

TkxAniThread::TClock& clock_fn() {
  static TkxAniThread::TClock clock;
  return clock;
}

int64_t now_ms() {
  const TkxAniThread::TClock& c = clock_fn();
  return c ? c() : system_clock_ms();
}

}  // namespace

TkxAniThread::TkxAniThread() {
  SetInterval(kFrameInterval);
  OnTimerProc = [this] { Step(); };
  restart_clock();
}

TkxAniThread::~TkxAniThread() {
  if (g_instance == this) g_instance = nullptr;
}

TkxAniThread* TkxAniThread::Instance() {
  return g_instance;
}

TkxAniThread& TkxAniThread::Acquire() {
  if (!g_instance) g_instance = new TkxAniThread();
  return *g_instance;
}

void TkxAniThread::Release() {
  delete g_instance;
  g_instance = nullptr;
}

void TkxAniThread::SetClock(TClock clock) {
  clock_fn() = std::move(clock);
  if (g_instance) g_instance->restart_clock();
}

void TkxAniThread::restart_clock() {
  // Times are kept from the timer's own start: in single precision a clock that counts from
  // the machine's boot would lose the milliseconds.
  start_ms_ = now_ms();
  last_ms_ = 0;
  last_step_ = 0;
}

void TkxAniThread::Add(TkxAnimation* a) {
  if (!Contains(a)) animations_.push_back(a);
}

void TkxAniThread::Remove(TkxAnimation* a) {
  animations_.erase(std::remove(animations_.begin(), animations_.end(), a), animations_.end());
}

bool TkxAniThread::Contains(const TkxAnimation* a) const {
  return std::find(animations_.begin(), animations_.end(), a) != animations_.end();
}

void TkxAniThread::Step() {
  const int64_t now = now_ms() - start_ms_;
  if (now <= last_ms_) return;
  // The step is the difference of whole milliseconds, so its precision does not fade with the
  // timer's age.
  const float step = static_cast<float>((now - last_ms_) / 1000.0);
  last_ms_ = now;
  last_step_ = step;
  ++steps_;
  // From the last entry to the first; stepping can remove entries (an animation that ends, or
  // one freed by a handler), so the index is clamped to the list after each one.
  for (auto i = static_cast<ptrdiff_t>(animations_.size()) - 1; i >= 0;) {
    TkxAnimation* a = animations_[static_cast<size_t>(i)];
    if (a->Running()) {
      // The text boxes' blinking caret runs at a third of the rate.
      if (SameText(a->BindingName(), "caret")) {
        if (++a->Tag % 3 == 0) a->ProcessTick(step);
      } else {
        a->ProcessTick(step);
      }
    }
    i = std::min(i - 1, static_cast<ptrdiff_t>(animations_.size()) - 1);
  }
}

bool WaitForAnimation(TkxAnimation& animation) {
  TkxAnimation::TLifeGuard guard(&animation);
  while (guard.Alive() && animation.Running()) {
    if (TEventLoop* loop = EventLoop()) {
      loop->ProcessMessages();
    } else if (TkxAniThread* timer = TkxAniThread::Instance()) {
      // No event loop delivers the timer's ticks: run them here.
      timer->Step();
    } else {
      break;
    }
    if (guard.Alive() && animation.Running())
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return guard.Alive();
}
