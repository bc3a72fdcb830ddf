// Conversion between double and the 10-byte x87 extended format that component streams store reals
// in.
#pragma once

#include <array>
#include <cstdint>

// The 10 bytes of an 80-bit extended real as stored in a stream: 64-bit mantissa with an explicit
// integer bit (little-endian), then the sign bit and the 15-bit biased exponent.
using TExtended80 = std::array<uint8_t, 10>;

// Exact: every double, its denormals, signed zeros, infinities and NaNs (payload kept) fit.
TExtended80 DoubleToExtended(double v);
// Rounds to nearest, ties to even, into double's range: too large gives an infinity, too small a
// double denormal or zero. Unnormals and pseudo-denormals are read by their value;
// pseudo-infinities and pseudo-NaNs (integer bit clear) read as NaN.
double ExtendedToDouble(const TExtended80& x);
