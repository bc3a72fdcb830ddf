// TkxEffect, the effect state of visual objects (HasEffect, the cached effect image) and the
// painting of effect images behind, instead of or over their object.
#include "kx/scene/kx_scene_effect.h"

#include "kx/kx_units_p.h"

#include <algorithm>
#include <cmath>

#include "kx/canvas/kx_scene_canvas.h"
#include "kx/picture/kx_scene_bitmap.h"
#include "kx/picture/kx_scene_codec.h"
#include "kx/scene/kx_scene_visual.h"
#include "tk/tk_strings.h"

namespace {

// The largest effect image side: the largest picture the framework makes.
constexpr float kMaxEffectSide = TkxFilter::kMaxPictureSide;
// The largest whole image of an effect made only where it can show: beyond this, float
// coordinates no longer hold whole pixels.
constexpr float kMaxPartedSide = 1 << 24;

}  // namespace

// ---- TkxEffect ----

const TkxPropertyTable TkxEffect::Properties{
    &TkxObject::Properties,
    {
        tkBoolean("Enabled", &TkxEffect::Enabled, &TkxEffect::SetEnabled, true),
        tkString("Trigger", &TkxEffect::Trigger, &TkxEffect::SetTrigger),
    }};
const TClassInfo TkxEffect::Class = tkClass<TkxEffect>("TkxEffect", &TkxObject::Class, &Properties);

TkxEffect::TkxEffect(TComponent* owner) : TkxObject(owner) {}

TkxEffect::~TkxEffect() {
  // Leaves the parent while still an effect, so that the parent recomputes HasEffect.
  SetParent(nullptr);
}

TkxVisualObject* TkxEffect::parent_visual() const {
  return dynamic_cast<TkxVisualObject*>(Parent());
}

void TkxEffect::SetEnabled(bool value) {
  if (value == enabled_) return;
  enabled_ = value;
  if (TkxVisualObject* parent = parent_visual()) parent->RecalcHasEffect();
  UpdateParentEffects();
}

void TkxEffect::Loaded() {
  TkxObject::Loaded();
  if (TkxVisualObject* parent = parent_visual()) parent->RecalcHasEffect();
}

TkxRectF TkxEffect::GetRect(const TkxRectF& rect) {
  return rect;
}

TkxPointF TkxEffect::GetOffset() {
  return {0, 0};
}

void TkxEffect::ProcessEffect(TkxCanvas*, TkxBitmap&, float) {}

int TkxEffect::Reach(float) {
  return kWholeImage;
}

void TkxEffect::UpdateParentEffects() {
  if (IsLoading()) return;
  TkxVisualObject* parent = parent_visual();
  if (!parent) return;
  // Counted as enabled while the request is made, so that switching an effect off also
  // repaints the area its image covered.
  repainting_ = true;
  parent->Repaint();
  repainting_ = false;
}

void TkxEffect::ApplyTrigger(TkxObject* instance, std::string_view trigger) {
  if (trigger_.empty() || !instance) return;
  if (LowerCase(trigger_).find(LowerCase(trigger)) == std::string::npos) return;
  // The last condition that names an enumeration (or Boolean) property decides; unlike the
  // triggers of animations, earlier conditions need not hold.
  bool result = false;
  VisitTriggerConditions(*instance, trigger_, [&result](bool holds) {
    result = holds;
    return true;
  });
  SetEnabled(result);
}

// ---- TkxObject: trigger walk ----

void TkxObject::ApplyTriggerEffect(TkxObject* instance, std::string_view trigger) {
  for (TkxObject* child : ChildList()) {
    if (auto* effect = dynamic_cast<TkxEffect*>(child)) {
      effect->ApplyTrigger(instance, trigger);
    } else if (auto* v = dynamic_cast<TkxVisualObject*>(child)) {
      if (v->Locked() && !v->HitTest()) v->ApplyTriggerEffect(instance, trigger);
    }
  }
}

void TkxObject::RaiseTrigger(std::string_view trigger) {
  StartTriggerAnimation(this, trigger);
  ApplyTriggerEffect(this, trigger);
}

// ---- TkxVisualObject: effect state and painting ----

void TkxVisualObject::RecalcHasEffect() {
  bool any = false;
  if (has_effect_children_)
    for (TkxObject* child : ChildList())
      if (auto* effect = dynamic_cast<TkxEffect*>(child); effect && effect->Enabled()) any = true;
  if (any == has_effect_) return;
  has_effect_ = any;
  if (any) {
    update_effects_ = true;
    Repaint();
  }
}

void TkxVisualObject::InvalidateEffects(bool self) {
  if (self && has_effect_) update_effects_ = true;
  for (TkxVisualObject* p = ParentVisual(); p; p = p->ParentVisual())
    if (p->has_effect_) p->update_effects_ = true;
}

TkxPointF TkxVisualObject::AbsoluteScale() const {
  TkxPointF s{1, 1};
  for (const TkxVisualObject* p = this; p; p = p->ParentVisual()) {
    s.X *= p->scale_.X();
    s.Y *= p->scale_.Y();
  }
  return s;
}

