// kx_controls: the scroll box's content and viewport, its scroll bars, wheel and drag scrolling.
#include "kx/controls/kx_controls_scrollbox.h"

#include "kx/kx_units_p.h"

#include <algorithm>
#include <cmath>

#include "kx/controls/kx_listbox.h"
#include "kx/controls/kx_stringlistbox.h"

// ---- TkxScrollContent ----

TkxScrollContent::TkxScrollContent(TkxScrollBox* box) : box_(box) {
  SetStored(false);
  SetHitTest(false);
}

void TkxScrollContent::AddObject(TkxObject* child) {
  TkxVisualObject::AddObject(child);
  if (box_) box_->ContentChanged();
}

void TkxScrollContent::InsertObject(int index, TkxObject* child) {
  TkxVisualObject::InsertObject(index, child);
  if (box_) box_->ContentChanged();
}

void TkxScrollContent::RemoveObject(TkxObject* child) {
  TkxVisualObject::RemoveObject(child);
  if (box_ && !IsDestroying()) box_->ContentChanged();
}

void TkxScrollContent::Paint(TkxCanvas& canvas) {
  if (box_) box_->PaintContent(canvas);
}

void TkxScrollContent::ShownChildren(size_t& first, size_t& last) const {
  if (box_) box_->ShownContent(first, last);
}

// ---- TkxScrollBox ----

const TkxPropertyTable TkxScrollBox::Properties{
    &TkxControl::Properties,
    {
        tkBoolean("MouseTracking", &TkxScrollBox::MouseTracking, &TkxScrollBox::SetMouseTracking,
                  false),
        tkBoolean("ShowScrollBars", &TkxScrollBox::ShowScrollBars, &TkxScrollBox::SetShowScrollBars,
                  true),
        tkFloat("WheelStep", &TkxScrollBox::WheelStep, &TkxScrollBox::SetWheelStep, 48),
    }};
const TClassInfo TkxScrollBox::Class =
    tkClass<TkxScrollBox>("TkxScrollBox", &TkxControl::Class, &Properties);

TkxScrollBox::TkxScrollBox(TComponent* owner) : TkxControl(owner) {
  SetWidth(100);
  SetHeight(100);
  content_ = new TkxScrollContent(this);
  TkxControl::AddObject(content_);
  for (TkxScrollBar** bar : {&vbar_, &hbar_}) {
    *bar = new TkxScrollBar();
    (*bar)->SetStored(false);
    (*bar)->SetVisible(false);
    (*bar)->OnChangeProc = [this] { place_content(); };
    TkxControl::AddObject(*bar);
  }
  vbar_->SetOrientation(kxVertical);
  vbar_->SetWidth(14);
  vbar_->SetSmallChange(19);
  hbar_->SetSmallChange(19);
}

TkxScrollBox::~TkxScrollBox() {
  // The children go in the base destructor: they must not call back into this object then.
  content_->box_ = nullptr;
  vbar_->OnChangeProc = nullptr;
  hbar_->OnChangeProc = nullptr;
}

void TkxScrollBox::SetShowScrollBars(bool v) {
  if (v == show_scroll_bars_) return;
  show_scroll_bars_ = v;
  UpdateScroll();
}

void TkxScrollBox::SetWheelStep(float v) {
  if (std::isfinite(v) && v > 0) wheel_step_ = v;
}

void TkxScrollBox::AddObject(TkxObject* child) {
  auto* v = dynamic_cast<TkxVisualObject*>(child);
  if (v && content_ && v != content_ && v != vbar_ && v != hbar_ && v->Stored()) {
    content_->AddObject(child);
    return;
  }
  TkxControl::AddObject(child);
}

void TkxScrollBox::GetChildren(const std::function<void(TComponent*)>& proc, TComponent* root) {
  TkxControl::GetChildren(proc, root);
  // What was put in the box lives in its content, but belongs to the box in a stream.
  for (TkxObject* child : content_->ChildList())
    if (child->Stored()) proc(child);
}

