// Parser of the text form of component streams into the decoded tree, and text to binary.
#include "tk/tk_classes_text.h"

#include <charconv>
#include <cmath>

#include "tk/tk_classes_binary.h"
#include "tk/tk_classes_extended.h"
#include "tk/tk_classes_text_p.h"

using tk_text::Lexer;
using tk_text::Tok;
using tk_text::Token;

namespace {

// Recursive descent over the lexer's tokens: root() reads one object, object() reads its
// properties and child objects, and property() hands what follows the "=" to value(), which calls
// itself for list items and property() for collection items. The lexer holds a single current
// token; each parsing method starts on the first token of its construct and stops on the token
// after it. Errors are thrown with the current token's position, so no partial tree is returned.
// ObjectTextToBinary() encodes the finished tree.
class Parser {
 public:
  explicit Parser(std::string_view text) : lex_(text) {}

  TStreamObject root() {
    TStreamObject obj = object();
    if (lex_.tok().kind != Tok::End) lex_.fail("end of file expected");
    return obj;
  }

 private:
  // Objects, lists and collections share this count: level 128 is accepted, level 129 fails.
  // Callers lower depth_ again at their closing token; a throw skips that, which does not matter
  // because the parser is a temporary in ParseObjectText().
  void enter() {
    if (++depth_ > kMaxStreamNesting) lex_.fail("nesting too deep");
  }
  bool at_object_keyword() const {
    return lex_.is_keyword("object") || lex_.is_keyword("inherited") || lex_.is_keyword("inline");
  }
  TStreamObject object();
  TStreamProperty property();
  TStreamValue value();
  TStreamValue real_value();
  int64_t order_modifier();

