// TkxEffect: the base of scene effects, non-visual children that change how their visual parent
// is drawn (the parent renders into an off-screen bitmap that the effect processes).
#pragma once

#include <string>
#include <string_view>

#include "kx/core/kx_scene_types.h"
#include "kx/scene/kx_scene_object.h"

class TkxBitmap;
class TkxCanvas;
class TkxVisualObject;

class TkxEffect : public TkxObject {
 public:
  static const TkxPropertyTable Properties;
  TK_CLASS_INFO()

  explicit TkxEffect(TComponent* owner = nullptr);
  ~TkxEffect() override;

  bool Enabled() const { return enabled_; }
  void SetEnabled(bool value);
  // Conditions "Name=Value" separated by ";" that switch Enabled (see ApplyTrigger).
  const std::string& Trigger() const { return trigger_; }
  void SetTrigger(const std::string& value) { trigger_ = value; }

  // Set by subclass constructors. While enabled, a DisablePaint effect's image replaces the
  // object's own drawing, and an AfterPaint effect's images are drawn over the object.
  bool DisablePaint = false;
  bool AfterPaint = false;

  // The rectangle, in the object's local coordinates, that the effect image covers when the
  // object occupies `rect`. The base returns it unchanged.
  virtual TkxRectF GetRect(const TkxRectF& rect);
  // Where the object's own (0, 0) lies inside the effect bitmap: the margin on the left and
  // top. The base needs none.
  virtual TkxPointF GetOffset();
  // Processes the rendered bitmap in place; `canvas` draws on it and `scale` is the object's
  // absolute horizontal scale. The base does nothing.
  virtual void ProcessEffect(TkxCanvas* canvas, TkxBitmap& bitmap, float scale);
  // Sets Enabled from the Trigger conditions when they name `trigger`, reading the states of
  // `instance`.
  virtual void ApplyTrigger(TkxObject* instance, std::string_view trigger);

  // Every property setter calls this after a change: the parent's effect images are out of
  // date and its area (this effect's included, even when switched off) is repainted.
  void UpdateParentEffects();

  // True while a repaint request counts this effect as enabled whatever its state.
  bool CountsAsEnabled() const { return enabled_ || repainting_; }

  void Loaded() override;

 private:
  TkxVisualObject* parent_visual() const;

  std::string trigger_;
  bool enabled_ = true;
  bool repainting_ = false;
};
