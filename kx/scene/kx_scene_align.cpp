// TkxVisualObject::Realign: one pass per slot kind over a shrinking free rectangle.
#include "kx/scene/kx_scene_visual.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <vector>

namespace {

// The order in which slot kinds take their share of the free rectangle. kaNone and kaTopLeft
// children never move, so they have no pass.
constexpr TkxAlign kPassOrder[] = {
    kaMostTop,  kaMostBottom, kaMostLeft,   kaMostRight,   kaTop,      kaBottom,
    kaLeft,     kaRight,      kaClient,     kaHorizontal,  kaVertical, kaContents,
    kaCenter,   kaHorzCenter, kaVertCenter, kaScale,       kaFit,      kaFitLeft,
    kaFitRight, kaTopRight,   kaBottomLeft, kaBottomRight,
};
// kaFitRight must stay the last enumerator: its value plus one is the number of kinds, less the
// two without a pass. Only the count is compared, so a new kind's place in the order has to be
// chosen by hand.
static_assert(std::size(kPassOrder) == kaFitRight + 1 - 2,
              "every slot kind but kaNone and kaTopLeft has a pass");

// Round to nearest, halves to even.
float round_even(float v) {
  // nearbyint follows the current rounding mode; under the default one 2.5 gives 2 and 37.5 gives
  // 38.
  return std::nearbyint(v);
}

float outer_width(TkxVisualObject& c) {
  return c.Width() + c.Padding()->Left() + c.Padding()->Right();
}
float outer_height(TkxVisualObject& c) {
  return c.Height() + c.Padding()->Top() + c.Padding()->Bottom();
}

// Whether `c` goes before the already collected `other` in a pass of kind `kind`.
bool goes_before(TkxAlign kind, TkxVisualObject& c, TkxVisualObject& other) {
  // The child nearest the pass's edge goes first and gets the outermost slot. Equal tops or lefts
  // keep child order because the test is strict; with equal right or bottom edges the later child
  // goes first.
  switch (kind) {
    case kaTop:
    case kaMostTop:
      return other.Position()->Y() > c.Position()->Y();
    case kaLeft:
    case kaMostLeft:
      return other.Position()->X() > c.Position()->X();
    case kaRight:
    case kaMostRight:
      return other.Position()->X() + other.Width() <= c.Position()->X() + c.Width();
    case kaBottom:
    case kaMostBottom:
      return other.Position()->Y() + other.Height() <= c.Position()->Y() + c.Height();
    default:
      return false;
  }
}

}  // namespace

void TkxVisualObject::Realign() {
  if (IsDestroying()) return;
  if (std::fabs(width_) < 2 || std::fabs(height_) < 2) return;
  // aligning_ stops a nested call from starting a second layout while the passes below are still
  // moving children.
  if (disable_align_ || aligning_ || update_count_ > 0) return;
  // The size seen while loading becomes the reference, so the first real layout shifts or scales
  // children only by what changed since.
  if (IsLoading()) {
    last_width_ = width_;
    last_height_ = height_;
    return;
  }
  // Effects that cache this object's picture come with the effect framework; a size change
  // will mark that cache out of date here.
  if (!has_aligned_children_ || ChildrenCount() == 0) return;
  aligning_ = true;
  // Resets the flag even if a pass throws; otherwise this object would never align again.
  struct Clear {
    bool& flag;
    ~Clear() { flag = false; }
  } clear{aligning_};
  TkxRectF r{margins_.Left(), margins_.Top(), width_ - margins_.Right(),
             height_ - margins_.Bottom()};
  // The rectangle carries over from pass to pass. In a 200 x 100 object without margins, a top
  // child 20 high and then a left child 50 wide leave (50, 20)-(200, 100) for kaClient.
  for (TkxAlign kind : kPassOrder)
    align_pass(kind, r);
  aligning_ = false;
  // Updated only after all passes, because the corner kinds and kaScale compare the old size with
  // the new one. A repeated layout at the same size then moves them by nothing.
  last_width_ = width_;
  last_height_ = height_;
  Repaint();
}

