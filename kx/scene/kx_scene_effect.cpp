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

void TkxVisualObject::PaintEffects(TkxCanvas& canvas, const TkxMatrix& m) {
  // The tree being painted is enough: canvases come from the bitmaps, not from the host.
  if (ChildrenCount() == 0 || !has_effect_) return;
  canvas.SaveState();
  const TkxRectF local = LocalRect();
  const float opacity = AbsoluteOpacity();
  if (update_effects_) {
    const TkxPointF s = AbsoluteScale();
    for (TkxObject* child : ChildList()) {
      auto* effect = dynamic_cast<TkxEffect*>(child);
      if (!effect || !effect->Enabled()) continue;
      TkxRectF r = effect->GetRect(local);
      r = {r.Left * s.X, r.Top * s.Y, r.Right * s.X, r.Bottom * s.Y};
      // A rectangle beyond the largest picture (or not a number) is treated like one under a
      // pixel: no image, rather than an allocation the process cannot make.
      const float fw = r.Right - r.Left, fh = r.Bottom - r.Top;
      const bool fits = fw >= 1 && fh >= 1 && fw <= kMaxEffectSide && fh <= kMaxEffectSide;
      const int w = fits ? static_cast<int>(fw) : 0, h = fits ? static_cast<int>(fh) : 0;
      if (!effect_bitmap_) effect_bitmap_ = std::make_unique<TkxBitmap>();
      effect_bitmap_->SetSize(w, h);
      TkxCanvas* bc = effect_bitmap_->Canvas();
      if (!bc) continue;  // less than a pixel: nothing to draw
      const TkxPointF o = effect->GetOffset();
      bc->SaveState();
      if (bc->BeginScene()) {
        bc->Clear(0);
        bc->SetMatrix({});
        rendering_effect_ = true;
        paint_content(*bc, TkxMatrix::Translation(o.X, o.Y) * TkxMatrix::Scaling(s.X, s.Y));
        rendering_effect_ = false;
        bc->EndScene();
      }
      bc->RestoreState();
      effect->ProcessEffect(bc, *effect_bitmap_, s.X);
      if (effect_bitmap_->IsEmpty()) continue;
      r = {r.Left / s.X, r.Top / s.Y, r.Right / s.X, r.Bottom / s.Y};
      canvas.SetMatrix(m);
      const TkxBitmap& bmp = *effect_bitmap_;
      canvas.DrawBitmap(bmp,
                        {0, 0, static_cast<float>(bmp.Width()), static_cast<float>(bmp.Height())},
                        r, opacity, RotateAngle() == 0);
    }
    update_effects_ = false;
  } else if (effect_bitmap_ && !effect_bitmap_->IsEmpty()) {
    // One cached image per object: with several effects, the last one processed is drawn at
    // every effect's rectangle.
    canvas.SetMatrix(m);
    const TkxBitmap& bmp = *effect_bitmap_;
    const TkxRectF src{0, 0, static_cast<float>(bmp.Width()), static_cast<float>(bmp.Height())};
    for (TkxObject* child : ChildList()) {
      auto* effect = dynamic_cast<TkxEffect*>(child);
      // Sampled as when the image was made, so that a repaint from the cache shows the same
      // pixels.
      if (effect && effect->Enabled())
        canvas.DrawBitmap(bmp, src, effect->GetRect(local), opacity, RotateAngle() == 0);
    }
  }
  canvas.RestoreState();
}

void kxSceneEffectInitialize() {
  RegisterClass(TkxEffect::Class);
}
