// Variant forms, numeric comparison across forms, and locale-independent number texts.
#include <clocale>

#include <gtest/gtest.h>

#include "tk/tk_system.h"
#include "tk/tk_variant.h"

// These tests build variants through the constructors and the named factories, then check
// equality, kind, text and integer conversion. The number parsing and case-folding helpers are
// checked directly, because they have rules of their own for locale, spaces and non-ASCII bytes.
// Only the locale test touches process-wide state, and it puts that back at its end.
TEST(Variant, NumbersCompareAcrossForms) {
  EXPECT_EQ(TVariant::SmallInt(10), TVariant(10.0));
  EXPECT_EQ(TVariant::Currency(0.01), TVariant(0.01));
  // The top bit is set, so a signed 32-bit reading would give a negative number and the comparison
  // would fail.
  EXPECT_EQ(TVariant::LongWord(0xFF203040u), TVariant(int64_t{0xFF203040}));
  EXPECT_EQ(TVariant::ShortInt(-10), TVariant::Currency(-10));
  EXPECT_FALSE(TVariant("5") == TVariant(5));
  // An empty variant equals another empty one but not zero.
  EXPECT_FALSE(TVariant() == TVariant(0));
  EXPECT_EQ(TVariant(), TVariant());
  EXPECT_FALSE(TVariant(true) == TVariant(1));
}

TEST(Variant, KindChecksTellTextFromNumber) {
  struct Row {
    TVariant v;
    bool numeric;
    bool text;
  };
  const Row rows[] = {
      {TVariant(), false, false},           {TVariant(1), true, false},
      {TVariant(1.5), true, false},         {TVariant::Currency(1.5), true, false},
      {TVariant::LongWord(7), true, false}, {TVariant("1.5"), false, true},
      {TVariant(true), false, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.v.AsString());
    EXPECT_EQ(row.v.IsNumeric(), row.numeric);
    EXPECT_EQ(row.v.IsString(), row.text);
  }
}

TEST(Variant, TextForms) {
  EXPECT_EQ(TVariant::Currency(0.01).AsString(), "0.01");
  EXPECT_EQ(TVariant::Currency(-2.5).AsString(), "-2.5");
  EXPECT_EQ(TVariant::Currency(3).AsString(), "3");
  EXPECT_EQ(TVariant(0.1).AsString(), "0.1");
  EXPECT_EQ(TVariant(1e20).AsString(), "1E+20");
  EXPECT_EQ(TVariant::LongWord(0xFFFFFFFFu).AsString(), "4294967295");
  EXPECT_EQ(TVariant().AsString(), "");
}

TEST(Variant, NumberTextsIgnoreTheLocale) {
  // A locale with a decimal comma must not change how numbers are read or written.
  const char* old = std::setlocale(LC_NUMERIC, nullptr);
  // The name is copied because a later setlocale call may overwrite the string it returned.
  std::string saved = old ? old : "C";
  // Where the German locale is not installed, the checks run under "C".
  if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8")) std::setlocale(LC_NUMERIC, "C");
  EXPECT_DOUBLE_EQ(StrToFloat("12.5"), 12.5);
  EXPECT_EQ(FloatToStrG(12.5), "12.5");
  std::setlocale(LC_NUMERIC, saved.c_str());
}

TEST(Variant, MalformedNumberTextsRaiseConversionErrors) {
  for (const char* text : {"", " ", "1,5", "abc", "1.5x", "nan", "inf", "--1"}) {
    SCOPED_TRACE(text);
    EXPECT_THROW(StrToFloat(text), EConvertError);
  }
  // Spaces around a number are accepted, though a text of spaces alone is refused above.
  EXPECT_DOUBLE_EQ(StrToFloat(" -3.25 "), -3.25);
  EXPECT_DOUBLE_EQ(StrToFloat("+1e3"), 1000);
  EXPECT_EQ(StrToInt64("-42"), -42);
  EXPECT_THROW(StrToInt64("4.2"), EConvertError);
  try {
    StrToFloat("1,5");
    FAIL();
  } catch (const EConvertError& e) {
    // The message must quote the text that failed.
    EXPECT_NE(std::string(e.what()).find("'1,5'"), std::string::npos);
  }
}

TEST(Variant, IntegerConversionRoundsHalfToEven) {
  EXPECT_EQ(TVariant(2.5).AsInt64(), 2);
  EXPECT_EQ(TVariant(3.5).AsInt64(), 4);
  // This is 2^53 + 1, which a double cannot hold; going through one would give 9007199254740992.
  EXPECT_EQ(TVariant("9007199254740993").AsInt64(), 9007199254740993);
}

TEST(TextHelpers, CaseRulesAreAsciiOnly) {
  EXPECT_TRUE(SameText("GaussianBlur", "gaussianblur"));
  EXPECT_FALSE(SameText("Blur", "Blurs"));
  EXPECT_FALSE(SameText("\xc3\xa9", "\xc3\x89"));  // é and É differ: only ASCII folds
  // Folding makes this "c" against "d"; by raw bytes "a" (97) would sort after "A" (65).
  EXPECT_LT(CompareText("abc", "ABD"), 0);
  EXPECT_EQ(CompareText("Color", "COLOR"), 0);
  EXPECT_GT(CompareText("b", "A"), 0);
}
