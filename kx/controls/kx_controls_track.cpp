// kx_controls: the track's value rules, thumb placement, pointer, keys and wheel; the track bar;
// the scroll bar with its buttons and inner track.
#include "kx/controls/kx_controls_track.h"

#include "kx/kx_units_p.h"

#include <cmath>

#include "kx/core/kx_scene_encodings.h"
#include "tk/tk_keys.h"

namespace {

// The smallest range a Max below Min is widened to.
constexpr float kMinRange = 0.001f;

// Round to nearest, halves to even.
float round_even(float v) {
  // Under the default rounding mode 2.5 gives 2 and 3.5 gives 4.
  return std::nearbyint(v);
}

}  // namespace

const TEnumInfo kxOrientationInfo{"TkxOrientation", {"kxHorizontal", "kxVertical"}};

// ---- TkxCustomTrack ----

const TkxPropertyTable TkxCustomTrack::Properties{
    &TkxControl::Properties,
    {
        tkFloat("Min", &TkxCustomTrack::Min, &TkxCustomTrack::SetMin, 0),
        tkFloat("Max", &TkxCustomTrack::Max, &TkxCustomTrack::SetMax, 100),
        tkFloat("Frequency", &TkxCustomTrack::Frequency, &TkxCustomTrack::SetFrequency, 0),
        // After the range, so that a stream sets the value within the range it was saved with.
        tkFloat("Value", &TkxCustomTrack::Value, &TkxCustomTrack::SetValue, 0),
        tkEnum("Orientation", kxOrientationInfo, &TkxCustomTrack::Orientation,
               &TkxCustomTrack::SetOrientation, kxHorizontal),
        tkBoolean("Tracking", &TkxCustomTrack::Tracking, &TkxCustomTrack::SetTracking, true),
        tkEvent("OnChange", &TkxCustomTrack::OnChange),
    }};
const TClassInfo TkxCustomTrack::Class =
    tkClass<TkxCustomTrack>("TkxCustomTrack", &TkxControl::Class, &Properties);

TkxCustomTrack::TkxCustomTrack(TComponent* owner) : TkxControl(owner) {
  SetWidth(100);
  SetHeight(15);
}

// The user's handler runs first, the wiring callback second, so a scroll bar takes over its inner
// track's value only after that track's own OnChange has returned.
void TkxCustomTrack::Changed() {
  OnChange(this);
  if (OnChangeProc) OnChangeProc();
}

// Handlers run before Realign, so they see the new value while the thumb is still at its old
// place. If a handler sets another value, the Realign that ends the outer call places the thumb
// for that later value.
void TkxCustomTrack::SetValue(float v) {
  // NaN compares false with everything, so it would pass both clamps below and stay as the value.
  if (std::isnan(v)) return;
  if (frequency_ != 0) {
    const float f = std::fabs(frequency_);
    // The grid starts at 0, not at Min: with Frequency 5, 12 becomes 5 * round(2.4) = 10. Clamping
    // comes after snapping, so an end of the range can be reached even off the grid: with
    // Frequency 30 and Max 100, 110 snaps to 120 and is then cut to 100.
    const float snapped = f * round_even(v / f);
    // An infinite value stays infinite (and is pinned below) instead of becoming NaN.
    if (std::isfinite(snapped)) v = snapped;
  }
  if (v == value_) return;
  value_ = v;
  // The upper limit is applied before the lower one, so Min wins when the range is empty: with Min
  // 10 and Max 0 the value goes to 0 and then to 10.
  if (value_ > max_ - viewport_size_) value_ = max_ - viewport_size_;
  if (value_ < min_) value_ = min_;
  if (dragging_) OnTracking(this);
  if (!dragging_ || tracking_) Changed();
  Realign();
}

void TkxCustomTrack::SetMin(float v) {
  if (!std::isfinite(v) || v == min_) return;
  min_ = v;
  Realign();
}

