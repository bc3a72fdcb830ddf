// Timers as components: their settings, and starting and stopping them on the connected event
// loop.
#include "tk/tk_timers.h"

#include <algorithm>
#include <vector>

namespace {

// Ties the timers to one shared event loop. Each timer enters a global list when constructed and
// leaves it when destroyed, and SetEventLoop walks that list to move them all between loops. Every
// change of settings ends in restart(), which stops the timer and starts it again only if its
// conditions hold.
TEventLoop* g_loop = nullptr;

// Every timer alive, so that timers made before the loop connects start when it does.
std::vector<TTimer*>& all_timers() {
  static std::vector<TTimer*> timers;
  return timers;
}

}  // namespace

TEventLoop* EventLoop() {
  return g_loop;
}

void SetEventLoop(TEventLoop* loop) {
  if (loop == g_loop) return;
  // Must precede the assignment: stop() talks to g_loop, which still has to be the loop the timers
  // were started on.
  for (TTimer* t : all_timers())
    t->stop();
  g_loop = loop;
  for (TTimer* t : all_timers())
    t->restart();
}

const TPropertyTable TTimer::Properties{
    &TComponent::Properties,
    {
        tkInteger("Interval", &TTimer::Interval, &TTimer::SetInterval, 1000),
        tkBoolean("Enabled", &TTimer::Enabled, &TTimer::SetEnabled, true),
        tkEvent("OnTimer", &TTimer::OnTimer),
    }};
const TClassInfo TTimer::Class = tkClass<TTimer>("TTimer", &TComponent::Class, &Properties);

TTimer::TTimer(TComponent* owner) : TComponent(owner) {
  all_timers().push_back(this);
  restart();
}

TTimer::~TTimer() {
  stop();
  auto& all = all_timers();
  all.erase(std::remove(all.begin(), all.end(), this), all.end());
}

void TTimer::Loaded() {
  TComponent::Loaded();
  // restart() declines while the component is loading, so a timer read from a stream gets its
  // start here.
  restart();
}

void TTimer::SetInterval(int64_t v) {
  // Clamped before the comparison: -5 becomes 0, and an interval of 0 keeps the timer stopped.
  v = std::clamp<int64_t>(v, 0, 0x7FFFFFFF);
  if (v == interval_) return;
  interval_ = v;
  restart();
}

void TTimer::SetEnabled(bool v) {
  if (v == enabled_) return;
  enabled_ = v;
  restart();
}

void TTimer::Fire() {
  OnTimer(this);
  // Calling an empty std::function would throw.
  if (OnTimerProc) OnTimerProc();
}

void TTimer::stop() {
  if (started_ && g_loop) g_loop->StopTimer(*this);
  started_ = false;
}

void TTimer::restart() {
  // Stopping first makes a running timer pick up its new interval and avoids a second start.
  stop();
  if (!enabled_ || interval_ <= 0 || IsLoading() || !g_loop) return;
  g_loop->StartTimer(*this);
  started_ = true;
}

void tkTimersInitialize() {
  RegisterClass(TTimer::Class);
}
