// TkxFloatAnimation: a float property moved between two values along the easing curve.
#include "kx/kx_ani.h"

// Moves one float property of a target object from a start value to a stop value. Start resolves
// the path and may sample the current value, ProcessAnimation writes the interpolated value on
// each call, and Stop drops the target, so the next Start has to look it up again.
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
    tkClass<TkxFloatAnimation>("TkxFloatAnimation", &TkxAnimation::Class, &Properties);

TkxFloatAnimation::TkxFloatAnimation(TComponent* owner) : TkxAnimation(owner) {}

void TkxFloatAnimation::SetPropertyName(const std::string& v) {
  if (v == property_name_) return;
  property_name_ = v;
  ForgetTarget();
}

void TkxFloatAnimation::Start() {
  ResolveTarget(property_name_);
  // The sampled value overwrites StartValue and stays there after the run; without a float
  // property at the target, the old StartValue is used.
  if (start_from_current_)
    if (const TPropInfo* p = TargetProperty(TPropKind::Float))
      start_value_ = static_cast<float>(p->GetFloat(*Target().Object));
  TkxAnimation::Start();
}

void TkxFloatAnimation::Stop() {
  // OnFinish may free the animation.
  TLifeGuard guard(this);
  TkxAnimation::Stop();
  if (guard.Alive()) ForgetTarget();
}

void TkxFloatAnimation::ProcessAnimation() {
  const TPropInfo* p = TargetProperty(TPropKind::Float);
  if (!p || !p->SetFloat) return;
  // With StartValue 10, StopValue 30 and a NormalizedTime of 0.25 this writes 15.
  p->SetFloat(*Target().Object, start_value_ + (stop_value_ - start_value_) * NormalizedTime());
}
