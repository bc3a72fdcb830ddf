// TkxColorAnimation: a colour property (colour text or integer) moved channel by channel, and
// the reading and writing of colour-valued properties that the colour animations share.
#pragma once

#include <string>

#include "kx/animation/kx_ani_property.h"
#include "kx/core/kx_scene_color.h"

// A colour is held in a colour or string property as its text ("#AARRGGBB", or a keyword when
// read) or in an integer property as the word 0xAARRGGBB. False for other kinds and, on
// writing, for read-only properties.
bool ReadColorProperty(TPersistent& object, const TPropInfo& info, TkxColor& color);
bool WriteColorProperty(TPersistent& object, const TPropInfo& info, TkxColor color);

class TkxColorAnimation : public TkxPropertyAnimation {
 public:
  static const TkxPropertyTable Properties;
  TK_CLASS_INFO()

  using TkxPropertyAnimation::TkxPropertyAnimation;

  // Writes InterpolateColor(StartValue, StopValue, NormalizedTime) to the property; nothing
  // when PropertyName resolves to no colour-holding property.
  void ProcessAnimation() override;

  TkxColor StartValue() const { return start_; }
  void SetStartValue(TkxColor v) { start_ = v; }
  TkxColor StopValue() const { return stop_; }
  void SetStopValue(TkxColor v) { stop_ = v; }
  // The published colour texts.
  std::string StartValueText() const;
  void SetStartValueText(const std::string& v);
  std::string StopValueText() const;
  void SetStopValueText(const std::string& v);

 protected:
  void TakeCurrentValue() override;

 private:
  TkxColor start_ = 0;
  TkxColor stop_ = 0;
};
