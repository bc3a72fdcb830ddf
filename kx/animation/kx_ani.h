// kx_ani: the animation classes that animate a named property of their parent (float values
// first), and the unit's registration.
#pragma once

#include <string>

#include "kx/animation/kx_ani_property.h"

// Moves a float property, named by a path from the parent ("Opacity", "Position.X"), from
// StartValue to StopValue.
class TkxFloatAnimation : public TkxPropertyAnimation {
 public:
  static const TkxPropertyTable Properties;
  TK_CLASS_INFO()
  explicit TkxFloatAnimation(TComponent* owner = nullptr);

  void ProcessAnimation() override;

  float StartValue() const { return start_value_; }
  void SetStartValue(float v) { start_value_ = v; }
  float StopValue() const { return stop_value_; }
  void SetStopValue(float v) { stop_value_ = v; }

 protected:
  void TakeCurrentValue() override;

 private:
  float start_value_ = 0;
  float stop_value_ = 0;
};
