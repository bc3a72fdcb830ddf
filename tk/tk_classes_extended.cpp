// Portable conversion between double and the 80-bit x87 extended format, bit by bit.
#include "tk/tk_classes_extended.h"

#include <bit>
#include <cstddef>

namespace {

constexpr int kExtBias = 16383;
constexpr int kDblBias = 1023;
constexpr uint64_t kIntegerBit = uint64_t{1} << 63;

uint64_t double_bits(double v) {
  return std::bit_cast<uint64_t>(v);
}

// m shifted right by `shift` bits, rounded to nearest with ties to even.
uint64_t round_shift_right(uint64_t m, int shift) {
  if (shift <= 0) return m;
  if (shift > 64) return 0;  // below half of the last place: even the sticky bits round away
  const uint64_t kept = shift == 64 ? 0 : m >> shift;
  const uint64_t rest = shift == 64 ? m : m & ((uint64_t{1} << shift) - 1);
  const uint64_t half = uint64_t{1} << (shift - 1);
  if (rest > half || (rest == half && (kept & 1))) return kept + 1;
  return kept;
}

}  // namespace

TExtended80 DoubleToExtended(double v) {
  const uint64_t bits = double_bits(v);
  const bool negative = bits >> 63;
  const int exponent = static_cast<int>((bits >> 52) & 0x7FF);
  const uint64_t fraction = bits & ((uint64_t{1} << 52) - 1);

  uint64_t mantissa = 0;
  int ext_exponent = 0;
  if (exponent == 0x7FF) {
    ext_exponent = 0x7FFF;
    mantissa = kIntegerBit | (fraction << 11);  // infinity keeps a zero fraction, NaN its payload
  } else if (exponent == 0) {
    if (fraction != 0) {
      // A double denormal is fraction * 2^-1074; extended has the range to hold it normalised.
      const int lead = std::countl_zero(fraction);
      mantissa = fraction << lead;
      ext_exponent = kExtBias - 1074 + 63 - lead;
    }
  } else {
    mantissa = kIntegerBit | (fraction << 11);
    ext_exponent = exponent - kDblBias + kExtBias;
  }

  TExtended80 out{};
  for (int i = 0; i < 8; ++i)
    out[static_cast<size_t>(i)] = static_cast<uint8_t>(mantissa >> (8 * i));
  const uint16_t sign_exp = static_cast<uint16_t>((negative ? 0x8000 : 0) | ext_exponent);
  out[8] = static_cast<uint8_t>(sign_exp & 0xFF);
  out[9] = static_cast<uint8_t>(sign_exp >> 8);
  return out;
}

double ExtendedToDouble(const TExtended80& x) {
  uint64_t mantissa = 0;
  for (int i = 0; i < 8; ++i)
    mantissa |= uint64_t{x[static_cast<size_t>(i)]} << (8 * i);
  const int sign_exp = x[8] | (x[9] << 8);
  const bool negative = sign_exp & 0x8000;
  int exponent = sign_exp & 0x7FFF;
  const uint64_t sign = negative ? uint64_t{1} << 63 : 0;

  if (exponent == 0x7FFF) {
    const uint64_t fraction = mantissa & ~kIntegerBit;
    if (fraction == 0 && (mantissa & kIntegerBit))
      return std::bit_cast<double>(sign | (uint64_t{0x7FF} << 52));
    // NaN: keep the top of the payload, and make sure it stays a NaN.
    uint64_t payload = fraction >> 11;
    if (payload == 0) payload = uint64_t{1} << 51;
    return std::bit_cast<double>(sign | (uint64_t{0x7FF} << 52) | payload);
  }
  if (mantissa == 0) return std::bit_cast<double>(sign);
  if (exponent == 0) exponent = 1;  // denormals use the smallest exponent

  // Normalise so the integer bit is set: value = mantissa * 2^(e - 63), e the unbiased exponent.
  const int lead = std::countl_zero(mantissa);
  mantissa <<= lead;
  int e = exponent - kExtBias - lead;

  if (e > kDblBias) return std::bit_cast<double>(sign | (uint64_t{0x7FF} << 52));
  if (e >= 1 - kDblBias) {
    uint64_t m53 = round_shift_right(mantissa, 11);
    if (m53 >> 53) {  // rounding carried into a new bit
      m53 >>= 1;
      ++e;
      if (e > kDblBias) return std::bit_cast<double>(sign | (uint64_t{0x7FF} << 52));
    }
    const uint64_t biased = static_cast<uint64_t>(e + kDblBias);
    return std::bit_cast<double>(sign | (biased << 52) | (m53 & ((uint64_t{1} << 52) - 1)));
  }
  // Double denormal: value = fraction * 2^-1074 with fraction below 2^52 (a carry into bit 52
  // correctly produces the smallest normal number).
  const int shift = 11 + (1 - kDblBias - e);
  const uint64_t fraction = round_shift_right(mantissa, shift);
  return std::bit_cast<double>(sign | fraction);
}
