// TkxAnimation: published properties, the run state machine (start, stop, delay, loop,
// reverse), triggers and the resolution of the animated property's path.
#include "kx/animation/kx_scene_animation.h"

#include <algorithm>
#include <cmath>

#include "kx/scene/kx_scene_visual.h"
#include "tk/tk_system.h"

const TkxPropertyTable TkxAnimation::Properties{
    &TkxObject::Properties,
    {
        tkEnum("AnimationType", kxAnimationTypeInfo, &TkxAnimation::AnimationType,
               &TkxAnimation::SetAnimationType, kxAnimationIn),
        tkBoolean("AutoReverse", &TkxAnimation::AutoReverse, &TkxAnimation::SetAutoReverse, false),
        tkBoolean("Enabled", &TkxAnimation::Enabled, &TkxAnimation::SetEnabled, false),
        tkFloat("Delay", &TkxAnimation::Delay, &TkxAnimation::SetDelay, 0),
        // The stream default is the constructor's 0.2 in single precision, so that an
        // unchanged duration is left out of a stream.
        tkFloat("Duration", &TkxAnimation::Duration, &TkxAnimation::SetDuration,
                static_cast<double>(0.2f)),
        tkEnum("Interpolation", kxInterpolationTypeInfo, &TkxAnimation::Interpolation,
               &TkxAnimation::SetInterpolation, kxInterpolationLinear),
        tkBoolean("Inverse", &TkxAnimation::Inverse, &TkxAnimation::SetInverse, false),
        tkBoolean("HideOnFinish", &TkxAnimation::HideOnFinish, &TkxAnimation::SetHideOnFinish,
                  false),
        tkBoolean("Loop", &TkxAnimation::Loop, &TkxAnimation::SetLoop, false),
        tkString("Trigger", &TkxAnimation::Trigger, &TkxAnimation::SetTrigger),
        tkString("TriggerInverse", &TkxAnimation::TriggerInverse, &TkxAnimation::SetTriggerInverse),
        tkEvent("OnProcess", &TkxAnimation::OnProcess),
        tkEvent("OnFinish", &TkxAnimation::OnFinish),
    }};
const TClassInfo TkxAnimation::Class =
    tkClass<TkxAnimation>("TkxAnimation", &TkxObject::Class, &Properties);

namespace {

// Below this a duration counts as none: the animation completes on Start.
constexpr float kInstantDuration = 0.001f;
// What an instantly completed animation keeps as its Duration: below kInstantDuration, so that
// later starts complete at once too.
constexpr float kCompletedDuration = 0.00001f;

// Tests conditions "Name=Value;Name=Value" against the enumeration and Boolean properties of
// `instance`: true when at least one condition was tested and none failed. Conditions naming
// other properties, or none, are skipped.
bool conditions_hold(TPersistent& instance, std::string_view text) {
  int tested = 0;
  bool failed = false;
  VisitTriggerConditions(instance, text, [&](bool holds) {
    ++tested;
    failed = !holds;
    return holds;
  });
  return tested > 0 && !failed;
}

}  // namespace

void VisitTriggerConditions(TPersistent& instance, std::string_view text,
                            const std::function<bool(bool holds)>& visit) {
  while (!text.empty()) {
    const size_t end = text.find(';');
    const std::string_view cond = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    const size_t eq = cond.find('=');
    if (eq == std::string_view::npos) continue;
    const TPropInfo* info = FindPropInfo(instance, TrimBlanks(cond.substr(0, eq)));
    if (!info || !info->Enum || !info->GetOrd ||
        (info->Kind != TPropKind::Enum && info->Kind != TPropKind::Boolean))
      continue;
    const char* name = info->Enum->NameOf(info->GetOrd(instance));
    if (!visit(name && SameText(name, TrimBlanks(cond.substr(eq + 1))))) return;
  }
}

// ---- life guard ----

TkxAnimation::TLifeGuard::TLifeGuard(TkxAnimation* a) : anim_(a), next_(a ? a->guards_ : nullptr) {
  if (a) a->guards_ = this;
}

TkxAnimation::TLifeGuard::~TLifeGuard() {
  if (!anim_) return;
  for (TLifeGuard** p = &anim_->guards_; *p; p = &(*p)->next_)
    if (*p == this) {
      *p = next_;
      return;
    }
}

// ---- TkxAnimation ----

TkxAnimation::TkxAnimation(TComponent* owner) : TkxObject(owner) {}

TkxAnimation::~TkxAnimation() {
  SetState(csDestroying);
  remove_from_timer();
  for (TLifeGuard* g = guards_; g; g = g->next_)
    g->anim_ = nullptr;
  guards_ = nullptr;
}

void TkxAnimation::remove_from_timer() {
  if (TkxAniThread* t = TkxAniThread::Instance()) t->Remove(this);
}

TkxSceneHost* TkxAnimation::Scene() const {
  const TkxObject* top = this;
  while (top->Parent())
    top = top->Parent();
  const auto* visual = dynamic_cast<const TkxVisualObject*>(top);
  return visual ? visual->Scene() : nullptr;
}

bool TkxAnimation::parent_hidden() const {
  const auto* v = dynamic_cast<const TkxVisualObject*>(Parent());
  return v && !v->Visible();
}

void TkxAnimation::ProcessAnimation() {}

float TkxAnimation::NormalizedTime() const {
  if (duration_ <= 0 || delay_time_ > 0) return 0;
  return static_cast<float>(InterpolateValue(interpolation_, animation_type_, time_, duration_));
}

