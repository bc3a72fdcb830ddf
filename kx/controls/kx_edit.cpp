// TkxEdit: editing (keys, typed characters, clipboard, undo), caret placement by the mouse,
// measuring the text and painting it with its selection and caret.
#include "kx/controls/kx_edit.h"

#include "kx/kx_units_p.h"

#include <cmath>

#include "kx/core/kx_scene_encodings.h"
#include "kx/scene/kx_scene_host.h"
#include "tk/tk_keys.h"
#include "tk/tk_utf8.h"

namespace {

// Room between the frame and the text on each side.
constexpr float kTextInset = 4;
constexpr TkxColor kDefaultForeground = 0xFFEEEEEE;
constexpr TkxColor kDefaultSelection = 0xFF2468B0;

// `s` as one line of well-formed UTF-8: a line break (CR, LF or CR LF) or a tab becomes a space,
// other control characters go, and each byte of no well-formed sequence becomes U+FFFD.
std::string one_line(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  while (!s.empty()) {
    const TUtf8Char c = DecodeUtf8(s);
    s.remove_prefix(c.Length);
    if (c.CodePoint == '\r' && !s.empty() && s.front() == '\n') continue;
    if (c.CodePoint == '\r' || c.CodePoint == '\n' || c.CodePoint == '\t')
      out += ' ';
    else if (c.CodePoint >= 0x20 && c.CodePoint != 0x7F)
      AppendUtf8(out, c.CodePoint);
  }
  return out;
}

bool is_space(char c) {
  return c == ' ';
}

TkxColor brush_color(const TkxControl& control, std::string_view name, TkxColor fallback) {
  auto* brush = dynamic_cast<TkxBrushObject*>(control.FindResource(name));
  return brush ? brush->Brush()->Color() : fallback;
}

}  // namespace

const TkxPropertyTable TkxEdit::Properties{&TkxControl::Properties,
                                           {
                                               tkString("Text", &TkxEdit::Text, &TkxEdit::SetText),
                                               tkObject("Font", &TkxEdit::Font),
                                               tkEvent("OnChange", &TkxEdit::OnChange),
                                           }};
const TClassInfo TkxEdit::Class = tkClass<TkxEdit>("TkxEdit", &TkxControl::Class, &Properties);

TkxEdit::TkxEdit(TComponent* owner) : TkxControl(owner) {
  SetWidth(100);
  SetHeight(22);
  SetCanFocus(true);
  SetCursor(crIBeam);
  font_.OnChange = [this] {
    measured_ = false;
    scroll_to_caret();
    Repaint();
  };
}

// ---- text, caret and selection ----

void TkxEdit::SetText(const std::string& v) {
  std::string clean = one_line(v);
  has_undo_ = typing_run_ = false;
  if (clean == text_) return;
  text_ = std::move(clean);
  caret_ = anchor_ = text_.size();
  changed();
}

void TkxEdit::changed() {
  measured_ = false;
  scroll_to_caret();
  Repaint();
  OnChange(this);
}

void TkxEdit::SetCaretPosition(size_t pos, bool extend) {
  pos = std::min(pos, text_.size());
  // Back to the start of the character the position falls in.
  while (pos > 0 && pos < text_.size() && (static_cast<unsigned char>(text_[pos]) & 0xC0) == 0x80)
    --pos;
  typing_run_ = typing_run_ && pos == caret_ && !extend;
  if (pos == caret_ && (extend || anchor_ == caret_)) return;
  caret_ = pos;
  if (!extend) anchor_ = pos;
  scroll_to_caret();
  Repaint();
}

void TkxEdit::SelectAll() {
  anchor_ = 0;
  caret_ = text_.size();
  typing_run_ = false;
  scroll_to_caret();
  Repaint();
}

size_t TkxEdit::next_position(size_t pos, bool word) const {
  if (pos >= text_.size()) return text_.size();
  if (!word) return pos + DecodeUtf8(std::string_view(text_).substr(pos)).Length;
  // To the start of the next word: over the rest of this word, then over the spaces.
  while (pos < text_.size() && !is_space(text_[pos]))
    ++pos;
  while (pos < text_.size() && is_space(text_[pos]))
    ++pos;
  return pos;
}

