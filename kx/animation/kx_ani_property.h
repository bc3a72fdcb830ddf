// TkxPropertyAnimation: what the animation classes that write one property of their parent share:
// the published PropertyName, resolved once per run, and the StartFromCurrent switch.
#pragma once

#include <string>

#include "kx/animation/kx_scene_animation.h"

// Not registered: only its subclasses are made by name. A subclass publishes StartFromCurrent
// when it reads its start value from the property.
class TkxPropertyAnimation : public TkxAnimation {
 public:
  static const TkxPropertyTable Properties;
  TK_CLASS_INFO()

  using TkxAnimation::TkxAnimation;

  // Resolves PropertyName from the parent when nothing is resolved yet, takes the property's
  // current value as the start value when StartFromCurrent is set, then starts. A delayed
  // animation runs this again when its delay has elapsed, so the value is read at that moment.
  void Start() override;
  // Stops, then forgets the resolved property: the next Start resolves the path again.
  void Stop() override;

  const std::string& PropertyName() const { return property_name_; }
  void SetPropertyName(const std::string& v);
  bool StartFromCurrent() const { return start_from_current_; }
  void SetStartFromCurrent(bool v) { start_from_current_ = v; }

 protected:
  // Copies the resolved property's current value into the start value; called by Start when
  // StartFromCurrent is set. Nothing when the property is missing or of another kind.
  virtual void TakeCurrentValue() {}
  // The object held by the resolved property when it is object-valued (a bounds, a brush, a
  // bitmap), else null.
  TPersistent* TargetObjectValue() const;

 private:
  std::string property_name_;
  bool start_from_current_ = false;
};