  Lexer lex_;
  int depth_ = 0;
};

// Reads "[n]" after an object header or the word "item". The token holds 64 bits, so the test
// narrows it to 32: 2147483647 passes, 2147483648 fails.
int64_t Parser::order_modifier() {
  lex_.expect_symbol('[');
  if (lex_.tok().kind != Tok::Integer) lex_.fail("integer expected");
  const int64_t v = lex_.tok().integer;
  if (v < INT32_MIN || v > INT32_MAX) lex_.fail("position out of range");
  lex_.next();
  lex_.expect_symbol(']');
  return v;
}

TStreamObject Parser::object() {
  enter();
  TStreamObject obj;
  if (lex_.is_keyword("inherited"))
    obj.Flags = ffInherited;
  else if (lex_.is_keyword("inline"))
    obj.Flags = ffInline;
  else if (!lex_.is_keyword("object"))
    lex_.fail("'object' expected");
  lex_.next();
  // The first identifier is a component name only when ":" follows: "object Ok: TButton" gives
  // Name "Ok" and ClassName "TButton", while "object TButton" leaves Name empty.
  std::string first = lex_.expect_ident("class name");
  if (lex_.is_symbol(':')) {
    lex_.next();
    obj.Name = std::move(first);
    obj.ClassName = lex_.expect_ident("class name");
  } else {
    obj.ClassName = std::move(first);
  }
  if (lex_.is_symbol('[')) {
    obj.Flags |= ffChildPos;
    obj.Position = order_modifier();
  }
  // Properties and children may alternate in the text, but they go to separate lists, so only the
  // order within each list is kept.
  while (!lex_.is_keyword("end")) {
    if (lex_.tok().kind == Tok::End) lex_.fail("'end' expected");
    if (at_object_keyword()) {
      obj.Children.push_back(object());
    } else {
      obj.Properties.push_back(property());
    }
  }
  lex_.next();
  --depth_;
  return obj;
}

TStreamProperty Parser::property() {
  TStreamProperty p;
  p.Name = lex_.expect_ident("property name");
  lex_.expect_symbol('=');
  p.Value = value();
  return p;
}

// Parses a currency literal exactly (a double would lose digits of large amounts).
bool parse_currency(std::string_view s, int64_t& scaled) {
  // Scales by 10000 without rounding: "-1.5" gives -1 from the whole part, then the digits 5, 0,
  // 0, 0 make -15, -150, -1500 and -15000. An exponent, more than four decimals or an overflow
  // returns false and leaves scaled untouched.
  bool negative = false;
  if (!s.empty() && (s.front() == '-' || s.front() == '+')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  if (s.find_first_of("eE") != std::string_view::npos) return false;
  const size_t dot = s.find('.');
  std::string_view whole = s.substr(0, dot);
  std::string_view frac = dot == std::string_view::npos ? std::string_view() : s.substr(dot + 1);
  if (frac.size() > 4) return false;
  // Digits are added with the sign, so that the most negative amount, whose magnitude has no
  // positive form, reads back too.
  const int sign = negative ? -1 : 1;
  int64_t v = 0;
  for (char c : whole)
    if (__builtin_mul_overflow(v, 10, &v) || __builtin_add_overflow(v, sign * (c - '0'), &v))
      return false;
  for (size_t i = 0; i < 4; ++i) {
    const int d = i < frac.size() ? frac[i] - '0' : 0;
    if (__builtin_mul_overflow(v, 10, &v) || __builtin_add_overflow(v, sign * d, &v)) return false;
  }
  scaled = v;
  return true;
}

TStreamValue Parser::real_value() {
  // t and lit refer to the lexer's current token, which next() replaces, so next() comes last.
  const Token& t = lex_.tok();
  std::string_view lit = t.text;
  // std::from_chars accepts a leading "-" but not a "+".
  if (!lit.empty() && lit.front() == '+') lit.remove_prefix(1);
  TStreamValue v;
  if (t.suffix == 'c') {
    v.Tag = TValueTag::Currency;
    if (!parse_currency(lit, v.Int)) lex_.fail("invalid currency value");
  } else if (t.suffix == 's') {
    // Parsed straight to float, so the decimal is rounded once. A literal too large for a float,
    // such as 1e39, fails through ec.
    float f = 0;
    auto [end, ec] = std::from_chars(lit.data(), lit.data() + lit.size(), f);
    if (ec != std::errc() || end != lit.data() + lit.size() || !std::isfinite(f))
      lex_.fail("invalid single value");
    v.Tag = TValueTag::Single;
    v.Real = f;
  } else if (t.suffix == 'd') {
    double d = 0;
    auto [end, ec] = std::from_chars(lit.data(), lit.data() + lit.size(), d);
    if (ec != std::errc() || end != lit.data() + lit.size() || !std::isfinite(d))
      lex_.fail("invalid real value");
    v.Tag = TValueTag::Date;
    v.Real = d;
  } else {
    // Straight to the nearest extended: through a double, 0.01 would lose its last 11 bits.
    v.Tag = TValueTag::Extended;
    if (!DecimalToExtended(lit, v.Ext)) lex_.fail("invalid real value");
    // Real must agree with Ext, because TStreamValue::ExtendedBits() ignores Ext when the two
    // differ.
    v.Real = ExtendedToDouble(v.Ext);
  }
  lex_.next();
  return v;
}

TStreamValue Parser::value() {
  const Token& t = lex_.tok();
  switch (t.kind) {
    case Tok::Integer: {
      TStreamValue v = TStreamValue::Integer(t.integer);
      lex_.next();
      return v;
    }
    case Tok::Real:
      return real_value();
    case Tok::String: {
      // Copied because next() replaces the token that t refers to.
      std::u16string units = t.units;
      lex_.next();
      while (lex_.is_symbol('+')) {
        lex_.next();
        if (lex_.tok().kind != Tok::String) lex_.fail("string expected");
        units += lex_.tok().units;
        lex_.next();
      }
      // The joined text picks the tag: a unit from 0x80 up makes it a WString; otherwise 255
      // characters still fit a String and 256 need an LString.
      bool ascii = true;
      for (char16_t u : units)
        ascii = ascii && u < 0x80;
      if (!ascii) {
        TStreamValue v = TStreamValue::OfTag(TValueTag::WString);
        v.Wide = std::move(units);
        return v;
      }
      TStreamValue v =
          TStreamValue::OfTag(units.size() <= 255 ? TValueTag::String : TValueTag::LString);
      v.Text.reserve(units.size());
      for (char16_t u : units)
        v.Text += static_cast<char>(u);
      return v;
    }
    case Tok::Ident: {
      // "end" closes the object; as a value it is almost surely a value left out.
      if (SameText(t.text, "end")) lex_.fail("value expected");
      TStreamValue v;
      if (SameText(t.text, "True"))
        v.Tag = TValueTag::True;
      else if (SameText(t.text, "False"))
        v.Tag = TValueTag::False;
      else if (SameText(t.text, "nil"))
        v.Tag = TValueTag::Nil;
      else if (SameText(t.text, "Null"))
        v.Tag = TValueTag::Null;
      else
        v = TStreamValue::Identifier(t.text);
      lex_.next();
      return v;
    }
    case Tok::Symbol:
      break;
    case Tok::End:
      lex_.fail("value expected");
  }
  TStreamValue v;
  if (lex_.is_symbol('[')) {
    v.Tag = TValueTag::Set;
    lex_.next();
    // "[]" is an empty set; after a comma another element is required, so "[a,]" fails.
    if (!lex_.is_symbol(']')) {
      for (;;) {
        v.Names.push_back(lex_.expect_ident("set element"));
        if (!lex_.is_symbol(',')) break;
        lex_.next();
      }
    }
    lex_.expect_symbol(']');
  } else if (lex_.is_symbol('(')) {
    enter();
    v.Tag = TValueTag::List;
    lex_.next();
    // At the end of the text value() fails, so an unclosed list cannot loop forever.
    while (!lex_.is_symbol(')')) {
      if (lex_.is_keyword("Null")) lex_.fail("a list cannot hold Null");
      v.Items.push_back(value());
    }
    lex_.next();
    --depth_;
  } else if (lex_.is_symbol('{')) {
    v.Tag = TValueTag::Binary;
    // Called with "{" still current, since next() would try to read the hexadecimal digits as
    // ordinary tokens.
    v.Bytes = lex_.binary();
  } else if (lex_.is_symbol('<')) {
    enter();
    v.Tag = TValueTag::Collection;
    lex_.next();
    while (!lex_.is_symbol('>')) {
      if (!lex_.is_keyword("item")) lex_.fail("'item' expected");
      lex_.next();
      TStreamItem item;
      // Index stays empty without a bracket, which keeps "item" distinct from "item [0]".
      if (lex_.is_symbol('[')) item.Index = order_modifier();
      while (!lex_.is_keyword("end")) {
        if (lex_.tok().kind == Tok::End) lex_.fail("'end' expected");
        item.Properties.push_back(property());
      }
      lex_.next();
      v.Collection.push_back(std::move(item));
    }
    lex_.next();
    --depth_;
  } else {
    lex_.fail("value expected");
  }
  return v;
}

}  // namespace

TStreamObject ParseObjectText(std::string_view text) {
  return Parser(text).root();
}

// Malformed text throws EParserError before anything is encoded.
std::vector<uint8_t> ObjectTextToBinary(std::string_view text) {
  return EncodeComponentStream(ParseObjectText(text));
}
