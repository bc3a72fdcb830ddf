// Conversion between double or decimal text and the 10-byte x87 extended format that component
// streams store reals in.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

// The 10 bytes of an 80-bit extended real as stored in a stream: 64-bit mantissa with an explicit
// integer bit (little-endian), then the sign bit and the 15-bit biased exponent.
using TExtended80 = std::array<uint8_t, 10>;

// Exact: every double, its denormals, signed zeros, infinities and NaNs (payload kept) fit.
TExtended80 DoubleToExtended(double v);
// Rounds to nearest, ties to even, into double's range: too large gives an infinity, too small a
// double denormal or zero. Unnormals and pseudo-denormals are read by their value;
// pseudo-infinities and pseudo-NaNs (integer bit clear) read as NaN.
double ExtendedToDouble(const TExtended80& x);

// The extended nearest to a decimal text (optional sign, digits with an optional point, optional
// exponent "e" or "E" with an optional sign), ties to even, exactly. False when the text is not
// such a number or its magnitude rounds beyond the largest finite extended; magnitudes below
// half the smallest denormal give a zero of the text's sign.
bool DecimalToExtended(std::string_view text, TExtended80& out);
// The shortest decimal text that reads back to x exactly ("0.01", "1e-05", "-2.5", "0"): plain
// or scientific notation, whichever is shorter. x must be finite (exponent field not 0x7FFF);
// an unnormal or pseudo-denormal gives the text of its value, which reads back normalised.
std::string ExtendedToDecimal(const TExtended80& x);
