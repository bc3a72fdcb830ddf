// TkxColorAnimation and colour-valued property access.
#include "kx/animation/kx_ani_color.h"

#include "kx/animation/kx_ani_values.h"
#include "kx/core/kx_scene_encodings.h"

// Animates a colour property between start_ and stop_, which are kept as colour words whatever
// form the property uses. ReadColorProperty and WriteColorProperty pick the conversion by the
// property's kind, and return false without touching anything when the kind or the needed accessor
// is absent. TakeCurrentValue reads the target into start_, and ProcessAnimation writes the blend
// back to that target.
bool ReadColorProperty(TPersistent& object, const TPropInfo& info, TkxColor& color) {
  switch (info.Kind) {
    case TPropKind::Color:
    case TPropKind::String:
      if (!info.GetText) return false;
      color = TextToColor(info.GetText(object));
      return true;
    case TPropKind::Integer:
      if (!info.GetOrd) return false;
      color = static_cast<TkxColor>(info.GetOrd(object));
      return true;
    default:
      return false;
  }
}

bool WriteColorProperty(TPersistent& object, const TPropInfo& info, TkxColor color) {
  switch (info.Kind) {
    case TPropKind::Color:
    case TPropKind::String:
      if (!info.SetText) return false;
      // Opaque red, 0xFFFF0000, is written here as "#FFFF0000", while an integer property receives
      // the word itself.
      info.SetText(object, ColorToText(color));
      return true;
    case TPropKind::Integer:
      if (!info.SetOrd) return false;
      info.SetOrd(object, static_cast<int64_t>(color));
      return true;
    default:
      return false;
  }
}

// The default texts match the zero that start_ and stop_ begin with.
const TkxPropertyTable TkxColorAnimation::Properties{
    &TkxPropertyAnimation::Properties,
    {
        tkColor("StartValue", &TkxColorAnimation::StartValueText,
                &TkxColorAnimation::SetStartValueText, "#00000000"),
        tkColor("StopValue", &TkxColorAnimation::StopValueText,
                &TkxColorAnimation::SetStopValueText, "#00000000"),
        tkBoolean("StartFromCurrent", &TkxColorAnimation::StartFromCurrent,
                  &TkxColorAnimation::SetStartFromCurrent, false),
    }};
const TClassInfo TkxColorAnimation::Class =
    tkClass<TkxColorAnimation>("TkxColorAnimation", &TkxPropertyAnimation::Class, &Properties);

std::string TkxColorAnimation::StartValueText() const {
  return ColorToText(start_);
}

void TkxColorAnimation::SetStartValueText(const std::string& v) {
  start_ = TextToColor(v);
}

std::string TkxColorAnimation::StopValueText() const {
  return ColorToText(stop_);
}

void TkxColorAnimation::SetStopValueText(const std::string& v) {
  stop_ = TextToColor(v);
}

void TkxColorAnimation::TakeCurrentValue() {
  const TTarget& t = Target();
  // A successful read replaces the StartValue set earlier; if the read fails, start_ keeps it and
  // the run begins there.
  if (t.Object && t.Info) ReadColorProperty(*t.Object, *t.Info, start_);
}

void TkxColorAnimation::ProcessAnimation() {
  const TTarget& t = Target();
  if (!t.Object || !t.Info) return;
  // The result is ignored, so a read-only property or one of another kind is passed over silently
  // on each frame.
  WriteColorProperty(*t.Object, *t.Info, InterpolateColor(start_, stop_, NormalizedTime()));
}
