// TkxSplitter: the bar that resizes the object aligned before it on the same side.
#pragma once

#include "kx/styles/kx_scene_control.h"

class TkxSplitter : public TkxControl {
 public:
  static const TkxPropertyTable Properties;
  TK_CLASS_INFO()
  explicit TkxSplitter(TComponent* owner = nullptr);

  // The smallest width (or height) a drag leaves the neighbour.
  float MinSize() const { return min_size_; }
  void SetMinSize(float v);
  // The object the splitter resizes: the nearest visible sibling before it in the child order
  // with the same alignment side; null when there is none or the splitter is not aligned to a
  // side.
  TkxVisualObject* Neighbour() const;
  // Fired after every size change a drag makes.
  TNotifyEvent OnMoved;

  void MouseDown(TkxMouseButton button, unsigned shift, float x, float y) override;
  void MouseMove(unsigned shift, float x, float y) override;
  void MouseUp(TkxMouseButton button, unsigned shift, float x, float y) override;
  // Shows the resize cursor across the splitter's side.
  void MouseEnter() override;
  bool IsPressed() const { return neighbour_ != nullptr; }

 private:
  // Whether the splitter moves along x (aligned left or right) rather than along y.
  bool horizontal() const;
  void update_cursor();

  float min_size_ = 30;
  TkxVisualObject* neighbour_ = nullptr;  // while dragging
  float grab_ = 0;                        // pointer position along the drag axis at the press
  float start_size_ = 0;                  // the neighbour's size at the press
};
