// TkxVisualObject: properties, transforms, painting of the tree, invalidation and input hooks.
#include "kx/scene/kx_scene_visual.h"

#include <algorithm>
#include <cmath>

#include "kx/core/kx_scene_encodings.h"
#include "kx/picture/kx_scene_bitmap.h"
#include "kx/scene/kx_scene_effect.h"

// Keeps the place, size and look of the objects in a visual tree, paints them, finds the object
// under a point and passes input on to handlers. Setters compare first, store the value, refresh
// the cached local matrix where geometry changed, then ask the host held by the topmost visual
// object to repaint. Outside loading, a change that affects layout also realigns the container or
// the children. Painting multiplies matrices on the way down from parent to child, while hit
// testing visits children in reverse painting order. Both rely on local_matrix_, so code that
// changes geometry silently must call RecalcMatrix itself.
const TEnumInfo kxAlignInfo{"TkxAlign",
                            {
#define KX_ALIGN(name) #name,
#include "kx/scene/kx_scene_align.def"
#undef KX_ALIGN
                            }};
// SetAlign accepts the range kaNone to kaFitRight, so a name added or removed before kaFitRight in
// the .def stops the build here. One appended after it passes this check but is refused by
// SetAlign.
static_assert(kaFitRight == 23, "TkxAlign has 24 values, 0 to 23");

// ---- TkxPosition ----

const TPropertyTable TkxPosition::Properties{
    &TPersistent::Properties,
    {
        tkFloat("X", &TkxPosition::X, &TkxPosition::SetX),
        tkFloat("Y", &TkxPosition::Y, &TkxPosition::SetY),
        tkString("Point", &TkxPosition::PointText, &TkxPosition::SetPointText, "(0,0)"),
    }};
const TClassInfo TkxPosition::Class =
    tkClass<TkxPosition>("TkxPosition", &TPersistent::Class, &Properties);

// Goes through SetPoint, so the comparison and the notification stay in one place.
void TkxPosition::SetX(float v) {
  SetPoint({v, y_});
}
void TkxPosition::SetY(float v) {
  SetPoint({x_, v});
}
std::string TkxPosition::PointText() const {
  return PointToText(Point());
}
void TkxPosition::SetPointText(const std::string& text) {
  SetPoint(TextToPoint(text));
}
void TkxPosition::SetPoint(TkxPointF p) {
  if (p.X == x_ && p.Y == y_) return;
  x_ = p.X;
  y_ = p.Y;
  // Called after both coordinates are stored, so the handler reads the new point; it may be empty
  // on a position without an owner.
  if (OnChange) OnChange();
}

// ---- TkxBounds ----

const TPropertyTable TkxBounds::Properties{
    &TPersistent::Properties,
    {
        tkFloat("Left", &TkxBounds::Left, &TkxBounds::SetLeft),
        tkFloat("Top", &TkxBounds::Top, &TkxBounds::SetTop),
        tkFloat("Right", &TkxBounds::Right, &TkxBounds::SetRight),
        tkFloat("Bottom", &TkxBounds::Bottom, &TkxBounds::SetBottom),
        tkString("Rect", &TkxBounds::RectText, &TkxBounds::SetRectText, "(0,0,0,0)"),
    }};
const TClassInfo TkxBounds::Class =
    tkClass<TkxBounds>("TkxBounds", &TPersistent::Class, &Properties);

// The four side setters and the text setter end here, so a new side value notifies once and an
// unchanged rectangle not at all.
void TkxBounds::SetRect(const TkxRectF& r) {
  if (r == r_) return;
  r_ = r;
  if (OnChange) OnChange();
}
std::string TkxBounds::RectText() const {
  return RectToText(r_);
}
void TkxBounds::SetRectText(const std::string& text) {
  SetRect(TextToRect(text));
}

// ---- TkxVisualObject ----

