// Conversion between double and the 80-bit extended format of component streams.
#include "tk/tk_classes_extended.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>

namespace {

TExtended80 make_ext(uint64_t mantissa, uint16_t sign_exp) {
  TExtended80 x{};
  for (int i = 0; i < 8; ++i)
    x[static_cast<size_t>(i)] = static_cast<uint8_t>(mantissa >> (8 * i));
  x[8] = static_cast<uint8_t>(sign_exp);
  x[9] = static_cast<uint8_t>(sign_exp >> 8);
  return x;
}

TEST(ExtendedFloat, ExactValuesHaveTheirKnownBytes) {
  struct Row {
    double value;
    uint64_t mantissa;
    uint16_t sign_exp;
  } rows[] = {
      {0.0, 0, 0x0000},
      {-0.0, 0, 0x8000},
      {1.0, 0x8000000000000000, 0x3FFF},
      {-2.0, 0x8000000000000000, 0xC000},
      {0.5, 0x8000000000000000, 0x3FFE},
      {3.0, 0xC000000000000000, 0x4000},
      {100.0, 0xC800000000000000, 0x4005},
      {std::numeric_limits<double>::infinity(), 0x8000000000000000, 0x7FFF},
      {-std::numeric_limits<double>::infinity(), 0x8000000000000000, 0xFFFF},
      // The smallest double denormal, 2^-1074, is a normal extended number.
      {std::numeric_limits<double>::denorm_min(), 0x8000000000000000, 0x3FFF - 1074},
      {std::numeric_limits<double>::min(), 0x8000000000000000, 0x3FFF - 1022},
      {std::numeric_limits<double>::max(), 0xFFFFFFFFFFFFF800, 0x3FFF + 1023},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.value);
    EXPECT_EQ(DoubleToExtended(row.value), make_ext(row.mantissa, row.sign_exp));
    const double back = ExtendedToDouble(make_ext(row.mantissa, row.sign_exp));
    EXPECT_EQ(std::bit_cast<uint64_t>(back), std::bit_cast<uint64_t>(row.value));
  }
}

TEST(ExtendedFloat, EveryKindOfDoubleRoundTrips) {
  const double values[] = {0.1,
                           -1e-300,
                           1e300,
                           123456.789,
                           5e-324,
                           2.2250738585072009e-308,
                           -3.141592653589793,
                           1.0 / 3.0,
                           4.9406564584124654e-322};
  for (double v : values) {
    SCOPED_TRACE(v);
    EXPECT_EQ(std::bit_cast<uint64_t>(ExtendedToDouble(DoubleToExtended(v))),
              std::bit_cast<uint64_t>(v));
  }
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_TRUE(std::isnan(ExtendedToDouble(DoubleToExtended(nan))));
}

TEST(ExtendedFloat, ReadingRoundsToNearestEven) {
  struct Row {
    const char* what;
    uint64_t mantissa;
    uint16_t sign_exp;
    double expected;
  } rows[] = {
      // 1 + 2^-53 is exactly half way between 1 and the next double: ties to even (1).
      {"tie down", 0x8000000000000400, 0x3FFF, 1.0},
      // 1 + 3 * 2^-53: half way, odd below, so up to 1 + 2^-51.
      {"tie up", 0x8000000000000C00, 0x3FFF, 1.0 + std::ldexp(1.0, -51)},
      {"above half", 0x8000000000000401, 0x3FFF, 1.0 + std::ldexp(1.0, -52)},
      {"carry into the exponent", 0xFFFFFFFFFFFFFC00, 0x3FFF, 2.0},
      {"too large", 0x8000000000000000, 0x3FFF + 1024, std::numeric_limits<double>::infinity()},
      {"too small", 0x8000000000000000, 0x3FFF - 1200, 0.0},
      {"half the smallest denormal rounds to even zero", 0x8000000000000000, 0x3FFF - 1075, 0.0},
      {"just above half the smallest denormal", 0x8000000000000001, 0x3FFF - 1075,
       std::numeric_limits<double>::denorm_min()},
      {"extended denormal", 0x0000000000000001, 0x0000, 0.0},
      // An unnormal (integer bit clear, exponent not zero) reads by its value: 0.5 * 2^1 = 1.
      {"unnormal", 0x4000000000000000, 0x4000, 1.0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(ExtendedToDouble(make_ext(row.mantissa, row.sign_exp)), row.expected);
  }
  EXPECT_TRUE(std::isnan(ExtendedToDouble(make_ext(0xC000000000000000, 0x7FFF))));
  // A pseudo-infinity (integer bit clear) is not a number.
  EXPECT_TRUE(std::isnan(ExtendedToDouble(make_ext(0, 0x7FFF))));
}

}  // namespace
