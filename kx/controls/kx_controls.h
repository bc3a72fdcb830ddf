// Unit kx_controls: the text control (a "text" part and a "foreground" brush from its style),
// buttons, labels, panels and the thumb that tracks drag.
#pragma once

#include <string>

#include "kx/styles/kx_scene_control.h"

// A control that shows a text through the "text" part of its style.
class TkxTextControl : public TkxControl {
 public:
  static const TkxPropertyTable Properties;
  TK_CLASS_INFO()
  explicit TkxTextControl(TComponent* owner = nullptr);

  const std::string& Text() const { return text_; }
  // Also sets the Text of the "text" part, when the style has one.
  void SetText(const std::string& v);
  TkxFont* Font() { return &font_; }
  int TextAlign() const { return text_align_; }
  void SetTextAlign(int v);
  bool WordWrap() const { return word_wrap_; }
  void SetWordWrap(bool v);
  // The "text" part of the applied style, or null.
  TkxText* TextPart() const { return text_part_.Get(); }

  // Hands text, alignment, word wrap and font to the "text" part, and the brush of a
  // "foreground" brush object to the part's fill.
  void ApplyStyle() override;
  TVariant GetData() const override;
  // Null gives an empty text; anything else its text form.
  void SetData(const TVariant& value) override;

 private:
  void update_text_part();

  TkxStylePart<TkxText> text_part_{*this, "text"};
  std::string text_;
  TkxFont font_;
  int text_align_ = static_cast<int>(TkxTextAlign::kxTextCenter);
  bool word_wrap_ = false;
};

// A control that is pressed by the left button (the "IsPressed" trigger) and clicked by a press
// and release over it, or by Enter and Space while focused.
class TkxCustomButton : public TkxTextControl {
 public:
  static const TkxPropertyTable Properties;
  TK_CLASS_INFO()
  explicit TkxCustomButton(TComponent* owner = nullptr);

  bool IsPressed() const { return is_pressed_; }
  void MouseDown(TkxMouseButton button, unsigned shift, float x, float y) override;
  // While the left button is held, the pressed look follows whether the pointer is over the
  // button, as the click would.
  void MouseMove(unsigned shift, float x, float y) override;
  void MouseUp(TkxMouseButton button, unsigned shift, float x, float y) override;
  void KeyDown(int& key, uint32_t& key_char, unsigned shift) override;
  // Fires OnClick unless the button is disabled: the one way every click source (the host's
  // press and release over the button, keys, code) reaches the handler.
  void Click() override;

  // A method reference sets OnClick; other values are ignored.
  void SetData(const TVariant& value) override;

 private:
  void set_pressed(bool v);
  bool is_pressed_ = false;
  bool tracking_ = false;  // the left button went down on the button and is still held
};

class TkxButton : public TkxCustomButton {
 public:
  static const TkxPropertyTable Properties;
  TK_CLASS_INFO()
  using TkxCustomButton::TkxCustomButton;
};

// A text that takes no input.
class TkxLabel : public TkxTextControl {
 public:
  static const TkxPropertyTable Properties;
  TK_CLASS_INFO()
  explicit TkxLabel(TComponent* owner = nullptr);
};

// A label for a value beside a setting; styled as "valuelabelstyle", else as a label.
class TkxValueLabel : public TkxLabel {
 public:
  static const TkxPropertyTable Properties;
  TK_CLASS_INFO()
  using TkxLabel::TkxLabel;
};

// A styled surface for other objects.
class TkxPanel : public TkxControl {
 public:
  static const TkxPropertyTable Properties;
  TK_CLASS_INFO()
  explicit TkxPanel(TComponent* owner = nullptr);
};

class TkxCustomTrack;

// The draggable part of tracks and scroll bars; it never takes the focus. Its style is named by
// the style that holds it ("hthumbstyle", "vthumbstyle", "thumbbarstyle"). A press, the moves
// while pressed and the release go to the track it belongs to.
class TkxThumb : public TkxControl {
 public:
  static const TkxPropertyTable Properties;
  TK_CLASS_INFO()
  explicit TkxThumb(TComponent* owner = nullptr);
  bool IsPressed() const { return is_pressed_; }
  // The track that placed this thumb last (it holds the thumb in its style, so it outlives it).
  TkxCustomTrack* Track() const { return track_; }
  void SetTrack(TkxCustomTrack* track) { track_ = track; }
  void MouseDown(TkxMouseButton button, unsigned shift, float x, float y) override;
  void MouseMove(unsigned shift, float x, float y) override;
  void MouseUp(TkxMouseButton button, unsigned shift, float x, float y) override;

 private:
  TkxCustomTrack* track_ = nullptr;
  TkxPointF grab_;
  bool is_pressed_ = false;
};