const TkxPropertyTable TkxVisualObject::Properties{
    &TkxObject::Properties,
    {
        tkEnum("Align", kxAlignInfo, &TkxVisualObject::Align, &TkxVisualObject::SetAlign, kaNone),
        tkObject("Position", &TkxVisualObject::Position),
        tkFloat("Width", &TkxVisualObject::Width, &TkxVisualObject::SetWidth),
        tkFloat("Height", &TkxVisualObject::Height, &TkxVisualObject::SetHeight),
        tkObject("Padding", &TkxVisualObject::Padding),
        tkObject("Margins", &TkxVisualObject::Margins),
        tkObject("Scale", &TkxVisualObject::Scale),
        tkFloat("RotateAngle", &TkxVisualObject::RotateAngle, &TkxVisualObject::SetRotateAngle),
        tkFloat("Opacity", &TkxVisualObject::Opacity, &TkxVisualObject::SetOpacity, 1),
        tkBoolean("Visible", &TkxVisualObject::Visible, &TkxVisualObject::SetVisible, true),
        tkBoolean("HitTest", &TkxVisualObject::HitTest, &TkxVisualObject::SetHitTest, true),
        tkBoolean("Locked", &TkxVisualObject::Locked, &TkxVisualObject::SetLocked, false),
        tkBoolean("ClipChildren", &TkxVisualObject::ClipChildren, &TkxVisualObject::SetClipChildren,
                  false),
        tkEnum("Cursor", tkCursorInfo, &TkxVisualObject::Cursor, &TkxVisualObject::SetCursor,
               crDefault),
        // Read-only states, named by the triggers that style animations answer.
        tkBoolean("IsMouseOver", &TkxVisualObject::IsMouseOver, nullptr),
        tkBoolean("IsFocused", &TkxVisualObject::IsFocused, nullptr),
        tkBoolean("IsVisible", &TkxVisualObject::IsVisible, nullptr),
        tkEvent("OnClick", &TkxVisualObject::OnClick),
        tkEvent("OnMouseEnter", &TkxVisualObject::OnMouseEnter),
        tkEvent("OnMouseLeave", &TkxVisualObject::OnMouseLeave),
        tkEvent("OnEnter", &TkxVisualObject::OnEnter),
        tkEvent("OnExit", &TkxVisualObject::OnExit),
    }};
const TClassInfo TkxVisualObject::Class =
    tkClass<TkxVisualObject>("TkxVisualObject", &TkxObject::Class, &Properties);

TkxVisualObject::TkxVisualObject(TComponent* owner) : TkxObject(owner) {
  position_.OnChange = [this] { position_changed(); };
  scale_.OnChange = [this] {
    RecalcMatrix();
    Repaint();
  };
  // Padding concerns this object's place in its container, so the container realigns; Margins
  // concern the space for its children, so the object itself does.
  padding_.OnChange = [this] {
    if (!IsLoading()) realign_parent_for_child();
  };
  margins_.OnChange = [this] {
    if (!IsLoading()) Realign();
  };
}

TkxVisualObject::~TkxVisualObject() {
  // Set before the children go, so that RemoveObject skips the repaint and the effect recount for
  // an object that is going away.
  SetState(csDestroying);
  if (TkxSceneHost* host = Scene()) host->ObjectRemoved(this);
  // The children leave the tree in the base destructor; tell the host about them now, while
  // they still know their root.
  DeleteChildren();
}

void TkxVisualObject::SetParentComponent(TComponent* parent) {
  // A host that adopts the object ends the matter here; a null parent, another kind of parent or a
  // host that declines falls through to the ordinary child path.
  if (auto* host = dynamic_cast<TkxSceneHost*>(parent); host && host->AdoptRoot(this)) return;
  TkxObject::SetParentComponent(parent);
}

TkxVisualObject* TkxVisualObject::ParentVisual() const {
  return dynamic_cast<TkxVisualObject*>(Parent());
}

