// TkxVisualObject: the scene object that has a place, a size and a look: transform, opacity,
// alignment in its container, painting of itself and its children, invalidation and input.
#pragma once

#include <functional>
#include <memory>

#include "kx/animation/kx_scene_animation.h"
#include "kx/canvas/kx_scene_canvas.h"
#include "kx/core/kx_scene_types.h"
#include "kx/scene/kx_scene_object.h"
#include "tk/tk_cursors.h"

// The alignment slot kinds, from kx_scene_align.def.
enum TkxAlign : int {
#define KX_ALIGN(name) name,
#include "kx/scene/kx_scene_align.def"
#undef KX_ALIGN
};
extern const TEnumInfo kxAlignInfo;

enum TkxMouseButton : int { kxMbLeft, kxMbRight, kxMbMiddle };
// Modifier keys held during an input event.
enum TkxShiftState : unsigned { kxShift = 1, kxCtrl = 2, kxAlt = 4 };

class TkxVisualObject;
class TkxEffect;
// The cached effect image of an object (kx_scene_effect.h).
struct TkxEffectImage;

// A point property (Position, Scale) that tells its owner when it changes; streams also know it
// by its "Point" text "(x,y)".
class TkxPosition : public TPersistent {
 public:
  static const TPropertyTable Properties;
  TK_CLASS_INFO()
  explicit TkxPosition(float x = 0, float y = 0) : x_(x), y_(y) {}
  float X() const { return x_; }
  float Y() const { return y_; }
  void SetX(float v);
  void SetY(float v);
  void SetPoint(TkxPointF p);
  TkxPointF Point() const { return {x_, y_}; }
  std::string PointText() const;
  void SetPointText(const std::string& text);
  // Written directly by Realign: no notification.
  void SetPointSilently(TkxPointF p) {
    x_ = p.X;
    y_ = p.Y;
  }
  std::function<void()> OnChange;

 private:
  float x_, y_;
};

// A bounds property (Padding, Margins); streams also know it by its "Rect" text "(l,t,r,b)".
class TkxBounds : public TPersistent {
 public:
  static const TPropertyTable Properties;
  TK_CLASS_INFO()
  float Left() const { return r_.Left; }
  float Top() const { return r_.Top; }
  float Right() const { return r_.Right; }
  float Bottom() const { return r_.Bottom; }
  void SetLeft(float v) { SetRect({v, r_.Top, r_.Right, r_.Bottom}); }
  void SetTop(float v) { SetRect({r_.Left, v, r_.Right, r_.Bottom}); }
  void SetRight(float v) { SetRect({r_.Left, r_.Top, v, r_.Bottom}); }
  void SetBottom(float v) { SetRect({r_.Left, r_.Top, r_.Right, v}); }
  const TkxRectF& Rect() const { return r_; }
  void SetRect(const TkxRectF& r);
  std::string RectText() const;
  void SetRectText(const std::string& text);
  bool IsEmpty() const { return r_ == TkxRectF{}; }
  std::function<void()> OnChange;

 private:
  TkxRectF r_;
};

// What a visual object needs from the host that shows its tree: repaint requests and the
// input state the host keeps.
class TkxSceneHost {
 public:
  virtual ~TkxSceneHost() = default;
  // A rectangle in root coordinates needs painting.
  virtual void InvalidateRect(const TkxRectF& r) = 0;
  // The object leaves the tree: the host forgets it as focused, captured or hovered object.
  virtual void ObjectRemoved(TkxVisualObject* obj) = 0;
  // A stream names the host as the parent of a visual object: a host that shows one root takes
  // the object as its root (and owns it from then on) and says so; others leave it alone.
  virtual bool AdoptRoot(TkxVisualObject* root) {
    (void)root;
    return false;
  }
};

using TkxMouseEvent = std::function<void(TkxVisualObject* sender, TkxMouseButton button,
                                         unsigned shift, float x, float y)>;