void TkxCustomTrack::SetMax(float v) {
  if (!std::isfinite(v) || v == max_) return;
  max_ = v;
  // With Min 10, a Max of 5 becomes 10.001. A Max equal to Min is kept and leaves an empty range,
  // which ThumbRect handles.
  if (max_ < min_) max_ = min_ + kMinRange;
  // The viewport is cut before the value; only then is Max - ViewportSize sure not to lie below
  // Min. The fields are written directly, which is why no notification fires. With Min 0, viewport
  // 30 and value 70, a new Max of 50 keeps the viewport and moves the value to 20.
  if (viewport_size_ > max_ - min_) viewport_size_ = max_ - min_;
  if (value_ > max_ - viewport_size_) value_ = max_ - viewport_size_;
  Realign();
}

void TkxCustomTrack::SetViewportSize(float v) {
  if (!std::isfinite(v)) return;
  v = std::max(v, 0.0f);
  if (v == viewport_size_) return;
  // The outer max matters when Min is above Max: the range is then negative and the viewport
  // becomes 0.
  viewport_size_ = std::max(std::min(v, max_ - min_), 0.0f);
  // This goes through SetValue, so unlike SetMax it notifies: in 0..100 with value 90, a viewport
  // of 30 moves the value to 70 and fires OnChange.
  if (value_ > max_ - viewport_size_) SetValue(max_ - viewport_size_);
  Realign();
}

void TkxCustomTrack::SetOrientation(int v) {
  if (v == orientation_ || (v != kxHorizontal && v != kxVertical)) return;
  orientation_ = static_cast<TkxOrientation>(v);
  // In the designer a turned track swaps its sides to keep its shape. While loading, the sizes are
  // left as they are set.
  if (IsDesigning() && !IsLoading()) {
    const float w = Width();
    SetWidth(Height());
    SetHeight(w);
  }
  // The other orientation has a style of its own.
  if (!IsLoading()) SetNeedApply(true);
  Realign();
  Repaint();
}

void TkxCustomTrack::SetFrequency(float v) {
  if (!std::isfinite(v) || v == frequency_) return;
  frequency_ = v;
  // Snaps the present value to the new grid, with a notification if it moves: 7 becomes 5 for
  // Frequency 5. Zero turns snapping off and leaves the value alone.
  if (frequency_ != 0) SetValue(value_);
}

// Writes the fields directly instead of using the setters, which would notify and check each value
// against a half-copied range. Frequency, orientation and Tracking are not copied.
void TkxCustomTrack::CopyRange(const TkxCustomTrack& other) {
  min_ = other.min_;
  max_ = other.max_;
  viewport_size_ = other.viewport_size_;
  value_ = other.value_;
  Realign();
}

TkxRectF TkxCustomTrack::ThumbRect() const {
  const float w = Width(), h = Height();
  const float range = max_ - min_;
  // An empty or negative range has no positions to divide by, so the thumb fills the track.
  if (!(range > 0)) return LocalRect();
  const bool horizontal = orientation_ == kxHorizontal;
  // Along is the track's long axis, across the other one.
  const float along = horizontal ? w : h, across = horizontal ? h : w;
  // The thumb's length is the viewport's share of the range. On a track 200 long with range
  // 0..100, viewport 25 and value 50, it is 50 long and is shifted by 100, covering 100..150.
  float lo = 0, hi = viewport_size_ / range * along;
  const float shift = round_even((value_ - min_) / range * along);
  lo += shift;
  hi += shift;
  if (hi - lo < across) {
    // A thumb for a point (or a small viewport) is about as long as the track is thick, centred
    // on the value's position.
    const float half = std::trunc(across / 2);
    // hi must be set first, as it is measured from the unchanged lo. On a track 100 long and 15
    // thick with value 50 and no viewport, half is 7 and the thumb covers 43..57.
    hi = lo + half;
    lo -= half;
  }
  // Near an end the thumb is pushed back whole, not shortened. In the same track bar, value 100
  // gives 93..107, which becomes 86..100, and value 0 gives -7..7, which becomes 0..14.
  if (hi > along) {
    lo -= hi - along;
    hi = along;
  }
  if (lo < 0) {
    hi -= lo;
    lo = 0;
  }
  TkxRectF r = horizontal ? TkxRectF{lo, 0, hi, h} : TkxRectF{0, lo, w, hi};
  TkxThumb* thumb = Thumb();
  TkxVisualObject* parent = thumb ? thumb->ParentVisual() : nullptr;
  if (!parent) return r;
  const TkxRectF& m = parent->Margins()->Rect();
  const TkxRectF& p = thumb->Padding()->Rect();
  if (r.Right - r.Left > p.Left + m.Left + m.Right - p.Right) {
    r.Left += m.Left + p.Left;
    r.Right -= m.Right + p.Right;
  }
  r.Top += m.Top + p.Top;
  r.Bottom -= m.Bottom + p.Bottom;
  return r;
}

