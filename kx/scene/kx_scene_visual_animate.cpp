// The animation helpers of visual objects: a float animation on one of the object's own
// properties, freed when done, kept, or waited for.
#include "kx/scene/kx_scene_visual.h"

#include "kx/animation/kx_ani.h"

namespace {

TkxFloatAnimation* make_animation(TkxVisualObject& owner, const std::string& property_name,
                                  float new_value, float duration, TkxAnimationType type,
                                  TkxInterpolationType interpolation) {
  auto* a = new TkxFloatAnimation(&owner);
  // A run-time helper, not part of the object's description: streams leave it out.
  a->SetStored(false);
  owner.AddObject(a);
  a->SetAnimationType(type);
  a->SetInterpolation(interpolation);
  a->SetDuration(duration);
  a->SetPropertyName(property_name);
  a->SetStopValue(new_value);
  a->SetStartFromCurrent(true);
  return a;
}

}  // namespace

void TkxVisualObject::AnimateTo(const std::string& property_name, float new_value, float duration,
                                TkxAnimationType type, TkxInterpolationType interpolation) {
  TkxFloatAnimation* a =
      make_animation(*this, property_name, new_value, duration, type, interpolation);
  a->OnFinishProc = [](TkxAnimation* self) { delete self; };
  a->Start();
}

void TkxVisualObject::AnimateToDelayed(const std::string& property_name, float new_value,
                                       float duration, float delay, TkxAnimationType type,
                                       TkxInterpolationType interpolation) {
  TkxFloatAnimation* a =
      make_animation(*this, property_name, new_value, duration, type, interpolation);
  a->SetDelay(delay);
  a->Start();
}

void TkxVisualObject::AnimateToAndWait(const std::string& property_name, float new_value,
                                       float duration, TkxAnimationType type,
                                       TkxInterpolationType interpolation) {
  TkxFloatAnimation* a =
      make_animation(*this, property_name, new_value, duration, type, interpolation);
  a->Start();
  // The animation is this object's child: when it is gone, so may be this object.
  if (WaitForAnimation(*a)) delete a;
}
