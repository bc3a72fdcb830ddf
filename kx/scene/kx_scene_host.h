// TkxScene: the scene host. It owns the root visual object, paints it into a bitmap and through
// its form's window, repaints what was invalidated and dispatches input to the scene objects.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "kx/picture/kx_scene_bitmap.h"
#include "kx/scene/kx_scene_visual.h"
#include "tk/tk_client.h"

class TkxResources;

class TkxScene : public TComponent, public TkxSceneHost, public TFormClient {
 public:
  static const TPropertyTable Properties;
  TK_CLASS_INFO()
  // Attaches to `owner` as its client area when the owner is a window (a TClientWindow, such as
  // a form).
  explicit TkxScene(TComponent* owner = nullptr);
  ~TkxScene() override;

  // The root object, sized to the scene; owned.
  TkxVisualObject* Root() const { return root_.get(); }
  // Replaces the root (taking ownership); the root is given the scene's size.
  void SetRoot(std::unique_ptr<TkxVisualObject> root);
  // Sees every key press before the focused object does (a window's shortcuts), except the keys
  // that type into a focused text box (TakesText); clearing both key and key_char keeps the
  // press from the focused object.
  std::function<void(int& key, uint32_t& key_char, unsigned shift)> OnKeyPreview;
  // Sees every key release before the focused object does; clearing key keeps it from that object.
  std::function<void(int& key, unsigned shift)> OnKeyUpPreview;
  // The colour the scene is cleared to before painting (straight).
  TkxColor Fill = 0xFFF0F0F0;

  void SetSize(int width, int height);
  int Width() const { return bitmap_.Width(); }
  int Height() const { return bitmap_.Height(); }
  // The picture of the scene as last painted.
  const TkxBitmap& Picture() const { return bitmap_; }
  // Paints the invalidated area into Picture (and the window, when there is one). Returns
  // whether anything was painted.
  bool PaintScene();
  bool HasInvalidArea() const { return dirty_; }
  const TkxRectF& InvalidArea() const { return dirty_rect_; }

  // The style resources looked up first by the scene's controls. Setting them leaves the old
  // resources' scene list, joins the new one and restyles the tree.
  TkxResources* Style() const { return style_; }
  void SetStyle(TkxResources* style);
  // Applies the styles of every control afresh.
  void UpdateStyle();
  void Notification(TComponent* c, TOperation op) override;

  TkxVisualObject* Focused() const { return focused_; }
  void SetFocused(TkxVisualObject* obj);
  // Moves the focus to the next (or previous) object that can take it, in tree order, wrapping
  // around; what Tab and Shift+Tab do. Returns whether the focus moved.
  bool FocusNext(bool forward = true);
  TkxVisualObject* Captured() const { return captured_; }
  // While set and visible, key presses go to this object instead of the focused one (after the
  // key preview): a message box over the scene keeps keys from the controls behind it. Cleared
  // when the object leaves the scene.
  TkxVisualObject* Modal() const { return modal_; }
  void SetModal(TkxVisualObject* obj) { modal_ = obj; }
  // The clipboard of the scene's window as UTF-8 text; a scene without a window keeps its own.
  std::string ClipboardText() const;
  void SetClipboardText(const std::string& text);
  TkxVisualObject* Hovered() const { return hovered_; }
  // The cursor of the object the pointer acts on (the captured one, else the one under the
  // pointer), or of its nearest ancestor that names one; the form shows it.
  TCursor CursorShape() const { return cursor_; }

  // ---- TkxSceneHost ----
  void InvalidateRect(const TkxRectF& r) override;
  void ObjectRemoved(TkxVisualObject* obj) override;
  bool AdoptRoot(TkxVisualObject* root) override {
    SetRoot(std::unique_ptr<TkxVisualObject>(root));
    return true;
  }

  // ---- TFormClient: input in scene (client) coordinates ----
  void ClientResized(int width, int height) override;
  void ClientPaint() override { PaintScene(); }
  void ClientMouseDown(TMouseButton button, unsigned shift, float x, float y) override;
  void ClientMouseMove(unsigned shift, float x, float y) override;
  void ClientMouseUp(TMouseButton button, unsigned shift, float x, float y) override;
  void ClientMouseLeave() override;
  void ClientKeyDown(int key, uint32_t key_char, unsigned shift) override;
  void ClientKeyUp(int key, unsigned shift) override;
  void ClientMouseWheel(unsigned shift, float x, float y, float delta) override;

 private:
  void set_hovered(TkxVisualObject* obj);
  void update_cursor();
  TClientWindow* form() const;

  TkxBitmap bitmap_;
  std::unique_ptr<TkxVisualObject> root_;
  TkxResources* style_ = nullptr;
  TkxVisualObject* focused_ = nullptr;
  TkxVisualObject* captured_ = nullptr;
  TkxVisualObject* hovered_ = nullptr;
  TkxVisualObject* pressed_ = nullptr;
  TkxVisualObject* dispatching_ = nullptr;
  TkxVisualObject* modal_ = nullptr;
  std::string clipboard_;
  TkxRectF dirty_rect_;
  TCursor cursor_ = crDefault;
  bool dirty_ = false;
};
