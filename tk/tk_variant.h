// TVariant: the tagged value that carries parameter values, binding values and stream values.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The stored form of a variant. Numbers keep the form they were made with, because stored
// descriptions (and people reading them) care whether a bound is a small integer or a currency.
enum class TVarType : uint8_t {
  Null,
  ShortInt,  // signed 8-bit integer
  SmallInt,  // signed 16-bit integer
  Integer,   // signed 32-bit integer
  LongWord,  // unsigned 32-bit integer
  Int64,
  Boolean,
  Single,
  Double,
  Currency,  // fixed point with four decimal places, held as value * 10000
  String,    // UTF-8
};

class TVariant {
 public:
  TVariant() = default;  // Null
  TVariant(int v) : type_(TVarType::Integer), int_(v) {}
  TVariant(int64_t v) : type_(TVarType::Int64), int_(v) {}
  TVariant(bool v) : type_(TVarType::Boolean), int_(v ? 1 : 0) {}
  TVariant(float v) : type_(TVarType::Single), real_(v) {}
  TVariant(double v) : type_(TVarType::Double), real_(v) {}
  TVariant(const char* s) : type_(TVarType::String), str_(s) {}
  TVariant(std::string s) : type_(TVarType::String), str_(std::move(s)) {}
  TVariant(std::string_view s) : type_(TVarType::String), str_(s) {}

  static TVariant ShortInt(int8_t v) { return TVariant(TVarType::ShortInt, v); }
  static TVariant SmallInt(int16_t v) { return TVariant(TVarType::SmallInt, v); }
  static TVariant LongWord(uint32_t v) { return TVariant(TVarType::LongWord, v); }
  // A currency from a real, rounded to four decimal places.
  static TVariant Currency(double v);
  // A currency from its scaled integer (value * 10000).
  static TVariant CurrencyScaled(int64_t scaled) { return TVariant(TVarType::Currency, scaled); }

  TVarType VarType() const { return type_; }
  bool IsNull() const { return type_ == TVarType::Null; }
  bool IsString() const { return type_ == TVarType::String; }
  // Integers, reals and currencies (not Booleans, not texts).
  bool IsNumeric() const;
  bool IsInteger() const;

  // Numeric value. Null and False give 0, True 1; a text is parsed with "." as the decimal
  // separator and raises EConvertError when it is not a number.
  double AsDouble() const;
  // Integer value; reals are rounded half to even. Same rules as AsDouble for other forms.
  int64_t AsInt64() const;
  // Text form: texts as they are, integers in decimal, reals with up to 15 significant digits,
  // currencies with up to four decimals, Booleans "True"/"False", Null the empty text.
  std::string AsString() const;
  // The text of a String variant (empty for other forms).
  const std::string& Str() const { return str_; }
  // Scaled integer of a Currency variant.
  int64_t CurrencyValue() const { return int_; }

  // Numbers compare numerically across forms; texts compare exactly; Null equals only Null.
  friend bool operator==(const TVariant& a, const TVariant& b);

 private:
  TVariant(TVarType t, int64_t v) : type_(t), int_(v) {}

  TVarType type_ = TVarType::Null;
  int64_t int_ = 0;
  double real_ = 0;
  std::string str_;
};

// Parses a real number written with "." as decimal separator, whatever the process locale;
// surrounding blanks are allowed. Raises EConvertError quoting the text when it is not a number.
double StrToFloat(std::string_view text);
// Parses a signed decimal integer; raises EConvertError quoting the text when it is not one.
int64_t StrToInt64(std::string_view text);
// A real in the general format with at most `digits` significant digits and "." as separator.
std::string FloatToStrG(double v, int digits = 15);