void TkxAnimation::fire_finish() {
  // Copies: a handler may free the animation, and the handlers with it.
  const TNotifyEvent event = OnFinish;
  const std::function<void(TkxAnimation*)> proc = OnFinishProc;
  TLifeGuard guard(this);
  event(this);
  if (guard.Alive() && proc) proc(this);
}

void TkxAnimation::Start() {
  if (parent_hidden()) return;
  if (std::fabs(duration_) < kInstantDuration || !Scene() || IsDesigning()) {
    // Nothing will step it: the end value is applied now.
    remove_from_timer();
    delay_time_ = 0;
    duration_ = 1;
    time_ = inverse_ ? 0 : 1;
    running_ = true;
    ProcessAnimation();
    running_ = false;
    time_ = 0;
    duration_ = kCompletedDuration;
    enabled_ = false;
    fire_finish();
    return;
  }
  delay_time_ = delay_;
  running_ = true;
  time_ = inverse_ ? duration_ : 0;
  // The first frame shows at once, without waiting for the timer.
  if (delay_ == 0) ProcessAnimation();
  TkxAniThread::Acquire().Add(this);
  enabled_ = true;
}

void TkxAnimation::Stop() {
  if (!running_) return;
  remove_from_timer();
  time_ = inverse_ ? 0 : duration_;
  ProcessAnimation();
  running_ = false;
  enabled_ = false;
  fire_finish();
}

void TkxAnimation::StopAtCurrent() {
  if (!running_) return;
  remove_from_timer();
  time_ = inverse_ ? 0 : duration_;
  running_ = false;
  enabled_ = false;
  fire_finish();
}

void TkxAnimation::StartTrigger(TkxObject* instance, std::string_view trigger) {
  if (!instance) return;
  const std::string name = LowerCase(trigger);
  if (!trigger_inverse_.empty() && LowerCase(trigger_inverse_).find(name) != std::string::npos &&
      conditions_hold(*instance, trigger_inverse_)) {
    inverse_ = true;
    Start();
    return;
  }
  if (!trigger_.empty() && LowerCase(trigger_).find(name) != std::string::npos &&
      conditions_hold(*instance, trigger_)) {
    if (!trigger_inverse_.empty()) inverse_ = false;
    Start();
  }
}

void TkxAnimation::SetEnabled(bool v) {
  if (v == enabled_) return;
  enabled_ = v;
  if (IsDesigning() || IsLoading()) return;
  if (v)
    Start();
  else
    Stop();
}

void TkxAnimation::Loaded() {
  TkxObject::Loaded();
  if (enabled_ && !IsDesigning()) Start();
}

void TkxAnimation::ProcessTick(float step) {
  if (IsDesigning() || IsDestroying()) return;
  if (parent_hidden()) {
    Stop();
    return;
  }
  if (!running_) return;

  if (delay_ > 0 && delay_time_ != 0) {
    if (delay_time_ > 0) {
      delay_time_ -= step;
      if (delay_time_ <= 0) {
        // A restart, so that a start value taken from the property is read now.
        TLifeGuard guard(this);
        Start();
        if (guard.Alive()) delay_time_ = 0;
      }
    }
    return;
  }

  time_ += inverse_ ? -step : step;
  if (time_ >= duration_) {
    time_ = duration_;
    if (!loop_)
      running_ = false;
    else if (auto_reverse_)
      inverse_ = true;
    else
      time_ = 0;
  } else if (time_ <= 0) {
    time_ = 0;
    if (!loop_)
      running_ = false;
    else if (auto_reverse_)
      inverse_ = false;
    else
      time_ = duration_;
  }

  TLifeGuard guard(this);
  ProcessAnimation();
  OnProcess(this);
  if (!guard.Alive() || running_) return;
  // The timer lists running animations only, whether or not the tree still shows in a scene.
  remove_from_timer();
  if (Scene()) fire_finish();
}

// ---- property path ----

void TkxAnimation::ResolveTarget(std::string_view path) {
  if (target_.Object || !Parent() || path.empty()) return;
  TPersistent* target = Parent();
  FreeNotification(Parent());
  watched_.push_back(Parent());
  size_t dot;
  while ((dot = path.find('.')) != std::string_view::npos) {
    const std::string_view segment = path.substr(0, dot);
    path.remove_prefix(dot + 1);
    const TPropInfo* info = FindPropInfo(*target, segment);
    if (!info || !info->GetObject ||
        (info->Kind != TPropKind::Object && info->Kind != TPropKind::Component))
      continue;
    TPersistent* next = info->GetObject(*target);
    if (!next) continue;
    // A referenced component lives on its own: watch it, so that its end forgets the target.
    if (auto* c = dynamic_cast<TComponent*>(next); c && info->Kind == TPropKind::Component) {
      FreeNotification(c);
      watched_.push_back(c);
    }
    target = next;
  }
  target_.Object = target;
  target_.Property = std::string(path);
  target_.Info = FindPropInfo(*target, path);
}

void TkxAnimation::ForgetTarget() {
  for (TComponent* c : watched_)
    RemoveFreeNotification(c);
  watched_.clear();
  target_ = TTarget{};
}

const TPropInfo* TkxAnimation::TargetProperty(TPropKind kind) const {
  return target_.Object && target_.Info && target_.Info->Kind == kind ? target_.Info : nullptr;
}

void TkxAnimation::Notification(TComponent* c, TOperation op) {
  TkxObject::Notification(c, op);
  if (op != opRemove) return;
  if (std::find(watched_.begin(), watched_.end(), c) == watched_.end()) return;
  // The freed component already dropped its side of the link.
  watched_.erase(std::remove(watched_.begin(), watched_.end(), c), watched_.end());
  ForgetTarget();
}