using TkxMouseMoveEvent =
    std::function<void(TkxVisualObject* sender, unsigned shift, float x, float y)>;
using TkxKeyEvent =
    std::function<void(TkxVisualObject* sender, int& key, uint32_t& key_char, unsigned shift)>;

class TkxVisualObject : public TkxObject {
 public:
  static const TkxPropertyTable Properties;
  TK_CLASS_INFO()

  explicit TkxVisualObject(TComponent* owner = nullptr);
  ~TkxVisualObject() override;

  // ---- place and look ----
  TkxPosition* Position() { return &position_; }
  TkxPosition* Scale() { return &scale_; }
  float Width() const { return width_; }
  float Height() const { return height_; }
  virtual void SetWidth(float v);
  virtual void SetHeight(float v);
  // Sets position and size with one notification each for the container.
  void SetBounds(float x, float y, float w, float h);
  // Sets position and size as a container's own layout does: no repaint request and no
  // notification of the container, which repaints itself once when its layout is done (a list
  // of many rows places them all this way).
  void SetBoundsFromLayout(float x, float y, float w, float h);
  float RotateAngle() const { return rotate_angle_; }
  void SetRotateAngle(float v);
  float Opacity() const { return opacity_; }
  void SetOpacity(float v);
  bool Visible() const { return visible_; }
  virtual void SetVisible(bool v);
  bool HitTest() const { return hit_test_; }
  void SetHitTest(bool v) { hit_test_ = v; }
  bool Locked() const { return locked_; }
  void SetLocked(bool v) { locked_ = v; }
  bool ClipChildren() const { return clip_children_; }
  void SetClipChildren(bool v);
  TkxAlign Align() const { return align_; }
  void SetAlign(TkxAlign v);
  TkxBounds* Padding() { return &padding_; }
  TkxBounds* Margins() { return &margins_; }

  // ---- transforms ----
  // From local coordinates to the parent's.
  const TkxMatrix& LocalMatrix() const { return local_matrix_; }
  // From local coordinates to the root's (the scene's).
  TkxMatrix AbsoluteMatrix() const;
  float AbsoluteOpacity() const;
  TkxPointF LocalToAbsolute(TkxPointF p) const { return AbsoluteMatrix().Transform(p); }
  TkxPointF AbsoluteToLocal(TkxPointF p) const { return AbsoluteMatrix().Inverse().Transform(p); }
  TkxRectF LocalRect() const { return {0, 0, width_, height_}; }
  TkxRectF AbsoluteRect() const { return AbsoluteMatrix().TransformRect(LocalRect()); }
  // Recomputes LocalMatrix from position, scale and rotation.
  virtual void RecalcMatrix();
  TkxVisualObject* ParentVisual() const;

  // ---- alignment ----
  virtual void Realign();
  void BeginUpdate();
  void EndUpdate();
  int UpdateCount() const { return update_count_; }
  bool DisableAlign() const { return disable_align_; }
  void SetDisableAlign(bool v) { disable_align_ = v; }
  float LastWidth() const { return last_width_; }
  float LastHeight() const { return last_height_; }
  bool HasAlignedChildren() const { return has_aligned_children_; }

  // ---- painting ----
  // Paints this object and its visible children through `canvas`, whose matrix maps the
  // root's coordinates to the canvas.
  void PaintTo(TkxCanvas& canvas, const TkxMatrix& base = {});
  // Asks the host to repaint this object's area.
  void Repaint();
  // The area, in local coordinates, that Repaint invalidates.
  virtual TkxRectF UpdateRect() const { return LocalRect(); }
  // The host that shows this object's tree, or null.
  TkxSceneHost* Scene() const;
  // Makes this object the root of `host`'s tree.
  void SetSceneHost(TkxSceneHost* host) { host_ = host; }

