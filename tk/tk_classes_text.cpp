// Lexer, parser and printer of the text form of component streams.
#include "tk/tk_classes_text.h"

#include <charconv>
#include <cmath>

#include "tk/tk_classes_binary.h"
#include "tk/tk_classes_extended.h"
#include "tk/tk_system.h"

namespace {

// Turns the text form of a component into a TStreamObject tree and such a tree back into text, and
// joins both to the binary codec. Parser pulls tokens from Lexer, which holds a single current
// token, and descends recursively through objects, properties and values with one depth counter
// for the nested forms. Printer walks the tree in the same shape, appends to one string and
// refuses names that are not identifier tokens. The lexer's rules and the printer's output depend
// on each other, so a change to one form has to be made on both sides.
bool is_alpha(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}
bool is_digit(char c) {
  return c >= '0' && c <= '9';
}
bool is_hex(char c) {
  return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
// Expects a character that is_hex accepts. Setting bit 0x20 folds upper case to lower, so one
// subtraction serves both: 'C' becomes 'c', and 'c' - 'a' + 10 is 12.
int hex_value(char c) {
  if (is_digit(c)) return c - '0';
  return (c | 0x20) - 'a' + 10;
}

// A name the parser reads back as one identifier token: parts of letters, digits and "_" that
// do not start with a digit, joined by dots.
bool is_identifier(std::string_view s) {
  if (s.empty()) return false;
  // True at the start and after each dot, where a digit or another dot is refused. Ending in this
  // state means a trailing dot, so "A.B1" passes while "A..B", "A." and "1A" do not.
  bool part_start = true;
  for (char c : s) {
    if (c == '.') {
      if (part_start) return false;
      part_start = true;
    } else if (is_alpha(c) || (!part_start && is_digit(c))) {
      part_start = false;
    } else {
      return false;
    }
  }
  return !part_start;
}

// ---- lexer ----

enum class Tok { End, Ident, Integer, Real, String, Symbol };

// The kind decides which of the other fields hold data; the rest keep their defaults. End is the
// default kind, which is what remains when there is no more text.
struct Token {
  Tok kind = Tok::End;
  std::string text;      // identifier, or the number's literal without its suffix
  char suffix = 0;       // real suffix: 's', 'c', 'd' or 0
  char symbol = 0;       // Symbol
  std::u16string units;  // String
  int64_t integer = 0;   // Integer
  // Where the token starts, counted from 1. fail() reports this place even though the lexer has
  // already moved past the token.
  int line = 1;
  int column = 1;
};

// Keeps exactly one token: tok_ is the current one and pos_ stands just behind it. The text is
// viewed, not copied, so the caller's buffer must outlive the lexer. The constructor reads the
// first token, so it can already throw.
class Lexer {
 public:
  explicit Lexer(std::string_view text) : s_(text) { next(); }

  // Refers to the one token slot, which next() overwrites; callers must copy what they need before
  // they advance.
  const Token& tok() const { return tok_; }

  [[noreturn]] void fail(const std::string& reason) const {
    throw EParserError(reason, tok_.line, tok_.column);
  }
  // Reports the reading position instead of the token's start, which is closer to the trouble
  // inside a long string or binary value.
  [[noreturn]] void fail_here(const std::string& reason) const {
    throw EParserError(reason, line_, column());
  }

  bool is_symbol(char c) const { return tok_.kind == Tok::Symbol && tok_.symbol == c; }
  bool is_keyword(std::string_view kw) const {
    return tok_.kind == Tok::Ident && SameText(tok_.text, kw);
  }
  void expect_symbol(char c) {
    if (!is_symbol(c)) fail(std::string("'") + c + "' expected");
    next();
  }
  std::string expect_ident(const char* what) {
    if (tok_.kind != Tok::Ident) fail(std::string(what) + " expected");
    std::string out = tok_.text;
    next();
    return out;
  }

  void next();
  // Reads the hexadecimal digits of a binary value after its "{" up to the closing "}".
  std::vector<uint8_t> binary();

 private:
  // Counts bytes, not characters: a tab is one column and a two-byte UTF-8 letter is two.
  int column() const { return static_cast<int>(pos_ - line_start_) + 1; }
  void skip_blanks();
  void lex_number();
  void lex_string();
  void append_code_point(uint32_t cp);

  std::string_view s_;
  size_t pos_ = 0;
  size_t line_start_ = 0;
  int line_ = 1;
  Token tok_;
};

void Lexer::skip_blanks() {
  while (pos_ < s_.size()) {
    const char c = s_[pos_];
    if (c == '\n') {
      // line_ and line_start_ must change together, since column() measures from line_start_. In a
      // CR LF pair the CR is skipped as a blank and only the LF counts a line.
      ++pos_;
      ++line_;
      line_start_ = pos_;
    } else if (c == ' ' || c == '\t' || c == '\r') {
      ++pos_;
    } else {
      break;
    }
  }
}

void Lexer::next() {
  skip_blanks();
  // Clears the suffix, units and number of the previous token and sets the kind to End, so that
  // further calls at the end of the text keep yielding End.
  tok_ = Token{};
  tok_.line = line_;
  tok_.column = column();
  if (pos_ >= s_.size()) return;
  const char c = s_[pos_];
  if (is_alpha(c)) {
    const size_t start = pos_;
    while (pos_ < s_.size()) {
      if (is_alpha(s_[pos_]) || is_digit(s_[pos_])) {
        ++pos_;
      } else if (s_[pos_] == '.' && pos_ + 1 < s_.size() && is_alpha(s_[pos_ + 1])) {
        // A dot joins two parts only when a letter or "_" follows. Otherwise it stays unread and
        // the next call rejects it, because "." is not among the symbols.
        ++pos_;
      } else {
        break;
      }
    }
    tok_.kind = Tok::Ident;
    tok_.text = s_.substr(start, pos_ - start);
  } else if (is_digit(c) || c == '$' ||
             ((c == '-' || c == '+') && pos_ + 1 < s_.size() &&
              (is_digit(s_[pos_ + 1]) || s_[pos_ + 1] == '$'))) {
    // A sign belongs to a number only directly before a digit or "$". A lone "+" becomes the
    // symbol that joins strings; a lone "-" is an unexpected character.
    lex_number();
  } else if (c == '\'' || c == '#') {
    lex_string();
  } else if (std::string_view("=:[](){}<>,+").find(c) != std::string_view::npos) {
    tok_.kind = Tok::Symbol;
    tok_.symbol = c;
    ++pos_;
  } else {
    fail_here(std::string("unexpected character '") +
              (c >= 32 && c < 127 ? std::string(1, c)
                                  : "#" + std::to_string(static_cast<unsigned char>(c))) +
              "'");
  }
}

void Lexer::lex_number() {
  // next() has already seen a digit or "$", perhaps after a sign, so the first reads of s_[pos_]
  // need no bounds test.
  const size_t start = pos_;
  bool negative = false;
  if (s_[pos_] == '-' || s_[pos_] == '+') negative = s_[pos_++] == '-';
  if (s_[pos_] == '$') {
    ++pos_;
    const size_t digits = pos_;
    while (pos_ < s_.size() && is_hex(s_[pos_]))
      ++pos_;
    uint64_t v = 0;
    auto [end, ec] = std::from_chars(s_.data() + digits, s_.data() + pos_, v, 16);
    if (pos_ == digits || ec != std::errc()) fail("invalid hexadecimal number");
    // The negative range reaches one further: "-$8000000000000000" has the magnitude 2^63, and the
    // unsigned 0 - v gives the bits of INT64_MIN without signed overflow.
    if (v > static_cast<uint64_t>(INT64_MAX) + (negative ? 1 : 0)) fail("integer out of range");
    tok_.kind = Tok::Integer;
    tok_.integer = negative ? static_cast<int64_t>(0 - v) : static_cast<int64_t>(v);
    return;
  }
  bool real = false;
  while (pos_ < s_.size() && is_digit(s_[pos_]))
    ++pos_;
  // The point is taken only with a digit behind it, and the exponent below only with digits of its
  // own. "1." and "1e" therefore stop after the "1" and end in the "invalid number" check.
  if (pos_ + 1 < s_.size() && s_[pos_] == '.' && is_digit(s_[pos_ + 1])) {
    real = true;
    ++pos_;
    while (pos_ < s_.size() && is_digit(s_[pos_]))
      ++pos_;
  }
  if (pos_ < s_.size() && (s_[pos_] == 'e' || s_[pos_] == 'E')) {
    size_t p = pos_ + 1;
    if (p < s_.size() && (s_[p] == '+' || s_[p] == '-')) ++p;
    if (p < s_.size() && is_digit(s_[p])) {
      real = true;
      pos_ = p;
      while (pos_ < s_.size() && is_digit(s_[pos_]))
        ++pos_;
    }
  }
  // Cut before the suffix is consumed, so that the conversions see only the number: "12.5c" gives
  // the text "12.5" and the suffix 'c'. A suffix alone is enough for a Real, as in "5d".
  tok_.text = s_.substr(start, pos_ - start);
  if (pos_ < s_.size() && (s_[pos_] == 's' || s_[pos_] == 'c' || s_[pos_] == 'd' ||
                           s_[pos_] == 'S' || s_[pos_] == 'C' || s_[pos_] == 'D')) {
    real = true;
    tok_.suffix = static_cast<char>(s_[pos_++] | 0x20);
  }
  if (pos_ < s_.size() && (is_alpha(s_[pos_]) || is_digit(s_[pos_]) || s_[pos_] == '.'))
    fail_here("invalid number");
  if (real) {
    tok_.kind = Tok::Real;
    return;
  }
  tok_.kind = Tok::Integer;
  std::string_view digits = tok_.text;
  // std::from_chars accepts a leading "-" but not a "+".
  if (digits.front() == '+') digits.remove_prefix(1);
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), tok_.integer);
  if (ec != std::errc() || end != digits.data() + digits.size()) fail("integer out of range");
}

