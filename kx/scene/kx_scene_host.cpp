// TkxScene: painting the invalidated area, mouse dispatch with capture, hover, focus and keys.
#include "kx/scene/kx_scene_host.h"

#include "kx/kx_units_p.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "kx/canvas/kx_scene_canvas.h"
#include "kx/scene/kx_scene_resources.h"
#include "kx/shapes/kx_objects.h"
#include "tk/tk_keys.h"

namespace {

// The keys a text box uses for typing and moving its caret, without Ctrl or Alt: characters,
// the keypad, Space, Backspace, Delete, the arrows, Home and End.
bool is_typing_key(int key, uint32_t key_char, unsigned shift) {
  if (shift & (kxCtrl | kxAlt)) return false;
  if (key == 0) return key_char != 0;
  constexpr int kKeypadFirst = 0x40000054, kKeypadLast = 0x40000063;  // divide .. period
  return (key >= tk_key::kSpace && key < 0x40000000) || key == tk_key::kBackspace ||
         (key >= kKeypadFirst && key <= kKeypadLast) || key == tk_key::kLeft ||
         key == tk_key::kRight || key == tk_key::kHome || key == tk_key::kEnd;
}

// Whether `obj` is `ancestor` or lies inside its subtree.
bool within(const TkxVisualObject* obj, const TkxVisualObject* ancestor) {
  for (const TkxVisualObject* p = obj; p; p = p->ParentVisual())
    if (p == ancestor) return true;
  return false;
}

// The Tab key's code in the forms layer.

// The object itself when it can take the focus, else its nearest ancestor that can: a press on
// a control's part (a thumb, a list row) focuses the control.
TkxVisualObject* focus_target(TkxVisualObject* obj) {
  for (TkxVisualObject* p = obj; p; p = p->ParentVisual())
    if (p->CanFocus()) return p;
  return nullptr;
}

// Appends the shown objects under `obj` that can take the focus, in tree order.
void collect_focusable(TkxVisualObject& obj, std::vector<TkxVisualObject*>& out) {
  if (!obj.Visible()) return;
  if (obj.CanFocus()) out.push_back(&obj);
  for (TkxObject* c : obj.ChildList())
    if (auto* v = dynamic_cast<TkxVisualObject*>(c)) collect_focusable(*v, out);
}

TkxMouseButton scene_button(TMouseButton b) {
  switch (b) {
    case mbLeft:
      return kxMbLeft;
    case mbRight:
      return kxMbRight;
    case mbMiddle:
      return kxMbMiddle;
  }
  return kxMbLeft;
}

}  // namespace

const TPropertyTable TkxScene::Properties{
    &TComponent::Properties,
    {
        tkComponent("Style", &TkxScene::Style, &TkxScene::SetStyle),
    }};
const TClassInfo TkxScene::Class = tkClass<TkxScene>("TkxScene", &TComponent::Class, &Properties);

TkxScene::TkxScene(TComponent* owner) : TComponent(owner) {
  SetRoot(std::make_unique<TkxLayout>());
  if (TClientWindow* f = form()) {
    f->Client = this;
    SetSize(f->ClientWidth(), f->ClientHeight());
  }
}

TkxScene::~TkxScene() {
  if (style_) style_->RemoveScene(this);
  style_ = nullptr;
  if (TClientWindow* f = form(); f && f->Client == this) f->Client = nullptr;
  root_.reset();
}

TClientWindow* TkxScene::form() const {
  return dynamic_cast<TClientWindow*>(Owner());
}

void TkxScene::SetRoot(std::unique_ptr<TkxVisualObject> root) {
  focused_ = captured_ = hovered_ = pressed_ = nullptr;
  root_ = std::move(root);
  if (!root_) return;
  root_->SetSceneHost(this);
  root_->Position()->SetPoint({0, 0});
  if (Width() > 0) {
    root_->SetWidth(static_cast<float>(Width()));
    root_->SetHeight(static_cast<float>(Height()));
  }
  InvalidateRect({0, 0, static_cast<float>(Width()), static_cast<float>(Height())});
}

void TkxScene::SetStyle(TkxResources* style) {
  if (style == style_) return;
  if (style_) {
    style_->RemoveScene(this);
    RemoveFreeNotification(style_);
  }
  style_ = style;
  if (style_) {
    style_->AddScene(this);
    FreeNotification(style_);
  }
  if (!IsLoading()) UpdateStyle();
}

void TkxScene::UpdateStyle() {
  if (root_) root_->UpdateStyle();
}

void TkxScene::Notification(TComponent* c, TOperation op) {
  TComponent::Notification(c, op);
  // Compared as addresses: the resources may be half destroyed by now.
  if (op == opRemove && static_cast<const void*>(c) == static_cast<const void*>(style_))
    style_ = nullptr;
}

