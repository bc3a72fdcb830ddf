// Exact conversion between decimal texts and 80-bit extended reals, on arbitrary-precision
// integers: correctly rounded reading and shortest round-trip printing.
#include "tk/tk_classes_extended.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <string>
#include <vector>

namespace {

constexpr int kExtBias = 16383;
// The exponent of the last mantissa bit of the smallest normal (and of every denormal) number.
constexpr int kMinLsb = 1 - kExtBias - 63;
constexpr int kMaxExponentField = 0x7FFE;

// A non-negative integer as 32-bit limbs, least significant first, without leading zero limbs.
using TBig = std::vector<uint32_t>;

void trim(TBig& a) {
  while (!a.empty() && a.back() == 0)
    a.pop_back();
}

void mul_add(TBig& a, uint32_t m, uint32_t add) {
  uint64_t carry = add;
  for (uint32_t& limb : a) {
    const uint64_t t = uint64_t{limb} * m + carry;
    limb = static_cast<uint32_t>(t);
    carry = t >> 32;
  }
  if (carry) a.push_back(static_cast<uint32_t>(carry));
}

// a * base^n, in steps of the largest power of base that fits a limb.
void mul_pow(TBig& a, uint32_t base, uint32_t step_power, int steps_per_limb, int n) {
  for (; n >= steps_per_limb; n -= steps_per_limb)
    mul_add(a, step_power, 0);
  uint32_t rest = 1;
  for (; n > 0; --n)
    rest *= base;
  if (rest != 1) mul_add(a, rest, 0);
}

void mul_pow10(TBig& a, int n) {
  mul_pow(a, 10, 1000000000u, 9, n);
}

void mul_pow5(TBig& a, int n) {
  mul_pow(a, 5, 1220703125u, 13, n);
}

// Divides in place and returns the remainder.
uint32_t div_small(TBig& a, uint32_t d) {
  uint64_t rem = 0;
  for (size_t i = a.size(); i-- > 0;) {
    const uint64_t cur = rem << 32 | a[i];
    a[i] = static_cast<uint32_t>(cur / d);
    rem = cur % d;
  }
  trim(a);
  return static_cast<uint32_t>(rem);
}

int bit_length(const TBig& a) {
  if (a.empty()) return 0;
  return static_cast<int>(a.size() * 32) - std::countl_zero(a.back());
}

bool bit(const TBig& a, int i) {
  const size_t limb = static_cast<size_t>(i) / 32;
  return i >= 0 && limb < a.size() && (a[limb] >> (i % 32) & 1);
}

// True when any bit below position i is set.
bool any_below(const TBig& a, int i) {
  for (size_t limb = 0; limb < a.size() && static_cast<int>(limb * 32) < i; ++limb) {
    const int top = i - static_cast<int>(limb * 32);
    const uint32_t mask = top >= 32 ? ~0u : (1u << top) - 1;
    if (a[limb] & mask) return true;
  }
  return false;
}

TBig shift_left(const TBig& a, int n) {
  if (a.empty()) return a;
  TBig out(static_cast<size_t>(n / 32), 0);
  const int s = n % 32;
  uint32_t carry = 0;
  for (uint32_t limb : a) {
    out.push_back(limb << s | carry);
    carry = s ? limb >> (32 - s) : 0;
  }
  if (carry) out.push_back(carry);
  return out;
}

int compare(const TBig& a, const TBig& b) {
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  for (size_t i = a.size(); i-- > 0;)
    if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
  return 0;
}

// a -= b, for a >= b.
void subtract(TBig& a, const TBig& b) {
  int64_t borrow = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    int64_t t = int64_t{a[i]} - borrow - (i < b.size() ? int64_t{b[i]} : 0);
    borrow = t < 0;
    a[i] = static_cast<uint32_t>(t + (borrow << 32));
  }
  trim(a);
}

// a / 2, in place.
void halve(TBig& a) {
  for (size_t i = 0; i < a.size(); ++i)
    a[i] = a[i] >> 1 | (i + 1 < a.size() ? a[i + 1] << 31 : 0);
  trim(a);
}

// floor(num / den) for a quotient of at most `bits` bits; num keeps the remainder. Binary long
// division: the quotient needs only about 70 bits here, so this beats anything cleverer.
TBig divide(TBig& num, const TBig& den, int bits) {
  TBig q(static_cast<size_t>((bits + 31) / 32), 0);
  TBig part = shift_left(den, bits - 1);
  for (int i = bits - 1; i >= 0; --i) {
    if (compare(num, part) >= 0) {
      subtract(num, part);
      q[static_cast<size_t>(i / 32)] |= 1u << (i % 32);
    }
    halve(part);
  }
  trim(q);
  return q;
}