void TkxVisualObject::align_pass(TkxAlign kind, TkxRectF& r) {
  std::vector<TkxVisualObject*> list;
  for (TkxObject* o : ChildList()) {
    auto* c = dynamic_cast<TkxVisualObject*>(o);
    if (!c || c->align_ != kind || !c->visible_) continue;
    auto at = list.begin();
    // Insertion sort: top children at Y 30, 10 and 20 are collected as 10, 20, 30. The list is
    // complete before placing starts, so the order rests on the positions from before this pass.
    while (at != list.end() && !goes_before(kind, *c, **at))
      ++at;
    list.insert(at, c);
  }
  for (TkxVisualObject* c : list)
    place_child(*c, kind, r);
}

void TkxVisualObject::place_child(TkxVisualObject& c, TkxAlign kind, TkxRectF& r) {
  const float padL = c.padding_.Left(), padT = c.padding_.Top();
  const float padR = c.padding_.Right(), padB = c.padding_.Bottom();
  const float ow = outer_width(c), oh = outer_height(c);
  // The slot (sx, sy, sw, sh) includes the child's padding, which is taken off only when the child
  // is finally placed.
  float sx = r.Left, sy = r.Top, sw = r.Right - r.Left, sh = r.Bottom - r.Top;

  switch (kind) {
    case kaTopLeft:
    case kaTopRight:
    case kaBottomLeft:
    case kaBottomRight:
    case kaLeft:
    case kaRight:
    case kaMostLeft:
    case kaMostRight:
    case kaVertical:
      sw = ow;
      break;
    default:
      // Earlier passes can take more than there was, leaving a negative extent; the child then
      // keeps its own outer size.
      if (sw < 0) sw = ow;
  }
  switch (kind) {
    case kaTopLeft:
    case kaTopRight:
    case kaBottomLeft:
    case kaBottomRight:
    case kaTop:
    case kaBottom:
    case kaMostTop:
    case kaMostBottom:
    case kaHorizontal:
      sh = oh;
      break;
    default:
      if (sh < 0) sh = oh;
  }
  // Takes off the padding that the final placement adds back, so the child's own X stays as it
  // was.
  if (kind == kaVertical) sx = c.position_.X() - padL;
  if (kind == kaHorizontal) sy = c.position_.Y() - padT;

  switch (kind) {
    case kaTopRight:
      // Keeps the distance to the right edge: when the parent grows from 200 to 260, an X of 150
      // becomes 210. The free rectangle plays no part.
      c.position_.SetX(c.position_.X() + (width_ - last_width_));
      return;
    case kaBottomLeft:
      c.position_.SetY(c.position_.Y() + (height_ - last_height_));
      return;
    case kaBottomRight:
      c.position_.SetPoint(
          {c.position_.X() + (width_ - last_width_), c.position_.Y() + (height_ - last_height_)});
      return;
    case kaTop:
    case kaMostTop:
      r.Top += sh;
      break;
    case kaLeft:
    case kaMostLeft:
      r.Left += sw;
      break;
    case kaRight:
    case kaMostRight:
      sx = r.Right - sw;
      r.Right = sx;
      break;
    case kaBottom:
    case kaMostBottom:
      sy = r.Bottom - sh;
      r.Bottom = sy;
      break;
    case kaClient:
    case kaHorizontal:
    case kaVertical:
      break;
    case kaCenter: {
      // Truncation keeps the offset whole: 51 spare pixels give 25. A child larger than the slot
      // gets a negative offset and overhangs both sides.
      const float dx = std::trunc((sw - ow) / 2), dy = std::trunc((sh - oh) / 2);
      sx = r.Left + dx;
      sy = r.Top + dy;
      sw = ow;
      sh = oh;
      break;
    }
    case kaVertCenter:
      sy = r.Top + std::trunc((sh - oh) / 2);
      sh = oh;
      break;
    case kaHorzCenter:
      sx = r.Left + std::trunc((sw - ow) / 2);
      sw = ow;
      break;
    case kaContents:
      // Fills the whole object, ignoring its margins and whatever the earlier passes took.
      c.position_.SetPointSilently({padL, padT});
      c.width_ = width_ - padL - padR;
      c.height_ = height_ - padT - padB;
      c.RecalcMatrix();
      c.Realign();
      return;
    case kaScale: {
      // Without two positive sizes there is no usable ratio, so the child is left alone. Otherwise
      // growing from 200 to 300 turns an X of 40 into 60.
      if (!(last_width_ > 0 && width_ > 0 && last_height_ > 0 && height_ > 0)) return;
      const float rx = width_ / last_width_, ry = height_ / last_height_;
      c.position_.SetPointSilently({c.position_.X() * rx, c.position_.Y() * ry});
      c.width_ *= rx;
      c.height_ *= ry;
      c.RecalcMatrix();
      c.Realign();
      return;
    }
    case kaFit:
    case kaFitLeft:
    case kaFitRight:
      fit_child(c, kind);
      return;
    case kaNone:
    case kaTopLeft:
      return;
  }

  c.position_.SetPointSilently({sx + padL, sy + padT});
  const float iw = sw - padL - padR, ih = sh - padT - padB;
  // The child lays out its own children only when its size changes; a mere move needs just the new
  // matrix.
  if (iw != c.width_ || ih != c.height_) {
    c.width_ = iw;
    c.height_ = ih;
    c.Realign();
  }
  c.RecalcMatrix();

  // A child whose own layout changed its size gives back (or takes) the difference.
  const float now_w = outer_width(c), now_h = outer_height(c);
  if (now_w == sw && now_h == sh) return;
  // If a top child given 20 ends up 30 high, r.Top moves down by another 10. The kaMost kinds do
  // not adjust the rectangle here.
  switch (kind) {
    case kaTop:
      r.Top -= sh - now_h;
      break;
    case kaBottom:
      r.Bottom += sh - now_h;
      break;
    case kaLeft:
      r.Left -= sw - now_w;
      break;
    case kaRight:
      r.Right += sw - now_w;
      break;
    case kaClient:
      r.Right += sw - now_w;
      r.Bottom += sh - now_h;
      break;
    default:
      break;
  }
}