void TkxScene::SetSize(int width, int height) {
  width = std::max(width, 0);
  height = std::max(height, 0);
  if (width != Width() || height != Height()) bitmap_.SetSize(width, height);
  if (root_) {
    root_->SetWidth(static_cast<float>(width));
    root_->SetHeight(static_cast<float>(height));
  }
  InvalidateRect({0, 0, static_cast<float>(width), static_cast<float>(height)});
}

void TkxScene::InvalidateRect(const TkxRectF& r) {
  // Whole pixels: a partly covered pixel is repainted whole.
  const TkxRectF px{std::floor(r.Left) - 1, std::floor(r.Top) - 1, std::ceil(r.Right) + 1,
                    std::ceil(r.Bottom) + 1};
  if (px.Right <= px.Left || px.Bottom <= px.Top) return;
  if (!dirty_) {
    dirty_rect_ = px;
    dirty_ = true;
  } else {
    dirty_rect_.Left = std::min(dirty_rect_.Left, px.Left);
    dirty_rect_.Top = std::min(dirty_rect_.Top, px.Top);
    dirty_rect_.Right = std::max(dirty_rect_.Right, px.Right);
    dirty_rect_.Bottom = std::max(dirty_rect_.Bottom, px.Bottom);
  }
  if (TClientWindow* f = form()) f->Invalidate();
}

bool TkxScene::PaintScene() {
  if (!dirty_ || bitmap_.IsEmpty() || !root_) return false;
  const TkxRectF area{std::max(dirty_rect_.Left, 0.0f), std::max(dirty_rect_.Top, 0.0f),
                      std::min(dirty_rect_.Right, static_cast<float>(Width())),
                      std::min(dirty_rect_.Bottom, static_cast<float>(Height()))};
  dirty_ = false;
  if (area.Right <= area.Left || area.Bottom <= area.Top) return false;
  TkxCanvas* canvas = bitmap_.Canvas();
  if (!canvas || !canvas->BeginScene()) return false;
  canvas->SaveState();
  canvas->SetMatrix({});
  canvas->IntersectClipRect(area);
  canvas->Clear(Fill);
  root_->PaintTo(*canvas);
  canvas->RestoreState();
  canvas->EndScene();
  if (TClientWindow* f = form()) {
    const int x = static_cast<int>(area.Left), y = static_cast<int>(area.Top);
    f->Present(bitmap_.Bits(), x, y, static_cast<int>(area.Right) - x,
               static_cast<int>(area.Bottom) - y);
  }
  return true;
}

void TkxScene::ObjectRemoved(TkxVisualObject* obj) {
  // A root read from a stream is also owned by the stream's root component, which may free it
  // first: the scene then lets go of it instead of freeing it again.
  if (obj == root_.get()) {
    (void)root_.release();
    focused_ = captured_ = hovered_ = pressed_ = dispatching_ = modal_ = nullptr;
    return;
  }
  if (within(focused_, obj)) focused_ = nullptr;
  if (within(captured_, obj)) captured_ = nullptr;
  if (within(hovered_, obj)) hovered_ = nullptr;
  if (within(pressed_, obj)) pressed_ = nullptr;
  if (within(dispatching_, obj)) dispatching_ = nullptr;
  if (within(modal_, obj)) modal_ = nullptr;
}

std::string TkxScene::ClipboardText() const {
  if (TClientWindow* f = form()) return f->ClipboardText();
  return clipboard_;
}

void TkxScene::SetClipboardText(const std::string& text) {
  if (TClientWindow* f = form())
    f->SetClipboardText(text);
  else
    clipboard_ = text;
}

void TkxScene::SetFocused(TkxVisualObject* obj) {
  if (obj == focused_) return;
  TkxVisualObject* old = focused_;
  focused_ = obj;
  if (old) old->LeaveFocus();
  // A handler of the old object may have moved the focus on.
  if (focused_ == obj && obj) obj->EnterFocus();
}

void TkxScene::set_hovered(TkxVisualObject* obj) {
  if (obj == hovered_) return;
  TkxVisualObject* old = hovered_;
  hovered_ = obj;
  if (old) old->MouseLeave();
  if (hovered_ == obj && obj) obj->MouseEnter();
  update_cursor();
}

void TkxScene::update_cursor() {
  TCursor shape = crDefault;
  for (TkxVisualObject* o = captured_ ? captured_ : hovered_; o && shape == crDefault;
       o = o->ParentVisual())
    shape = o->Cursor();
  cursor_ = shape;
  if (TClientWindow* f = form()) f->SetCursor(shape);
}

void TkxScene::ClientResized(int width, int height) {
  SetSize(width, height);
}

