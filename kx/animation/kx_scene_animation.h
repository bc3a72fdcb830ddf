// TkxAnimation: the base of scene animations (timing, easing, start and stop, triggers, the
// property path of the animated value) and TkxAniThread, the one frame timer of the process.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "kx/scene/kx_scene_object.h"
#include "tk/tk_timers.h"

class TkxSceneHost;

// The forms of an easing curve and the curves, each one list that makes the enum and its names.
// clang-format off
#define KX_ANIMATION_TYPES(X) X(kxAnimationIn) X(kxAnimationOut) X(kxAnimationInOut)
#define KX_INTERPOLATION_TYPES(X)                                    \
  X(kxInterpolationLinear) X(kxInterpolationQuadratic)               \
  X(kxInterpolationCubic) X(kxInterpolationQuartic)                  \
  X(kxInterpolationQuintic) X(kxInterpolationSinusoidal)             \
  X(kxInterpolationExponential) X(kxInterpolationCircular)           \
  X(kxInterpolationElastic) X(kxInterpolationBack)                   \
  X(kxInterpolationBounce)
// clang-format on

#define KX_ENUM_VALUE(name) name,
enum TkxAnimationType : int { KX_ANIMATION_TYPES(KX_ENUM_VALUE) };
enum TkxInterpolationType : int { KX_INTERPOLATION_TYPES(KX_ENUM_VALUE) };
#undef KX_ENUM_VALUE

extern const TEnumInfo kxAnimationTypeInfo;
extern const TEnumInfo kxInterpolationTypeInfo;

// The easing value E(time, duration) of a curve in one of its forms: 0 at time 0 and 1 at
// time = duration (the elastic and back curves overshoot in between). Duration must be above 0.
double InterpolateValue(TkxInterpolationType interpolation, TkxAnimationType type, double time,
                        double duration);

class TkxAnimation : public TkxObject {
 public:
  static const TkxPropertyTable Properties;
  TK_CLASS_INFO()

  explicit TkxAnimation(TComponent* owner = nullptr);
  // Leaves the frame timer's list.
  ~TkxAnimation() override;

  // ---- virtual operations, in slot order ----
  // Applies the value for the current time; the base applies nothing.
  virtual void ProcessAnimation();
  // Runs from the start (or, with Inverse, from the end); completes at once when Duration is
  // below 0.001, the animation shows in no scene or is in design state. Nothing while the
  // parent is a hidden visual object.
  virtual void Start();
  // Applies the end value (the start value when Inverse) and ends the run; fires OnFinish.
  virtual void Stop();
  // Ends the run where it is; fires OnFinish.
  virtual void StopAtCurrent();
  // Starts forwards or backwards when `trigger` occurs in Trigger or TriggerInverse and their
  // conditions hold for the enumeration and Boolean properties of `instance`.
  virtual void StartTrigger(TkxObject* instance, std::string_view trigger);

  // The eased position in the run, 0 to 1 (beyond for overshooting curves), in single precision;
  // 0 while the delay runs or when Duration is not above 0.
  float NormalizedTime() const;
  // Advances the animation by `step` seconds: what the frame timer does on every tick.
  void ProcessTick(float step);
  // The scene host that shows the animation's tree (found through the topmost parent), or null.
  TkxSceneHost* Scene() const;

  // ---- published properties ----
  TkxAnimationType AnimationType() const { return animation_type_; }
  void SetAnimationType(TkxAnimationType v) { animation_type_ = v; }
  bool AutoReverse() const { return auto_reverse_; }
  void SetAutoReverse(bool v) { auto_reverse_ = v; }
  bool Enabled() const { return enabled_; }
  // Starts or stops the animation, except in design state or while it is read from a stream.
  void SetEnabled(bool v);
  float Delay() const { return delay_; }
  void SetDelay(float v) { delay_ = v; }
  float Duration() const { return duration_; }
  void SetDuration(float v) { duration_ = v; }
  TkxInterpolationType Interpolation() const { return interpolation_; }
  void SetInterpolation(TkxInterpolationType v) { interpolation_ = v; }
  bool Inverse() const { return inverse_; }
  void SetInverse(bool v) { inverse_ = v; }
  bool HideOnFinish() const { return hide_on_finish_; }
  void SetHideOnFinish(bool v) { hide_on_finish_ = v; }
  bool Loop() const { return loop_; }
  void SetLoop(bool v) { loop_ = v; }
  const std::string& Trigger() const { return trigger_; }
  void SetTrigger(const std::string& v) { trigger_ = v; }
  const std::string& TriggerInverse() const { return trigger_inverse_; }
  void SetTriggerInverse(const std::string& v) { trigger_inverse_ = v; }
  TNotifyEvent OnProcess;
  TNotifyEvent OnFinish;
  // For code that is not a published handler: called after OnFinish. It may free the animation.
  std::function<void(TkxAnimation*)> OnFinishProc;

  // ---- run-time state ----
  float DelayTime() const { return delay_time_; }
  float Time() const { return time_; }
  bool Running() const { return running_; }

