// The button kinds of the default style: their class descriptors and the colour button.
#include "kx/controls/kx_controls_buttons.h"

#include "kx/core/kx_scene_encodings.h"

const TkxPropertyTable TkxSpeedButton::Properties{&TkxCustomButton::Properties, {}};
const TClassInfo TkxSpeedButton::Class =
    tkClass<TkxSpeedButton>("TkxSpeedButton", &TkxCustomButton::Class, &Properties);

// The base constructor has already made the button focusable and 80 by 22, so these calls must
// follow it; the height of 22 stays.
TkxSpeedButton::TkxSpeedButton(TComponent* owner) : TkxCustomButton(owner) {
  SetCanFocus(false);
  SetWidth(23);
}

#define KX_STYLED_BUTTON_INFO(name)                                          \
  const TkxPropertyTable name::Properties{&TkxCustomButton::Properties, {}}; \
  const TClassInfo name::Class = tkClass<name>(#name, &TkxCustomButton::Class, &Properties);
// Defines both statics for each name in the list. A name added to KX_STYLED_BUTTONS gets its
// class, descriptor and registration together.
KX_STYLED_BUTTONS(KX_STYLED_BUTTON_INFO)
#undef KX_STYLED_BUTTON_INFO

const TkxPropertyTable TkxColorButton::Properties{
    &TkxCustomButton::Properties,
    {
        tkColor("Color", &TkxColorButton::Color, &TkxColorButton::SetColor, "#FFFFFFFF"),
    }};
const TClassInfo TkxColorButton::Class =
    tkClass<TkxColorButton>("TkxColorButton", &TkxCustomButton::Class, &Properties);

TkxColorButton::TkxColorButton(TComponent* owner) : TkxCustomButton(owner) {
  SetWidth(40);
}

void TkxColorButton::SetColor(const std::string& v) {
  // Compares text, not colour: "#ffffffff" after "#FFFFFFFF" counts as a change and is stored.
  if (v == color_) return;
  color_ = v;
  update_fill();
}

void TkxColorButton::ApplyStyle() {
  TkxCustomButton::ApplyStyle();
  update_fill();
}

// Looks the part up on each call. If "fill" is absent or no shape, color_ keeps the value for the
// next ApplyStyle.
void TkxColorButton::update_fill() {
  if (auto* fill = dynamic_cast<TkxShape*>(FindResource("fill")))
    fill->Fill()->SetColor(TextToColor(color_));
}

void kxButtonsRegister() {
  // Each macro row ends in a comma, so TkxColorButton closes the list; its spaced & takes an
  // address.
  RegisterKXObjects("Controls", {&TkxSpeedButton::Class,
#define KX_STYLED_BUTTON_ROW(name) &name::Class,
                                 KX_STYLED_BUTTONS(KX_STYLED_BUTTON_ROW)
#undef KX_STYLED_BUTTON_ROW
                                     & TkxColorButton::Class});
}