void TkxVisualObject::effect_flags(bool& disable_paint, bool& after_paint) const {
  for (TkxObject* child : ChildList()) {
    auto* effect = dynamic_cast<TkxEffect*>(child);
    if (!effect || !effect->Enabled()) continue;
    disable_paint = disable_paint || effect->DisablePaint;
    after_paint = after_paint || effect->AfterPaint;
  }
}

TkxRectF TkxVisualObject::effects_update_rect(const TkxRectF& r) const {
  TkxRectF out = r;
  if (!has_effect_children_) return out;
  for (TkxObject* child : ChildList()) {
    auto* effect = dynamic_cast<TkxEffect*>(child);
    if (!effect || !effect->CountsAsEnabled()) continue;
    const TkxRectF e = effect->GetRect(LocalRect());
    out = {std::min(out.Left, e.Left), std::min(out.Top, e.Top), std::max(out.Right, e.Right),
           std::max(out.Bottom, e.Bottom)};
  }
  return out;
}

TkxBitmap* TkxVisualObject::EffectBitmap() const {
  return effect_image_ ? &effect_image_->Bitmap : nullptr;
}

namespace {

// The whole image of an effect covers `rect` (local coordinates) with `w` x `h` pixels; these
// are the pixels of it that can show on `canvas`, where the object's matrix is `m`.
TkxPixelRect shown_pixels(const TkxCanvas& canvas, const TkxMatrix& m, const TkxRectF& rect, int w,
                          int h) {
  const TkxPixelRect whole{0, 0, w, h};
  const TkxBitmap& target = canvas.Bitmap();
  const TkxRectF device{0, 0, static_cast<float>(target.Width()),
                        static_cast<float>(target.Height())};
  const TkxRectF local = m.Inverse().TransformRect(device);
  const double kx = (static_cast<double>(rect.Right) - rect.Left) / w;
  const double ky = (static_cast<double>(rect.Bottom) - rect.Top) / h;
  const double left = std::floor((local.Left - rect.Left) / kx);
  const double top = std::floor((local.Top - rect.Top) / ky);
  const double right = std::ceil((local.Right - rect.Left) / kx);
  const double bottom = std::ceil((local.Bottom - rect.Top) / ky);
  // A transform that gives no numbers leaves nothing to go by: all of it may show.
  if (!(left <= right && top <= bottom)) return whole;
  return {static_cast<int>(std::clamp(left, 0.0, static_cast<double>(w))),
          static_cast<int>(std::clamp(top, 0.0, static_cast<double>(h))),
          static_cast<int>(std::clamp(right, 0.0, static_cast<double>(w))),
          static_cast<int>(std::clamp(bottom, 0.0, static_cast<double>(h)))};
}

// `shown` grown by `reach` on every side, within the whole image.
TkxPixelRect grown_within(const TkxPixelRect& shown, int reach, int w, int h) {
  if (shown.IsEmpty()) return {};
  const int64_t r = reach;
  return {static_cast<int>(std::max<int64_t>(0, shown.Left - r)),
          static_cast<int>(std::max<int64_t>(0, shown.Top - r)),
          static_cast<int>(std::min<int64_t>(w, shown.Right + r)),
          static_cast<int>(std::min<int64_t>(h, shown.Bottom + r))};
}

// Where the part `made` of a whole image of `w` x `h` pixels over `rect` lies, in local
// coordinates. The whole image lands exactly on `rect`.
TkxRectF part_rect(const TkxRectF& rect, int w, int h, const TkxPixelRect& made) {
  const float kx = (rect.Right - rect.Left) / static_cast<float>(w);
  const float ky = (rect.Bottom - rect.Top) / static_cast<float>(h);
  return {made.Left == 0 ? rect.Left : rect.Left + static_cast<float>(made.Left) * kx,
          made.Top == 0 ? rect.Top : rect.Top + static_cast<float>(made.Top) * ky,
          made.Right == w ? rect.Right : rect.Left + static_cast<float>(made.Right) * kx,
          made.Bottom == h ? rect.Bottom : rect.Top + static_cast<float>(made.Bottom) * ky};
}

// The pixel size of an effect's whole image at scale `s`, or false when it has none: less
// than a pixel, not a number, or beyond what can be made (whole, or in parts when the effect
// has a reach).
bool whole_size(const TkxRectF& rect, TkxPointF s, bool in_parts, int& w, int& h) {
  const float fw = (rect.Right - rect.Left) * s.X, fh = (rect.Bottom - rect.Top) * s.Y;
  const float most = in_parts ? kMaxPartedSide : kMaxEffectSide;
  if (!(fw >= 1 && fh >= 1 && fw <= most && fh <= most)) return false;
  w = static_cast<int>(fw);
  h = static_cast<int>(fh);
  return true;
}

}  // namespace

