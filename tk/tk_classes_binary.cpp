// Decoder and encoder of binary component streams; the decoder treats its input as hostile.
#include "tk/tk_classes_binary.h"

#include <bit>
#include <cstring>
#include <limits>

#include "tk/tk_classes_extended.h"

namespace {

// A forward-only cursor over bytes it does not own. Reads check the bytes left through need()
// before touching them, and any fault throws EReadError with an offset, so a decoder that has
// failed is simply abandoned. object(), property() and value() call each other recursively, with
// depth_ limiting how far.
class Decoder {
 public:
  explicit Decoder(std::span<const uint8_t> data, size_t pos) : data_(data), pos_(pos) {}

  size_t pos() const { return pos_; }

  [[noreturn]] void fail(const std::string& reason, size_t at) const {
    throw EReadError(reason, at);
  }

  void need(size_t n) const {
    // Comparing with the bytes left avoids computing pos_ + n, which could wrap for a huge n. It
    // relies on pos_ being at most the data size. The error is placed at the end of the data,
    // where the missing bytes would have been.
    if (n > data_.size() - pos_) fail("unexpected end of stream", data_.size());
  }
  uint8_t peek() const {
    need(1);
    return data_[pos_];
  }
  uint8_t byte() {
    need(1);
    return data_[pos_++];
  }
  // Reads the lowest byte first, so 34 12 gives 0x1234. The result is not sign-extended; callers
  // cast it to a signed type of the same width.
  uint64_t little(int bytes) {
    need(static_cast<size_t>(bytes));
    uint64_t v = 0;
    for (int i = 0; i < bytes; ++i)
      v |= uint64_t{data_[pos_ + static_cast<size_t>(i)]} << (8 * i);
    pos_ += static_cast<size_t>(bytes);
    return v;
  }
  // The result is a view into the caller's data, not a copy, so callers copy what they keep.
  std::span<const uint8_t> bytes(size_t n) {
    need(n);
    auto out = data_.subspan(pos_, n);
    pos_ += n;
    return out;
  }
  // The length is a single byte, so the text has 0 to 255 bytes. A zero length gives an empty
  // string, which set decoding uses as its end mark.
  std::string short_string() {
    const size_t n = byte();
    auto b = bytes(n);
    return std::string(b.begin(), b.end());
  }
  // A 32-bit count of units of `unit` bytes each, checked against what is left before anything
  // is allocated for it.
  size_t counted(size_t unit) {
    // Remembered before the count is read, so the error points at the count itself.
    const size_t at = pos_;
    const uint64_t n = little(4);
    // The division rounds down: with 7 bytes left and 2-byte units, a count of 3 passes and 4
    // fails.
    if (n > (data_.size() - pos_) / unit)
      fail("length " + std::to_string(n) + " exceeds the stream", at);
    return static_cast<size_t>(n);
  }

  // One depth counter serves objects, lists and collections together, so mixing them cannot get
  // past the limit. It bounds the recursion and with it the stack a stream can use up.
  void enter(size_t at) {
    if (++depth_ > kMaxStreamNesting) fail("nesting too deep", at);
  }
  void leave() { --depth_; }

  TStreamObject object();
  TStreamValue value();
  TStreamProperty property();
  int64_t integer_value();

