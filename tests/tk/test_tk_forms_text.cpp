// Typed text as a form hands it to its client: one key per character, U+FFFD per stray byte.
#include "tk/tk_forms.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// A client that keeps the character of every key that types one.
class TypedChars : public TFormClient {
 public:
  std::vector<uint32_t> chars;

  void ClientResized(int, int) override {}
  void ClientPaint() override {}
  void ClientMouseDown(TMouseButton, unsigned, float, float) override {}
  void ClientMouseMove(unsigned, float, float) override {}
  void ClientMouseUp(TMouseButton, unsigned, float, float) override {}
  void ClientMouseLeave() override {}
  void ClientKeyDown(int key, uint32_t key_char, unsigned) override {
    if (key == 0) chars.push_back(key_char);
  }
  void ClientKeyUp(int, unsigned) override {}
};

// A byte of no well-formed character types U+FFFD rather than nothing, and no surrogate or code
// point above U+10FFFF reaches a text control.
TEST(FormText, EachCharacterIsOneKeyAndEachStrayByteTypesTheReplacement) {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  TApplication& app = TApplication::Instance();
  app.Initialize();
  {
    TForm form;
    TypedChars client;
    form.Client = &client;
    form.Show();
    app.ProcessMessages();
    constexpr uint32_t R = 0xFFFD;
    const struct {
      const char* what;
      std::string text;
      std::vector<uint32_t> chars;
    } rows[] = {
        {"ASCII and 2 bytes", "a\xC3\xA9", {'a', 0xE9}},
        {"3 and 4 bytes", "\xE2\x82\xAC\xF0\x9F\x98\x80", {0x20AC, 0x1F600}},
        {"surrogate", "\xED\xA0\x80!", {R, R, R, '!'}},
        {"overlong NUL", "\xC0\x80z", {R, R, 'z'}},
        {"above U+10FFFF", "\xF4\x90\x80\x80", {R, R, R, R}},
        {"cut sequence", "\xE2\x82(", {R, R, '('}},
        {"stray continuation", "\x80x", {R, 'x'}},
    };
    for (const auto& row : rows) {
      SCOPED_TRACE(row.what);
      client.chars.clear();
      app.PostText(form, row.text);
      app.ProcessMessages();
      EXPECT_EQ(client.chars, row.chars);
    }
    form.Client = nullptr;
  }
  app.Shutdown();
  unsetenv("SDL_VIDEODRIVER");
}

}  // namespace