bool TkxVisualObject::effect_image_covers(const TkxCanvas& canvas, const TkxMatrix& m) const {
  if (!effect_image_) return false;
  const TkxEffectImage& image = *effect_image_;
  const TkxPointF s = AbsoluteScale();
  for (TkxObject* child : ChildList()) {
    auto* effect = dynamic_cast<TkxEffect*>(child);
    if (!effect || !effect->Enabled()) continue;
    const TkxRectF r = effect->GetRect(LocalRect());
    int w = 0, h = 0;
    if (!whole_size(r, s, true, w, h)) continue;
    if (w != image.Width || h != image.Height) return false;
    if (!image.Shown.Contains(shown_pixels(canvas, m, r, w, h))) return false;
  }
  return true;
}

void TkxVisualObject::make_effect_image(TkxEffect& effect, const TkxRectF& rect,
                                        const TkxCanvas& canvas, const TkxMatrix& m) {
  if (!effect_image_) effect_image_ = std::make_unique<TkxEffectImage>();
  TkxEffectImage& image = *effect_image_;
  // Until it is made again, the image is empty and holds nothing.
  image.Width = image.Height = 0;
  image.Made = image.Shown = {};
  image.Bitmap.SetSize(0, 0);
  const TkxPointF s = AbsoluteScale();
  const int reach = effect.Reach(std::max(std::fabs(s.X), std::fabs(s.Y)));
  int w = 0, h = 0;
  if (!whole_size(rect, s, reach >= 0, w, h)) return;
  const TkxPixelRect whole{0, 0, w, h};
  const TkxPixelRect shown = reach >= 0 ? shown_pixels(canvas, m, rect, w, h) : whole;
  const TkxPixelRect made = reach >= 0 ? grown_within(shown, reach, w, h) : whole;
  const int mw = made.Right - made.Left, mh = made.Bottom - made.Top;
  // Nothing can show, or what would be made exceeds the pictures the process makes.
  if (made.IsEmpty() || mw > kMaxEffectSide || mh > kMaxEffectSide ||
      uint64_t(mw) * uint64_t(mh) > TkxFilter::MaxPixels())
    return;
  image.Width = w;
  image.Height = h;
  image.Made = made;
  image.Shown = shown;
  image.Bitmap.SetSize(mw, mh);
  TkxCanvas* bc = image.Bitmap.Canvas();
  if (!bc) return;
  const TkxPointF o = effect.GetOffset();
  bc->SaveState();
  if (bc->BeginScene()) {
    bc->Clear(0);
    bc->SetMatrix({});
    rendering_effect_ = true;
    paint_content(*bc, TkxMatrix::Translation(o.X, o.Y) * TkxMatrix::Scaling(s.X, s.Y) *
                           TkxMatrix::Translation(static_cast<float>(-made.Left),
                                                  static_cast<float>(-made.Top)));
    rendering_effect_ = false;
    bc->EndScene();
  }
  bc->RestoreState();
  effect.ProcessEffect(bc, image.Bitmap, s.X);
}

void TkxVisualObject::PaintEffects(TkxCanvas& canvas, const TkxMatrix& m) {
  // The tree being painted is enough: canvases come from the bitmaps, not from the host.
  if (ChildrenCount() == 0 || !has_effect_) return;
  canvas.SaveState();
  const TkxRectF local = LocalRect();
  const float opacity = AbsoluteOpacity();
  // A cached part that no longer holds what can show (the object or the view moved) is made
  // again, like an image out of date.
  if (!update_effects_ && !effect_image_covers(canvas, m)) update_effects_ = true;
  if (update_effects_) {
    for (TkxObject* child : ChildList()) {
      auto* effect = dynamic_cast<TkxEffect*>(child);
      if (!effect || !effect->Enabled()) continue;
      const TkxRectF r = effect->GetRect(local);
      make_effect_image(*effect, r, canvas, m);
      const TkxEffectImage& image = *effect_image_;
      if (image.Bitmap.IsEmpty()) continue;
      canvas.SetMatrix(m);
      const TkxBitmap& bmp = image.Bitmap;
      canvas.DrawBitmap(
          bmp, {0, 0, static_cast<float>(bmp.Width()), static_cast<float>(bmp.Height())},
          part_rect(r, image.Width, image.Height, image.Made), opacity, RotateAngle() == 0);
    }
    update_effects_ = false;
  } else if (effect_image_ && !effect_image_->Bitmap.IsEmpty()) {
    // One cached image per object: with several effects, the last one processed is drawn at
    // every effect's rectangle.
    canvas.SetMatrix(m);
    const TkxEffectImage& image = *effect_image_;
    const TkxBitmap& bmp = image.Bitmap;
    const TkxRectF src{0, 0, static_cast<float>(bmp.Width()), static_cast<float>(bmp.Height())};
    for (TkxObject* child : ChildList()) {
      auto* effect = dynamic_cast<TkxEffect*>(child);
      // Sampled as when the image was made, so that a repaint from the cache shows the same
      // pixels.
      if (effect && effect->Enabled())
        canvas.DrawBitmap(bmp, src,
                          part_rect(effect->GetRect(local), image.Width, image.Height, image.Made),
                          opacity, RotateAngle() == 0);
    }
  }
  canvas.RestoreState();
}

void kxSceneEffectInitialize() {
  RegisterClass(TkxEffect::Class);
}
