// TkxSelectionPoint: the round handle dragged inside its parent, reporting every move.
#include "kx/shapes/kx_objects.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr float kMinGrip = 1, kMaxGrip = 20;
constexpr TkxColor kIdleFill = 0xFFFFFFFF;
constexpr TkxColor kHotFill = 0xFFFF0000;
constexpr TkxColor kOutline = 0xFF1072C5;
// The caption's tag: dark and slightly see-through, so that it reads on any picture.
constexpr TkxColor kCaptionFill = 0xD01B1C1F;
constexpr TkxColor kCaptionText = 0xFFEEEEEE;
constexpr float kCaptionGap = 4, kCaptionPad = 4, kCaptionHeight = 16;
}  // namespace

const TkxPropertyTable TkxSelectionPoint::Properties{
    &TkxVisualObject::Properties,
    {
        tkFloat("GripSize", &TkxSelectionPoint::GripSize, &TkxSelectionPoint::SetGripSize, 3),
        tkBoolean("ParentBounds", &TkxSelectionPoint::ParentBounds,
                  &TkxSelectionPoint::SetParentBounds, true),
        tkString("Caption", &TkxSelectionPoint::Caption, &TkxSelectionPoint::SetCaption),
        tkEvent("OnChange", &TkxSelectionPoint::OnChange),
        tkEvent("OnTrack", &TkxSelectionPoint::OnTrack),
    }};
const TClassInfo TkxSelectionPoint::Class =
    tkClass<TkxSelectionPoint>("TkxSelectionPoint", &TkxVisualObject::Class, &Properties);

TkxSelectionPoint::TkxSelectionPoint(TComponent* owner) : TkxVisualObject(owner) {
  SetWidth(2 * grip_size_);
  SetHeight(2 * grip_size_);
  SetCursor(crHandPoint);
}

void TkxSelectionPoint::SetGripSize(float v) {
  // Not a number counts as the smallest grip rather than poisoning the size.
  v = std::isnan(v) ? kMinGrip : std::clamp(v, kMinGrip, kMaxGrip);
  if (v == grip_size_) return;
  Repaint();
  grip_size_ = v;
  SetWidth(2 * v);
  SetHeight(2 * v);
  Repaint();
}

void TkxSelectionPoint::SetCaption(const std::string& v) {
  if (v == caption_) return;
  Repaint();
  caption_ = v;
  caption_width_ = kxTextWidth(TkxFontData{}, caption_);
  Repaint();
}

TkxRectF TkxSelectionPoint::caption_rect() const {
  if (caption_.empty()) return {};
  // Below and to the right of the grip, clear of the focus ring.
  const float left = grip_size_ + kCaptionGap, top = grip_size_ + kCaptionGap;
  return {left, top, left + caption_width_ + 2 * kCaptionPad, top + kCaptionHeight};
}

void TkxSelectionPoint::SetWidth(float) {
  TkxVisualObject::SetWidth(2 * grip_size_);
}

void TkxSelectionPoint::SetHeight(float) {
  TkxVisualObject::SetHeight(2 * grip_size_);
}

void TkxSelectionPoint::RecalcMatrix() {
  // Position is the centre: no shift by half the size, and turning happens about the centre.
  TkxMatrix m = TkxMatrix::Scaling(Scale()->X(), Scale()->Y());
  if (RotateAngle() != 0) m = m * TkxMatrix::Rotation(RotateAngle());
  set_local_matrix(m * TkxMatrix::Translation(Position()->X(), Position()->Y()));
}

bool TkxSelectionPoint::PointInObject(TkxPointF local) const {
  return std::fabs(local.X) < grip_size_ && std::fabs(local.Y) < grip_size_;
}

TkxRectF TkxSelectionPoint::UpdateRect() const {
  // The handle's rectangle grown by the grip and a pixel, which covers the outline's spill and,
  // for the smallest grips, the focus ring.
  const float r = std::max(2 * grip_size_ + 1, grip_size_ + 4);
  const TkxRectF tag = caption_rect();
  return {-r, -r, std::max(r, tag.Right + 1), std::max(r, tag.Bottom + 1)};
}

void TkxSelectionPoint::MouseDown(TkxMouseButton button, unsigned shift, float x, float y) {
  TkxVisualObject::MouseDown(button, shift, x, y);
  if (button != kxMbLeft) return;
  pressed_ = true;
  Repaint();
}

void TkxSelectionPoint::MouseMove(unsigned shift, float x, float y) {
  TkxVisualObject::MouseMove(shift, x, y);
  TkxVisualObject* parent = ParentVisual();
  if (!pressed_ || !parent) return;
  TkxPointF p = LocalMatrix().Transform({x, y});
  if (parent_bounds_) {
    p.X = std::clamp(p.X, 0.0f, std::max(parent->Width(), 0.0f));
    p.Y = std::clamp(p.Y, 0.0f, std::max(parent->Height(), 0.0f));
  }
  Position()->SetPoint(p);
  OnTrack(this);
}

void TkxSelectionPoint::MouseUp(TkxMouseButton button, unsigned shift, float x, float y) {
  TkxVisualObject::MouseUp(button, shift, x, y);
  if (!pressed_ || button != kxMbLeft) return;
  pressed_ = false;
  Repaint();
  OnChange(this);
}

void TkxSelectionPoint::MouseEnter() {
  TkxVisualObject::MouseEnter();
  Repaint();
}

void TkxSelectionPoint::MouseLeave() {
  TkxVisualObject::MouseLeave();
  Repaint();
}

void TkxSelectionPoint::Paint(TkxCanvas& canvas) {
  const float g = grip_size_;
  const TkxRectF r{-g, -g, g, g};
  const float opacity = AbsoluteOpacity();
  // Red while the pointer is on it, while it is dragged, or while it is the focused object.
  const bool hot = IsMouseOver() || pressed_ || IsFocused();
  canvas.Fill = TkxBrushData{};
  canvas.Fill.Color = hot ? kHotFill : kIdleFill;
  canvas.FillEllipse(r, opacity);
  canvas.Stroke = TkxBrushData{};
  canvas.Stroke.Color = kOutline;
  // A handle being dragged has a heavier outline, so that holding it differs from hovering.
  canvas.StrokeThickness = pressed_ ? 2 : 1;
  canvas.StrokeDash = TkxStrokeDash::kxDashSolid;
  canvas.DrawEllipse(r, opacity);
  // The focused handle has a ring around it, as focused controls have a blue outline.
  if (IsFocused()) {
    canvas.StrokeThickness = 1;
    canvas.DrawEllipse({-g - 2.5f, -g - 2.5f, g + 2.5f, g + 2.5f}, opacity);
  }
  // At rest the tag would hide part of the picture the handle acts on.
  if (caption_.empty() || !pressed_) return;
  const TkxRectF tag = caption_rect();
  canvas.Fill = TkxBrushData{};
  canvas.Fill.Color = kCaptionFill;
  canvas.FillRect(tag, 3, 3, kxAllCorners, opacity);
  canvas.Fill.Color = kCaptionText;
  canvas.Font = TkxFontData{};
  canvas.FillText(tag, caption_, false, opacity, TkxTextAlign::kxTextCenter,
                  TkxTextAlign::kxTextCenter);
}