TExtended80 pack(bool negative, int exponent_field, uint64_t mantissa) {
  TExtended80 out{};
  for (int i = 0; i < 8; ++i)
    out[static_cast<size_t>(i)] = static_cast<uint8_t>(mantissa >> (8 * i));
  const int sign_exp = (negative ? 0x8000 : 0) | exponent_field;
  out[8] = static_cast<uint8_t>(sign_exp);
  out[9] = static_cast<uint8_t>(sign_exp >> 8);
  return out;
}

// q * 2^b, and a little more when `sticky`, rounded to the nearest extended, ties to even; false
// beyond the largest finite one.
bool round_to_extended(const TBig& q, int b, bool sticky, bool negative, TExtended80& out) {
  if (q.empty()) {
    out = pack(negative, 0, 0);
    return true;
  }
  const int lead = bit_length(q) - 1 + b;
  int lsb = std::max(lead - 63, kMinLsb);
  const int shift = lsb - b;
  uint64_t m = 0;
  if (shift <= 0) {
    for (int i = 0; i < bit_length(q); ++i)
      if (bit(q, i)) m |= uint64_t{1} << (i - shift);
  } else {
    for (int i = 0; i < 64; ++i)
      if (bit(q, shift + i)) m |= uint64_t{1} << i;
    const bool half = bit(q, shift - 1);
    const bool rest = sticky || any_below(q, shift - 1);
    if (half && (rest || (m & 1))) {
      if (++m == 0) {  // carried out of the 64 bits
        m = uint64_t{1} << 63;
        ++lsb;
      }
    }
  }
  // A denormal that rounded up to the smallest normal gets its exponent from the integer bit.
  const int field = (m >> 63) ? lsb + 63 + kExtBias : 0;
  if (field > kMaxExponentField) return false;
  out = pack(negative, field, m);
  return true;
}

// The significant digits of a decimal and the power of ten of its last digit.
struct TDecimal {
  bool negative = false;
  std::string digits;  // no leading or trailing zeros; empty for zero
  long exponent = 0;   // value = digits * 10^exponent
};

// More significant digits than any halfway point between two extended reals has (those of the
// smallest denormals have about 11500): digits beyond are replaced by one sticky digit, which
// keeps the rounding exact and the work bounded.
constexpr size_t kMaxDigits = 12000;

bool decimal_to_extended(TDecimal d, TExtended80& out) {
  if (d.digits.empty()) {
    out = pack(d.negative, 0, 0);
    return true;
  }
  if (d.digits.size() > kMaxDigits) {
    const bool tail = d.digits.find_first_not_of('0', kMaxDigits) != std::string::npos;
    d.exponent += static_cast<long>(d.digits.size() - kMaxDigits);
    d.digits.resize(kMaxDigits);
    if (tail) {
      d.digits += '1';
      d.exponent -= 1;
    }
  }
  const long order = static_cast<long>(d.digits.size()) + d.exponent;  // value < 10^order
  if (order > 4934) return false;  // at least 10^4933, beyond the largest (about 1.19e4932)
  if (order < -4951) {             // below 10^-4952, less than half the smallest denormal
    out = pack(d.negative, 0, 0);
    return true;
  }
  TBig n;
  for (size_t i = 0; i < d.digits.size(); i += 9) {
    const size_t len = std::min<size_t>(9, d.digits.size() - i);
    uint32_t chunk = 0, scale = 1;
    for (size_t k = 0; k < len; ++k) {
      chunk = chunk * 10 + static_cast<uint32_t>(d.digits[i + k] - '0');
      scale *= 10;
    }
    mul_add(n, scale, chunk);
  }
  if (d.exponent >= 0) {
    mul_pow10(n, static_cast<int>(d.exponent));
    return round_to_extended(n, 0, false, d.negative, out);
  }
  // n / 10^-e: scaled by 2^s so that the quotient keeps at least 66 bits, the remainder sticky.
  TBig den{1};
  mul_pow10(den, static_cast<int>(-d.exponent));
  const int s = std::max(0, 67 + bit_length(den) - bit_length(n));
  TBig num = shift_left(n, s);
  const TBig q = divide(num, den, bit_length(num) - bit_length(den) + 1);
  return round_to_extended(q, -s, !num.empty(), d.negative, out);
}

bool parse_decimal(std::string_view text, TDecimal& d) {
  size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) d.negative = text[i++] == '-';
  bool any = false, point = false;
  long exponent = 0;  // of the last digit read
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '.' && !point) {
      point = true;
      continue;
    }
    if (c < '0' || c > '9') break;
    any = true;
    if (point) --exponent;
    if (c != '0' || !d.digits.empty()) d.digits += c;
  }
  if (!any) return false;
  if (i < text.size()) {
    if (text[i] != 'e' && text[i] != 'E') return false;
    ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    if (i == text.size()) return false;
    long e = 0;
    for (; i < text.size(); ++i) {
      if (text[i] < '0' || text[i] > '9') return false;
      e = std::min(e * 10 + (text[i] - '0'), 1000000L);  // far beyond any finite extended
    }
    exponent += negative ? -e : e;
  }
  if (d.digits.empty()) return true;
  const size_t trailing = d.digits.size() - d.digits.find_last_not_of('0') - 1;
  d.digits.resize(d.digits.size() - trailing);
  d.exponent = exponent + static_cast<long>(trailing);
  return true;
}

