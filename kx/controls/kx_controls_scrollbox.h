// Unit kx_controls: the scroll box, a viewport over a content object larger than itself, with
// scroll bars shown when the content does not fit.
#pragma once

#include "kx/controls/kx_controls_track.h"

class TkxScrollBox;

// What a scroll box scrolls: the objects put in the box live here, moved by the scroll
// position. Not stored: the box writes its children as its own.
class TkxScrollContent : public TkxVisualObject {
 public:
  explicit TkxScrollContent(TkxScrollBox* box);
  TkxScrollBox* Box() const { return box_; }
  void AddObject(TkxObject* child) override;
  void InsertObject(int index, TkxObject* child) override;
  void RemoveObject(TkxObject* child) override;

 protected:
  void Paint(TkxCanvas& canvas) override;
  void ShownChildren(size_t& first, size_t& last) const override;

 private:
  friend class TkxScrollBox;
  TkxScrollBox* box_;
};

// The style's "content" part is the viewport; the content object goes inside it. Without such a
// part the whole box is the viewport.
class TkxScrollBox : public TkxControl {
 public:
  static const TkxPropertyTable Properties;
  TK_CLASS_INFO()
  explicit TkxScrollBox(TComponent* owner = nullptr);
  ~TkxScrollBox() override;

  TkxScrollContent* Content() const { return content_; }
  // The visible part of the content, in the content's coordinates.
  TkxRectF ViewportRect() const;
  // The viewport object (the style's "content" part, or the box).
  TkxVisualObject* Viewport() const;
  TkxScrollBar* VScrollBar() const { return vbar_; }
  TkxScrollBar* HScrollBar() const { return hbar_; }
  // Scrolls so that the content's point (x, y) is at the viewport's top-left, as far as the
  // content reaches.
  void ScrollTo(float x, float y);
  // Scrolls by (dx, dy) content pixels.
  void ScrollBy(float dx, float dy);
  TkxPointF ScrollPosition() const;

  // Dragging the content with the left button scrolls it (touch-style).
  bool MouseTracking() const { return mouse_tracking_; }
  void SetMouseTracking(bool v) { mouse_tracking_ = v; }
  // Whether the scroll bars may appear when the content does not fit.
  bool ShowScrollBars() const { return show_scroll_bars_; }
  void SetShowScrollBars(bool v);
  // Pixels per notch of the wheel.
  float WheelStep() const { return wheel_step_; }
  void SetWheelStep(float v);

  // Objects added to the box go into its content.
  void AddObject(TkxObject* child) override;
  void GetChildren(const std::function<void(TComponent*)>& proc, TComponent* root) override;
  void Realign() override;
  void ApplyStyle() override;
  void FreeStyle() override;
  void MouseDown(TkxMouseButton button, unsigned shift, float x, float y) override;
  void MouseMove(unsigned shift, float x, float y) override;
  void MouseUp(TkxMouseButton button, unsigned shift, float x, float y) override;
  void MouseWheel(unsigned shift, float delta, bool& handled) override;

 protected:
  void Paint(TkxCanvas& canvas) override;
  // The size of the content (X wide, Y high); the base reaches to the right and bottom of the
  // furthest child.
  virtual TkxPointF ContentExtent() const;
  // The children of the content that can be seen; the base takes them all.
  virtual void ShownContent(size_t& first, size_t& last) const;
  // Called when the content's children change (added, removed, reordered); the base fits the
  // scroll bars to the new extent.
  virtual void ContentChanged();
  // Called after the scroll position changed.
  virtual void Scrolled() {}
  // Paints under the content's children, in the content's coordinates.
  virtual void PaintContent(TkxCanvas& canvas) { (void)canvas; }
  // The last drag step of the pointer while tracking was zero in both directions.
  bool DragIsStill() const { return last_drag_.X == 0 && last_drag_.Y == 0; }
  bool IsTrackingMouse() const { return tracking_down_; }
  // Places the content and the scroll bars for the present extent and viewport.
  void UpdateScroll();

 private:
  friend class TkxScrollContent;
  void place_content();
  void sync_bars_enabled();

  TkxStylePart<TkxVisualObject> viewport_{*this, "content"};
  TkxScrollContent* content_ = nullptr;
  TkxScrollBar* vbar_ = nullptr;
  TkxScrollBar* hbar_ = nullptr;
  TkxRectF viewport_padding_;
  TkxPointF drag_from_;
  TkxPointF last_drag_;
  float wheel_step_ = 48;
  bool mouse_tracking_ = false;
  bool show_scroll_bars_ = true;
  bool tracking_down_ = false;
  bool updating_ = false;
};