void Lexer::append_code_point(uint32_t cp) {
  if (cp >= 0x10000) {
    // Builds a surrogate pair: 0x1F600 less 0x10000 is 0xF600, which gives 0xD83D and 0xDE00.
    tok_.units += static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
    tok_.units += static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
  } else {
    tok_.units += static_cast<char16_t>(cp);
  }
}

// Quoted parts and #N character codes, written without blanks between them, form one string.
void Lexer::lex_string() {
  tok_.kind = Tok::String;
  while (pos_ < s_.size() && (s_[pos_] == '\'' || s_[pos_] == '#')) {
    if (s_[pos_] == '#') {
      ++pos_;
      uint64_t v = 0;
      const bool hex = pos_ < s_.size() && s_[pos_] == '$';
      if (hex) ++pos_;
      const size_t digits = pos_;
      while (pos_ < s_.size() && (hex ? is_hex(s_[pos_]) : is_digit(s_[pos_])))
        ++pos_;
      auto [end, ec] = std::from_chars(s_.data() + digits, s_.data() + pos_, v, hex ? 16 : 10);
      if (pos_ == digits || ec != std::errc() || v > 0x10FFFF) fail_here("invalid character code");
      append_code_point(static_cast<uint32_t>(v));
      continue;
    }
    ++pos_;
    for (;;) {
      // A quoted part has to close on its own line; longer texts are continued with "+" between
      // strings, which Parser::value joins.
      if (pos_ >= s_.size() || s_[pos_] == '\n' || s_[pos_] == '\r')
        fail_here("unterminated string");
      if (s_[pos_] == '\'') {
        if (pos_ + 1 < s_.size() && s_[pos_ + 1] == '\'') {
          tok_.units += u'\'';
          pos_ += 2;
          continue;
        }
        ++pos_;
        break;
      }
      // One UTF-8 sequence.
      size_t len = 1;
      // The lead byte gives the length of the sequence. A stray continuation byte gets length 1
      // and is left to IsValidUtf8, and the size test catches a sequence cut off by the end of the
      // text, where substr returns less than asked.
      const auto b = static_cast<unsigned char>(s_[pos_]);
      if (b >= 0xF0)
        len = 4;
      else if (b >= 0xE0)
        len = 3;
      else if (b >= 0xC0)
        len = 2;
      std::string_view seq = s_.substr(pos_, len);
      if (seq.size() != len || !IsValidUtf8(seq)) fail_here("invalid UTF-8 in string");
      tok_.units += Utf8ToUtf16(seq);
      pos_ += len;
    }
  }
}