// The exact decimal value of a finite extended.
TDecimal exact_decimal(const TExtended80& x) {
  TDecimal d;
  uint64_t m = 0;
  for (int i = 0; i < 8; ++i)
    m |= uint64_t{x[static_cast<size_t>(i)]} << (8 * i);
  const int sign_exp = x[8] | x[9] << 8;
  d.negative = sign_exp & 0x8000;
  if (m == 0) return d;
  const int b = std::max(sign_exp & 0x7FFF, 1) - kExtBias - 63;
  TBig n{static_cast<uint32_t>(m), static_cast<uint32_t>(m >> 32)};
  trim(n);
  if (b >= 0) {
    n = shift_left(n, b);
  } else {
    mul_pow5(n, -b);  // m / 2^k = m * 5^k / 10^k
    d.exponent = b;
  }
  std::string reversed;
  while (!n.empty()) {
    uint32_t chunk = div_small(n, 1000000000u);
    for (int k = 0; k < 9 && (chunk || !n.empty()); ++k, chunk /= 10)
      reversed += static_cast<char>('0' + chunk % 10);
  }
  d.digits.assign(reversed.rbegin(), reversed.rend());
  const size_t last = d.digits.find_last_not_of('0');
  d.exponent += static_cast<long>(d.digits.size() - last - 1);
  d.digits.resize(last + 1);
  return d;
}

// The first `p` digits of d, rounded down or up (an up that carries into a new digit gives
// "1" and one more in the exponent).
TDecimal truncated(const TDecimal& d, size_t p, bool up) {
  TDecimal t = d;
  t.exponent += static_cast<long>(d.digits.size() - p);
  t.digits.resize(p);
  if (up) {
    size_t i = p;
    while (i > 0 && t.digits[i - 1] == '9')
      t.digits[--i] = '0';
    if (i == 0) {
      t.digits.insert(t.digits.begin(), '1');
      t.digits.pop_back();
      ++t.exponent;
    } else {
      ++t.digits[i - 1];
    }
  }
  const size_t last = t.digits.find_last_not_of('0');
  t.exponent += static_cast<long>(t.digits.size() - last - 1);
  t.digits.resize(last + 1);
  return t;
}

// Whether the digits after the first p are above, at or below one half of the p-th digit.
int tail_against_half(const std::string& digits, size_t p) {
  if (digits[p] != '5') return digits[p] > '5' ? 1 : -1;
  return digits.find_first_not_of('0', p + 1) != std::string::npos ? 1 : 0;
}

// Plain or scientific notation, whichever is shorter (plain on a tie), with a two-digit
// exponent at least: "0.01", "1e-05", "-2.5", "1.5e+300".
std::string format(const TDecimal& d) {
  const std::string sign = d.negative ? "-" : "";
  if (d.digits.empty()) return sign + "0";
  const long n = static_cast<long>(d.digits.size());
  const long point = n + d.exponent;  // digits before the decimal point
  std::string plain;
  if (point <= 0)
    plain = "0." + std::string(static_cast<size_t>(-point), '0') + d.digits;
  else if (point >= n)
    plain = d.digits + std::string(static_cast<size_t>(point - n), '0');
  else
    plain = d.digits.substr(0, static_cast<size_t>(point)) + "." +
            d.digits.substr(static_cast<size_t>(point));
  std::string sci = d.digits;
  if (n > 1) sci.insert(1, 1, '.');
  const long e = point - 1;
  sci += e < 0 ? "e-" : "e+";
  if (e > -10 && e < 10) sci += '0';
  sci += std::to_string(e < 0 ? -e : e);
  return sign + (sci.size() < plain.size() ? sci : plain);
}

}  // namespace

bool DecimalToExtended(std::string_view text, TExtended80& out) {
  TDecimal d;
  return parse_decimal(text, d) && decimal_to_extended(std::move(d), out);
}

std::string ExtendedToDecimal(const TExtended80& x) {
  const TDecimal exact = exact_decimal(x);
  // Normalised forms (an unnormal reads back normalised) are what a candidate must reproduce.
  TExtended80 want{};
  decimal_to_extended(exact, want);
  for (size_t p = 1; p < exact.digits.size(); ++p) {
    const int tail = tail_against_half(exact.digits, p);
    const bool nearest_up = tail > 0 || (tail == 0 && (exact.digits[p - 1] - '0') % 2 == 1);
    for (bool up : {nearest_up, !nearest_up}) {
      const TDecimal candidate = truncated(exact, p, up);
      TExtended80 back{};
      if (decimal_to_extended(candidate, back) && back == want) return format(candidate);
    }
  }
  return format(exact);
}
