// Component stream documents: value constructors, error classes and the UTF-8/UTF-16 helpers.
#include "tk/tk_classes_values.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <limits>

namespace {

constexpr const char* kTagNames[] = {
#define TK_TAG_NAME(name, byte) #name,
    TK_VALUE_TAGS(TK_TAG_NAME)
#undef TK_TAG_NAME
};
static_assert(std::size(kTagNames) == kValueTagCount, "one name per value tag");
#define TK_TAG_CHECK(name, byte) \
  static_assert(static_cast<int>(TValueTag::name) < kValueTagCount, "tags are dense");
TK_VALUE_TAGS(TK_TAG_CHECK)
#undef TK_TAG_CHECK

constexpr char32_t kReplacement = 0xFFFD;

// Decodes one code point from s at i, advancing i; malformed sequences give U+FFFD and consume
// one byte, so decoding always progresses.
char32_t decode_utf8(std::string_view s, size_t& i, bool& ok) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  ok = true;
  if (b0 < 0x80) {
    ++i;
    return b0;
  }
  int extra = 0;
  char32_t cp = 0;
  char32_t min = 0;
  if ((b0 & 0xE0) == 0xC0) {
    extra = 1, cp = b0 & 0x1F, min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    extra = 2, cp = b0 & 0x0F, min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    extra = 3, cp = b0 & 0x07, min = 0x10000;
  } else {
    ok = false;
    ++i;
    return kReplacement;
  }
  if (i + static_cast<size_t>(extra) >= s.size()) {
    ok = false;
    ++i;
    return kReplacement;
  }
  for (int k = 1; k <= extra; ++k) {
    const auto b = static_cast<unsigned char>(s[i + static_cast<size_t>(k)]);
    if ((b & 0xC0) != 0x80) {
      ok = false;
      ++i;
      return kReplacement;
    }
    cp = (cp << 6) | (b & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    ok = false;
    ++i;
    return kReplacement;
  }
  i += static_cast<size_t>(extra) + 1;
  return cp;
}

void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

}  // namespace

const char* ValueTagName(uint8_t byte) {
  return byte < kValueTagCount ? kTagNames[byte] : nullptr;
}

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
  char buf[32];
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, x);
  TExtended80 nearest{};
  if (ec == std::errc() && std::isfinite(x) && DecimalToExtended({buf, end}, nearest) &&
      std::bit_cast<uint64_t>(ExtendedToDouble(nearest)) == std::bit_cast<uint64_t>(x))
    v.Ext = nearest;
  return v;
}

TExtended80 TStreamValue::ExtendedBits() const {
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
      std::string out;
      for (char c : Text)
        append_utf8(out, static_cast<unsigned char>(c));
      return out;
    }
    default:
      return Text;
  }
}

std::u16string Utf8ToUtf16(std::string_view s) {
  std::u16string out;
  out.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    bool ok = true;
    const char32_t cp = decode_utf8(s, i, ok);
    if (cp >= 0x10000) {
      out += static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
      out += static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
    } else {
      out += static_cast<char16_t>(cp);
    }
  }
  return out;
}

std::string Utf16ToUtf8(std::u16string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    char32_t cp = s[i];
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 &&
        s[i + 1] <= 0xDFFF) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (s[i + 1] - 0xDC00);
      ++i;
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      cp = kReplacement;  // a lone surrogate has no UTF-8 form
    }
    append_utf8(out, cp);
  }
  return out;
}

bool IsValidUtf8(std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    bool ok = true;
    decode_utf8(s, i, ok);
    if (!ok) return false;
  }
  return true;
}