  // ---- effects (kx_scene_effect.cpp) ----
  // True while at least one child effect is enabled.
  bool HasEffect() const { return has_effect_; }
  // The cached effect image is out of date.
  bool UpdateEffects() const { return update_effects_; }
  // The cached effect image, owned by this object; null until the first effect paint. It holds
  // only the part of the image that can show (grown by the effect's reach).
  TkxBitmap* EffectBitmap() const;
  // HasEffect becomes whether any child effect is enabled; turning true repaints the object.
  void RecalcHasEffect();
  // Marks the effect images out of date: this object's when `self`, and those of its visual
  // ancestors, whose images contain this object.
  void InvalidateEffects(bool self = true);
  // The product of the Scale of this object and of its visual ancestors.
  TkxPointF AbsoluteScale() const;
  // Draws the effect images (computing them first when out of date) on `canvas`, whose matrix
  // `m` is this object's transform to the canvas.
  void PaintEffects(TkxCanvas& canvas, const TkxMatrix& m);

  // ---- input ----
  // The topmost visible, hit-testing object under `p` (root coordinates) in this subtree.
  TkxVisualObject* ObjectAtPoint(TkxPointF p);
  // Whether `p` in local coordinates is on this object.
  virtual bool PointInObject(TkxPointF local) const;
  bool IsMouseOver() const { return is_mouse_over_; }
  bool IsFocused() const { return is_focused_; }
  // Visible itself and all its visual ancestors.
  bool IsVisible() const;
  virtual bool CanFocus() const { return can_focus_; }
  void SetCanFocus(bool v) { can_focus_ = v; }
  // Whether the object is typed into while focused (a text box): the keys that type and move the
  // caret then go to it before the scene's key preview, so that no shortcut eats a character.
  virtual bool TakesText() const { return false; }
  // The mouse cursor shown over this object; crDefault shows its parent's.
  TCursor Cursor() const { return cursor_; }
  void SetCursor(TCursor v) { cursor_ = v; }

  // Called by the host; coordinates are local.
  virtual void MouseDown(TkxMouseButton button, unsigned shift, float x, float y);
  virtual void MouseMove(unsigned shift, float x, float y);
  virtual void MouseUp(TkxMouseButton button, unsigned shift, float x, float y);
  virtual void MouseEnter();
  virtual void MouseLeave();
  virtual void Click();
  virtual void KeyDown(int& key, uint32_t& key_char, unsigned shift);
  virtual void KeyUp(int& key, uint32_t& key_char, unsigned shift);
  // The wheel turned by `delta` notches (positive away from the user) over this object or one of
  // its children. An object that takes the turn sets `handled`; otherwise the host offers it to
  // the parent.
  virtual void MouseWheel(unsigned shift, float delta, bool& handled);
  virtual void EnterFocus();
  virtual void LeaveFocus();

  TkxMouseEvent OnMouseDown;
  TkxMouseMoveEvent OnMouseMove;
  TkxMouseEvent OnMouseUp;
  TkxKeyEvent OnKeyDown;
  TkxKeyEvent OnKeyUp;
  TNotifyEvent OnMouseEnter;
  TNotifyEvent OnMouseLeave;
  TNotifyEvent OnClick;
  TNotifyEvent OnEnter;
  TNotifyEvent OnExit;

  // ---- animation helpers (kx_scene_visual_animate.cpp) ----
  // Each runs a float animation, owned by this object and its child, from the property's
  // current value to `new_value`. AnimateTo frees the animation when it finishes.
  void AnimateTo(const std::string& property_name, float new_value, float duration = 0.2f,
                 TkxAnimationType type = kxAnimationIn,
                 TkxInterpolationType interpolation = kxInterpolationLinear);
  // Starts after `delay` seconds; the animation stays a child of this object until it is freed.
  void AnimateToDelayed(const std::string& property_name, float new_value, float duration = 0.2f,
                        float delay = 0, TkxAnimationType type = kxAnimationIn,
                        TkxInterpolationType interpolation = kxInterpolationLinear);
  // Returns when the value has arrived, running the event loop meanwhile (handlers run
  // re-entrantly; this object may be freed during the wait, after which nothing touches it).
  void AnimateToAndWait(const std::string& property_name, float new_value, float duration = 0.2f,
                        TkxAnimationType type = kxAnimationIn,
                        TkxInterpolationType interpolation = kxInterpolationLinear);

