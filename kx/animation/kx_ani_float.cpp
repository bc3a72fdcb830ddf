// TkxFloatAnimation: a float property moved between two values along the easing curve.
#include "kx/animation/kx_ani.h"

// Chained past TkxPropertyAnimation's table: float animations keep their published order, with
// PropertyName last, so their streams are written as they always were.
const TkxPropertyTable TkxFloatAnimation::Properties{
    &TkxAnimation::Properties,
    {
        tkFloat("StartValue", &TkxFloatAnimation::StartValue, &TkxFloatAnimation::SetStartValue, 0),
        tkBoolean("StartFromCurrent", &TkxFloatAnimation::StartFromCurrent,
                  &TkxFloatAnimation::SetStartFromCurrent, false),
        tkFloat("StopValue", &TkxFloatAnimation::StopValue, &TkxFloatAnimation::SetStopValue, 0),
        tkString("PropertyName", &TkxFloatAnimation::PropertyName,
                 &TkxFloatAnimation::SetPropertyName),
    }};
const TClassInfo TkxFloatAnimation::Class =
    tkClass<TkxFloatAnimation>("TkxFloatAnimation", &TkxPropertyAnimation::Class, &Properties);

TkxFloatAnimation::TkxFloatAnimation(TComponent* owner) : TkxPropertyAnimation(owner) {}

void TkxFloatAnimation::TakeCurrentValue() {
  if (const TPropInfo* p = TargetProperty(TPropKind::Float))
    start_value_ = static_cast<float>(p->GetFloat(*Target().Object));
}

void TkxFloatAnimation::ProcessAnimation() {
  const TPropInfo* p = TargetProperty(TPropKind::Float);
  if (!p || !p->SetFloat) return;
  p->SetFloat(*Target().Object, start_value_ + (stop_value_ - start_value_) * NormalizedTime());
}
