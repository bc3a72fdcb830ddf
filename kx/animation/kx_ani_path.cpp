// TkxPathAnimation and TkxPathSwitcher.
#include "kx/animation/kx_ani_path.h"

#include "kx/scene/kx_scene_visual.h"

// ---- TkxPathAnimation ----

const TkxPropertyTable TkxPathAnimation::Properties{
    &TkxAnimation::Properties,
    {
        tkString("Path", &TkxPathAnimation::Path, &TkxPathAnimation::SetPath),
        tkBoolean("Rotate", &TkxPathAnimation::Rotate, &TkxPathAnimation::SetRotate, false),
    }};
const TClassInfo TkxPathAnimation::Class =
    tkClass<TkxPathAnimation>("TkxPathAnimation", &TkxAnimation::Class, &Properties);

void TkxPathAnimation::SetPath(const std::string& v) {
  if (v == path_text_) return;
  path_text_ = v;
  // Marks the segments stale without rebuilding them, so several changes in a row cost one
  // flattening, done by the next Start or ProcessAnimation.
  flat_current_ = false;
}

void TkxPathAnimation::flatten() {
  TkxPathData data;
  // Malformed text leaves the data empty, and an empty path moves nothing.
  data.SetText(path_text_);
  flat_.Assign(data);
  flat_current_ = true;
}

void TkxPathAnimation::Start() {
  // Must precede the base Start, so that any frame it leads to finds segments matching the path
  // text.
  flatten();
  TkxAnimation::Start();
}

void TkxPathAnimation::ProcessAnimation() {
  auto* parent = dynamic_cast<TkxVisualObject*>(Parent());
  if (!parent) return;
  if (!flat_current_) flatten();
  if (flat_.IsEmpty()) return;
  // At time 0.25 a path of length 200 is read at distance 50. Eased times below 0 or above 1 stay
  // at the path's ends, because PlaceAt clamps the distance.
  const TkxFlatPath::Place place = flat_.PlaceAt(NormalizedTime() * flat_.Length());
  parent->Position()->SetPoint(place.Point);
  // A path without length still sets the position but leaves the angle alone.
  if (rotate_ && place.HasDirection) parent->SetRotateAngle(place.Angle);
}

// ---- TkxPathSwitcher ----

const TkxPropertyTable TkxPathSwitcher::Properties{
    &TkxPropertyAnimation::Properties,
    {
        tkString("PathTrue", &TkxPathSwitcher::PathTrue, &TkxPathSwitcher::SetPathTrue),
        tkString("PathFalse", &TkxPathSwitcher::PathFalse, &TkxPathSwitcher::SetPathFalse),
    }};
const TClassInfo TkxPathSwitcher::Class =
    tkClass<TkxPathSwitcher>("TkxPathSwitcher", &TkxPropertyAnimation::Class, &Properties);

void TkxPathSwitcher::ProcessAnimation() {
  const TPropInfo* info = TargetProperty(TPropKind::String);
  if (!info || !info->SetText) return;
  // The midpoint counts as the second half: with a duration of 2, time 1 gives 2 >= 2 and selects
  // path_true_. A zero duration selects path_false_.
  const bool second_half = Duration() > 0 && Time() * 2 >= Duration();
  info->SetText(*Target().Object, second_half ? path_true_ : path_false_);
}
