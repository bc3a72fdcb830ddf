// TkxRectAnimation.
#include "kx/animation/kx_ani_rect.h"

#include "kx/animation/kx_ani_values.h"

// Moves the four edges of the TkxBounds held by the target property from start_ to stop_, each
// edge on its own, so a left edge going from 10 to 30 is at 15 at time 0.25.
const TkxPropertyTable TkxRectAnimation::Properties{
    &TkxPropertyAnimation::Properties,
    {
        tkObject("StartValue", &TkxRectAnimation::StartValue),
        tkObject("StopValue", &TkxRectAnimation::StopValue),
        tkBoolean("StartFromCurrent", &TkxRectAnimation::StartFromCurrent,
                  &TkxRectAnimation::SetStartFromCurrent, false),
    }};
const TClassInfo TkxRectAnimation::Class =
    tkClass<TkxRectAnimation>("TkxRectAnimation", &TkxPropertyAnimation::Class, &Properties);

TkxBounds* TkxRectAnimation::target_bounds() const {
  // The cast gives null for a missing object as well as for one of another type, so both callers
  // need just one test.
  return dynamic_cast<TkxBounds*>(TargetObjectValue());
}

void TkxRectAnimation::TakeCurrentValue() {
  if (TkxBounds* b = target_bounds()) start_.SetRect(b->Rect());
}

void TkxRectAnimation::ProcessAnimation() {
  if (TkxBounds* b = target_bounds())
    b->SetRect(InterpolateRect(start_.Rect(), stop_.Rect(), NormalizedTime()));
}