// Fits the child's outer box into the full area inside the margins, not the free rectangle, so
// fitted children may overlap others.
void TkxVisualObject::fit_child(TkxVisualObject& c, TkxAlign kind) {
  const float padL = c.padding_.Left(), padT = c.padding_.Top();
  const float padR = c.padding_.Right(), padB = c.padding_.Bottom();
  const TkxRectF a{margins_.Left(), margins_.Top(), width_ - margins_.Right(),
                   height_ - margins_.Bottom()};
  const float aw = a.Right - a.Left, ah = a.Bottom - a.Top;
  TkxRectF b{c.position_.X() - padL, c.position_.Y() - padT, c.position_.X() + c.width_ + padR,
             c.position_.Y() + c.height_ + padB};
  auto centre = [&] {
    const float w = b.Right - b.Left, h = b.Bottom - b.Top;
    b.Left = a.Left + round_even((aw - w) / 2);
    b.Top = a.Top + round_even((ah - h) / 2);
    b.Right = b.Left + w;
    b.Bottom = b.Top + h;
  };
  // An area without width or height would mean dividing by zero; the box then keeps its size.
  if (aw * ah != 0) {
    const float bw = b.Right - b.Left, bh = b.Bottom - b.Top;
    // The tighter side decides. A 200 x 50 box in a 100 x 100 area has ratio 2 and shrinks to 100
    // x 25, centred at top 38.
    const float ratio = std::max(bw / aw, bh / ah);
    if (ratio >= 1)
      b = {0, 0, round_even(bw / ratio), round_even(bh / ratio)};
    else
      b = {0, 0, bw, bh};
    centre();
    // A smaller box is enlarged: 50 x 25 in 100 x 100 has ratio 0.5 and becomes 100 x 50. Dividing
    // also shifts the corners, hence the second centring. A box of zero size is not scaled.
    if (ratio < 1 && ratio > 0) {
      b = {b.Left / ratio, b.Top / ratio, b.Right / ratio, b.Bottom / ratio};
      centre();
    }
  }
  const float bw = b.Right - b.Left;
  if (kind == kaFitLeft) {
    b.Left = a.Left;
    b.Right = a.Left + bw;
  } else if (kind == kaFitRight) {
    b.Right = a.Right;
    b.Left = a.Right - bw;
  }
  c.position_.SetPointSilently({b.Left + padL, b.Top + padT});
  // Padding is subtracted unscaled, so it is the outer box that keeps its proportions, not the
  // child itself.
  c.width_ = bw - padL - padR;
  c.height_ = b.Bottom - b.Top - padT - padB;
  c.RecalcMatrix();
  c.Realign();
}
