// TkxEffect: the base of scene effects, non-visual children that change how their visual parent
// is drawn (the parent renders into an off-screen bitmap that the effect processes).
#pragma once

#include <string>
#include <string_view>

#include "kx/core/kx_scene_types.h"
#include "kx/picture/kx_scene_bitmap.h"
#include "kx/scene/kx_scene_object.h"

class TkxCanvas;
class TkxVisualObject;

// A rectangle of whole pixels, right and bottom excluded.
struct TkxPixelRect {
  int Left = 0, Top = 0, Right = 0, Bottom = 0;
  bool IsEmpty() const { return Right <= Left || Bottom <= Top; }
  // An empty rectangle lies in every other.
  bool Contains(const TkxPixelRect& r) const {
    return r.IsEmpty() ||
           (r.Left >= Left && r.Top >= Top && r.Right <= Right && r.Bottom <= Bottom);
  }
  friend bool operator==(const TkxPixelRect&, const TkxPixelRect&) = default;
};

// The cached effect image of a visual object: the part Made of a whole image of Width x Height
// pixels. It was made when Shown (within Made, by at least the effect's reach from every edge
// that is not the whole image's) was what the canvas could show; while that still holds, the
// cache draws the same pixels the whole image would.
struct TkxEffectImage {
  TkxBitmap Bitmap;
  int Width = 0, Height = 0;
  TkxPixelRect Made, Shown;
};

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
  // How far, in pixels of the effect bitmap at absolute scale `scale`, a processed pixel may lie
  // from the drawn pixels it is made from (its margin, shift and blur radius). Only the part of
  // the image that can show, grown by this much, is then made. kWholeImage (the base's answer)
  // when a pixel may depend on any other or on the image's size, as a filter's coordinates do:
  // such images are always made whole.
  virtual int Reach(float scale);
  static constexpr int kWholeImage = -1;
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
