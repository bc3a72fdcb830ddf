// Unit kx_edit: the single-line text box (TkxEdit) with caret, selection, clipboard and undo.
#pragma once

#include <algorithm>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "kx/shapes/kx_objects.h"
#include "kx/styles/kx_scene_control.h"

// A one-line text the user edits: a caret, a selection made with the mouse or Shift and the
// arrow keys, Home and End, Ctrl+A, cut, copy and paste through the window system's clipboard
// (Ctrl+X, Ctrl+C, Ctrl+V) and one level of undo (Ctrl+Z, which a second Ctrl+Z takes back).
// Characters come from the window system's text input, so every keyboard layout types what it
// shows. Enter, Escape and Tab are left to the box's OnKeyDown and the scene.
//
// Positions (caret, selection) are byte offsets into the UTF-8 text, always at the start of a
// character. The text is kept to one line of well-formed UTF-8: line breaks and tabs become
// spaces, other control characters are dropped, and bytes of no well-formed sequence become
// U+FFFD. Its look comes from "editstyle": the style draws the frame and states; the box draws
// the text in the "foreground" brush, the selection in the "selection" brush and the caret.
class TkxEdit : public TkxControl {
 public:
  static const TkxPropertyTable Properties;
  TK_CLASS_INFO()
  explicit TkxEdit(TComponent* owner = nullptr);

  const std::string& Text() const { return text_; }
  // Replaces the text, puts the caret at its end and forgets the undo step; fires OnChange when
  // the text differs.
  void SetText(const std::string& v);
  TkxFont* Font() { return &font_; }

  size_t CaretPosition() const { return caret_; }
  // Moves the caret to `pos` (limited to the text, moved back to a character's start); with
  // `extend` the selection grows from where it was anchored, else it is dropped.
  void SetCaretPosition(size_t pos, bool extend = false);
  size_t SelStart() const { return std::min(anchor_, caret_); }
  size_t SelLength() const { return std::max(anchor_, caret_) - SelStart(); }
  std::string SelText() const { return text_.substr(SelStart(), SelLength()); }
  void SelectAll();

  // What the keys do, for code and menus.
  void CutToClipboard();
  void CopyToClipboard();
  void PasteFromClipboard();
  // Swaps the text with the one before the last edit (a run of typed characters is one edit).
  void Undo();
  bool CanUndo() const { return has_undo_; }

  // The text changed, by the user or by code.
  TNotifyEvent OnChange;
  // The box lost the focus (for editors that apply or cancel then).
  std::function<void(TkxEdit* sender)> OnLeaveProc;

  // Where the caret goes for a pointer at x (local coordinates), and the x of a position.
  size_t PositionAt(float x) const;
  float XOfPosition(size_t pos) const;

  void KeyDown(int& key, uint32_t& key_char, unsigned shift) override;
  void MouseDown(TkxMouseButton button, unsigned shift, float x, float y) override;
  void MouseMove(unsigned shift, float x, float y) override;
  void MouseUp(TkxMouseButton button, unsigned shift, float x, float y) override;
  void LeaveFocus() override;
  bool TakesText() const override { return true; }
  void SetWidth(float v) override;
  // The text; a method reference sets OnChange, anything else becomes the text.
  TVariant GetData() const override;
  void SetData(const TVariant& value) override;

 protected:
  void AfterPaint(TkxCanvas& canvas) override;

 private:
  // Replaces the selection with `s` (already one clean line) as one edit; `typing` joins it
  // to a run of typed characters for undo.
  void replace_selection(const std::string& s, bool typing);
  // Deletes the selection, or from the caret to `other` when nothing is selected.
  void delete_towards(size_t other);
  void changed();
  // The next or previous character start (or word start, for Ctrl with the arrows).
  size_t next_position(size_t pos, bool word) const;
  size_t previous_position(size_t pos, bool word) const;
  // The x of every character start, measured once per text and font.
  const std::vector<float>& offsets() const;
  // Keeps the caret inside the visible part of the text.
  void scroll_to_caret();
  TkxRectF text_rect() const;

  std::string text_;
  TkxFont font_;
  size_t caret_ = 0;
  size_t anchor_ = 0;  // the selection's fixed end; equal to caret_ when nothing is selected
  float scroll_ = 0;   // how far the text is shifted left to keep the caret in view
  bool selecting_ = false;
  // One level of undo: the text, caret and anchor before the last edit.
  std::string undo_text_;
  size_t undo_caret_ = 0, undo_anchor_ = 0;
  bool has_undo_ = false;
  bool typing_run_ = false;  // the last edit typed a character and the caret stayed after it
  mutable std::vector<size_t> starts_;  // character starts, with the text's end
  mutable std::vector<float> offsets_;
  mutable bool measured_ = false;
};
