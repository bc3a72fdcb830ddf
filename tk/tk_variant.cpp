// TVariant conversions and comparisons, and locale-independent number texts.
#include "tk/tk_variant.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

#include "tk/tk_system.h"

namespace {

// Parses and prints numbers without consulting the locale, and builds the variant's conversions on
// that. Integers, Booleans and scaled currencies live in int_, reals in real_ and texts in str_,
// so each conversion first looks at type_ to pick the field. AsDouble is the common path: AsInt64
// falls back on it, and equality uses it for numbers of differing kinds.
std::string_view trim_blanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
    s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
    s.remove_suffix(1);
  return s;
}

[[noreturn]] void raise_not_number(std::string_view kind, std::string_view text) {
  throw EConvertError("'" + std::string(text) + "' is not a valid " + std::string(kind));
}

}  // namespace

double StrToFloat(std::string_view text) {
  std::string_view s = trim_blanks(text);
  // from_chars does not accept a leading plus sign.
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  double v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // The end test rejects trailing characters, as in "1.5x"; isfinite rejects "inf" and "nan",
  // which from_chars parses.
  if (s.empty() || ec != std::errc() || end != s.data() + s.size() || !std::isfinite(v))
    raise_not_number("floating point value", text);
  return v;
}

int64_t StrToInt64(std::string_view text) {
  std::string_view s = trim_blanks(text);
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  int64_t v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // A value beyond 64 bits sets ec and is reported like any other bad text.
  if (s.empty() || ec != std::errc() || end != s.data() + s.size())
    raise_not_number("integer value", text);
  return v;
}

std::string FloatToStrG(double v, int digits) {
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, digits);
  (void)ec;  // 64 bytes hold any double in the general format
  std::string out(buf, end);
  // to_chars writes "1e+20"; the system's number texts use "1E+20".
  for (char& c : out)
    if (c == 'e') c = 'E';
  return out;
}

TVariant TVariant::Currency(double v) {
  // 1.23456 scales to 12345.6 and is stored as 12346, which reads back as 1.2346.
  return TVariant(TVarType::Currency, static_cast<int64_t>(std::nearbyint(v * 10000.0)));
}

bool TVariant::IsNumeric() const {
  switch (type_) {
    case TVarType::ShortInt:
    case TVarType::SmallInt:
    case TVarType::Integer:
    case TVarType::LongWord:
    case TVarType::Int64:
    case TVarType::Single:
    case TVarType::Double:
    case TVarType::Currency:
      return true;
    case TVarType::Null:
    case TVarType::Boolean:
    case TVarType::String:
      return false;
  }
  return false;
}

bool TVariant::IsInteger() const {
  switch (type_) {
    case TVarType::ShortInt:
    case TVarType::SmallInt:
    case TVarType::Integer:
    case TVarType::LongWord:
    case TVarType::Int64:
      return true;
    case TVarType::Null:
    case TVarType::Boolean:
    case TVarType::Single:
    case TVarType::Double:
    case TVarType::Currency:
    case TVarType::String:
      return false;
  }
  return false;
}

double TVariant::AsDouble() const {
  switch (type_) {
    case TVarType::Null:
      return 0;
    case TVarType::ShortInt:
    case TVarType::SmallInt:
    case TVarType::Integer:
    case TVarType::LongWord:
    case TVarType::Int64:
    case TVarType::Boolean:
      return static_cast<double>(int_);
    case TVarType::Single:
    case TVarType::Double:
      return real_;
    case TVarType::Currency:
      return static_cast<double>(int_) / 10000.0;
    case TVarType::String:
      return StrToFloat(str_);
  }
  return 0;
}

int64_t TVariant::AsInt64() const {
  if (IsInteger() || type_ == TVarType::Boolean) return int_;
  if (type_ == TVarType::String) {
    // Integer texts keep their full 64-bit range; other number texts go through the real path.
    std::string_view s = trim_blanks(str_);
    // "9007199254740993" is exact here, while a double would round it to 9007199254740992. A text
    // such as "2.5" stops at the point and falls through.
    int64_t v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (!s.empty() && ec == std::errc() && end == s.data() + s.size()) return v;
  }
  // Under the default rounding mode 2.5 gives 2 and 3.5 gives 4. Null gives 0, and a text that is
  // no number raises from AsDouble.
  return static_cast<int64_t>(std::nearbyint(AsDouble()));
}

std::string TVariant::AsString() const {
  switch (type_) {
    case TVarType::Null:
      return {};
    case TVarType::ShortInt:
    case TVarType::SmallInt:
    case TVarType::Integer:
    case TVarType::LongWord:
    case TVarType::Int64:
      return std::to_string(int_);
    case TVarType::Boolean:
      return int_ ? "True" : "False";
    case TVarType::Single:
    case TVarType::Double:
      return FloatToStrG(real_);
    case TVarType::Currency: {
      const bool negative = int_ < 0;
      // Negating as unsigned also covers the lowest int64_t, whose positive value does not fit in
      // int64_t. Splitting off the sign keeps it for small amounts: -5000 prints as "-0.5", though
      // its whole part is 0.
      const uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(int_) : int_;
      std::string out;
      if (negative) out.push_back('-');
      out.append(std::to_string(magnitude / 10000));
      uint64_t frac = magnitude % 10000;
      if (frac != 0) {
        // Adding 10000 preserves leading zeros. For 1.05, held as 10500, frac is 500, the sum
        // "10500" loses its first digit to give "0500", and trimming leaves "05".
        std::string digits = std::to_string(frac + 10000).substr(1);
        // frac is not zero, so a nonzero digit always ends the loop.
        while (digits.back() == '0')
          digits.pop_back();
        out.push_back('.');
        out.append(digits);
      }
      return out;
    }
    case TVarType::String:
      return str_;
  }
  return {};
}

bool operator==(const TVariant& a, const TVariant& b) {
  if (a.IsNumeric() && b.IsNumeric()) {
    // Integers of any width compare exactly, with no detour through double.
    if (a.IsInteger() && b.IsInteger()) return a.int_ == b.int_;
    // Both sides share the 10000 scale, so the raw values compare directly. A currency against an
    // integer must not: 1 is held as 10000 in one and 1 in the other.
    if (a.type_ == TVarType::Currency && b.type_ == TVarType::Currency) return a.int_ == b.int_;
    return a.AsDouble() == b.AsDouble();
  }
  // Outside the numeric forms nothing is converted: Boolean true differs from the integer 1, and
  // the text "1" does too.
  if (a.type_ != b.type_) return false;
  if (a.type_ == TVarType::String) return a.str_ == b.str_;
  // Two Nulls are equal because int_ stays 0 in both.
  return a.int_ == b.int_;  // Null, Boolean
}