void TkxVisualObject::SetWidth(float v) {
  if (v == width_) return;
  // Invalidates the old area while width_ still describes it; size_changed then invalidates the
  // new one. Going from 100 to 60, this call is what gets the strip from 60 to 100 redrawn.
  Repaint();
  width_ = v;
  size_changed(true, false);
}

void TkxVisualObject::SetHeight(float v) {
  if (v == height_) return;
  Repaint();
  height_ = v;
  size_changed(false, true);
}

// Uses the virtual size setters, so overrides see the change. Outside loading, an aligned object
// whose width and height both change asks its container to realign twice.
void TkxVisualObject::SetBounds(float x, float y, float w, float h) {
  position_.SetPoint({x, y});
  SetWidth(w);
  SetHeight(h);
}

void TkxVisualObject::SetBoundsFromLayout(float x, float y, float w, float h) {
  // Compared before the fields are overwritten; a pure move then skips the effect and child work
  // below.
  const bool sized = w != width_ || h != height_;
  position_.SetPointSilently({x, y});
  width_ = w;
  height_ = h;
  // SetPointSilently bypasses OnChange, so the matrix has to be refreshed here.
  RecalcMatrix();
  if (!sized) return;
  update_effects_ = true;
  if (ChildrenCount() > 0) Realign();
}

void TkxVisualObject::size_changed(bool, bool) {
  RecalcMatrix();
  Repaint();
  // While loading, sizes arrive one property at a time; Loaded realigns the children once at the
  // end.
  if (IsLoading()) return;
  if (align_ != kaNone) realign_parent_for_child();
  if (ChildrenCount() > 0) Realign();
}

void TkxVisualObject::position_changed() {
  // A move leaves this object's own effect image as it was; its ancestors' images show it.
  InvalidateEffects(false);
  // position_ already holds the new point, but the matrix still maps to the old place. For an
  // unscaled object 20 wide moving from X 10 to 30, this call invalidates 10 to 30 and the one
  // after RecalcMatrix 30 to 50.
  repaint_area();
  RecalcMatrix();
  repaint_area();
}

void TkxVisualObject::SetRotateAngle(float v) {
  if (v == rotate_angle_) return;
  Repaint();
  rotate_angle_ = v;
  RecalcMatrix();
  Repaint();
}

void TkxVisualObject::SetOpacity(float v) {
  // Clamped before the comparison, so setting 1.5 on an opaque object counts as no change.
  v = std::clamp(v, 0.0f, 1.0f);
  if (v == opacity_) return;
  opacity_ = v;
  Repaint();
}

void TkxVisualObject::SetVisible(bool v) {
  if (v == visible_) return;
  // repaint_area ignores an invisible object, so hiding must repaint before the flag drops and
  // showing after it is set.
  if (!v) Repaint();
  visible_ = v;
  if (v) Repaint();
  if (!IsLoading() && align_ != kaNone) realign_parent_for_child();
}

void TkxVisualObject::SetClipChildren(bool v) {
  if (v == clip_children_) return;
  clip_children_ = v;
  Repaint();
}

void TkxVisualObject::SetAlign(TkxAlign v) {
  if (v == align_ || v < kaNone || v > kaFitRight) return;
  align_ = v;
  TkxVisualObject* parent = ParentVisual();
  if (!parent) return;
  // Set during loading too, although the realign itself is skipped then.
  parent->has_aligned_children_ = true;
  if (!IsLoading()) parent->Realign();
}

void TkxVisualObject::realign_parent_for_child() {
  TkxVisualObject* parent = ParentVisual();
  // A container that is still loading realigns in its own Loaded.
  if (parent && !parent->IsLoading()) parent->Realign();
}

