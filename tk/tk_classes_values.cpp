// Component stream documents: the value tag names, the value constructors and the error classes.
#include "tk/tk_classes_values.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <limits>

namespace {

// Supplies the names of the value tags, the factories that choose a tag to fit their argument, and
// the messages of the read and parser errors. The name table and its checks expand the same
// TK_VALUE_TAGS list as the enum, so a new row reaches them all. For reals, Float() fills both
// Real and Ext, and ExtendedBits() later decides which one counts.
constexpr const char* kTagNames[] = {
#define TK_TAG_NAME(name, byte) #name,
    TK_VALUE_TAGS(TK_TAG_NAME)
#undef TK_TAG_NAME
};
// Together with the check below, a row added without raising kValueTagCount, or a tag byte of 21
// or more, stops the build.
static_assert(std::size(kTagNames) == kValueTagCount, "one name per value tag");
#define TK_TAG_CHECK(name, byte) \
  static_assert(static_cast<int>(TValueTag::name) < kValueTagCount, "tags are dense");
TK_VALUE_TAGS(TK_TAG_CHECK)
#undef TK_TAG_CHECK

}  // namespace

// The byte indexes the table directly, which works only while the rows stand in byte order from 0:
// 20 gives "Utf8String", 21 gives null.
const char* ValueTagName(uint8_t byte) {
  return byte < kValueTagCount ? kTagNames[byte] : nullptr;
}

// The base is initialised first, so the message is built before reason is moved into reason_.
EReadError::EReadError(std::string reason, size_t offset)
    : EStreamError(reason + " (offset " + std::to_string(offset) + ")"),
      reason_(std::move(reason)),
      offset_(offset) {}

EParserError::EParserError(std::string reason, int line, int column)
    : std::runtime_error("line " + std::to_string(line) + ", column " + std::to_string(column) +
                         ": " + reason),
      reason_(std::move(reason)),
      line_(line),
      column_(column) {}

TStreamValue TStreamValue::OfTag(TValueTag tag) {
  TStreamValue v;
  v.Tag = tag;
  return v;
}

// The bounds are inclusive: 127 is Int8, 128 is Int16 and -32769 is Int32.
TStreamValue TStreamValue::Integer(int64_t x) {
  TStreamValue v;
  v.Int = x;
  if (x >= std::numeric_limits<int8_t>::min() && x <= std::numeric_limits<int8_t>::max())
    v.Tag = TValueTag::Int8;
  else if (x >= std::numeric_limits<int16_t>::min() && x <= std::numeric_limits<int16_t>::max())
    v.Tag = TValueTag::Int16;
  else if (x >= std::numeric_limits<int32_t>::min() && x <= std::numeric_limits<int32_t>::max())
    v.Tag = TValueTag::Int32;
  else
    v.Tag = TValueTag::Int64;
  return v;
}

TStreamValue TStreamValue::Float(double x) {
  TStreamValue v = OfTag(TValueTag::Extended);
  v.Real = x;
  v.Ext = DoubleToExtended(x);
  // Whole numbers, most sizes and positions, are their own shortest text.
  if (std::fabs(x) < 1e15 && x == std::trunc(x)) return v;
  // For 0.6 the text is "0.6", whose nearest extended differs from the widened double in its low
  // bits. It replaces Ext only when it reads back to exactly x; infinities and NaN keep the
  // widened form.
  char buf[32];
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, x);
  TExtended80 nearest{};
  if (ec == std::errc() && std::isfinite(x) && DecimalToExtended({buf, end}, nearest) &&
      std::bit_cast<uint64_t>(ExtendedToDouble(nearest)) == std::bit_cast<uint64_t>(x))
    v.Ext = nearest;
  return v;
}

TExtended80 TStreamValue::ExtendedBits() const {
  // Bits are compared, not values, so 0.0 and -0.0 differ and a NaN can match itself. Once Real
  // alone has been changed, Ext no longer matches and Real is widened.
  if (std::bit_cast<uint64_t>(ExtendedToDouble(Ext)) == std::bit_cast<uint64_t>(Real)) return Ext;
  return DoubleToExtended(Real);
}

TStreamValue TStreamValue::Boolean(bool x) {
  return OfTag(x ? TValueTag::True : TValueTag::False);
}

TStreamValue TStreamValue::Identifier(std::string_view name) {
  TStreamValue v = OfTag(TValueTag::Ident);
  v.Text = name;
  return v;
}

TStreamValue TStreamValue::Str(std::string_view utf8) {
  bool ascii = true;
  for (char c : utf8)
    ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  if (!ascii) {
    TStreamValue v = OfTag(TValueTag::WString);
    v.Wide = Utf8ToUtf16(utf8);
    return v;
  }
  TStreamValue v = OfTag(utf8.size() <= 255 ? TValueTag::String : TValueTag::LString);
  v.Text = utf8;
  return v;
}

bool TStreamValue::IsInteger() const {
  return Tag == TValueTag::Int8 || Tag == TValueTag::Int16 || Tag == TValueTag::Int32 ||
         Tag == TValueTag::Int64;
}

bool TStreamValue::IsString() const {
  return Tag == TValueTag::String || Tag == TValueTag::LString || Tag == TValueTag::WString ||
         Tag == TValueTag::Utf8String;
}

std::string TStreamValue::AsUtf8() const {
  switch (Tag) {
    case TValueTag::WString:
      return Utf16ToUtf8(Wide);
    case TValueTag::String:
    case TValueTag::LString: {
      // A byte from 0x80 up grows to two: 0xE9 becomes C3 A9.
      std::string out;
      for (char c : Text)
        AppendUtf8(out, static_cast<unsigned char>(c));
      return out;
    }
    default:
      return Text;
  }
}
