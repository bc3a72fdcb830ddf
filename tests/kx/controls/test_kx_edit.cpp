// The text box driven through the scene host with real key, text and mouse events: key
// sequences give the expected text, caret and selection; the clipboard is the window's; the
// text stays one clean line; the caret follows the mouse and stays in view.
#include "kx/controls/kx_edit.h"

#include "tests/kx/kx_test_controls.h"

namespace {

class EditTest : public ControlHostTest {
 protected:
  TkxEdit* edit() {
    auto* e = add<TkxEdit>(20, 20, 120, 22);
    scene->SetFocused(e);
    return e;
  }
  // One key press with modifiers; the modifiers are let go with the key, as a user does.
  void press(int code, unsigned shift = 0) {
    TApplication::Instance().PostKey(*form, code, true, shift);
    TApplication::Instance().PostKey(*form, code, false, 0);
    pump();
  }
};

// A step of a key sequence: typed text, or a key with modifiers.
struct Step {
  std::string text;
  int key = 0;
  unsigned shift = 0;
};
Step T(std::string s) {
  return {std::move(s), 0, 0};
}
Step K(int key, unsigned shift = 0) {
  return {{}, key, shift};
}

struct SequenceCase {
  const char* name;
  std::string clipboard;
  std::vector<Step> steps;
  std::string text;
  size_t caret, sel_start, sel_length;
};

TEST_F(EditTest, KeySequencesGiveTextCaretAndSelection) {
  using namespace tk_key;
  const SequenceCase cases[] = {
      {"typing appends", "", {T("abc")}, "abc", 3, 3, 0},
      {"typing at the caret", "", {T("abc"), K(kLeft), K(kLeft), T("X")}, "aXbc", 2, 2, 0},
      {"Shift+Left selects, typing replaces",
       "",
       {T("hello"), K(kLeft, ssShift), K(kLeft, ssShift)},
       "hello",
       3,
       3,
       2},
      {"typed over a selection",
       "",
       {T("hello"), K(kLeft, ssShift), K(kLeft, ssShift), T("p")},
       "help",
       4,
       4,
       0},
      {"Home, Shift+End, Backspace",
       "",
       {T("hello"), K(kHome), K(kEnd, ssShift), K(kBackspace)},
       "",
       0,
       0,
       0},
      {"Ctrl+A then typing", "", {T("hello"), K('a', ssCtrl), T("x")}, "x", 1, 1, 0},
      {"Ctrl+A selects all", "", {T("hello"), K(kHome), K('a', ssCtrl)}, "hello", 5, 0, 5},
      {"Delete at the start", "", {T("abc"), K(kHome), K(kDelete)}, "bc", 0, 0, 0},
      {"Backspace at the end", "", {T("abc"), K(kBackspace)}, "ab", 2, 2, 0},
      {"Left collapses a selection to its start",
       "",
       {T("abc"), K('a', ssCtrl), K(kLeft)},
       "abc",
       0,
       0,
       0},
      {"Right collapses a selection to its end",
       "",
       {T("abc"), K(kHome), K(kRight, ssShift), K(kRight)},
       "abc",
       1,
       1,
       0},
      {"arrows step over whole characters",
       "",
       {T("h\xC3\xA9llo"), K(kHome), K(kRight), K(kRight)},
       "h\xC3\xA9llo",
       3,
       3,
       0},
      {"Backspace takes a whole character", "", {T("h\xC3\xA9"), K(kBackspace)}, "h", 1, 1, 0},
      {"Ctrl+Left goes to the word's start",
       "",
       {T("one two"), K(kLeft, ssCtrl)},
       "one two",
       4,
       4,
       0},
      {"Ctrl+Shift+Left selects words",
       "",
       {T("one two"), K(kLeft, ssCtrl | ssShift), K(kLeft, ssCtrl | ssShift)},
       "one two",
       0,
       0,
       7},
      {"a run of typing is one undo step", "", {T("ab"), T("c"), K('z', ssCtrl)}, "", 0, 0, 0},
      {"undo twice redoes", "", {T("abc"), K('z', ssCtrl), K('z', ssCtrl)}, "abc", 3, 3, 0},
      {"undo brings back a deleted selection",
       "",
       {T("abc"), K('a', ssCtrl), K(kDelete), K('z', ssCtrl)},
       "abc",
       3,
       0,
       3},
      {"undo after a caret move undoes the typing after it",
       "",
       {T("ab"), K(kHome), T("x"), K('z', ssCtrl)},
       "ab",
       0,
       0,
       0},
      {"copy and paste",
       "",
       {T("hey"), K('a', ssCtrl), K('c', ssCtrl), K(kEnd), K('v', ssCtrl)},
       "heyhey",
       6,
       6,
       0},
      {"cut and paste",
       "",
       {T("abcdef"), K(kHome), K(kRight, ssShift), K(kRight, ssShift), K('x', ssCtrl), K(kEnd),
        K('v', ssCtrl)},
       "cdefab",
       6,
       6,
       0},
      {"paste from the window system, one line",
       "a\r\nb\tc\x01",
       {K('v', ssCtrl)},
       "a b c",
       5,
       5,
       0},
      {"control characters typed are dropped", "", {T("a\x7F"), T("b")}, "ab", 2, 2, 0},
  };
  for (const SequenceCase& c : cases) {
    SCOPED_TRACE(c.name);
    TkxEdit* e = edit();
    form->SetClipboardText(c.clipboard);
    for (const Step& s : c.steps)
      if (!s.text.empty())
        type(s.text);
      else
        press(s.key, s.shift);
    EXPECT_EQ(e->Text(), c.text);
    EXPECT_EQ(e->CaretPosition(), c.caret);
    EXPECT_EQ(e->SelStart(), c.sel_start);
    EXPECT_EQ(e->SelLength(), c.sel_length);
    delete e;
  }
}

TEST_F(EditTest, CopyPutsTheSelectionOnTheWindowSystemsClipboard) {
  TkxEdit* e = edit();
  type("2.5 px");
  press(tk_key::kHome);
  for (int i = 0; i < 3; ++i)
    press(tk_key::kRight, ssShift);
  press('c', ssCtrl);
  EXPECT_EQ(form->ClipboardText(), "2.5");
  // Nothing selected: copy and cut leave the clipboard as it was.
  press(tk_key::kEnd);
  press('x', ssCtrl);
  EXPECT_EQ(form->ClipboardText(), "2.5");
  EXPECT_EQ(e->Text(), "2.5 px");
}

TEST_F(EditTest, EnterEscapeAndTabAreLeftToTheOwner) {
  TkxEdit* e = edit();
  std::vector<int> seen;
  e->OnKeyDown = [&seen](TkxVisualObject*, int& key, uint32_t&, unsigned) {
    if (key != 0) seen.push_back(key);
  };
  e->OnChange = {&log, &kLogChange};
  type("ab");
  press(tk_key::kReturn);
  press(tk_key::kEscape);
  EXPECT_EQ(log.count("change"), 2);
  EXPECT_EQ(e->Text(), "ab");
  EXPECT_NE(std::find(seen.begin(), seen.end(), tk_key::kReturn), seen.end());
  EXPECT_NE(std::find(seen.begin(), seen.end(), tk_key::kEscape), seen.end());
  // Tab moves the focus on, and the box says it lost it.
  auto* other = add<TkxEdit>(20, 60, 120, 22);
  bool left = false;
  e->OnLeaveProc = [&left](TkxEdit*) { left = true; };
  press(tk_key::kTab);
  EXPECT_EQ(scene->Focused(), other);
  EXPECT_TRUE(left);
}

TEST_F(EditTest, TypingReachesTheBoxBeforeTheScenesShortcuts) {
  TkxEdit* e = edit();
  std::vector<int> previewed;
  // A window's shortcuts on plain keys ("1", "+", Space) and on Ctrl+S.
  scene->OnKeyPreview = [&previewed](int& key, uint32_t& key_char, unsigned) {
    if (key != 0) previewed.push_back(key);
    key = 0;
    key_char = 0;
  };
  for (const char* text : {"1", "+", " ", "-"}) {
    press(text[0]);
    type(text);
  }
  press(tk_key::kLeft);
  press(tk_key::kBackspace);
  EXPECT_EQ(e->Text(), "1+-");
  EXPECT_TRUE(previewed.empty());
  press('s', ssCtrl);
  press(tk_key::kEscape);
  EXPECT_EQ(previewed, (std::vector<int>{'s', tk_key::kEscape}));
  // Without a text box in focus the shortcuts see every key.
  scene->SetFocused(nullptr);
  press('1');
  EXPECT_EQ(previewed.back(), '1');
}

TEST_F(EditTest, TheTextStaysOneLineOfWellFormedText) {
  const struct {
    std::string in, out;
  } cases[] = {
      {"plain", "plain"},
      {"two\nlines", "two lines"},
      {"dos\r\nline", "dos line"},
      {"tab\there", "tab here"},
      {"bell\x07", "bell"},
      {"bad\xFF"
       "byte",
       "bad\xEF\xBF\xBD"
       "byte"},
      {"\xE2\x82", "\xEF\xBF\xBD\xEF\xBF\xBD"},
  };
  TkxEdit* e = edit();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    e->SetText(c.in);
    EXPECT_EQ(e->Text(), c.out);
    EXPECT_EQ(e->CaretPosition(), c.out.size());
    EXPECT_FALSE(e->CanUndo());
  }
}