TkxVisualObject* TkxScrollBox::Viewport() const {
  TkxVisualObject* part = viewport_.Get();
  return part && part != content_ ? part : const_cast<TkxScrollBox*>(this);
}

TkxRectF TkxScrollBox::ViewportRect() const {
  const TkxPointF s = ScrollPosition();
  const TkxVisualObject* vp = Viewport();
  float w = vp->Width(), h = vp->Height();
  if (vp == this) {
    // Without a viewport part the bars lie over the box.
    if (vbar_->Visible()) w -= vbar_->Width();
    if (hbar_->Visible()) h -= hbar_->Height();
  }
  return {s.X, s.Y, s.X + std::max(w, 0.0f), s.Y + std::max(h, 0.0f)};
}

TkxPointF TkxScrollBox::ScrollPosition() const {
  return {hbar_->Value(), vbar_->Value()};
}

void TkxScrollBox::ScrollTo(float x, float y) {
  // The bars keep the position within the content.
  hbar_->SetValue(x);
  vbar_->SetValue(y);
}

void TkxScrollBox::ScrollBy(float dx, float dy) {
  ScrollTo(hbar_->Value() + dx, vbar_->Value() + dy);
}

void TkxScrollBox::place_content() {
  if (!content_) return;
  content_->Position()->SetPoint({-hbar_->Value(), -vbar_->Value()});
  Scrolled();
}

TkxPointF TkxScrollBox::ContentExtent() const {
  TkxPointF e;
  for (TkxObject* c : content_->ChildList())
    if (auto* v = dynamic_cast<TkxVisualObject*>(c); v && v->Visible()) {
      e.X = std::max(e.X, v->Position()->X() + v->Width() + v->Padding()->Right());
      e.Y = std::max(e.Y, v->Position()->Y() + v->Height() + v->Padding()->Bottom());
    }
  return e;
}

void TkxScrollBox::ShownContent(size_t&, size_t&) const {}

void TkxScrollBox::ContentChanged() {
  if (UpdateCount() == 0) UpdateScroll();
}

void TkxScrollBox::UpdateScroll() {
  if (updating_ || !content_ || !vbar_ || !hbar_ || IsLoading() || IsDestroying()) return;
  TkxVisualObject* vp = Viewport();
  // A style copy being attached has a viewport that does not hold the content yet: its padding
  // is still the style's own, to be recorded by ApplyStyle first.
  if (vp != this && content_->Parent() != vp) return;
  updating_ = true;
  const TkxPointF extent = ContentExtent();
  const float bw = vbar_->Width(), bh = hbar_->Height();
  // The viewport's size without bars: the bars' room was taken from its padding.
  float full_w = vp->Width(), full_h = vp->Height();
  if (vp != this) {
    const TkxRectF& pad = vp->Padding()->Rect();
    full_w += pad.Right - viewport_padding_.Right;
    full_h += pad.Bottom - viewport_padding_.Bottom;
  }
  bool need_v = show_scroll_bars_ && extent.Y > full_h;
  const bool need_h = show_scroll_bars_ && extent.X > full_w - (need_v ? bw : 0);
  need_v = show_scroll_bars_ && extent.Y > full_h - (need_h ? bh : 0);
  const float vw = std::max(full_w - (need_v ? bw : 0), 0.0f);
  const float vh = std::max(full_h - (need_h ? bh : 0), 0.0f);
  if (vp != this)
    vp->Padding()->SetRect({viewport_padding_.Left, viewport_padding_.Top,
                            viewport_padding_.Right + (need_v ? bw : 0),
                            viewport_padding_.Bottom + (need_h ? bh : 0)});
  // The bars take the room beside the viewport, inside whatever frame the style draws.
  TkxRectF room{0, 0, Width() - (need_v ? bw : 0), Height() - (need_h ? bh : 0)};
  if (vp != this) {
    const TkxPointF tl = AbsoluteToLocal(vp->LocalToAbsolute({0, 0}));
    room = {tl.X, tl.Y, tl.X + vp->Width(), tl.Y + vp->Height()};
  }
  vbar_->SetBounds(room.Right, room.Top, bw, std::max(room.Bottom - room.Top, 0.0f));
  hbar_->SetBounds(room.Left, room.Bottom, std::max(room.Right - room.Left, 0.0f), bh);
  vbar_->SetVisible(need_v);
  hbar_->SetVisible(need_h);
  // The bars keep the position even while hidden: their range clamps it.
  for (auto [bar, ext, view] : {std::tuple{vbar_, extent.Y, vh}, std::tuple{hbar_, extent.X, vw}}) {
    bar->SetMax(std::max(ext, view));
    bar->SetViewportSize(view);
    bar->SetValue(bar->Value());
  }
  content_->SetWidth(std::max(extent.X, vw));
  content_->SetHeight(std::max(extent.Y, vh));
  place_content();
  updating_ = false;
}