void TkxVisualObject::RecalcMatrix() {
  TkxMatrix m = TkxMatrix::Scaling(scale_.X(), scale_.Y());
  if (rotate_angle_ != 0) {
    // Turning happens about the centre of the (scaled) object.
    const float cx = width_ * scale_.X() / 2, cy = height_ * scale_.Y() / 2;
    // Products apply from left to right: scale, move the centre to the origin, turn, move back.
    // With a size of 100 by 40 and a scale of 2, the centre is (100, 40).
    m = m * TkxMatrix::Translation(-cx, -cy) * TkxMatrix::Rotation(rotate_angle_) *
        TkxMatrix::Translation(cx, cy);
  }
  // Position comes last, so it is in the parent's coordinates and is neither scaled nor turned by
  // this object.
  local_matrix_ = m * TkxMatrix::Translation(position_.X(), position_.Y());
}

TkxMatrix TkxVisualObject::AbsoluteMatrix() const {
  TkxMatrix m = local_matrix_;
  // The walk ends at the first parent that is not a visual object, and the matrix is recomputed on
  // each call, at a cost that grows with depth.
  for (const TkxVisualObject* p = ParentVisual(); p; p = p->ParentVisual())
    m = m * p->local_matrix_;
  return m;
}

float TkxVisualObject::AbsoluteOpacity() const {
  // While an object renders into its effect image, it and its ancestors count as opaque: the
  // image is drawn with their opacity, which must not apply twice.
  float o = 1;
  // An object at 0.5 in a parent at 0.5 gives 0.25; while that parent renders its effect image the
  // walk stops before it and gives 0.5.
  for (const TkxVisualObject* p = this; p && !p->rendering_effect_; p = p->ParentVisual())
    o *= p->opacity_;
  return o;
}

bool TkxVisualObject::IsVisible() const {
  for (const TkxVisualObject* p = this; p; p = p->ParentVisual())
    if (!p->visible_) return false;
  return true;
}

TkxSceneHost* TkxVisualObject::Scene() const {
  const TkxVisualObject* top = this;
  while (TkxVisualObject* p = top->ParentVisual())
    top = p;
  // Only the topmost object's host counts; one set on an inner object has no effect while it has a
  // visual parent.
  return top->host_;
}

void TkxVisualObject::Repaint() {
  // Every change of look comes through here, so the effect images follow it.
  InvalidateEffects();
  repaint_area();
}

void TkxVisualObject::repaint_area() {
  if (!visible_ || IsLoading()) return;
  TkxSceneHost* host = Scene();
  if (!host) return;
  // The area is grown by the effects in local coordinates first, then mapped to the root's, so
  // scale and rotation apply to the effects' reach as well.
  host->InvalidateRect(AbsoluteMatrix().TransformRect(effects_update_rect(UpdateRect())));
}

void TkxVisualObject::BeginUpdate() {
  ++update_count_;
  for (TkxObject* c : ChildList())
    if (auto* v = dynamic_cast<TkxVisualObject*>(c)) v->BeginUpdate();
}

void TkxVisualObject::EndUpdate() {
  // Covers an unmatched call and a child added after BeginUpdate, whose counter is still 0.
  if (update_count_ == 0) return;
  for (TkxObject* c : ChildList())
    if (auto* v = dynamic_cast<TkxVisualObject*>(c)) v->EndUpdate();
  // Calls nest: after two BeginUpdate calls only the second EndUpdate realigns. The children have
  // counted down before this point.
  if (--update_count_ == 0) Realign();
}

void TkxVisualObject::AddObject(TkxObject* child) {
  // The base call comes first because the effect recount and the child's Repaint need the child
  // linked into the tree.
  TkxObject::AddObject(child);
  if (dynamic_cast<TkxEffect*>(child)) {
    has_effect_children_ = true;
    RecalcHasEffect();
  }
  auto* v = dynamic_cast<TkxVisualObject*>(child);
  if (!v) return;
  v->RecalcMatrix();
  if (v->align_ != kaNone) {
    has_aligned_children_ = true;
    if (!IsLoading() && !v->IsLoading()) Realign();
  }
  v->Repaint();
}