  // ---- tree ----
  void AddObject(TkxObject* child) override;
  void InsertObject(int index, TkxObject* child) override;
  void RemoveObject(TkxObject* child) override;
  void Loaded() override;
  // A child record of a scene host in a stream becomes the host's root (the host owns it);
  // any other parent takes it as a child.
  void SetParentComponent(TComponent* parent) override;

 protected:
  // Draws this object in local coordinates; the base draws nothing.
  virtual void Paint(TkxCanvas& canvas);
  // Called after painting the children.
  virtual void AfterPaint(TkxCanvas& canvas);
  // The children [first, last) that are painted and hit-tested. A container of many children
  // of which few can be seen (a long list) narrows the range; the base takes them all.
  virtual void ShownChildren(size_t& first, size_t& last) const;
  // The container of this object realigns after a change to an aligned child.
  void realign_parent_for_child();
  // For objects whose local origin is not their top-left corner (RecalcMatrix overrides).
  void set_local_matrix(const TkxMatrix& m) { local_matrix_ = m; }

 private:
  friend class TkxScene;
  void position_changed();
  // Asks the host to repaint this object's area without touching the effect images.
  void repaint_area();
  void size_changed(bool width_changed, bool height_changed);
  void align_pass(TkxAlign kind, TkxRectF& r);
  void place_child(TkxVisualObject& child, TkxAlign kind, TkxRectF& r);
  void fit_child(TkxVisualObject& child, TkxAlign kind);
  void paint_tree(TkxCanvas& canvas, const TkxMatrix& base);
  // Paint, the children and AfterPaint, without the effects.
  void paint_content(TkxCanvas& canvas, const TkxMatrix& m);
  // Whether the cached effect image holds what every enabled effect can show on `canvas`.
  bool effect_image_covers(const TkxCanvas& canvas, const TkxMatrix& m) const;
  // Makes the effect image of `effect`, whose whole image covers `rect`: only the part that can
  // show on `canvas` (where this object's matrix is `m`), grown by the effect's reach.
  void make_effect_image(TkxEffect& effect, const TkxRectF& rect, const TkxCanvas& canvas,
                         const TkxMatrix& m);
  // Whether an enabled child effect has DisablePaint, and whether one has AfterPaint.
  void effect_flags(bool& disable_paint, bool& after_paint) const;
  // The update rectangle grown by the rectangles of the effects counted as enabled.
  TkxRectF effects_update_rect(const TkxRectF& r) const;

  TkxPosition position_;
  TkxPosition scale_{1, 1};
  TkxBounds padding_;
  TkxBounds margins_;
  TkxMatrix local_matrix_;
  TkxSceneHost* host_ = nullptr;
  std::unique_ptr<TkxEffectImage> effect_image_;
  float width_ = 0, height_ = 0;
  float rotate_angle_ = 0;
  float opacity_ = 1;
  float last_width_ = 0, last_height_ = 0;
  int update_count_ = 0;
  TkxAlign align_ = kaNone;
  TCursor cursor_ = crDefault;
  bool visible_ = true;
  bool hit_test_ = true;
  bool locked_ = false;
  bool clip_children_ = false;
  bool has_aligned_children_ = false;
  bool aligning_ = false;
  bool disable_align_ = false;
  bool is_mouse_over_ = false;
  bool is_focused_ = false;
  bool can_focus_ = false;
  bool has_effect_ = false;
  // An effect was ever a child: without one, no child need be looked at for effects (a list's
  // content has many children and none of them effects).
  bool has_effect_children_ = false;
  bool update_effects_ = true;
  bool rendering_effect_ = false;  // painting itself into its effect bitmap
};