void TkxScrollBox::Realign() {
  TkxControl::Realign();
  UpdateScroll();
}

void TkxScrollBox::ApplyStyle() {
  TkxControl::ApplyStyle();
  sync_bars_enabled();
  TkxVisualObject* vp = Viewport();
  // What scrolls out of the viewport is not seen, whatever the style says.
  vp->SetClipChildren(true);
  if (vp != this && content_->Parent() != vp) {
    viewport_padding_ = vp->Padding()->Rect();
    vp->AddObject(content_);
  }
  Realign();
}

void TkxScrollBox::FreeStyle() {
  // The content outlives the style copy it sits in.
  if (content_ && content_->Parent() != this) TkxControl::AddObject(content_);
  TkxControl::FreeStyle();
}

void TkxScrollBox::sync_bars_enabled() {
  for (TkxScrollBar* bar : {vbar_, hbar_})
    if (bar->Enabled() != Enabled()) bar->SetEnabled(Enabled());
}

void TkxScrollBox::Paint(TkxCanvas& canvas) {
  // The bars are the box's own children, outside its style: they take its enabled state (and
  // with it the disabled look) when it is styled and here, where every later change shows.
  sync_bars_enabled();
  TkxControl::Paint(canvas);
}

void TkxScrollBox::MouseDown(TkxMouseButton button, unsigned shift, float x, float y) {
  TkxControl::MouseDown(button, shift, x, y);
  if (button != kxMbLeft || !mouse_tracking_) return;
  tracking_down_ = true;
  drag_from_ = {x, y};
  last_drag_ = {};
}

void TkxScrollBox::MouseMove(unsigned shift, float x, float y) {
  TkxControl::MouseMove(shift, x, y);
  if (!tracking_down_) return;
  last_drag_ = {x - drag_from_.X, y - drag_from_.Y};
  drag_from_ = {x, y};
  ScrollBy(-last_drag_.X, -last_drag_.Y);
}

void TkxScrollBox::MouseUp(TkxMouseButton button, unsigned shift, float x, float y) {
  TkxControl::MouseUp(button, shift, x, y);
  if (button == kxMbLeft) tracking_down_ = false;
}

void TkxScrollBox::MouseWheel(unsigned shift, float delta, bool& handled) {
  TkxControl::MouseWheel(shift, delta, handled);
  if (handled || !Enabled()) return;
  // Shift turns the wheel sideways, as does a box that only scrolls sideways.
  const bool sideways = (shift & kxShift) != 0 || (!vbar_->Visible() && hbar_->Visible());
  TkxScrollBar* bar = sideways ? hbar_ : vbar_;
  if (!bar->Visible()) return;
  bar->SetValue(bar->Value() - delta * wheel_step_);
  handled = true;
}

// ---- unit ----

void kxScrollBoxInitialize() {
  RegisterKXObjects("Boxes", {&TkxScrollBox::Class});
  RegisterKXObjects("Lists", {&TkxStringListBox::Class});
}
