// Point and object encodings: exact texts, reading back, and malformed texts.
#include <gtest/gtest.h>

#include "qf/qf_core.h"

TEST(PointText, WritesShortestWidenedDigits) {
  struct Row {
    float x, y;
    const char* text;
  };
  // A float is widened to double and written with up to 15 significant digits: 0.1f is
  // 0.10000000149011612, written as 0.100000001490116, which still reads back as 0.1f. 1e10f is
  // written without an exponent.
  const Row rows[] = {
      {150, 150, "qfpoint150:150"},
      {12.5f, 0, "qfpoint12.5:0"},
      {0.1f, -2, "qfpoint0.100000001490116:-2"},
      {-0.5f, 1e10f, "qfpoint-0.5:10000000000"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(PointToVariant(row.x, row.y), TVariant(row.text));
    EXPECT_EQ(VariantToPoint(TVariant(row.text)), (TqfPoint{row.x, row.y}));
  }
}

TEST(PointText, NonPointsReadAsOrigin) {
  // The prefix must match in case and at the very start; other values are no points and give the
  // origin without an exception.
  for (const TVariant& v : {TVariant(7), TVariant(), TVariant("QFPOINT1:2"),
                            TVariant(" qfpoint1:2"), TVariant("qfobject5")}) {
    SCOPED_TRACE(v.AsString());
    EXPECT_FALSE(IsPointVariant(v));
    EXPECT_EQ(VariantToPoint(v), (TqfPoint{0, 0}));
  }
  EXPECT_EQ(VariantToPoint(TVariant("qfpoint3:4")), (TqfPoint{3, 4}));
}

TEST(PointText, MalformedCoordinatesRaiseAConversionErrorQuotingTheText) {
  for (const char* text : {"qfpoint", "qfpoint12", "qfpoint1,5:2", "qfpointa:1",
                           "qfpoint1:", "qfpoint1:2:3", "qfpoint:4"}) {
    SCOPED_TRACE(text);
    EXPECT_THROW(VariantToPoint(TVariant(text)), EConvertError);
  }
  try {
    VariantToPoint(TVariant("qfpoint1:zz"));
    FAIL();
  } catch (const EConvertError& e) {
    // The opening quote directly before zz shows that the message quotes the failing coordinate
    // alone, not the whole text.
    EXPECT_NE(std::string(e.what()).find("'zz'"), std::string::npos);
  }
}

TEST(ObjectText, RoundTripsAndNull) {
  TObject obj;
  const TVariant v = ObjectToVariant(&obj);
  EXPECT_TRUE(IsObjectVariant(v));
  // The text carries the object's identity: reading it back gives the same address, not a copy.
  EXPECT_EQ(VariantToObject(v), &obj);
  EXPECT_EQ(ObjectToVariant(nullptr), TVariant("qfobject0"));
  EXPECT_EQ(VariantToObject(TVariant("qfobject0")), nullptr);
  // A variant without the object prefix gives null; the exceptions below are for texts with the
  // prefix but no valid number.
  EXPECT_EQ(VariantToObject(TVariant(12)), nullptr);
  EXPECT_EQ(VariantToObject(TVariant("qfpoint1:2")), nullptr);
  for (const char* text : {"qfobject", "qfobjectx", "qfobject12a", "qfobject-"}) {
    SCOPED_TRACE(text);
    EXPECT_THROW(VariantToObject(TVariant(text)), EConvertError);
  }
}