 private:
  std::span<const uint8_t> data_;
  size_t pos_;
  int depth_ = 0;
};

int64_t Decoder::integer_value() {
  const size_t at = pos_;
  TStreamValue v = value();
  if (!v.IsInteger()) fail("integer expected", at);
  return v.Int;
}

TStreamProperty Decoder::property() {
  TStreamProperty p;
  // Taken before the name, so the offset is that of the name's length byte, not of the value.
  p.Offset = pos_;
  p.Name = short_string();
  p.Value = value();
  return p;
}

// Reads one tag byte and then fills the field that belongs to that tag, leaving the others at
// their defaults.
TStreamValue Decoder::value() {
  TStreamValue v;
  v.Offset = pos_;
  const uint8_t tag = byte();
  // Checked before the cast, so the switch only meets numbers below the tag count.
  if (tag >= kValueTagCount) fail("unknown value tag " + std::to_string(tag), v.Offset);
  v.Tag = static_cast<TValueTag>(tag);
  switch (v.Tag) {
    case TValueTag::Null:
    case TValueTag::False:
    case TValueTag::True:
    case TValueTag::Nil:
      break;
    case TValueTag::List:
      enter(v.Offset);
      // A zero byte where the next tag would stand ends the list. peek() leaves it unread and has
      // shown that it exists, so the increment after the loop stays within the data.
      while (peek() != 0)
        v.Items.push_back(value());
      ++pos_;
      leave();
      break;
    case TValueTag::Int8:
      // The cast to the narrow signed type restores the sign: the byte FF becomes -1, not 255.
      v.Int = static_cast<int8_t>(little(1));
      break;
    case TValueTag::Int16:
      v.Int = static_cast<int16_t>(little(2));
      break;
    case TValueTag::Int32:
      v.Int = static_cast<int32_t>(little(4));
      break;
    case TValueTag::Int64:
    case TValueTag::Currency:
      v.Int = static_cast<int64_t>(little(8));
      break;
    case TValueTag::Extended: {
      auto b = bytes(10);
      // The ten raw bytes are kept beside the double because the 80-bit format has a longer
      // mantissa than a double can hold.
      std::memcpy(v.Ext.data(), b.data(), 10);
      v.Real = ExtendedToDouble(v.Ext);
      break;
    }
    case TValueTag::Single:
      v.Real = std::bit_cast<float>(static_cast<uint32_t>(little(4)));
      break;
    case TValueTag::Date:
      v.Real = std::bit_cast<double>(little(8));
      break;
    case TValueTag::String:
    case TValueTag::Ident:
      v.Text = short_string();
      break;
    case TValueTag::LString:
    case TValueTag::Utf8String: {
      // counted() has already compared the length with the bytes left, so a false length fails
      // before any text is allocated.
      auto b = bytes(counted(1));
      v.Text.assign(b.begin(), b.end());
      if (v.Tag == TValueTag::Utf8String && !IsValidUtf8(v.Text))
        fail("invalid UTF-8 text", v.Offset);
      break;
    }
    case TValueTag::WString: {
      const size_t n = counted(2);
      // The count is in 16-bit units, not bytes. The resize is bounded because counted(2) has made
      // sure that twice that many bytes are there.
      v.Wide.resize(n);
      for (size_t i = 0; i < n; ++i)
        v.Wide[i] = static_cast<char16_t>(little(2));
      break;
    }
    case TValueTag::Binary: {
      auto b = bytes(counted(1));
      v.Bytes.assign(b.begin(), b.end());
      break;
    }
    case TValueTag::Set:
      for (;;) {
        std::string name = short_string();
        // short_string() has consumed the zero length byte itself, so no extra step over the end
        // mark is needed here.
        if (name.empty()) break;
        v.Names.push_back(std::move(name));
      }
      break;
    case TValueTag::Collection:
      enter(v.Offset);
      while (peek() != 0) {
        TStreamItem item;
        const uint8_t t = peek();
        // An item may start with its index. Only these three integer tags are taken as one; an
        // Int64 falls through to the check below and is refused.
        if (t == static_cast<uint8_t>(TValueTag::Int8) ||
            t == static_cast<uint8_t>(TValueTag::Int16) ||
            t == static_cast<uint8_t>(TValueTag::Int32))
          item.Index = integer_value();
        const size_t at = pos_;
        if (byte() != static_cast<uint8_t>(TValueTag::List)) fail("collection item expected", at);
        // A zero byte here is the length of an empty property name, which therefore serves as the
        // end of the item. A second zero, outside this loop, ends the collection.
        while (peek() != 0)
          item.Properties.push_back(property());
        ++pos_;
        v.Collection.push_back(std::move(item));
      }
      ++pos_;
      leave();
      break;
  }
  return v;
}

// Reads a record in this order: optional prefix with flags and child position, class name,
// component name, properties up to a zero byte, child records up to another. A record without
// properties or children thus ends in two zero bytes.
TStreamObject Decoder::object() {
  TStreamObject obj;
  obj.Offset = pos_;
  enter(obj.Offset);
  const uint8_t first = peek();
  // The first byte is either a prefix, from 0xF0 up, or the length of the class name. It is only
  // consumed when it is a prefix; otherwise short_string() reads it again as a length.
  if ((first & 0xF0) == 0xF0) {
    ++pos_;
    obj.Flags = first & 0x0F;
    if (obj.Flags & ~(ffInherited | ffChildPos | ffInline))
      fail("invalid object prefix " + std::to_string(first), obj.Offset);
    if (obj.Flags & ffChildPos) obj.Position = integer_value();
  }
  obj.ClassName = short_string();
  // A child without a prefix cannot get here with an empty name, since its zero length byte would
  // have ended the parent's loop. The check catches a root record, or a prefix followed by a zero.
  if (obj.ClassName.empty()) fail("class name expected", obj.Offset);
  obj.Name = short_string();
  while (peek() != 0)
    obj.Properties.push_back(property());
  ++pos_;
  while (peek() != 0)
    obj.Children.push_back(object());
  ++pos_;
  leave();
  return obj;
}

// ---- encoding ----

void put_little(std::vector<uint8_t>& out, uint64_t v, int bytes) {
  // The mirror of Decoder::little: 0x1234 in two bytes goes out as 34 12. Higher bytes are dropped
  // silently, so range checks belong to the callers.
  for (int i = 0; i < bytes; ++i)
    out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// A name too long to encode, as messages show it: its start, quoted, then "...". A name can be
// megabytes long, and echoing it whole would bury the message.
std::string name_start(std::string_view s) {
  return "'" + std::string(s.substr(0, 40)) + "...'";
}

void put_short(std::vector<uint8_t>& out, std::string_view s, const char* what) {
  if (s.size() > 255)
    throw EWriteError(std::string(what) + " longer than 255 bytes: " + name_start(s));
  out.push_back(static_cast<uint8_t>(s.size()));
  out.insert(out.end(), s.begin(), s.end());
}

void put_count(std::vector<uint8_t>& out, size_t n) {
  if (n > std::numeric_limits<uint32_t>::max()) throw EWriteError("value longer than 4 GiB");
  put_little(out, n, 4);
}

void put_range_checked(std::vector<uint8_t>& out, int64_t v, int64_t lo, int64_t hi, int bytes) {
  // Tested on the signed value, before the cast keeps only the low bytes. For Int8, 127 and -128
  // pass while 128 is refused; unchecked, it would read back as -128.
  if (v < lo || v > hi) throw EWriteError("integer " + std::to_string(v) + " does not fit its tag");
  put_little(out, static_cast<uint64_t>(v), bytes);
}

void put_properties(std::vector<uint8_t>& out, const std::vector<TStreamProperty>& props) {
  for (const TStreamProperty& p : props) {
    // An empty name would be written as a zero length byte, which the decoder takes as the end of
    // the properties.
    if (p.Name.empty()) throw EWriteError("property without a name");
    put_short(out, p.Name, "property name");
    EncodeValue(p.Value, out);
  }
  out.push_back(0);
}

void put_object(std::vector<uint8_t>& out, const TStreamObject& obj) {
  if (obj.Flags & ~(ffInherited | ffChildPos | ffInline)) throw EWriteError("invalid object flags");
  if (obj.Flags != 0) out.push_back(static_cast<uint8_t>(0xF0 | obj.Flags));
  // The position has to stand between the prefix and the class name, where Decoder::object() looks
  // for it when the flag is set.
  if (obj.Flags & ffChildPos) EncodeValue(TStreamValue::Integer(obj.Position), out);
  if (obj.ClassName.empty()) throw EWriteError("object without a class name");
  // A length byte of 0xF0 or more would read back as an object prefix.
  if (obj.ClassName.size() >= 0xF0)
    throw EWriteError("class name longer than 239 bytes: " + name_start(obj.ClassName));
  put_short(out, obj.ClassName, "class name");
  put_short(out, obj.Name, "component name");
  put_properties(out, obj.Properties);
  for (const TStreamObject& child : obj.Children)
    put_object(out, child);
  // Closes the child list; put_properties() has already written the zero that closes the
  // properties.
  out.push_back(0);
}

}  // namespace

TStreamObject DecodeObjectRecord(std::span<const uint8_t> data, size_t& offset) {
  Decoder d(data, offset);
  TStreamObject obj = d.object();
  // Reached only when decoding succeeded, so after an EReadError the caller's offset is unchanged.
  offset = d.pos();
  return obj;
}

TStreamObject DecodeComponentStream(std::span<const uint8_t> data) {
  // The size is tested first, so memcmp never reads past a stream shorter than the signature.
  if (data.size() < 4 || std::memcmp(data.data(), kStreamSignature, 4) != 0)
    throw EReadError("invalid stream format (no TPF0 signature)", 0);
  size_t offset = 4;
  return DecodeObjectRecord(data, offset);
}

// The tag is written before the value is checked, so after an EWriteError `out` still holds the
// tag and anything else appended up to then.
void EncodeValue(const TStreamValue& v, std::vector<uint8_t>& out) {
  out.push_back(static_cast<uint8_t>(v.Tag));
  switch (v.Tag) {
    case TValueTag::Null:
    case TValueTag::False:
    case TValueTag::True:
    case TValueTag::Nil:
      break;
    case TValueTag::List:
      for (const TStreamValue& item : v.Items) {
        // Null's tag byte is zero and would read back as the end of the list.
        if (item.Tag == TValueTag::Null) throw EWriteError("a list cannot hold Null");
        EncodeValue(item, out);
      }
      out.push_back(0);
      break;
    case TValueTag::Int8:
      put_range_checked(out, v.Int, INT8_MIN, INT8_MAX, 1);
      break;
    case TValueTag::Int16:
      put_range_checked(out, v.Int, INT16_MIN, INT16_MAX, 2);
      break;
    case TValueTag::Int32:
      put_range_checked(out, v.Int, INT32_MIN, INT32_MAX, 4);
      break;
    case TValueTag::Int64:
    case TValueTag::Currency:
      put_little(out, static_cast<uint64_t>(v.Int), 8);
      break;
    case TValueTag::Extended: {
      const TExtended80 x = v.ExtendedBits();
      out.insert(out.end(), x.begin(), x.end());
      break;
    }
    case TValueTag::Single:
      // Narrowing loses nothing for a value that was read from a Single, but rounds one that needs
      // the full precision of a double.
      put_little(out, std::bit_cast<uint32_t>(static_cast<float>(v.Real)), 4);
      break;
    case TValueTag::Date:
      put_little(out, std::bit_cast<uint64_t>(v.Real), 8);
      break;
    case TValueTag::String:
      put_short(out, v.Text, "short string");
      break;
    case TValueTag::Ident:
      put_short(out, v.Text, "identifier");
      break;
    case TValueTag::LString:
    case TValueTag::Utf8String:
      put_count(out, v.Text.size());
      out.insert(out.end(), v.Text.begin(), v.Text.end());
      break;
    case TValueTag::WString:
      put_count(out, v.Wide.size());
      for (char16_t u : v.Wide)
        put_little(out, u, 2);
      break;
    case TValueTag::Binary:
      put_count(out, v.Bytes.size());
      out.insert(out.end(), v.Bytes.begin(), v.Bytes.end());
      break;
    case TValueTag::Set:
      for (const std::string& name : v.Names) {
        if (name.empty()) throw EWriteError("empty name in a set");
        put_short(out, name, "set element");
      }
      out.push_back(0);
      break;
    case TValueTag::Collection:
      for (const TStreamItem& item : v.Collection) {
        // The decoder recognises an index only by the narrower integer tags.
        if (item.Index && (*item.Index < INT32_MIN || *item.Index > INT32_MAX))
          throw EWriteError("collection index out of range");
        if (item.Index) EncodeValue(TStreamValue::Integer(*item.Index), out);
        // Every item opens with a List tag, with or without an index before it, but its contents
        // are properties rather than plain values.
        out.push_back(static_cast<uint8_t>(TValueTag::List));
        put_properties(out, item.Properties);
      }
      out.push_back(0);
      break;
  }
}

std::vector<uint8_t> EncodeComponentStream(const TStreamObject& root) {
  std::vector<uint8_t> out(std::begin(kStreamSignature), std::end(kStreamSignature));
  put_object(out, root);
  return out;
}
