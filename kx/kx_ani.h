// kx_ani: the animation classes that animate a named property of their parent (float values
// first), and the unit's registration.
#pragma once

#include <string>

#include "kx/kx_scene_animation.h"

// Moves a float property, named by a path from the parent ("Opacity", "Position.X"), from
// StartValue to StopValue.
class TkxFloatAnimation : public TkxAnimation {
 public:
  static const TkxPropertyTable Properties;
  TK_CLASS_INFO()
  explicit TkxFloatAnimation(TComponent* owner = nullptr);

  // Resolves the path (once), reads the start value when StartFromCurrent, then starts.
  void Start() override;
  // Stops, then forgets the resolved target: the next Start resolves the path again.
  void Stop() override;
  void ProcessAnimation() override;

  float StartValue() const { return start_value_; }
  void SetStartValue(float v) { start_value_ = v; }
  float StopValue() const { return stop_value_; }
  void SetStopValue(float v) { stop_value_ = v; }
  bool StartFromCurrent() const { return start_from_current_; }
  void SetStartFromCurrent(bool v) { start_from_current_ = v; }
  const std::string& PropertyName() const { return property_name_; }
  // A new path is resolved at the next Start.
  void SetPropertyName(const std::string& v);

 private:
  std::string property_name_;
  float start_value_ = 0;
  float stop_value_ = 0;
  bool start_from_current_ = false;
};

// Unit initialisation (registers the animation classes under "Animations") and finalisation
// (frees the frame timer).
void kxAniInitialize();
void kxAniFinalize();
