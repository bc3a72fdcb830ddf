// Component stream documents: value tags and the decoded tree of objects, properties and values.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tk/tk_classes_errors.h"
#include "tk/tk_classes_extended.h"
// The UTF-8 and UTF-16 conversions of stream texts.
#include "tk/tk_utf8.h"

// Value tags of the binary "TPF0" format, one row each: name, byte.
#define TK_VALUE_TAGS(X) \
  X(Null, 0)             \
  X(List, 1)             \
  X(Int8, 2)             \
  X(Int16, 3)            \
  X(Int32, 4)            \
  X(Extended, 5)         \
  X(String, 6)           \
  X(Ident, 7)            \
  X(False, 8)            \
  X(True, 9)             \
  X(Binary, 10)          \
  X(Set, 11)             \
  X(LString, 12)         \
  X(Nil, 13)             \
  X(Collection, 14)      \
  X(Single, 15)          \
  X(Currency, 16)        \
  X(Date, 17)            \
  X(WString, 18)         \
  X(Int64, 19)           \
  X(Utf8String, 20)

enum class TValueTag : uint8_t {
#define TK_TAG_ENUM(name, byte) name = byte,
  TK_VALUE_TAGS(TK_TAG_ENUM)
#undef TK_TAG_ENUM
};

inline constexpr int kValueTagCount = 21;
// The tag's name ("Int8", "WString", ...), or null for a byte that is no tag.
const char* ValueTagName(uint8_t byte);

// Object prefix flags (the low bits of a 0xF0 prefix byte).
enum : uint8_t {
  ffInherited = 1,  // the object exists in the ancestor; its record only changes it
  ffChildPos = 2,   // an integer child position follows the prefix
  ffInline = 4,     // an embedded frame-like root
};

struct TStreamItem;

// One value of a property. Only the fields of its tag are meaningful.
struct TStreamValue {
  TValueTag Tag = TValueTag::Null;
  int64_t Int = 0;  // Int8..Int64; Currency as value * 10000
  double Real = 0;  // Extended (as the nearest double), Single, Date
  // Extended: the value's own 10 bytes, which keep the bits a double cannot hold. They count
  // only while they still read as `Real`; code that sets `Real` alone need not touch them.
  TExtended80 Ext{};
  std::string Text;                     // String, LString (raw bytes), Ident, Utf8String (UTF-8)
  std::u16string Wide;                  // WString (UTF-16 code units)
  std::vector<uint8_t> Bytes;           // Binary
  std::vector<std::string> Names;       // Set
  std::vector<TStreamValue> Items;      // List
  std::vector<TStreamItem> Collection;  // Collection
  size_t Offset = 0;                    // byte offset of the tag, or 0 when not from a stream

  // Value constructors that pick the tag the usual way.
  static TStreamValue Integer(int64_t v);  // the smallest signed width that holds v
  // Extended: the extended nearest to v's shortest decimal text, so that a value that came from
  // a text such as 0.6 is stored as the text would be; v itself when that would not read back.
  static TStreamValue Float(double v);
  static TStreamValue Boolean(bool v);
  static TStreamValue Identifier(std::string_view name);
  // UTF-8 text: short string when ASCII and at most 255 bytes, long string when ASCII, else a
  // wide string. Invalid UTF-8 sequences become U+FFFD.
  static TStreamValue Str(std::string_view utf8);
  static TStreamValue OfTag(TValueTag tag);

  // The 10 bytes an Extended value is stored as: `Ext` while it reads as `Real`, else `Real`
  // widened.
  TExtended80 ExtendedBits() const;

  bool IsInteger() const;  // Int8, Int16, Int32, Int64
  bool IsString() const;   // String, LString, WString, Utf8String
  // The text of a string value as UTF-8; short and long strings are read as Latin-1.
  std::string AsUtf8() const;
};

struct TStreamProperty {
  std::string Name;  // may be a dotted path such as "Position.X"
  TStreamValue Value;
  size_t Offset = 0;  // byte offset of the name
};

struct TStreamItem {
  std::optional<int64_t> Index;
  std::vector<TStreamProperty> Properties;
};

struct TStreamObject {
  uint8_t Flags = 0;  // ffInherited | ffChildPos | ffInline
  int64_t Position = 0;
  std::string ClassName;
  std::string Name;
  std::vector<TStreamProperty> Properties;
  std::vector<TStreamObject> Children;
  size_t Offset = 0;  // byte offset of the record
};

// Objects and values nest at most this deep in any stream or text; deeper input is rejected
// rather than risking the reader's stack.
inline constexpr int kMaxStreamNesting = 128;
