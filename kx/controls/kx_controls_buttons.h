// The button kinds the default style names: speed, round, circle and corner buttons, each
// styled by its class name, and the colour button that shows a colour in its "fill" part.
#pragma once

#include <string>

#include "kx/controls/kx_controls.h"

// A button of a tool row: it never takes the focus, so clicking it leaves the focus where the
// user was working.
class TkxSpeedButton : public TkxCustomButton {
 public:
  static const TkxPropertyTable Properties;
  TK_CLASS_INFO()
  explicit TkxSpeedButton(TComponent* owner = nullptr);
};

// Buttons that differ only in the style their class name finds ("roundbuttonstyle", ...).
#define KX_STYLED_BUTTONS(X) X(TkxRoundButton) X(TkxCircleButton) X(TkxCornerButton)
#define KX_STYLED_BUTTON_CLASS(name)          \
  class name : public TkxCustomButton {       \
   public:                                    \
    static const TkxPropertyTable Properties; \
    TK_CLASS_INFO()                           \
    using TkxCustomButton::TkxCustomButton;   \
  };
KX_STYLED_BUTTONS(KX_STYLED_BUTTON_CLASS)
#undef KX_STYLED_BUTTON_CLASS

// A button that shows a colour (alpha over a checkerboard is left to the style's fill part).
class TkxColorButton : public TkxCustomButton {
 public:
  static const TkxPropertyTable Properties;
  TK_CLASS_INFO()
  explicit TkxColorButton(TComponent* owner = nullptr);
  // Colour text: "#AARRGGBB" or a colour keyword.
  const std::string& Color() const { return color_; }
  void SetColor(const std::string& v);
  // Hands the colour to the style's "fill" shape.
  void ApplyStyle() override;

 private:
  void update_fill();
  std::string color_ = "#FFFFFFFF";
};

// Registers the button kinds under "Controls".
void kxButtonsRegister();
