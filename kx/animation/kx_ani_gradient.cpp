// TkxGradientPoint, TkxGradient and TkxGradientAnimation.
#include "kx/animation/kx_ani_gradient.h"

#include "kx/animation/kx_ani_values.h"
#include "kx/core/kx_scene_encodings.h"
#include "kx/shapes/kx_objects.h"

// ---- TkxGradientPoint ----

const TPropertyTable TkxGradientPoint::Properties{
    &TCollectionItem::Properties,
    {
        tkFloat("Offset", &TkxGradientPoint::Offset, &TkxGradientPoint::SetOffset),
        tkColor("Color", &TkxGradientPoint::ColorText, &TkxGradientPoint::SetColorText,
                "#00000000"),
    }};
const TClassInfo TkxGradientPoint::Class =
    tkClass<TkxGradientPoint>("TkxGradientPoint", &TCollectionItem::Class, &Properties);

// Streams carry the colour as text through this pair of accessors, while SetStops passes the
// TkxColor straight to SetColor and skips the conversion.
std::string TkxGradientPoint::ColorText() const {
  return ColorToText(stop_.Color);
}

void TkxGradientPoint::SetColorText(const std::string& v) {
  stop_.Color = TextToColor(v);
}

// ---- TkxGradient ----

const TPropertyTable TkxGradient::Properties{&TPersistent::Properties,
                                             {tkObject("Points", &TkxGradient::Points)}};
const TClassInfo TkxGradient::Class =
    tkClass<TkxGradient>("TkxGradient", &TPersistent::Class, &Properties);

// Builds a new vector in collection order, so the caller may keep or change it without touching
// the points. The cast relies on points_ having been constructed with TkxGradientPoint::Class.
std::vector<TkxGradientStop> TkxGradient::Stops() const {
  std::vector<TkxGradientStop> out;
  out.reserve(static_cast<size_t>(points_.Count()));
  for (int i = 0; i < points_.Count(); ++i)
    out.push_back(static_cast<const TkxGradientPoint*>(points_.Items(i))->Stop());
  return out;
}

void TkxGradient::SetStops(std::span<const TkxGradientStop> stops) {
  // Keep the items that are there: a running animation rewrites the same points every frame.
  while (points_.Count() > static_cast<int>(stops.size()))
    points_.Delete(points_.Count() - 1);
  // At most one of the two loops runs. Going from three points to two stops deletes item 2, then
  // items 0 and 1 are overwritten in place.
  while (points_.Count() < static_cast<int>(stops.size()))
    points_.Add();
  for (size_t i = 0; i < stops.size(); ++i) {
    auto* p = static_cast<TkxGradientPoint*>(points_.Items(static_cast<int>(i)));
    p->SetOffset(stops[i].Offset);
    p->SetColor(stops[i].Color);
  }
  // Fired once per call, after the last point is written, so a listener sees the complete
  // gradient. It fires even when the new stops equal the old ones.
  if (OnChange) OnChange();
}

// ---- TkxGradientAnimation ----

const TkxPropertyTable TkxGradientAnimation::Properties{
    &TkxPropertyAnimation::Properties,
    {
        tkObject("StartValue", &TkxGradientAnimation::StartValue),
        tkObject("StopValue", &TkxGradientAnimation::StopValue),
        tkBoolean("StartFromCurrent", &TkxGradientAnimation::StartFromCurrent,
                  &TkxGradientAnimation::SetStartFromCurrent, false),
    }};
const TClassInfo TkxGradientAnimation::Class = tkClass<TkxGradientAnimation>(
    "TkxGradientAnimation", &TkxPropertyAnimation::Class, &Properties);

// The stops are copied into start_, so the later writes of the run do not alter the start value. A
// null or an object of another type leaves start_ as it was.
void TkxGradientAnimation::TakeCurrentValue() {
  TPersistent* h = TargetObjectValue();
  if (auto* g = dynamic_cast<TkxGradient*>(h)) {
    start_.Assign(*g);
  } else if (auto* brush = dynamic_cast<TkxBrush*>(h)) {
    start_.SetStops(brush->Data().Stops);
  }
}

void TkxGradientAnimation::ProcessAnimation() {
  TPersistent* h = TargetObjectValue();
  if (!h) return;
  // The result has as many stops as the longer list. With two start stops and three stop stops,
  // the first two are blended and the third is taken unchanged from the first frame on.
  const std::vector<TkxGradientStop> stops =
      InterpolateGradient(start_.Stops(), stop_.Stops(), NormalizedTime());
  if (auto* g = dynamic_cast<TkxGradient*>(h)) {
    g->SetStops(stops);
  } else if (auto* brush = dynamic_cast<TkxBrush*>(h)) {
    // The brush data is copied and written back whole, so everything in it except Stops keeps its
    // value.
    TkxBrushData data = brush->Data();
    data.Stops = stops;
    brush->SetData(data);
  }
}
