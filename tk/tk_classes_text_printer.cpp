// Printer of the text form of component streams from the decoded tree, and binary to text.
#include "tk/tk_classes_text.h"

#include <charconv>
#include <cmath>

#include "tk/tk_classes_binary.h"
#include "tk/tk_classes_extended.h"
#include "tk/tk_classes_text_p.h"
#include "tk/tk_utf8.h"

using tk_text::is_identifier;

namespace {

// Walks the decoded tree and appends to one string in the notation the parser reads: object()
// writes the header, the properties and then the children, while value() picks the form by tag,
// calling itself for list items and properties() for collection items. The indent level is passed
// down as an argument, so no call has to restore it. Content without a text form raises EReadError
// with the byte offset kept in the tree. PrintObjectText() starts from a tree, and
// ObjectBinaryToText() decodes a stream first.
class Printer {
 public:
  std::string out;

  void object(const TStreamObject& obj, int indent);

 private:
  void pad(int indent) { out.append(static_cast<size_t>(indent) * 2, ' '); }
  void name(const std::string& s, size_t offset, const char* what) {
    // The tree can hold any string as a name; one with a space or a leading digit would not read
    // back as one token.
    if (!is_identifier(s))
      throw EReadError(std::string(what) + " '" + s + "' is not an identifier", offset);
    out += s;
  }
  // Names the parser would take for a keyword where a property or a value is expected.
  void not_keyword(const std::string& s, size_t offset, const char* what, bool values) {
    const bool clash = values ? SameText(s, "end")
                              : SameText(s, "end") || SameText(s, "object") ||
                                    SameText(s, "inherited") || SameText(s, "inline");
    if (clash) throw EReadError(std::string(what) + " '" + s + "' reads as a keyword", offset);
  }
  void properties(const std::vector<TStreamProperty>& props, int indent);
  void value(const TStreamValue& v, int indent);
  void real(double r, size_t offset, char suffix);
  void string_units(const std::u16string& units, bool wide);
};

void Printer::object(const TStreamObject& obj, int indent) {
  pad(indent);
  out += (obj.Flags & ffInherited) ? "inherited " : (obj.Flags & ffInline) ? "inline " : "object ";
  if (!obj.Name.empty()) {
    name(obj.Name, obj.Offset, "component name");
    out += ": ";
  }
  name(obj.ClassName, obj.Offset, "class name");
  // The flag decides, not the number, so position 0 is printed too.
  if (obj.Flags & ffChildPos) out += " [" + std::to_string(obj.Position) + "]";
  out += '\n';
  properties(obj.Properties, indent + 1);
  for (const TStreamObject& child : obj.Children)
    object(child, indent + 1);
  pad(indent);
  out += "end\n";
}

void Printer::properties(const std::vector<TStreamProperty>& props, int indent) {
  for (const TStreamProperty& p : props) {
    pad(indent);
    not_keyword(p.Name, p.Offset, "property name", false);
    name(p.Name, p.Offset, "property name");
    out += " = ";
    value(p.Value, indent);
    out += '\n';
  }
}

void Printer::real(double r, size_t offset, char suffix) {
  if (!std::isfinite(r)) throw EReadError("a real that is not finite has no text form", offset);
  char buf[64];
  // Shortest digits that read back at the value's own width: the float 0.1 prints as 0.1s, where
  // its double form would give 0.10000000149011612.
  auto [end, ec] = suffix == 's' ? std::to_chars(buf, buf + sizeof buf, static_cast<float>(r))
                                 : std::to_chars(buf, buf + sizeof buf, r);
  (void)ec;  // 64 bytes hold any shortest form
  std::string text(buf, end);
  // Without a point or an exponent the parser would read an integer.
  if (text.find_first_of(".e") == std::string::npos) text += ".0";
  out += text;
  if (suffix) out += suffix;
}

// Writes quoted runs and #n codes side by side: the units of It's and a line feed become
// 'It''s'#10. open() and close() act only on a change of state, so neighbouring characters share
// one pair of quotes.
void Printer::string_units(const std::u16string& units, bool wide) {
  // The loop would write nothing for an empty string and leave the property without a value.
  if (units.empty()) {
    out += "''";
    return;
  }
  bool quoted = false;
  auto open = [&] {
    if (!quoted) out += '\'';
    quoted = true;
  };
  auto close = [&] {
    if (quoted) out += '\'';
    quoted = false;
  };
  for (size_t i = 0; i < units.size(); ++i) {
    const char16_t u = units[i];
    if (u >= 32 && u < 127) {
      open();
      out += static_cast<char>(u);
      if (u == '\'') out += '\'';
    } else if (wide && u >= 0xA0 && (u < 0xD800 || u > 0xDFFF)) {
      // Units 0x80 to 0x9F are control characters and take the # form, as does everything above
      // 126 when wide is false.
      open();
      out += Utf16ToUtf8(std::u16string_view(&units[i], 1));
    } else if (wide && u >= 0xD800 && u <= 0xDBFF && i + 1 < units.size() &&
               units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
      // Both halves are converted together, as a surrogate alone has no UTF-8 form, and ++i skips
      // the second. An unpaired half takes the branch below, for example 0xD83D as #55357.
      open();
      out += Utf16ToUtf8(std::u16string_view(&units[i], 2));
      ++i;
    } else {
      close();
      out += '#' + std::to_string(static_cast<unsigned>(u));
    }
  }
  close();
}

void Printer::value(const TStreamValue& v, int indent) {
  switch (v.Tag) {
    case TValueTag::Null:
      out += "Null";
      break;
    case TValueTag::Nil:
      out += "nil";
      break;
    case TValueTag::False:
      out += "False";
      break;
    case TValueTag::True:
      out += "True";
      break;
    case TValueTag::Int8:
    case TValueTag::Int16:
    case TValueTag::Int32:
    case TValueTag::Int64:
      // The width is not written: the parser picks the smallest that fits, so an Int32 holding 5
      // reads back as Int8.
      out += std::to_string(v.Int);
      break;
    case TValueTag::Extended: {
      const TExtended80 x = v.ExtendedBits();
      // An exponent of all ones means infinity or NaN. The 80-bit form is tested because 1e400 is
      // finite there, although no double holds it.
      if ((x[9] & 0x7F) == 0x7F && x[8] == 0xFF)
        throw EReadError("a real that is not finite has no text form", v.Offset);
      std::string text = ExtendedToDecimal(x);
      // Without a point or an exponent the parser would read an integer.
      if (text.find_first_of(".e") == std::string::npos) text += ".0";
      out += text;
      break;
    }
    case TValueTag::Single:
      real(v.Real, v.Offset, 's');
      break;
    case TValueTag::Date:
      real(v.Real, v.Offset, 'd');
      break;
    case TValueTag::Currency: {
      // Negated as unsigned, so that the smallest int64_t has a magnitude too. For Int -12500, mag
      // is 12500, frac is "2500" cut to "25", and the text is -1.25c.
      const uint64_t mag =
          v.Int < 0 ? 0 - static_cast<uint64_t>(v.Int) : static_cast<uint64_t>(v.Int);
      std::string frac = std::to_string(mag % 10000);
      // Leading zeros keep the place value: a remainder of 5 becomes "0005". The loop below leaves
      // at least one digit, so 30000 prints as 3.0c.
      frac.insert(0, 4 - frac.size(), '0');
      while (frac.size() > 1 && frac.back() == '0')
        frac.pop_back();
      // Appended piece by piece: gcc 12 at -O3 takes "-" + std::to_string(...) for an
      // overlapping copy (-Wrestrict).
      if (v.Int < 0) out += '-';
      out.append(std::to_string(mag / 10000)).append(".").append(frac).append("c");
      break;
    }
    case TValueTag::String:
    case TValueTag::LString: {
      // Through unsigned char, byte 0xE9 becomes unit 233; a signed char would turn into 0xFFE9.
      std::u16string units;
      for (char c : v.Text)
        units += static_cast<char16_t>(static_cast<unsigned char>(c));
      string_units(units, false);
      break;
    }
    case TValueTag::WString:
      string_units(v.Wide, true);
      break;
    case TValueTag::Utf8String:
      string_units(Utf8ToUtf16(v.Text), true);
      break;
    case TValueTag::Ident:
      not_keyword(v.Text, v.Offset, "identifier", true);
      name(v.Text, v.Offset, "identifier");
      break;
    case TValueTag::Set:
      out += '[';
      for (size_t i = 0; i < v.Names.size(); ++i) {
        if (i) out += ", ";
        // No keyword test is needed: between the brackets the parser takes any identifier, "end"
        // included.
        name(v.Names[i], v.Offset, "set element");
      }
      out += ']';
      break;
    case TValueTag::Binary: {
      static constexpr char kHex[] = "0123456789ABCDEF";
      out += '{';
      for (size_t i = 0; i < v.Bytes.size(); ++i) {
        // A line holds up to 32 bytes as 64 digits, and an empty value prints as {}.
        if (i % 32 == 0) {
          out += '\n';
          pad(indent + 1);
        }
        out += kHex[v.Bytes[i] >> 4];
        out += kHex[v.Bytes[i] & 15];
      }
      out += '}';
      break;
    }
    case TValueTag::List:
      out += '(';
      for (const TStreamValue& item : v.Items) {
        if (item.Tag == TValueTag::Null) throw EReadError("a list cannot hold Null", item.Offset);
        out += '\n';
        pad(indent + 1);
        value(item, indent + 1);
      }
      out += ')';
      break;
    case TValueTag::Collection:
      out += '<';
      for (const TStreamItem& item : v.Collection) {
        out += '\n';
        pad(indent + 1);
        out += "item";
        if (item.Index) out += " [" + std::to_string(*item.Index) + "]";
        out += '\n';
        properties(item.Properties, indent + 2);
        pad(indent + 1);
        out += "end";
      }
      out += '>';
      break;
  }
}

}  // namespace

std::string PrintObjectText(const TStreamObject& root) {
  Printer p;
  p.object(root, 0);
  // A member of a local is not moved implicitly; without std::move the whole text would be copied.
  return std::move(p.out);
}

std::string ObjectBinaryToText(std::span<const uint8_t> data) {
  return PrintObjectText(DecodeComponentStream(data));
}
