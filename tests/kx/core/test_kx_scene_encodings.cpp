// The scene framework's texts: numbers, points and rectangles, colours, binding values.
#include "kx/core/kx_scene_encodings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "tk/tk_classes_component.h"

namespace {

// A value that prints as a whole number carries no decimals, and any other finite value gets
// three, rounded: 123.4567 gives 123.457. The choice looks at the value and not at the printed
// digits, so 0.0004 gives 0.000 and not 0. Negative zero loses its sign.
TEST(KxEncodings, FloatToTextShowsThreeDecimalsOnlyForFractions) {
  struct Row {
    double value;
    const char* text;
  } rows[] = {
      {0.01, "0.010"},
      {10, "10"},
      {2.35, "2.350"},
      {3, "3"},
      {-0.5, "-0.500"},
      {-0.0, "0"},
      {1e15, "1000000000000000"},
      {0.0004, "0.000"},
      {NAN, "NAN"},
      {-INFINITY, "-INF"},
      {123.4567, "123.457"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(FloatToText(row.value), row.text);
  }
}

// One bad part spoils the whole text: "(1,x)" gives (0, 0) and not (1, 0), so a caller cannot tell
// unreadable text from a real zero point. Spaces around brackets and numbers are accepted.
TEST(KxEncodings, PointsAndRectanglesReadBackAndBadTextGivesZeros) {
  EXPECT_EQ(PointToText({1.5f, -2}), "(1.500,-2)");
  EXPECT_EQ(RectToText({0, 0, 64, 21.25f}), "(0,0,64,21.250)");
  EXPECT_EQ(TextToPoint("(1.500,-2)"), (TkxPointF{1.5f, -2}));
  EXPECT_EQ(TextToPoint(" ( 3 , 4.25 ) "), (TkxPointF{3, 4.25f}));
  EXPECT_EQ(TextToRect("(1,2,3,4)"), (TkxRectF{1, 2, 3, 4}));
  const char* bad[] = {"", "1,2", "(1;2)", "(1,2,3)", "(1,x)", "(1,2", "(1,,2)", "(1.5.5,2)"};
  for (const char* text : bad) {
    SCOPED_TRACE(text);
    EXPECT_EQ(TextToPoint(text), TkxPointF{});
  }
  EXPECT_EQ(TextToRect("(1,2,3)"), TkxRectF{});
}

// After '#' the digits are read as one plain hex number with no alpha filled in, so "#abc" is
// 0x00000ABC, while more than eight digits give 0. Names ignore case and come out opaque.
// Unreadable text gives 0, the same as transparent black.
TEST(KxEncodings, ColourTextsFollowTheColourRule) {
  struct Row {
    const char* text;
    TkxColor color;
  } rows[] = {
      {"", 0},
      {"#FF102030", 0xFF102030},
      {"#32000000", 0x32000000},
      {"#abc", 0xABC},
      {"#", 0},
      {"#123456789", 0},
      {"#GG000000", 0},
      {"red", 0xFFFF0000},
      {"ReBeccaPurple", 0},  // a later CSS level's keyword
      {"LightGoldenrodYellow", 0xFFFAFAD2},
      {"aliceblue", 0xFFF0F8FF},
      {"yellowgreen", 0xFF9ACD32},
      {"grey", 0xFF808080},
      {"black", 0xFF000000},
      {"nocolour", 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(TextToColor(row.text), row.color);
  }
  EXPECT_EQ(ColorToText(0xFF0A0B0C), "#FF0A0B0C");
  EXPECT_EQ(TextToColor(ColorToText(0x80FFD700)), 0x80FFD700u);
}

class THandler : public TComponent {
 public:
  static const TMethodTable Methods;
  void Change(TObject* sender) { last = sender; }
  TObject* last = nullptr;
};
const TMethodTable THandler::Methods{nullptr, {tkMethod<&THandler::Change>("Change")}};

TEST(KxEncodings, MethodReferencesDecodeToTheSamePair) {
  auto handler = std::make_unique<THandler>();
  const TMethodEntry* entry = THandler::Methods.Find("Change");
  const TVariant v = MethodToBindingVariant(handler.get(), entry);
  ASSERT_TRUE(v.IsString());
  // The five letters of the prefix are followed by sixteen characters, 5 + 16 = 21.
  EXPECT_EQ(v.Str().size(), 21u);
  EXPECT_EQ(v.Str().substr(0, 5), "kxmet");
  EXPECT_TRUE(IsMethodBindingVariant(v));
  EXPECT_EQ(MethodToBindingVariant(handler.get(), entry), v);  // stable
  const TNotifyEvent e = BindingVariantToMethod(v);
  EXPECT_EQ(e.Data, handler.get());
  EXPECT_EQ(e.Code, entry);
  e(nullptr);
  // The call with null before this one leaves `last` as it started, so only this call shows that
  // the decoded event reaches the handler.
  e(handler.get());
  EXPECT_EQ(handler->last, handler.get());

  // The last two start with the right prefix: one is too short, the other has the full 21
  // characters but Z is no hex digit.
  const TVariant not_methods[] = {TVariant("plain"), TVariant(42), TVariant(),
                                  TVariant("kxmet1234"), TVariant("kxmetZZZZZZZZ00000001")};
  for (const TVariant& other : not_methods) {
    SCOPED_TRACE(other.AsString());
    EXPECT_FALSE(BindingVariantToMethod(other));
  }
  EXPECT_FALSE(IsMethodBindingVariant(TVariant(42)));
  // Once the handler object is gone, its old reference reads as null instead of dangling.
  handler.reset();
  // `v` still holds the same well-formed text, so decoding has to check that the object is alive
  // and not just parse.
  EXPECT_FALSE(BindingVariantToMethod(v));
}

TEST(KxEncodings, ObjectReferencesRoundTrip) {
  TComponent obj;
  const TVariant v = ObjectToBindingVariant(&obj);
  EXPECT_TRUE(IsObjectBindingVariant(v));
  EXPECT_EQ(v.Str().substr(0, 5), "kxobj");
  EXPECT_EQ(BindingVariantToObject(v), &obj);
  EXPECT_EQ(BindingVariantToObject(ObjectToBindingVariant(nullptr)), nullptr);
  EXPECT_EQ(ObjectToBindingVariant(nullptr).Str(), "kxobj0");
  // A trailing character that is no digit rejects the whole reference, and the digits before it
  // are not used.
  EXPECT_EQ(BindingVariantToObject(TVariant("kxobj12x")), nullptr);
  EXPECT_EQ(BindingVariantToObject(TVariant("picture.png")), nullptr);
  EXPECT_FALSE(IsObjectBindingVariant(TVariant("kxmet")));
}

}  // namespace
