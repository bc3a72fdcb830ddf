// Conversion between double or decimal text and the 80-bit extended format of component streams.
#include "tk/tk_classes_extended.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>

namespace {

// Checks conversions between double, decimal text and the ten-byte extended format against bit
// patterns worked out by hand, then against the C library on random values. The tables give a
// number as a 64-bit mantissa, whose top bit is the integer bit, and a 16-bit word of sign and
// exponent biased by 0x3FFF. So 100 is 0xC8 followed by zeros with 0x4005: 200/128 = 1.5625, times
// 2^6. This helper lays the two parts out lowest byte first, using shifts, so the tables do not
// depend on the byte order of the machine.
TExtended80 make_ext(uint64_t mantissa, uint16_t sign_exp) {
  TExtended80 x{};
  for (int i = 0; i < 8; ++i)
    x[static_cast<size_t>(i)] = static_cast<uint8_t>(mantissa >> (8 * i));
  x[8] = static_cast<uint8_t>(sign_exp);
  x[9] = static_cast<uint8_t>(sign_exp >> 8);
  return x;
}

TEST(ExtendedFloat, ExactValuesHaveTheirKnownBytes) {
  // 3.0 is 1.5 * 2^1, so the mantissa starts with 0xC0 and the exponent is 0x3FFF + 1 = 0x4000.
  // The largest double has 53 one bits, which leaves the low 11 of the 64 clear: 0xF800 at the
  // end.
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
    // Compares bits because 0.0 == -0.0 would hide a lost sign.
    EXPECT_EQ(std::bit_cast<uint64_t>(back), std::bit_cast<uint64_t>(row.value));
  }
}

// An extended has 64 mantissa bits against 53 and a wider exponent range, so no double is rounded
// on the way out and each must come back bit for bit, denormals included.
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
  // A NaN is unequal even to itself, so only its kind is checked, not its bits.
  EXPECT_TRUE(std::isnan(ExtendedToDouble(DoubleToExtended(nan))));
}

TEST(ExtendedFloat, ReadingRoundsToNearestEven) {
  // A double keeps the top 53 of the 64 bits, so within the low bits 0x800 is one step of the
  // double and 0x400 is half a step. 0xC00 is one and a half steps: the neighbour below is odd, so
  // it goes up to two steps, 2 * 2^-52 = 2^-51.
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
  // With the exponent all ones, the integer bit alone means infinity; a further fraction bit, as
  // here, makes it a NaN.
  EXPECT_TRUE(std::isnan(ExtendedToDouble(make_ext(0xC000000000000000, 0x7FFF))));
  // A pseudo-infinity (integer bit clear) is not a number.
  EXPECT_TRUE(std::isnan(ExtendedToDouble(make_ext(0, 0x7FFF))));
}

// Undoes the first loop of make_ext, for failure messages. Each byte is widened before the shift,
// since a shift by up to 56 bits would not fit in an int.
uint64_t mantissa_of(const TExtended80& x) {
  uint64_t m = 0;
  for (int i = 0; i < 8; ++i)
    m |= uint64_t{x[static_cast<size_t>(i)]} << (8 * i);
  return m;
}

TEST(ExtendedFloat, DecimalTextsReadToTheNearestExtended) {
  // The smallest denormal is 2^-16445, about 3.645e-4951, and half of it about 1.82e-4951. That is
  // why 3.6e-4951 reads as 1 and 1.8e-4951 as zero.
  struct Row {
    const char* text;
    uint64_t mantissa;
    uint16_t sign_exp;
  } rows[] = {
      // Through a double 0.01 would be 0xA3D70A3D70A3D800: the last 11 bits lost.
      {"0.01", 0xA3D70A3D70A3D70A, 0x3FF8},
      {"3.14159", 0xC90FCF80DC33721D, 0x4000},
      {"1e-5", 0xA7C5AC471B478423, 0x3FEE},
      {"1E-5", 0xA7C5AC471B478423, 0x3FEE},
      {"-2.5", 0xA000000000000000, 0xC000},
      {"+0.1", 0xCCCCCCCCCCCCCCCD, 0x3FFB},
      {"100", 0xC800000000000000, 0x4005},
      {"-0.0", 0, 0x8000},
      {"0e999999", 0, 0x0000},
      // 1 + 2^-64 is halfway between 1 and the next extended: ties to even, down.
      {"1.0000000000000000000542101086242752217003726400434970855712890625", 1ull << 63, 0x3FFF},
      // 1 + 3 * 2^-64: halfway with an odd neighbour below, so up.
      {"1.0000000000000000001626303258728256651011179201304912567138671875", (1ull << 63) + 2,
       0x3FFF},
      {"1.18973149535723176502e4932", ~0ull, 0x7FFE},  // the largest
      {"3.6e-4951", 1, 0x0000},                        // the smallest denormal
      {"1.8e-4951", 0, 0x0000},                        // below half of it
      {"1e-6000", 0, 0x0000},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    TExtended80 x{};
    ASSERT_TRUE(DecimalToExtended(row.text, x));
    EXPECT_EQ(x, make_ext(row.mantissa, row.sign_exp)) << std::hex << mantissa_of(x);
  }
  // Refused are texts without digits, unfinished exponents and trailing characters, and also
  // values beyond the largest extended, about 1.1897e4932. Overflow is thus a failure, while
  // underflow, as in 1e-6000 above, succeeds with zero.
  for (const char* bad : {"", "-", ".", "1e", "1e+", "abc", "1.5x", "1..5", "1.2e4932", "1e5000"}) {
    SCOPED_TRACE(bad);
    TExtended80 x{};
    EXPECT_FALSE(DecimalToExtended(bad, x));
  }
}