void TkxCustomTrack::Realign() {
  TkxControl::Realign();
  TkxThumb* thumb = Thumb();
  if (!thumb || IsLoading()) return;
  // The thumb belongs to the style and can be a different object after a style change, so the link
  // back to this track is renewed at each placement.
  thumb->SetTrack(this);
  const TkxRectF r = ThumbRect();
  // The rectangle is in this track's coordinates; the thumb sits in a part of the style.
  TkxPointF at{r.Left, r.Top};
  if (TkxVisualObject* parent = thumb->ParentVisual(); parent && parent != this)
    at = parent->AbsoluteToLocal(LocalToAbsolute(at));
  thumb->Position()->SetPoint(at);
  const float tw = std::round(r.Right - r.Left), th = std::round(r.Bottom - r.Top);
  // A size that rounds to zero is not applied; the thumb keeps the one it had.
  if (tw != 0) thumb->SetWidth(tw);
  if (th != 0) thumb->SetHeight(th);
}

void TkxCustomTrack::ApplyStyle() {
  TkxControl::ApplyStyle();
  // The thumb is a part of the style, so it can be placed only once the base has applied that
  // style.
  Realign();
}

std::string TkxCustomTrack::DefaultStyleName() const {
  const std::string own = TkxControl::DefaultStyleName();
  return orientation_ == kxVertical ? "v" + own : own;
}

bool TkxCustomTrack::value_at(TkxPointF p, float& v) const {
  const float along = orientation_ == kxHorizontal ? Width() : Height();
  if (!(along > 0)) return false;
  const float pos = orientation_ == kxHorizontal ? p.X : p.Y;
  // A linear map: on a track 200 long with range 0..100, position 50 gives 25. A pointer beyond
  // the ends gives a value outside the range, which SetValue clamps.
  v = min_ + pos / along * (max_ - min_);
  return true;
}

void TkxCustomTrack::MouseDown(TkxMouseButton button, unsigned shift, float x, float y) {
  TkxControl::MouseDown(button, shift, x, y);
  float t = 0;
  if (button != kxMbLeft || !Enabled() || !value_at({x, y}, t)) return;
  // Without a viewport the value jumps to the pointer. With one it moves a page: with viewport 25
  // and value 50, a press at 80 gives 75 and a press at 40 gives 25.
  if (viewport_size_ == 0)
    SetValue(t);
  else
    // A scroll bar pages towards the pointer.
    SetValue(t > value_ ? value_ + viewport_size_ : value_ - viewport_size_);
}

void TkxCustomTrack::ThumbDown(TkxPointF) {
  dragging_ = true;
}

void TkxCustomTrack::ThumbMove(TkxPointF grab, TkxPointF pointer) {
  if (!dragging_) return;
  TkxPointF p = AbsoluteToLocal(pointer);
  // A scroll bar's thumb keeps the point where it was grabbed under the pointer; a track bar's
  // centres on the pointer.
  if (viewport_size_ > 0) {
    // Pointer minus grab point is the thumb's leading edge, the point that stands for the value.
    // Grabbed 10 pixels in and moved to 110 on a track 200 long with range 0..100, the edge is at
    // 100 and the value 50.
    p.X -= grab.X;
    p.Y -= grab.Y;
  }
  float v = 0;
  if (value_at(p, v)) SetValue(v);
}

