// The UTF-8 decoder against a table of sequences and against the encoder; the conversions.
#include "tk/tk_utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Utf8, DecodesWellFormedSequencesAndRefusesEveryOtherStartByOneByte) {
  struct Row {
    const char* what;
    std::string bytes;
    char32_t code_point;  // U+FFFD for a refused start, which takes one byte
    size_t length;
  } rows[] = {
      {"empty", "", 0, 0},
      {"ASCII", "A", U'A', 1},
      {"NUL", std::string("\0x", 2), 0, 1},
      {"last ASCII", "\x7F", 0x7F, 1},
      {"first of 2 bytes", "\xC2\x80", 0x80, 2},
      {"e acute, then more", "\xC3\xA9z", 0xE9, 2},
      {"last of 2 bytes", "\xDF\xBF", 0x7FF, 2},
      {"first of 3 bytes", "\xE0\xA0\x80", 0x800, 3},
      {"euro sign", "\xE2\x82\xAC", 0x20AC, 3},
      {"before the surrogates", "\xED\x9F\xBF", 0xD7FF, 3},
      {"after the surrogates", "\xEE\x80\x80", 0xE000, 3},
      {"last of 3 bytes", "\xEF\xBF\xBF", 0xFFFF, 3},
      {"first of 4 bytes", "\xF0\x90\x80\x80", 0x10000, 4},
      {"emoji", "\xF0\x9F\x98\x80", 0x1F600, 4},
      {"last code point", "\xF4\x8F\xBF\xBF", 0x10FFFF, 4},
      {"stray continuation", "\x80", kReplacementChar, 1},
      {"last continuation", "\xBF", kReplacementChar, 1},
      {"overlong NUL", "\xC0\x80", kReplacementChar, 1},
      {"overlong A", "\xC1\x81", kReplacementChar, 1},
      {"overlong 2-byte in 3", "\xE0\x9F\xBF", kReplacementChar, 1},
      {"overlong 3-byte in 4", "\xF0\x8F\xBF\xBF", kReplacementChar, 1},
      {"first surrogate", "\xED\xA0\x80", kReplacementChar, 1},
      {"last surrogate", "\xED\xBF\xBF", kReplacementChar, 1},
      {"just above U+10FFFF", "\xF4\x90\x80\x80", kReplacementChar, 1},
      {"lead F5", "\xF5\x80\x80\x80", kReplacementChar, 1},
      {"old 5-byte lead", "\xF8\x88\x80\x80\x80", kReplacementChar, 1},
      {"FF", "\xFF", kReplacementChar, 1},
      {"2 bytes cut at the end", "\xC3", kReplacementChar, 1},
      {"3 bytes cut at the end", "\xE2\x82", kReplacementChar, 1},
      {"4 bytes cut at the end", "\xF0\x9F\x98", kReplacementChar, 1},
      {"2 bytes cut by ASCII", "\xC3(", kReplacementChar, 1},
      {"3 bytes cut by ASCII", "\xE2\x82(", kReplacementChar, 1},
      {"4 bytes cut by a lead byte", "\xF0\x9F\x98\xC3\xA9", kReplacementChar, 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const TUtf8Char c = DecodeUtf8(row.bytes);
    EXPECT_EQ(static_cast<uint32_t>(c.CodePoint), static_cast<uint32_t>(row.code_point));
    EXPECT_EQ(c.Length, row.length);
    EXPECT_EQ(c.Valid, row.length > 0 && row.code_point != kReplacementChar);
  }
}

// Whatever the decoder accepts is the encoder's form of the code point it gives, so it takes no
// overlong form; and the encoder's form of every code point but the surrogates is accepted.
TEST(Utf8, AcceptsExactlyTheEncodersOutput) {
  for (char32_t cp = 0; cp <= 0x10FFFF; ++cp) {
    if (cp == 0xD800) cp = 0xE000;
    std::string bytes;
    AppendUtf8(bytes, cp);
    const TUtf8Char c = DecodeUtf8(bytes);
    ASSERT_TRUE(c.Valid) << std::hex << static_cast<uint32_t>(cp);
    ASSERT_EQ(c.CodePoint, cp);
    ASSERT_EQ(c.Length, bytes.size());
  }
  // Every two-byte start, every three-byte one and the four-byte ones around the edges of the
  // continuation range.
  auto check = [](const std::string& bytes) {
    const TUtf8Char c = DecodeUtf8(bytes);
    if (!c.Valid) {
      ASSERT_EQ(c.CodePoint, kReplacementChar);
      ASSERT_EQ(c.Length, 1u);
      return;
    }
    std::string again;
    AppendUtf8(again, c.CodePoint);
    ASSERT_EQ(again, bytes.substr(0, c.Length));
    ASSERT_FALSE(c.CodePoint >= 0xD800 && c.CodePoint <= 0xDFFF);
  };
  for (int a = 0; a < 256; ++a)
    for (int b = 0; b < 256; ++b) {
      check({static_cast<char>(a), static_cast<char>(b)});
      if (a >= 0xE0 && a <= 0xEF)
        for (int c = 0; c < 256; ++c)
          check({static_cast<char>(a), static_cast<char>(b), static_cast<char>(c)});
      if (a >= 0xF0)
        for (int c : {0x7F, 0x80, 0xBF, 0xC0})
          for (int d : {0x7F, 0x80, 0xBF, 0xC0})
            check({static_cast<char>(a), static_cast<char>(b), static_cast<char>(c),
                   static_cast<char>(d)});
    }
}

TEST(Utf8, ConversionsReplaceAndTheCheckRefusesWhatIsNotWellFormed) {
  struct Row {
    const char* what;
    std::string utf8;
    std::u16string utf16;
    bool valid = false;
  } rows[] = {
      {"empty", "", u"", true},
      {"mixed widths", "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", u"a\u00E9\u20AC\U0001F600", true},
      // One U+FFFD per byte that belongs to no sequence, and what follows a bad byte is kept.
      {"cut sequence before ASCII", "\xE2\x82(", u"\uFFFD\uFFFD("},
      {"surrogate", "\xED\xA0\x80x", u"\uFFFD\uFFFD\uFFFDx"},
      {"overlong slash", "\xC0\xAF", u"\uFFFD\uFFFD"},
      {"above U+10FFFF", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"cut at the end", "ok\xF0\x9F\x98", u"ok\uFFFD\uFFFD\uFFFD"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(Utf8ToUtf16(row.utf8), row.utf16);
    EXPECT_EQ(IsValidUtf8(row.utf8), row.valid);
  }
  // A lone surrogate of UTF-16 has no UTF-8 form; a pair is one code point.
  EXPECT_EQ(Utf16ToUtf8(u"\xD800x\xDC00"), "\xEF\xBF\xBDx\xEF\xBF\xBD");
  EXPECT_EQ(Utf16ToUtf8(u"\xD83D\xDE00"), "\xF0\x9F\x98\x80");
  const std::string text =
      "Gr\xC3\xBC\xC3\x9F"
      "e \xE2\x82\xAC \xF0\x9F\x98\x80";
  EXPECT_EQ(Utf16ToUtf8(Utf8ToUtf16(text)), text);
}

}  // namespace