TEST(ExtendedFloat, PrintsTheShortestTextThatReadsBack) {
  // The smallest denormal needs one digit only: 4e-4951 is about 1.1 times its value and rounds
  // back to it. Exponents are printed with a sign and at least two digits, as in 1e-05.
  struct Row {
    uint64_t mantissa;
    uint16_t sign_exp;
    const char* text;
  } rows[] = {
      {0xA3D70A3D70A3D70A, 0x3FF8, "0.01"},
      // The double nearest 0.01 is another extended and needs more digits.
      {0xA3D70A3D70A3D800, 0x3FF8, "0.010000000000000000208"},
      {0xA7C5AC471B478423, 0x3FEE, "1e-05"},
      {0xA000000000000000, 0xC000, "-2.5"},
      {0, 0x8000, "-0"},
      {0xC800000000000000, 0x4005, "100"},
      {1ull << 63, 0x3FFF + 20, "1048576"},
      {1ull << 63, 0x3FFF + 100, "1.2676506002282294015e+30"},
      {~0ull, 0x7FFE, "1.189731495357231765e+4932"},
      {1, 0x0000, "4e-4951"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(ExtendedToDecimal(make_ext(row.mantissa, row.sign_exp)), row.text);
  }
}

// Where long double is the x87 format, the C library's correctly rounded conversions are an
// independent oracle: random texts read alike, and random values print in as few digits as the
// fewest that read back under printf's own rounding.
TEST(ExtendedFloat, AgreesWithTheCLibraryOnRandomValues) {
  // A mantissa of 64 bits identifies the x87 format; elsewhere the library cannot serve as the
  // measure and the test is skipped.
  if constexpr (std::numeric_limits<long double>::digits != 64) GTEST_SKIP();
  std::mt19937_64 rng(16);
  for (int i = 0; i < 1500; ++i) {
    std::string text = "0.";
    for (int k = 1 + static_cast<int>(rng() % 25); k > 0; --k)
      text += static_cast<char>('0' + rng() % 10);
    // One text in ten draws its exponent from -4950 to 4949, to reach overflow and denormals; the
    // others stay between -40 and 39.
    const int exponent =
        i % 10 == 0 ? static_cast<int>(rng() % 9900) - 4950 : static_cast<int>(rng() % 80) - 40;
    text += 'e';
    text += std::to_string(exponent);
    SCOPED_TRACE(text);
    const long double want = std::strtold(text.c_str(), nullptr);
    TExtended80 got{};
    if (!DecimalToExtended(text, got)) {
      // A refusal is right only where the library overflows to infinity.
      EXPECT_TRUE(std::isinf(want));
      continue;
    }
    // Only the first ten bytes hold the value; the rest of a long double is padding with no fixed
    // content.
    ASSERT_EQ(std::memcmp(&want, got.data(), 10), 0);
  }
  for (int i = 0; i < 1500; ++i) {
    // The modulo stops at 0x7FFE, so infinities and NaNs are never drawn. The other values stay
    // within 60 powers of two of 1.
    const uint16_t exponent = static_cast<uint16_t>(
        i % 20 == 0 ? rng() % 0x7FFF : 0x3FFF - 60 + static_cast<int>(rng() % 120));
    // A nonzero exponent needs the integer bit set. Without it the value would be an unnormal,
    // which could not come back with the same bytes.
    const uint64_t mantissa = rng() | (exponent ? 1ull << 63 : 0);
    const TExtended80 x = make_ext(mantissa, static_cast<uint16_t>(exponent | (rng() & 0x8000)));
    long double v = 0;
    std::memcpy(&v, x.data(), 10);
    const std::string text = ExtendedToDecimal(x);
    SCOPED_TRACE(text);
    TExtended80 back{};
    ASSERT_TRUE(DecimalToExtended(text, back));
    ASSERT_EQ(back, x);
    int fewest = 1;
    // Raises the precision until the library's own text reads back to the same ten bytes. The loop
    // needs no limit, since 21 significant digits are enough for any 64-bit mantissa.
    for (char buf[64];; ++fewest) {
      std::snprintf(buf, sizeof buf, "%.*Lg", fewest, v);
      const long double w = std::strtold(buf, nullptr);
      if (std::memcmp(&w, &v, 10) == 0) break;
    }
    // Reduces the text to its significant digits: exponent, point and sign go, then the zeros at
    // both ends. "-0.025" leaves "25" and "100" leaves "1".
    std::string digits = text.substr(0, text.find('e'));
    std::erase_if(digits, [](char c) { return c == '.' || c == '-'; });
    digits.erase(0, digits.find_first_not_of('0'));
    digits.erase(digits.find_last_not_of('0') + 1);
    // Fewer digits are allowed because printf tries only the nearest text of each length, while
    // another text of that length may also read back to the same value.
    EXPECT_LE(digits.size(), static_cast<size_t>(fewest));
  }
}

}  // namespace
