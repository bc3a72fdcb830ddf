// Unit kx_colors: the colour picker panel (keyword palette, saturation/value square, hue and
// alpha bars) and the combo colour box that opens it in a popup over the scene.
#pragma once

#include <functional>
#include <string>

#include "kx/styles/kx_scene_control.h"

// Hue (degrees, 0 up to 360), saturation, value and alpha (each 0..1) of a straight colour.
struct TkxHSVA {
  float H = 0, S = 0, V = 0, A = 1;
};
TkxHSVA ColorToHSVA(TkxColor c);
// Channels rounded to nearest; out-of-range parts are limited first.
TkxColor HSVAToColor(const TkxHSVA& c);

// A colour picker: the 147 colour keywords as swatches ordered by hue, a saturation/value
// square, a hue bar and an alpha bar, and a preview of the colour before and after. Styled as
// "combopopupstyle" unless its Resource names another.
class TkxColorPanel : public TkxControl {
 public:
  static const TkxPropertyTable Properties;
  TK_CLASS_INFO()
  explicit TkxColorPanel(TComponent* owner = nullptr);

  // The colour as text: a keyword when one was picked from the palette, else "#AARRGGBB".
  const std::string& Color() const { return color_; }
  // Sets the shown colour (and the "before" half of the preview) without a pick.
  void SetColor(const std::string& v);
  const TkxHSVA& HSVA() const { return hsva_; }

  // A colour the user chose: a palette swatch on press (a finished choice), the square and the
  // bars on release (the user may go on tuning).
  std::function<void(const std::string& color, bool finished)> OnPick;
  // The user asked to close the picker (Escape or Enter).
  std::function<void()> OnDone;

  // Where the parts lie, in local coordinates (for people driving the picker, and tests).
  static TkxRectF SwatchRect(size_t cell);
  static TkxRectF SquareRect();
  static TkxRectF HueRect();
  static TkxRectF AlphaRect();
  // The palette cell that shows the keyword `name` (ignoring case), or -1.
  static int CellOfKeyword(std::string_view name);

  std::string_view FallbackStyleName() const override { return "combopopupstyle"; }
  void MouseDown(TkxMouseButton button, unsigned shift, float x, float y) override;
  void MouseMove(unsigned shift, float x, float y) override;
  void MouseUp(TkxMouseButton button, unsigned shift, float x, float y) override;
  void MouseLeave() override;
  void KeyDown(int& key, uint32_t& key_char, unsigned shift) override;

 protected:
  void AfterPaint(TkxCanvas& canvas) override;

 private:
  enum class Part { None, Palette, Square, Hue, Alpha };
  Part part_at(TkxPointF p, int* cell = nullptr) const;
  // Moves the dragged part's value to the pointer (limited to the part).
  void drag_to(TkxPointF p);
  void paint_palette(TkxCanvas& canvas, float opacity) const;
  void paint_square(TkxCanvas& canvas, float opacity) const;
  void paint_bars(TkxCanvas& canvas, float opacity) const;
  void paint_preview(TkxCanvas& canvas, float opacity) const;

  std::string color_ = "#FF000000";
  TkxColor before_ = 0xFF000000;
  TkxHSVA hsva_;
  Part dragging_ = Part::None;
  int hot_cell_ = -1;
};

class TkxColorPopup;

// A combo box whose value is a colour text; its popup is a colour panel over the scene.
class TkxComboColorBox : public TkxControl {
 public:
  static const TkxPropertyTable Properties;
  TK_CLASS_INFO()
  explicit TkxComboColorBox(TComponent* owner = nullptr);
  ~TkxComboColorBox() override;

  // Colour text: "#" and hexadecimal digits, or a colour keyword. Fires OnChange when it changes.
  const std::string& Color() const { return color_; }
  void SetColor(const std::string& v);
  TNotifyEvent OnChange;

  // Opens or closes the popup (opening needs the box to be in a scene tree).
  bool DroppedDown() const;
  void DropDown();
  void CloseUp();
  // The popup's panel while the popup exists, else null.
  TkxColorPanel* PopupPanel() const;
  // The pressed look: while the left button is held on the box and while its popup is open.
  bool IsPressed() const { return held_ || DroppedDown(); }

  std::string_view FallbackStyleName() const override { return "comboboxstyle"; }
  void ApplyStyle() override;
  // Its colour text.
  TVariant GetData() const override;
  // A method reference sets OnChange; a text sets Color; an integer becomes "#" and 8
  // hexadecimal digits; other values are ignored.
  void SetData(const TVariant& value) override;
  void Click() override;
  void MouseDown(TkxMouseButton button, unsigned shift, float x, float y) override;
  void MouseUp(TkxMouseButton button, unsigned shift, float x, float y) override;
  void KeyDown(int& key, uint32_t& key_char, unsigned shift) override;
  void Notification(TComponent* c, TOperation op) override;

 protected:
  void AfterPaint(TkxCanvas& canvas) override;

 private:
  void update_text_part();
  void set_held(bool v);

  TkxStylePart<TkxText> text_part_{*this, "text"};
  std::string color_ = "#FF000000";
  TkxColorPopup* popup_ = nullptr;
  bool held_ = false;
};

// Draws a checkerboard of 4-pixel squares under `r`, so that colours with alpha show as such.
void PaintCheckerboard(TkxCanvas& canvas, const TkxRectF& r, float opacity);