TEST_F(EditTest, TheMousePlacesTheCaretAndDragsASelection) {
  TkxEdit* e = edit();
  e->SetText("abcdef");
  const float y = 31;
  const TkxRectF r = e->AbsoluteRect();
  // Each boundary's x maps back to its position, and positions grow with x.
  for (size_t pos = 0; pos <= 6; ++pos) {
    SCOPED_TRACE(pos);
    const float x = e->XOfPosition(pos);
    EXPECT_EQ(e->PositionAt(x), pos);
    if (pos > 0) {
      EXPECT_GT(x, e->XOfPosition(pos - 1));
    }
  }
  const int x2 = static_cast<int>(std::lround(r.Left + e->XOfPosition(2)));
  const int x5 = static_cast<int>(std::lround(r.Left + e->XOfPosition(5)));
  click(x2, static_cast<int>(y));
  EXPECT_EQ(e->CaretPosition(), 2u);
  EXPECT_EQ(e->SelLength(), 0u);
  down(x2, static_cast<int>(y));
  move(x5, static_cast<int>(y));
  up(x5, static_cast<int>(y));
  EXPECT_EQ(e->SelStart(), 2u);
  EXPECT_EQ(e->SelText(), "cde");
  // A press far right of the text puts the caret at the end.
  click(static_cast<int>(r.Right) - 2, static_cast<int>(y));
  EXPECT_EQ(e->CaretPosition(), 6u);
}