std::vector<uint8_t> Lexer::binary() {
  // The current token is the "{"; its end is where the raw digits start.
  std::vector<uint8_t> out;
  // Holds the first digit of a byte, or -1 between bytes. Blanks may stand anywhere, even between
  // the two digits, so "{0A 1F}" gives 0x0A and 0x1F; a digit still pending at the "}" is an
  // error.
  int high = -1;
  for (;;) {
    skip_blanks();
    if (pos_ >= s_.size()) fail_here("'}' expected");
    const char c = s_[pos_];
    if (c == '}') break;
    if (!is_hex(c)) fail_here("hexadecimal digit expected");
    ++pos_;
    if (high < 0) {
      high = hex_value(c);
    } else {
      out.push_back(static_cast<uint8_t>(high << 4 | hex_value(c)));
      high = -1;
    }
  }
  if (high >= 0) fail_here("odd number of hexadecimal digits");
  ++pos_;
  // Only now does the current token move on from the "{", so the caller finds the token behind the
  // "}".
  next();
  return out;
}

// ---- parser ----

class Parser {
 public:
  explicit Parser(std::string_view text) : lex_(text) {}

  TStreamObject root() {
    TStreamObject obj = object();
    if (lex_.tok().kind != Tok::End) lex_.fail("end of file expected");
    return obj;
  }

