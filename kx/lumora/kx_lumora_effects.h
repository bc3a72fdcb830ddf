// The effects library's filters as scene effects: TkxLumoraEffect runs a filter on the effect
// bitmap, and one wrapper class per registered filter ("TkxRippleEffect" wraps "Ripple")
// publishes the filter's numeric parameters as properties.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "kx/scene/kx_scene_effect.h"
#include "qf/qf_core.h"

class TkxLumoraEffect : public TkxEffect {
 public:
  static const TkxPropertyTable Properties;
  static const TClassInfo Class;
  const TClassInfo& ClassType() const override { return *class_; }

  // A wrapper of class `cls`: the filter is the one registered under the class name without
  // "Tkx" and "Effect"; null when there is none.
  TkxLumoraEffect(TComponent* owner, const TClassInfo& cls);
  ~TkxLumoraEffect() override;

  TqfFilter* Filter() const { return filter_.get(); }

  // The windows onto the filter's parameters: 0 and nothing without a filter; the filter clamps
  // what is set. The published properties use the index forms, with the parameter's index in
  // the filter's Values found when the wrapper class was made.
  float GetFloatValue(std::string_view name) const;
  void SetFloatValue(std::string_view name, float v);
  float GetFloatValueAt(int index) const;
  void SetFloatValueAt(int index, float v);
  // Colours are straight 0xAARRGGBB words.
  uint32_t GetColorValue(std::string_view name) const;
  void SetColorValue(std::string_view name, uint32_t v);
  uint32_t GetColorValueAt(int index) const;
  void SetColorValueAt(int index, uint32_t v);

  // Runs the filter on `bitmap` and replaces it by the filter's output.
  void ProcessEffect(TkxCanvas* canvas, TkxBitmap& bitmap, float scale) override;

  // How many times wrappers have run their filters in this process.
  static int64_t FilterRuns();

 private:
  const TClassInfo* class_;
  std::unique_ptr<TqfFilter> filter_;
  // Where the filter takes the picture and gives its result, found once.
  int input_index_ = -1;
  int output_index_ = -1;
};

// The wrapper classes made from the registered filters, in registration order; empty until
// kxLumoraEffectsInitialize has run.
int kxLumoraEffectClassCount();
const TClassInfo& kxLumoraEffectClass(int i);