size_t TkxEdit::previous_position(size_t pos, bool word) const {
  if (pos == 0) return 0;
  if (!word) {
    do
      --pos;
    while (pos > 0 && (static_cast<unsigned char>(text_[pos]) & 0xC0) == 0x80);
    return pos;
  }
  while (pos > 0 && is_space(text_[pos - 1]))
    --pos;
  while (pos > 0 && !is_space(text_[pos - 1]))
    --pos;
  return pos;
}

// ---- editing ----

void TkxEdit::replace_selection(const std::string& s, bool typing) {
  if (s.empty() && SelLength() == 0) return;
  // A run of typed characters is one step of undo; anything else starts a new one.
  if (!(typing && typing_run_)) {
    undo_text_ = text_;
    undo_caret_ = caret_;
    undo_anchor_ = anchor_;
    has_undo_ = true;
  }
  const size_t start = SelStart();
  text_.replace(start, SelLength(), s);
  caret_ = anchor_ = start + s.size();
  typing_run_ = typing;
  changed();
}

void TkxEdit::delete_towards(size_t other) {
  if (SelLength() == 0) anchor_ = other;
  replace_selection({}, false);
}

void TkxEdit::CopyToClipboard() {
  if (SelLength() == 0) return;
  if (auto* scene = dynamic_cast<TkxScene*>(Scene())) scene->SetClipboardText(SelText());
}

void TkxEdit::CutToClipboard() {
  if (SelLength() == 0) return;
  CopyToClipboard();
  replace_selection({}, false);
}

void TkxEdit::PasteFromClipboard() {
  auto* scene = dynamic_cast<TkxScene*>(Scene());
  if (!scene) return;
  const std::string s = one_line(scene->ClipboardText());
  if (!s.empty()) replace_selection(s, false);
}

void TkxEdit::Undo() {
  if (!has_undo_) return;
  // The undone text becomes the undo step, so a second Undo takes the first back.
  std::swap(text_, undo_text_);
  std::swap(caret_, undo_caret_);
  std::swap(anchor_, undo_anchor_);
  typing_run_ = false;
  changed();
}

void TkxEdit::KeyDown(int& key, uint32_t& key_char, unsigned shift) {
  TkxControl::KeyDown(key, key_char, shift);
  if (!Enabled()) return;
  const bool ctrl = (shift & kxCtrl) != 0, extend = (shift & kxShift) != 0;
  if (key == 0 && key_char != 0) {
    // Typed text. Modifiers do not matter here: the window system types no character for a
    // command such as Ctrl+A, and AltGr is part of typing on many layouts.
    if (key_char >= 0x20 && key_char != 0x7F) {
      std::string s;
      AppendUtf8(s, key_char);
      replace_selection(s, true);
    }
    key_char = 0;
    return;
  }
  switch (key) {
    case tk_key::kLeft:
      // Without Shift, a selection collapses to its start.
      SetCaretPosition(
          !extend && SelLength() > 0 && !ctrl ? SelStart() : previous_position(caret_, ctrl),
          extend);
      break;
    case tk_key::kRight:
      SetCaretPosition(!extend && SelLength() > 0 && !ctrl ? SelStart() + SelLength()
                                                           : next_position(caret_, ctrl),
                       extend);
      break;
    case tk_key::kHome:
      SetCaretPosition(0, extend);
      break;
    case tk_key::kEnd:
      SetCaretPosition(text_.size(), extend);
      break;
    case tk_key::kBackspace:
      delete_towards(previous_position(caret_, ctrl));
      break;
    case tk_key::kDelete:
      delete_towards(next_position(caret_, ctrl));
      break;
    case 'a':
    case 'c':
    case 'v':
    case 'x':
    case 'z':
      if (!ctrl || (shift & kxAlt)) return;
      if (key == 'a') SelectAll();
      if (key == 'c') CopyToClipboard();
      if (key == 'v') PasteFromClipboard();
      if (key == 'x') CutToClipboard();
      if (key == 'z') Undo();
      break;
    default:
      return;
  }
  key = 0;
}

// ---- the mouse ----

void TkxEdit::MouseDown(TkxMouseButton button, unsigned shift, float x, float y) {
  TkxControl::MouseDown(button, shift, x, y);
  if (button != kxMbLeft || !Enabled()) return;
  selecting_ = true;
  SetCaretPosition(PositionAt(x), (shift & kxShift) != 0);
}

void TkxEdit::MouseMove(unsigned shift, float x, float y) {
  TkxControl::MouseMove(shift, x, y);
  if (selecting_) SetCaretPosition(PositionAt(x), true);
}