 private:
  // Counts objects, lists and collections together, which bounds the recursion on deeply nested
  // text. Each successful call is matched by a --depth_ where the construct closes; an exception
  // ends the whole parse, so the count needs no unwinding.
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

// Reads the "[n]" behind an object's class or the word "item". The value is held to 32 bits
// although it travels in an int64_t.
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
  // The role of the first name is known only from the token after it: in "object Ok: TButton" it
  // is the component's name, in "object TButton" it is the class.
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
  // "end" is tested first so that it is not taken for a property name. Properties and children may
  // be mixed in the text but go into two lists, so their order relative to each other is not kept;
  // Printer::object writes the properties first.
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
  // The result is the amount times 10000: "12.5" gives 125000 and "-0.05" gives -500. Exponents
  // and more than four decimals are refused instead of rounded, and scaled is written only on
  // success.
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
  // Runs for four places whatever the literal has, counting absent decimals as 0; this is what
  // scales the amount. "-922337203685477.5808" lands exactly on INT64_MIN.
  for (size_t i = 0; i < 4; ++i) {
    const int d = i < frac.size() ? frac[i] - '0' : 0;
    if (__builtin_mul_overflow(v, 10, &v) || __builtin_add_overflow(v, sign * d, &v)) return false;
  }
  scaled = v;
  return true;
}