  void Loaded() override;
  void Notification(TComponent* c, TOperation op) override;

  // Marks whether an animation was freed while code that called out of it (handlers, the
  // event loop) ran: stack-allocated, costs no allocation.
  class TLifeGuard {
   public:
    explicit TLifeGuard(TkxAnimation* a);
    ~TLifeGuard();
    TLifeGuard(const TLifeGuard&) = delete;
    TLifeGuard& operator=(const TLifeGuard&) = delete;
    bool Alive() const { return anim_ != nullptr; }

   private:
    friend class TkxAnimation;
    TkxAnimation* anim_;
    TLifeGuard* next_;
  };

 protected:
  // The object and property that a dotted property path names, resolved from the parent.
  struct TTarget {
    TPersistent* Object = nullptr;
    std::string Property;             // the last segment of the path
    const TPropInfo* Info = nullptr;  // its row in Object's table, of any kind; null when none
  };
  // Resolves `path` when nothing is resolved yet: the target starts as the parent; each segment
  // before a "." that names an object-valued property of the current target moves the target to
  // that property's object (a segment that names none is skipped); the rest names the property.
  // The components on the way are watched, so that the target is forgotten when one is freed.
  // Nothing without a parent or with an empty path.
  void ResolveTarget(std::string_view path);
  // Forgets the resolved target; the next ResolveTarget resolves the path again.
  void ForgetTarget();
  const TTarget& Target() const { return target_; }
  // The target's property row when it has the kind `kind` (and the target exists), else null.
  const TPropInfo* TargetProperty(TPropKind kind) const;

 private:
  void fire_finish();
  void remove_from_timer();
  bool parent_hidden() const;

  TTarget target_;
  std::vector<TComponent*> watched_;
  TLifeGuard* guards_ = nullptr;
  std::string trigger_;
  std::string trigger_inverse_;
  float delay_ = 0;
  float duration_ = 0.2f;
  float delay_time_ = 0;
  float time_ = 0;
  TkxAnimationType animation_type_ = kxAnimationIn;
  TkxInterpolationType interpolation_ = kxInterpolationLinear;
  bool auto_reverse_ = false;
  bool enabled_ = false;
  bool inverse_ = false;
  bool hide_on_finish_ = false;
  bool loop_ = false;
  bool running_ = false;
};

// Pumps the toolkit's event loop while `animation` runs, yielding the processor between rounds;
// without an event loop (headless) it steps the frame timer itself. Handlers run re-entrantly
// meanwhile. Returns false when the animation was freed during the wait.
bool WaitForAnimation(TkxAnimation& animation);

// Starts every animation of the tree under `root` (root included) whose Enabled is true: for
// hosts that read a description in design state and attach it to a scene before it may run.
void StartEnabledAnimations(TkxObject& root);

// Walks the conditions "Name=Value;Name=Value" of a trigger text that name an enumeration or
// Boolean property of `instance`, in order, calling `visit` with whether the property shows that
// value; `visit` returns false to stop the walk. Conditions naming other properties, or none, are
// passed over. Animations and effects read their triggers through it.
void VisitTriggerConditions(TPersistent& instance, std::string_view text,
                            const std::function<bool(bool holds)>& visit);

// The frame timer: one per process, a 33 ms toolkit timer that steps every running animation of
// a scene. Created by the first Start of such an animation, released at shut-down.
class TkxAniThread : public TTimer {
 public:
  // A monotonic clock in milliseconds.
  using TClock = std::function<int64_t()>;

  TkxAniThread();
  ~TkxAniThread() override;

  // The instance, or null before the first animation started.
  static TkxAniThread* Instance();
  // The instance, made when there is none.
  static TkxAniThread& Acquire();
  // Frees the instance (unit finalisation); the animations it listed stay as they are.
  static void Release();
  // Replaces the clock (null restores the system's monotonic clock); the timer's time restarts
  // at 0 from the new clock. Tests and tools use it to step deterministically.
  static void SetClock(TClock clock);

  // Appends `a` unless it is listed already.
  void Add(TkxAnimation* a);
  void Remove(TkxAnimation* a);
  bool Contains(const TkxAnimation* a) const;
  const std::vector<TkxAnimation*>& Animations() const { return animations_; }

  // One tick, as the timer runs it: reads the clock and steps the running animations by the
  // time since the last tick, from the last entry to the first ("caret" animations on every
  // third tick). Nothing when the clock has not advanced.
  void Step();

  // Seconds since the timer's clock started: of the last tick, and the last tick's length.
  float LastTime() const { return static_cast<float>(last_ms_ / 1000.0); }
  float LastStep() const { return last_step_; }
  // Ticks that advanced the time.
  int64_t Steps() const { return steps_; }

 private:
  void restart_clock();

  std::vector<TkxAnimation*> animations_;
  int64_t start_ms_ = 0;
  int64_t last_ms_ = 0;
  float last_step_ = 0;
  int64_t steps_ = 0;
};