TEST_F(EditTest, ALongTextScrollsToKeepTheCaretInView) {
  TkxEdit* e = edit();
  type(std::string(60, 'm'));
  const float caret = e->XOfPosition(e->CaretPosition());
  EXPECT_LE(caret, e->Width());
  EXPECT_GT(caret, e->Width() / 2);
  // The start of the text is scrolled out to the left.
  EXPECT_LT(e->XOfPosition(0), 0);
  press(tk_key::kHome);
  EXPECT_GE(e->XOfPosition(0), 0);
  EXPECT_LE(e->XOfPosition(0), 8);
}

TEST_F(EditTest, TheStyleDrawsTheBoxAndTheBoxDrawsItsText) {
  TkxEdit* e = edit();
  ASSERT_NE(e->ResourceLink(), nullptr);
  e->SetText("MMMM");
  scene->PaintScene();
  const TkxBitmap& pic = scene->Picture();
  // Light text pixels over the dark field inside the frame, none after the text.
  auto light_between = [&pic](int x0, int x1) {
    int n = 0;
    for (int y = 24; y < 38; ++y)
      for (int x = x0; x < x1; ++x)
        n += ((pic.Bits()[y * pic.Width() + x] >> 8) & 0xFF) > 0xA0;
    return n;
  };
  const int text_end = 20 + static_cast<int>(e->XOfPosition(4));
  EXPECT_GT(light_between(24, text_end), 10);
  EXPECT_EQ(light_between(text_end + 4, 130), 0);
}

}  // namespace