TStreamValue Parser::real_value() {
  const Token& t = lex_.tok();
  // A view into the current token, so the conversions must be finished before next() replaces that
  // token.
  std::string_view lit = t.text;
  if (!lit.empty() && lit.front() == '+') lit.remove_prefix(1);
  TStreamValue v;
  if (t.suffix == 'c') {
    v.Tag = TValueTag::Currency;
    if (!parse_currency(lit, v.Int)) lex_.fail("invalid currency value");
  } else if (t.suffix == 's') {
    // Converted straight to float, since going through double could round twice. v.Real holds each
    // float exactly, and Printer::real narrows it back.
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
      // Copied because next() overwrites the token. With "+" the parts become one value; two
      // strings without it, as in a list, stay two values.
      std::u16string units = t.units;
      lex_.next();
      while (lex_.is_symbol('+')) {
        lex_.next();
        if (lex_.tok().kind != Tok::String) lex_.fail("string expected");
        units += lex_.tok().units;
        lex_.next();
      }
      // One unit from 0x80 up makes the whole text a WString, whatever its length. Otherwise the
      // length decides: 255 characters are still a String, 256 an LString.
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
    if (!lex_.is_symbol(']')) {
      for (;;) {
        // A comma commits to another element, so "[a,]" fails here, while "[]" never enters the
        // loop.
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
    // Items follow one another without commas. The end of the text needs no test of its own,
    // because value() raises an error there.
    while (!lex_.is_symbol(')')) {
      if (lex_.is_keyword("Null")) lex_.fail("a list cannot hold Null");
      v.Items.push_back(value());
    }
    lex_.next();
    --depth_;
  } else if (lex_.is_symbol('{')) {
    v.Tag = TValueTag::Binary;
    // The "{" must still be current here. Calling next() first would lex the digits as numbers and
    // names, and "0A" would fail as an invalid number.
    v.Bytes = lex_.binary();
  } else if (lex_.is_symbol('<')) {
    enter();
    v.Tag = TValueTag::Collection;
    lex_.next();
    while (!lex_.is_symbol('>')) {
      if (!lex_.is_keyword("item")) lex_.fail("'item' expected");
      lex_.next();
      TStreamItem item;
      // Without brackets Index stays unset, which the printer tells apart from an explicit "[0]".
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

// ---- printer ----

class Printer {
 public:
  std::string out;

  void object(const TStreamObject& obj, int indent);

 private:
  void pad(int indent) { out.append(static_cast<size_t>(indent) * 2, ' '); }
  // Component, class, property, set element and identifier names pass through here and are checked
  // before they are appended.
  void name(const std::string& s, size_t offset, const char* what) {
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
  // The text has room for one keyword, so "inherited" wins if both flags are set.
  out += (obj.Flags & ffInherited) ? "inherited " : (obj.Flags & ffInline) ? "inline " : "object ";
  if (!obj.Name.empty()) {
    name(obj.Name, obj.Offset, "component name");
    out += ": ";
  }
  name(obj.ClassName, obj.Offset, "class name");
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
  // Writes the shortest digits that read back to the same value. A single must be narrowed first:
  // 0.1f printed as a double would come out as 0.10000000149011612.
  auto [end, ec] = suffix == 's' ? std::to_chars(buf, buf + sizeof buf, static_cast<float>(r))
                                 : std::to_chars(buf, buf + sizeof buf, r);
  (void)ec;  // 64 bytes hold any shortest form
  std::string text(buf, end);
  // Without a point or an exponent the parser would read an integer.
  if (text.find_first_of(".e") == std::string::npos) text += ".0";
  out += text;
  if (suffix) out += suffix;
}

void Printer::string_units(const std::u16string& units, bool wide) {
  // The loop would write nothing for an empty string, leaving the property without a value.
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
  // Switches between quoted runs and #N codes without blanks, as the lexer requires for one
  // string: it's followed by a line feed prints as 'it''s'#10.
  for (size_t i = 0; i < units.size(); ++i) {
    const char16_t u = units[i];
    if (u >= 32 && u < 127) {
      open();
      out += static_cast<char>(u);
      if (u == '\'') out += '\'';
    } else if (wide && u >= 0xA0 && (u < 0xD800 || u > 0xDFFF)) {
      open();
      out += Utf16ToUtf8(std::u16string_view(&units[i], 1));
    } else if (wide && u >= 0xD800 && u <= 0xDBFF && i + 1 < units.size() &&
               units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
      open();
      // Both halves are converted together, since half a pair has no UTF-8 form; the ++i then
      // skips the second half.
      out += Utf16ToUtf8(std::u16string_view(&units[i], 2));
      ++i;
    } else {
      // Reached by control characters, by 127 to 159 and by unpaired surrogates, and without wide
      // by everything from 127 up.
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
      out += std::to_string(v.Int);
      break;
    case TValueTag::Extended: {
      const TExtended80 x = v.ExtendedBits();
      // Bytes 8 and 9 hold the sign and the 15 exponent bits. With the sign masked off, an
      // exponent of all ones means an infinity or a NaN of either sign.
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
      // Negated as unsigned, because the magnitude of INT64_MIN does not fit into int64_t.
      const uint64_t mag =
          v.Int < 0 ? 0 - static_cast<uint64_t>(v.Int) : static_cast<uint64_t>(v.Int);
      std::string frac = std::to_string(mag % 10000);
      // The zeros in front carry the place value: 10050 leaves 50, padded to "0050" and trimmed to
      // "005", so it prints as 1.005c. One decimal is kept, as in 3.0c.
      frac.insert(0, 4 - frac.size(), '0');
      while (frac.size() > 1 && frac.back() == '0')
        frac.pop_back();
      out += (v.Int < 0 ? "-" : "") + std::to_string(mag / 10000) + "." + frac + "c";
      break;
    }
    case TValueTag::String:
    case TValueTag::LString: {
      std::u16string units;
      // Going through unsigned char prevents sign extension: byte 0xE9 becomes 233 and prints as
      // #233, not as 0xFFE9.
      for (char c : v.Text)
        units += static_cast<char16_t>(static_cast<unsigned char>(c));
      string_units(units, false);
      break;
    }
    case TValueTag::WString:
      string_units(v.Wide, true);
      break;
    case TValueTag::Utf8String:
      // Printed like a wide string; the text does not record the UTF-8 tag, so the parser gives it
      // one of the other string tags.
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
        name(v.Names[i], v.Offset, "set element");
      }
      out += ']';
      break;
    case TValueTag::Binary: {
      static constexpr char kHex[] = "0123456789ABCDEF";
      out += '{';
      for (size_t i = 0; i < v.Bytes.size(); ++i) {
        // Also true for the first byte, so the digits start on their own line in rows of 32 bytes,
        // while empty data prints as {}. Lexer::binary skips these breaks.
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
        // The break also separates the items: 'a' and 'b' printed without a blank would be 'a''b',
        // which reads back as the single string a'b.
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

TStreamObject ParseObjectText(std::string_view text) {
  return Parser(text).root();
}

std::string PrintObjectText(const TStreamObject& root) {
  Printer p;
  p.object(root, 0);
  // A member of a local is not moved implicitly on return; std::move avoids copying the whole
  // text.
  return std::move(p.out);
}

// Both conversions go through the TStreamObject tree, so errors of the parser, printer and codec
// pass straight to the caller.
std::vector<uint8_t> ObjectTextToBinary(std::string_view text) {
  return EncodeComponentStream(ParseObjectText(text));
}

std::string ObjectBinaryToText(std::span<const uint8_t> data) {
  return PrintObjectText(DecodeComponentStream(data));
}
