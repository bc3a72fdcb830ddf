// TkxSplitter: finding its neighbour, dragging it to a new size within MinSize and the room the
// parent has, and the resize cursor.
#include "kx/controls/kx_controls_splitter.h"

#include <algorithm>
#include <cmath>

namespace {

// The side an alignment docks to: the "most" kinds dock like the plain ones.
TkxAlign side_of(TkxAlign a) {
  switch (a) {
    case kaLeft:
    case kaMostLeft:
      return kaLeft;
    case kaRight:
    case kaMostRight:
      return kaRight;
    case kaTop:
    case kaMostTop:
      return kaTop;
    case kaBottom:
    case kaMostBottom:
      return kaBottom;
    default:
      return kaNone;
  }
}

}  // namespace

const TkxPropertyTable TkxSplitter::Properties{
    &TkxControl::Properties,
    {
        tkFloat("MinSize", &TkxSplitter::MinSize, &TkxSplitter::SetMinSize, 30),
        tkBoolean("IsPressed", &TkxSplitter::IsPressed, nullptr),
        tkEvent("OnMoved", &TkxSplitter::OnMoved),
    }};
const TClassInfo TkxSplitter::Class =
    tkClass<TkxSplitter>("TkxSplitter", &TkxControl::Class, &Properties);

TkxSplitter::TkxSplitter(TComponent* owner) : TkxControl(owner) {
  SetWidth(5);
  SetHeight(100);
  SetCursor(crHSplit);
}

void TkxSplitter::SetMinSize(float v) {
  min_size_ = std::isfinite(v) ? std::max(v, 0.0f) : 0.0f;
}

bool TkxSplitter::horizontal() const {
  const TkxAlign side = side_of(Align());
  return side == kaLeft || side == kaRight;
}

void TkxSplitter::update_cursor() {
  if (side_of(Align()) != kaNone) SetCursor(horizontal() ? crHSplit : crVSplit);
}

void TkxSplitter::MouseEnter() {
  update_cursor();
  TkxControl::MouseEnter();
}

TkxVisualObject* TkxSplitter::Neighbour() const {
  const TkxAlign side = side_of(Align());
  TkxVisualObject* parent = ParentVisual();
  if (side == kaNone || !parent) return nullptr;
  TkxVisualObject* found = nullptr;
  for (TkxObject* c : parent->ChildList()) {
    if (c == this) return found;
    auto* v = dynamic_cast<TkxVisualObject*>(c);
    if (v && v->Visible() && side_of(v->Align()) == side) found = v;
  }
  return nullptr;
}

void TkxSplitter::MouseDown(TkxMouseButton button, unsigned shift, float x, float y) {
  TkxControl::MouseDown(button, shift, x, y);
  if (button != kxMbLeft || !Enabled()) return;
  neighbour_ = Neighbour();
  if (!neighbour_) return;
  update_cursor();
  // Along the drag axis in the parent's coordinates, which the drag itself does not move.
  const TkxPointF p = LocalMatrix().Transform({x, y});
  grab_ = horizontal() ? p.X : p.Y;
  start_size_ = horizontal() ? neighbour_->Width() : neighbour_->Height();
  RaiseTrigger("IsPressed");
}

void TkxSplitter::MouseMove(unsigned shift, float x, float y) {
  TkxControl::MouseMove(shift, x, y);
  TkxVisualObject* parent = ParentVisual();
  if (!neighbour_ || !parent) return;
  // The neighbour may have been freed by a handler since the press.
  const auto& siblings = parent->ChildList();
  if (std::find(siblings.begin(), siblings.end(), static_cast<TkxObject*>(neighbour_)) ==
      siblings.end()) {
    neighbour_ = nullptr;
    return;
  }
  const bool along_x = horizontal();
  const TkxPointF p = LocalMatrix().Transform({x, y});
  const float delta = (along_x ? p.X : p.Y) - grab_;
  const TkxAlign side = side_of(Align());
  const float grow = side == kaLeft || side == kaTop ? delta : -delta;
  // The neighbour may take the room between the splitter and the far side of the parent, no
  // more: beyond it the splitter would leave the parent.
  const float extent = along_x ? parent->Width() : parent->Height();
  const float near_edge = along_x ? Position()->X() : Position()->Y();
  const float own = along_x ? Width() : Height();
  const float current = along_x ? neighbour_->Width() : neighbour_->Height();
  const float room = side == kaLeft || side == kaTop ? extent - (near_edge + own) : near_edge;
  const float most = std::max(current + std::max(room, 0.0f), min_size_);
  float size = std::clamp(start_size_ + grow, min_size_, most);
  if (!std::isfinite(size)) size = min_size_;
  if (size == current) return;
  if (along_x)
    neighbour_->SetWidth(size);
  else
    neighbour_->SetHeight(size);
  OnMoved(this);
}

void TkxSplitter::MouseUp(TkxMouseButton button, unsigned shift, float x, float y) {
  TkxControl::MouseUp(button, shift, x, y);
  if (button != kxMbLeft || !neighbour_) return;
  neighbour_ = nullptr;
  RaiseTrigger("IsPressed");
}