void TkxCustomTrack::ThumbUp() {
  if (!dragging_) return;
  // Cleared before the notification, so handlers already see IsDragging as false.
  dragging_ = false;
  // Without tracking, the one notification of the drag comes now, with the final value.
  if (!tracking_) Changed();
}

float TkxCustomTrack::SmallStep() const {
  return frequency_ != 0 ? std::fabs(frequency_) : 1.0f;
}

float TkxCustomTrack::PageStep() const {
  if (viewport_size_ > 0) return viewport_size_;
  // A range of 0..100 pages by 10. The page is never smaller than a single step: with Frequency 25
  // it is 25.
  const float page = (max_ - min_) / 10;
  return page > SmallStep() ? page : SmallStep();
}

void TkxCustomTrack::step_by(float delta) {
  SetValue(value_ + delta);
}

void TkxCustomTrack::KeyDown(int& key, uint32_t& key_char, unsigned shift) {
  TkxControl::KeyDown(key, key_char, shift);
  const float step = SmallStep();
  switch (key) {
    case tk_key::kEnd:
      // With a viewport, SetValue stops at Max - ViewportSize, so End shows the last page.
      SetValue(max_);
      break;
    case tk_key::kHome:
      SetValue(min_);
      break;
    case tk_key::kLeft:
    case tk_key::kUp:
      step_by(-step);
      break;
    case tk_key::kRight:
    case tk_key::kDown:
      step_by(step);
      break;
    case tk_key::kPageUp:
      step_by(-PageStep());
      break;
    case tk_key::kPageDown:
      step_by(PageStep());
      break;
    default:
      return;
  }
  // Zero marks the key as used; keys not listed above return earlier and stay untouched.
  key = 0;
}

void TkxCustomTrack::MouseWheel(unsigned shift, float delta, bool& handled) {
  TkxControl::MouseWheel(shift, delta, handled);
  // A wheel turn already handled by the base is not applied a second time.
  if (handled || !Enabled() || (WheelNeedsFocus() && !IsFocused())) return;
  // Away from the user goes towards Min, as the Up key does.
  step_by(-delta * SmallStep());
  // Set even when the value is already at an end of its range.
  handled = true;
}

TVariant TkxCustomTrack::GetData() const {
  return TVariant(static_cast<double>(value_));
}

void TkxCustomTrack::SetData(const TVariant& value) {
  if (IsMethodBindingVariant(value)) {
    OnChange = BindingVariantToMethod(value);
    return;
  }
  if (value.IsNumeric())
    SetValue(static_cast<float>(value.AsDouble()));
  else
    SetValue(min_);
}

// ---- TkxTrack, TkxTrackBar ----

const TkxPropertyTable TkxTrack::Properties{
    &TkxCustomTrack::Properties,
    {
        tkFloat("ViewportSize", &TkxCustomTrack::ViewportSize, &TkxCustomTrack::SetViewportSize, 0),
    }};
const TClassInfo TkxTrack::Class =
    tkClass<TkxTrack>("TkxTrack", &TkxCustomTrack::Class, &Properties);

TkxTrack::TkxTrack(TComponent* owner) : TkxCustomTrack(owner) {}

const TkxPropertyTable TkxTrackBar::Properties{&TkxCustomTrack::Properties, {}};
const TClassInfo TkxTrackBar::Class =
    tkClass<TkxTrackBar>("TkxTrackBar", &TkxCustomTrack::Class, &Properties);

TkxTrackBar::TkxTrackBar(TComponent* owner) : TkxCustomTrack(owner) {
  // Keys and the wheel need this: WheelNeedsFocus is true for a track bar, so without focus it
  // would ignore the wheel.
  SetCanFocus(true);
}