// Unlike AddObject, this realigns for an unaligned child too.
void TkxVisualObject::InsertObject(int index, TkxObject* child) {
  TkxObject::InsertObject(index, child);
  if (dynamic_cast<TkxEffect*>(child)) {
    has_effect_children_ = true;
    RecalcHasEffect();
  }
  auto* v = dynamic_cast<TkxVisualObject*>(child);
  if (!v) return;
  v->RecalcMatrix();
  if (v->align_ != kaNone) has_aligned_children_ = true;
  // A place in the child order changed.
  if (!IsLoading() && !v->IsLoading()) Realign();
  v->Repaint();
}

void TkxVisualObject::RemoveObject(TkxObject* child) {
  auto* v = dynamic_cast<TkxVisualObject*>(child);
  if (v && v->Parent() == this) {
    // Done while the child is still linked, since its area and its host are both found through its
    // parents.
    v->Repaint();
    if (TkxSceneHost* host = Scene()) host->ObjectRemoved(v);
  }
  const bool effect = dynamic_cast<TkxEffect*>(child) && child->Parent() == this;
  // The area the effect covered is repainted without it.
  if (effect && !IsDestroying()) Repaint();
  TkxObject::RemoveObject(child);
  // Runs after the base call, so the removed effect is no longer counted.
  if (effect && !IsDestroying()) RecalcHasEffect();
}

void TkxVisualObject::Loaded() {
  TkxObject::Loaded();
  // The setters leave the last size alone, so the streamed size is recorded here before Realign
  // runs.
  last_width_ = width_;
  last_height_ = height_;
  RecalcMatrix();
  if (ChildrenCount() > 0) Realign();
}

// ---- painting ----

void TkxVisualObject::PaintTo(TkxCanvas& canvas, const TkxMatrix& base) {
  // Only this object's own flag is tested, so a subtree can be painted even when an ancestor is
  // hidden.
  if (!visible_) return;
  // The tree paints in root coordinates: this object's own transform is part of the base.
  TkxMatrix parent_base = base;
  if (const TkxVisualObject* p = ParentVisual()) parent_base = p->AbsoluteMatrix() * base;
  paint_tree(canvas, parent_base);
}

void TkxVisualObject::paint_tree(TkxCanvas& canvas, const TkxMatrix& parent) {
  // Zero opacity skips the whole subtree, effects included.
  if (!visible_ || opacity_ <= 0) return;
  const TkxMatrix m = local_matrix_ * parent;
  bool disable_paint = false, after_paint = false;
  if (has_effect_) effect_flags(disable_paint, after_paint);
  // Effects go beneath the content by default. One effect with AfterPaint moves the whole
  // PaintEffects call above it, and one with DisablePaint leaves the content and the children out.
  if (has_effect_ && !after_paint) PaintEffects(canvas, m);
  if (!disable_paint) paint_content(canvas, m);
  if (after_paint) PaintEffects(canvas, m);
}

void TkxVisualObject::paint_content(TkxCanvas& canvas, const TkxMatrix& m) {
  canvas.SaveState();
  canvas.SetMatrix(m);
  Paint(canvas);
  // Set after Paint, so the object's own drawing is not clipped, but the children and AfterPaint
  // are. RestoreState lifts it before the siblings paint.
  if (clip_children_) canvas.IntersectClipRect(LocalRect());
  const auto& children = ChildList();
  size_t first = 0, last = children.size();
  ShownChildren(first, last);
  // The size is tested on each pass, which also bounds a ShownChildren override that returns too
  // large an end.
  for (size_t i = first; i < last && i < children.size(); ++i)
    if (auto* v = dynamic_cast<TkxVisualObject*>(children[i])) v->paint_tree(canvas, m);
  // The children set the canvas matrix to their own, so AfterPaint needs this object's again.
  canvas.SetMatrix(m);
  AfterPaint(canvas);
  canvas.RestoreState();
}

