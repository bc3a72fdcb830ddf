// TkxRectAnimation: a bounds property (four floats, such as Margins or Padding) moved side by
// side between two published bounds.
#pragma once

#include "kx/animation/kx_ani_property.h"
#include "kx/scene/kx_scene_visual.h"

class TkxRectAnimation : public TkxPropertyAnimation {
 public:
  static const TkxPropertyTable Properties;
  TK_CLASS_INFO()

  using TkxPropertyAnimation::TkxPropertyAnimation;

  // Writes InterpolateRect(StartValue, StopValue, NormalizedTime) to the TkxBounds that the
  // property holds; nothing when it holds none.
  void ProcessAnimation() override;

  TkxBounds* StartValue() { return &start_; }
  TkxBounds* StopValue() { return &stop_; }

 protected:
  void TakeCurrentValue() override;

 private:
  TkxBounds* target_bounds() const;

  TkxBounds start_;
  TkxBounds stop_;
};