void TkxScene::ClientMouseDown(TMouseButton button, unsigned shift, float x, float y) {
  if (!root_) return;
  TkxVisualObject* target = captured_ ? captured_ : root_->ObjectAtPoint({x, y});
  set_hovered(target);
  if (!target) return;
  // The object keeps receiving moves while the button is held, wherever the pointer goes.
  captured_ = target;
  if (button == mbLeft) pressed_ = target;
  if (TkxVisualObject* f = focus_target(target)) SetFocused(f);
  if (captured_ != target) return;  // freed or moved by a focus handler
  const TkxPointF p = target->AbsoluteToLocal({x, y});
  target->MouseDown(scene_button(button), shift, p.X, p.Y);
}

void TkxScene::ClientMouseMove(unsigned shift, float x, float y) {
  if (!root_) return;
  if (captured_) {
    const TkxPointF p = captured_->AbsoluteToLocal({x, y});
    captured_->MouseMove(shift, p.X, p.Y);
    return;
  }
  TkxVisualObject* target = root_->ObjectAtPoint({x, y});
  set_hovered(target);
  if (hovered_ != target || !target) return;
  const TkxPointF p = target->AbsoluteToLocal({x, y});
  target->MouseMove(shift, p.X, p.Y);
}

void TkxScene::ClientMouseUp(TMouseButton button, unsigned shift, float x, float y) {
  if (!root_) return;
  TkxVisualObject* target = captured_ ? captured_ : root_->ObjectAtPoint({x, y});
  captured_ = nullptr;
  update_cursor();
  if (!target) return;
  const TkxPointF p = target->AbsoluteToLocal({x, y});
  TkxVisualObject* pressed = pressed_;
  if (button == mbLeft) pressed_ = nullptr;
  // The handler may free the object; ObjectRemoved then clears dispatching_.
  dispatching_ = target;
  target->MouseUp(scene_button(button), shift, p.X, p.Y);
  // A click is a left press and release on the same object, released over it.
  if (dispatching_ == target && button == mbLeft && pressed == target && root_ &&
      root_->ObjectAtPoint({x, y}) == target)
    target->Click();
  dispatching_ = nullptr;
  if (root_) set_hovered(root_->ObjectAtPoint({x, y}));
}

void TkxScene::ClientMouseLeave() {
  if (!captured_) set_hovered(nullptr);
}

void TkxScene::ClientKeyDown(int key, uint32_t key_char, unsigned shift) {
  const bool typing = focused_ && focused_->TakesText() && is_typing_key(key, key_char, shift);
  if (OnKeyPreview && !typing) {
    OnKeyPreview(key, key_char, shift);
    if (key == 0 && key_char == 0) return;
  }
  if (modal_ && modal_->Visible() && modal_->ParentVisual()) {
    modal_->KeyDown(key, key_char, shift);
    return;
  }
  if (focused_) focused_->KeyDown(key, key_char, shift);
  // The focused control sees Tab first and may keep it; otherwise it moves the focus.
  if (key == tk_key::kTab) FocusNext((shift & kxShift) == 0);
}

bool TkxScene::FocusNext(bool forward) {
  if (!root_) return false;
  std::vector<TkxVisualObject*> chain;
  collect_focusable(*root_, chain);
  if (chain.empty()) return false;
  const auto at = std::find(chain.begin(), chain.end(), focused_);
  const auto n = static_cast<std::ptrdiff_t>(chain.size());
  std::ptrdiff_t i = 0;
  if (at == chain.end())
    i = forward ? 0 : n - 1;
  else
    i = ((at - chain.begin()) + (forward ? 1 : n - 1)) % n;
  TkxVisualObject* next = chain[static_cast<size_t>(i)];
  if (next == focused_) return false;
  SetFocused(next);
  return focused_ == next;
}

void TkxScene::ClientMouseWheel(unsigned shift, float x, float y, float delta) {
  if (!root_ || delta == 0 || !std::isfinite(delta)) return;
  // The object under the pointer first, then its parents, until one takes the turn. A handler
  // may free objects of the chain: ObjectRemoved clears dispatching_ then.
  bool handled = false;
  for (TkxVisualObject* obj = root_->ObjectAtPoint({x, y}); obj && !handled;) {
    dispatching_ = obj;
    obj->MouseWheel(shift, delta, handled);
    if (dispatching_ != obj) break;
    obj = obj->ParentVisual();
  }
  dispatching_ = nullptr;
}

void TkxScene::ClientKeyUp(int key, unsigned shift) {
  if (OnKeyUpPreview) {
    OnKeyUpPreview(key, shift);
    if (key == 0) return;
  }
  uint32_t ch = 0;
  if (modal_ && modal_->Visible() && modal_->ParentVisual())
    modal_->KeyUp(key, ch, shift);
  else if (focused_)
    focused_->KeyUp(key, ch, shift);
}

// ---- unit ----

void kxSceneHostInitialize() {
  RegisterClasses({&TkxResources::Class, &TkxScene::Class});
}
