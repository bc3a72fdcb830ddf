// TkxPropertyAnimation: path resolution per run and the start value read from the property.
#include "kx/animation/kx_ani_property.h"

const TkxPropertyTable TkxPropertyAnimation::Properties{
    &TkxAnimation::Properties,
    {
        tkString("PropertyName", &TkxPropertyAnimation::PropertyName,
                 &TkxPropertyAnimation::SetPropertyName),
    }};
const TClassInfo TkxPropertyAnimation::Class =
    tkClass<TkxPropertyAnimation>("TkxPropertyAnimation", &TkxAnimation::Class, &Properties);

void TkxPropertyAnimation::SetPropertyName(const std::string& v) {
  if (v == property_name_) return;
  property_name_ = v;
  // A run that ended by itself keeps its resolved property; without this the next Start would
  // go on writing the old one.
  ForgetTarget();
}

TPersistent* TkxPropertyAnimation::TargetObjectValue() const {
  const TPropInfo* info = TargetProperty(TPropKind::Object);
  return info && info->GetObject ? info->GetObject(*Target().Object) : nullptr;
}

void TkxPropertyAnimation::Start() {
  ResolveTarget(property_name_);
  if (start_from_current_) TakeCurrentValue();
  TkxAnimation::Start();
}

void TkxPropertyAnimation::Stop() {
  // Stop fires OnFinish, which may free this animation.
  TLifeGuard guard(this);
  TkxAnimation::Stop();
  if (guard.Alive()) ForgetTarget();
}
