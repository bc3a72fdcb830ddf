// TkxAniIndicator: the spinning activity indicator, lines or dots driven by a float animation.
#pragma once

#include "kx/styles/kx_scene_control.h"

class TkxFloatAnimation;

enum TkxAniIndicatorStyle : int { kxAniIndicatorLine, kxAniIndicatorCircle };
extern const TEnumInfo kxAniIndicatorStyleInfo;

class TkxAniIndicator : public TkxControl {
 public:
  static const TkxPropertyTable Properties;
  TK_CLASS_INFO()
  explicit TkxAniIndicator(TComponent* owner = nullptr);

  // Runs (true) or stops (false) the spinning; the indicator is drawn in both states.
  void SetEnabled(bool v) override;
  TkxAniIndicatorStyle Style() const { return style_; }
  void SetStyle(TkxAniIndicatorStyle v);
  // The inner object whose rotate angle is the indicator's clock, and its animation.
  TkxVisualObject* Inner() const { return inner_; }
  TkxFloatAnimation* Animation() const { return animation_; }
  void Loaded() override;

 protected:
  void Paint(TkxCanvas& canvas) override;

 private:
  void run(bool on);

  TkxVisualObject* inner_ = nullptr;
  TkxFloatAnimation* animation_ = nullptr;
  TkxAniIndicatorStyle style_ = kxAniIndicatorLine;
  // An enabled indicator that could not start yet (it was in no scene) starts when first painted.
  bool start_pending_ = false;
};