// ---- TkxScrollBar ----

const TkxPropertyTable TkxScrollBar::Properties{
    &TkxCustomTrack::Properties,
    {
        tkFloat("ViewportSize", &TkxCustomTrack::ViewportSize, &TkxCustomTrack::SetViewportSize, 0),
        tkFloat("SmallChange", &TkxScrollBar::SmallChange, &TkxScrollBar::SetSmallChange, 1),
    }};
const TClassInfo TkxScrollBar::Class =
    tkClass<TkxScrollBar>("TkxScrollBar", &TkxCustomTrack::Class, &Properties);

TkxScrollBar::TkxScrollBar(TComponent* owner) : TkxCustomTrack(owner) {
  SetHeight(14);
}

void TkxScrollBar::SetSmallChange(float v) {
  // Zero would make the buttons do nothing and a negative step would reverse them, so such values
  // are ignored and the old step stays.
  if (std::isfinite(v) && v > 0) small_change_ = v;
}

std::string TkxScrollBar::DefaultStyleName() const {
  return Orientation() == kxVertical ? "vscrollbarstyle" : "scrollbarstyle";
}

TkxCustomTrack* TkxScrollBar::Track() const {
  return Orientation() == kxVertical ? vtrack_.Get() : htrack_.Get();
}

// Gives null when the style has no such part or the part is not a button, so callers must test the
// result.
TkxCustomButton* TkxScrollBar::button(bool before) const {
  const bool v = Orientation() == kxVertical;
  const char* name =
      before ? (v ? "topbutton" : "leftbutton") : (v ? "bottombutton" : "rightbutton");
  return dynamic_cast<TkxCustomButton*>(FindResource(name));
}

// Wires the style's parts to this bar. The bar holds the real value; the inner track and the
// buttons only ask for changes through SetValue, and Realign copies the result back to the track.
void TkxScrollBar::ApplyStyle() {
  TkxCustomTrack::ApplyStyle();
  if (TkxCustomTrack* track = Track()) {
    // The track's own look (with its thumb) is needed now, not at its first paint.
    track->ApplyResource();
    track->SetOrientation(Orientation());
    track->SetCanFocus(false);
    // The inner track's changes (a drag, a page) become this bar's value.
    track->OnChangeProc = [this, track] {
      // Changes that arrive while Realign is copying this bar's state into the track are ignored;
      // they would only feed that state back.
      if (!syncing_) SetValue(track->Value());
    };
  }
  for (bool before : {true, false})
    if (TkxCustomButton* b = button(before)) {
      b->SetCanFocus(false);
      // Each press makes one step, and the bar's own Enabled state decides whether it counts.
      b->OnMouseDown = [this, before](TkxVisualObject*, TkxMouseButton mb, unsigned, float, float) {
        if (mb == kxMbLeft && Enabled())
          SetValue(Value() + (before ? -small_change_ : small_change_));
      };
    }
  // The base call has already aligned once, but before the track's own look was applied above;
  // this pass places its thumb.
  Realign();
}

void TkxScrollBar::FreeStyle() {
  // Done before the base frees the style, while the part can still be reached. The callback holds
  // plain pointers to both this bar and the track.
  if (TkxCustomTrack* track = Track()) track->OnChangeProc = nullptr;
  TkxCustomTrack::FreeStyle();
}

// The setters for range, viewport and value end here, which makes this the one place where the
// inner track is brought into step. The copy also takes place while loading, when the base places
// no thumb.
void TkxScrollBar::Realign() {
  TkxCustomTrack::Realign();
  TkxCustomTrack* track = Track();
  if (!track || syncing_) return;
  syncing_ = true;
  track->CopyRange(*this);
  syncing_ = false;
}

// ---- unit ----

void kxTrackControlsInitialize() {
  RegisterClasses({&TkxCustomTrack::Class});
  RegisterKXObjects("Controls", {&TkxTrack::Class, &TkxTrackBar::Class, &TkxScrollBar::Class});
}