void TkxVisualObject::Paint(TkxCanvas&) {}
void TkxVisualObject::AfterPaint(TkxCanvas&) {}
void TkxVisualObject::ShownChildren(size_t&, size_t&) const {}

// ---- input ----

bool TkxVisualObject::PointInObject(TkxPointF p) const {
  // The right and bottom edges are excluded, so a point on the border of two adjacent objects
  // belongs to one of them, and an object without width or height is not hit.
  return p.X >= 0 && p.Y >= 0 && p.X < width_ && p.Y < height_;
}

TkxVisualObject* TkxVisualObject::ObjectAtPoint(TkxPointF p) {
  // Opacity is not considered: an object at 0 is not painted but can still be hit.
  if (!visible_) return nullptr;
  const TkxPointF local = AbsoluteToLocal(p);
  // Without ClipChildren the search goes on, because children may lie outside this object's
  // bounds.
  if (clip_children_ && !PointInObject(local)) return nullptr;
  const auto& children = ChildList();
  size_t first = 0, last = children.size();
  ShownChildren(first, last);
  // Later children paint on top, so they are asked first. Counting i down to first + 1 and using i
  // - 1 keeps the unsigned index from wrapping: a range of 0 to 3 visits 2, 1, 0.
  for (size_t i = std::min(last, children.size()); i > first; --i)
    if (auto* v = dynamic_cast<TkxVisualObject*>(children[i - 1]))
      if (TkxVisualObject* hit = v->ObjectAtPoint(p)) return hit;
  // Turning HitTest off excludes only this object; its children were already asked.
  if (hit_test_ && PointInObject(local)) return this;
  return nullptr;
}

void TkxVisualObject::MouseDown(TkxMouseButton button, unsigned shift, float x, float y) {
  if (OnMouseDown) OnMouseDown(this, button, shift, x, y);
}
void TkxVisualObject::MouseMove(unsigned shift, float x, float y) {
  if (OnMouseMove) OnMouseMove(this, shift, x, y);
}
void TkxVisualObject::MouseUp(TkxMouseButton button, unsigned shift, float x, float y) {
  if (OnMouseUp) OnMouseUp(this, button, shift, x, y);
}
// Entering and leaving, like gaining and losing the focus, raise the trigger of the same name,
// so that the object's trigger animations and effects (those of its style parts included) follow
// the state.
void TkxVisualObject::MouseEnter() {
  // The state changes before the trigger is raised, so whatever answers it reads the new value;
  // the same trigger name serves both directions.
  is_mouse_over_ = true;
  RaiseTrigger("IsMouseOver");
  OnMouseEnter(this);
}
void TkxVisualObject::MouseLeave() {
  is_mouse_over_ = false;
  RaiseTrigger("IsMouseOver");
  OnMouseLeave(this);
}
void TkxVisualObject::Click() {
  OnClick(this);
}
void TkxVisualObject::KeyDown(int& key, uint32_t& key_char, unsigned shift) {
  // The key and the character are passed by reference, so a handler's changes to them reach the
  // caller.
  if (OnKeyDown) OnKeyDown(this, key, key_char, shift);
}
void TkxVisualObject::KeyUp(int& key, uint32_t& key_char, unsigned shift) {
  if (OnKeyUp) OnKeyUp(this, key, key_char, shift);
}
// Leaves the handled flag as it was, so the host goes on to offer the turn to the parent.
void TkxVisualObject::MouseWheel(unsigned, float, bool&) {}
void TkxVisualObject::EnterFocus() {
  is_focused_ = true;
  Repaint();
  RaiseTrigger("IsFocused");
  OnEnter(this);
}
void TkxVisualObject::LeaveFocus() {
  // Cleared before the repaint request, the trigger and OnExit, so all three find the object
  // already without focus.
  is_focused_ = false;
  Repaint();
  RaiseTrigger("IsFocused");
  OnExit(this);
}
