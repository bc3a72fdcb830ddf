// Key frames and the float and colour key-frame animations.
#include "kx/animation/kx_ani_keys.h"

#include <algorithm>
#include <cmath>

#include "kx/animation/kx_ani_color.h"
#include "kx/core/kx_scene_encodings.h"

// ---- keys ----

const TPropertyTable TkxKey::Properties{&TCollectionItem::Properties,
                                        {tkFloat("Key", &TkxKey::Key, &TkxKey::SetKey)}};
const TClassInfo TkxKey::Class = tkClass<TkxKey>("TkxKey", &TCollectionItem::Class, &Properties);

void TkxKey::SetKey(float v) {
  // The NaN test has to come first: comparisons with NaN are false, so std::clamp would return it,
  // and FindKeyPair could never match a pair with such a key. For other input, 1.5 becomes 1 and
  // -0.2 becomes 0.
  key_ = std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, 1.0f);
}

const TPropertyTable TkxFloatKey::Properties{
    &TkxKey::Properties, {tkFloat("Value", &TkxFloatKey::Value, &TkxFloatKey::SetValue)}};
const TClassInfo TkxFloatKey::Class =
    tkClass<TkxFloatKey>("TkxFloatKey", &TkxKey::Class, &Properties);

const TPropertyTable TkxColorKey::Properties{
    &TkxKey::Properties,
    {tkColor("Value", &TkxColorKey::ValueText, &TkxColorKey::SetValueText, "#00000000")}};
const TClassInfo TkxColorKey::Class =
    tkClass<TkxColorKey>("TkxColorKey", &TkxKey::Class, &Properties);

std::string TkxColorKey::ValueText() const {
  return ColorToText(value_);
}

void TkxColorKey::SetValueText(const std::string& v) {
  value_ = TextToColor(v);
}

// ---- TkxKeyAnimation ----

const TkxPropertyTable TkxKeyAnimation::Properties{
    &TkxPropertyAnimation::Properties,
    {
        tkObject("Keys", &TkxKeyAnimation::Keys),
        tkBoolean("StartFromCurrent", &TkxKeyAnimation::StartFromCurrent,
                  &TkxKeyAnimation::SetStartFromCurrent, false),
    }};
const TClassInfo TkxKeyAnimation::Class =
    tkClass<TkxKeyAnimation>("TkxKeyAnimation", &TkxPropertyAnimation::Class, &Properties);

// Copies the positions in collection order, without sorting, so a pair is two neighbours in the
// collection with the first not above the second. Keys at 0, 0.25 and 1 with time 0.5 give index 1
// and fraction (0.5 - 0.25) / 0.75, about 0.33. A time exactly on an inner key belongs to the
// earlier pair, with fraction 1.
std::optional<TkxKeyPair> TkxKeyAnimation::CurrentPair() {
  positions_.resize(static_cast<size_t>(keys_.Count()));
  for (int i = 0; i < keys_.Count(); ++i)
    positions_[static_cast<size_t>(i)] = static_cast<const TkxKey*>(keys_.Items(i))->Key();
  return FindKeyPair(positions_, NormalizedTime());
}

// ---- TkxFloatKeyAnimation ----

const TkxPropertyTable TkxFloatKeyAnimation::Properties{&TkxKeyAnimation::Properties, {}};
const TClassInfo TkxFloatKeyAnimation::Class =
    tkClass<TkxFloatKeyAnimation>("TkxFloatKeyAnimation", &TkxKeyAnimation::Class, &Properties);

// Overwrites the value of the published key 0 itself and leaves its position alone. The count is
// tested first because Key(0) needs an item.
void TkxFloatKeyAnimation::TakeCurrentValue() {
  const TPropInfo* info = TargetProperty(TPropKind::Float);
  if (!info || Keys()->Count() == 0) return;
  Key(0)->SetValue(static_cast<float>(info->GetFloat(*Target().Object)));
}

void TkxFloatKeyAnimation::ProcessAnimation() {
  const TPropInfo* info = TargetProperty(TPropKind::Float);
  if (!info || !info->SetFloat) return;
  const std::optional<TkxKeyPair> pair = CurrentPair();
  // With fewer than two keys, or a time outside the keys' range, nothing is written and the
  // property keeps its last value. When a pair is returned, Index + 1 is a valid item too.
  if (!pair) return;
  const float a = Key(pair->Index)->Value();
  const float b = Key(pair->Index + 1)->Value();
  // Values 10 and 30 at fraction 0.25 give 10 + 20 * 0.25 = 15.
  info->SetFloat(*Target().Object, a + (b - a) * pair->Fraction);
}

// ---- TkxColorKeyAnimation ----

const TkxPropertyTable TkxColorKeyAnimation::Properties{&TkxKeyAnimation::Properties, {}};
const TClassInfo TkxColorKeyAnimation::Class =
    tkClass<TkxColorKeyAnimation>("TkxColorKeyAnimation", &TkxKeyAnimation::Class, &Properties);

void TkxColorKeyAnimation::TakeCurrentValue() {
  const TTarget& t = Target();
  TkxColor current = 0;
  if (!t.Object || !t.Info || Keys()->Count() == 0) return;
  // The key changes only if the read reports success; otherwise it keeps its published colour.
  if (ReadColorProperty(*t.Object, *t.Info, current)) Key(0)->SetValue(current);
}

void TkxColorKeyAnimation::ProcessAnimation() {
  const TTarget& t = Target();
  if (!t.Object || !t.Info) return;
  const std::optional<TkxKeyPair> pair = CurrentPair();
  if (!pair) return;
  // Each 8-bit channel moves by itself and its step is truncated toward zero: 0 to 255 at fraction
  // 0.5 gives 127, while 255 to 0 gives 128.
  WriteColorProperty(
      *t.Object, *t.Info,
      InterpolateColor(Key(pair->Index)->Value(), Key(pair->Index + 1)->Value(), pair->Fraction));
}