void TkxEdit::MouseUp(TkxMouseButton button, unsigned shift, float x, float y) {
  TkxControl::MouseUp(button, shift, x, y);
  if (button == kxMbLeft) selecting_ = false;
}

void TkxEdit::LeaveFocus() {
  selecting_ = false;
  TkxControl::LeaveFocus();
  if (OnLeaveProc) OnLeaveProc(this);
}

void TkxEdit::SetWidth(float v) {
  TkxControl::SetWidth(v);
  scroll_to_caret();
}

// ---- measuring and painting ----

TkxRectF TkxEdit::text_rect() const {
  return {kTextInset, 0, std::max(Width() - kTextInset, kTextInset), Height()};
}

const std::vector<float>& TkxEdit::offsets() const {
  if (measured_) return offsets_;
  measured_ = true;
  starts_.clear();
  offsets_.clear();
  for (size_t pos = 0;; pos = next_position(pos, false)) {
    starts_.push_back(pos);
    offsets_.push_back(kxTextWidth(font_.Data(), text_.substr(0, pos)));
    if (pos >= text_.size()) break;
  }
  return offsets_;
}

float TkxEdit::XOfPosition(size_t pos) const {
  const std::vector<float>& xs = offsets();
  const auto at = std::lower_bound(starts_.begin(), starts_.end(), pos);
  const size_t i = std::min(static_cast<size_t>(at - starts_.begin()), xs.size() - 1);
  return text_rect().Left - scroll_ + xs[i];
}

size_t TkxEdit::PositionAt(float x) const {
  const std::vector<float>& xs = offsets();
  const float along = x - text_rect().Left + scroll_;
  // The nearest character boundary.
  size_t best = 0;
  for (size_t i = 1; i < xs.size(); ++i)
    if (std::fabs(xs[i] - along) < std::fabs(xs[best] - along)) best = i;
  return starts_[best];
}

void TkxEdit::scroll_to_caret() {
  const TkxRectF r = text_rect();
  const float room = r.Right - r.Left;
  const std::vector<float>& xs = offsets();
  const float caret = XOfPosition(caret_) - r.Left + scroll_;
  if (caret - scroll_ > room) scroll_ = caret - room;
  if (caret < scroll_) scroll_ = caret;
  // No empty room after the text while part of it is hidden on the left.
  scroll_ = std::max(0.0f, std::min(scroll_, xs.back() - room));
}

void TkxEdit::AfterPaint(TkxCanvas& canvas) {
  TkxControl::AfterPaint(canvas);
  const TkxRectF r = text_rect();
  if (r.Right <= r.Left) return;
  const float opacity = AbsoluteOpacity() * (ResourceLink() ? ResourceLink()->Opacity() : 1);
  canvas.SaveState();
  canvas.IntersectClipRect(r);
  const float top = std::round((Height() - font_.Size() * 1.4f) / 2);
  const float bottom = Height() - top;
  if (SelLength() > 0) {
    canvas.Fill = TkxBrushData{};
    canvas.Fill.Color = brush_color(*this, "selection", kDefaultSelection);
    // A selection that is not being worked on shows dimmed, as desktop text boxes do.
    canvas.FillRect({XOfPosition(SelStart()), top, XOfPosition(SelStart() + SelLength()), bottom},
                    0, 0, 0, opacity * (IsFocused() ? 1 : 0.5f));
  }
  canvas.Fill = TkxBrushData{};
  canvas.Fill.Color = brush_color(*this, "foreground", kDefaultForeground);
  canvas.Font = font_.Data();
  const float left = r.Left - scroll_;
  canvas.FillText({left, 0, left + offsets().back() + 1, Height()}, text_, false, opacity,
                  TkxTextAlign::kxTextLeading, TkxTextAlign::kxTextCenter);
  if (IsFocused()) {
    const float x = std::round(XOfPosition(caret_));
    canvas.FillRect({x, top, x + 1, bottom}, 0, 0, 0, opacity);
  }
  canvas.RestoreState();
}

TVariant TkxEdit::GetData() const {
  return TVariant(text_);
}

void TkxEdit::SetData(const TVariant& value) {
  if (IsMethodBindingVariant(value))
    OnChange = BindingVariantToMethod(value);
  else
    SetText(value.IsNull() ? std::string() : value.AsString());
}

void kxEditInitialize() {
  RegisterKXObjects("Controls", {&TkxEdit::Class});
}
