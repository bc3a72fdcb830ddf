// Lexer of the text form of component streams: names, numbers, strings, symbols, binary digits.
#include "tk/tk_classes_text_p.h"

#include <charconv>

#include "tk/tk_utf8.h"

namespace tk_text {

namespace {

// Splits component text into tokens, one per call of next(), which skips blanks, records the start
// position and picks the rule for a name, number, string or symbol from the first character. The
// current token sits in tok_ with pos_ just behind it. binary() relies on that: called while "{"
// is current, it reads raw digits from pos_ and then calls next() itself. is_identifier() applies
// the name rule to a finished string and has to agree with next() on what a name is.
bool is_alpha(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}
bool is_digit(char c) {
  return c >= '0' && c <= '9';
}
bool is_hex(char c) {
  return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
// Valid only for characters that is_hex accepts; the 0x20 bit maps 'F' to 'f', which gives 15.
int hex_value(char c) {
  if (is_digit(c)) return c - '0';
  return (c | 0x20) - 'a' + 10;
}

}  // namespace

bool is_identifier(std::string_view s) {
  if (s.empty()) return false;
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
  // Still being at the start of a part here means that the name ends in a dot.
  return !part_start;
}

void Lexer::skip_blanks() {
  while (pos_ < s_.size()) {
    const char c = s_[pos_];
    if (c == '\n') {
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
  // Drops everything of the previous token; the fresh kind is what the caller sees if no text is
  // left.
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
        // Taken only when another part follows, so "Form1.Ok" is one name, while the dot in
        // "Form1.2" is left over and rejected.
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
    lex_number();
  } else if (c == '\'' || c == '#') {
    lex_string();
  } else if (std::string_view("=:[](){}<>,+").find(c) != std::string_view::npos) {
    tok_.kind = Tok::Symbol;
    tok_.symbol = c;
    ++pos_;
  } else {
    // Built by appending: gcc 12 at -O3 takes "#" + std::to_string(...) for an overlapping copy
    // (-Wrestrict).
    std::string shown = "'";
    if (c >= 32 && c < 127)
      shown += c;
    else
      shown.append("#").append(std::to_string(static_cast<unsigned char>(c)));
    fail_here("unexpected character " + shown + "'");
  }
}

void Lexer::lex_number() {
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
    // A negative number may be one larger in magnitude, since INT64_MIN has no positive
    // counterpart.
    if (v > static_cast<uint64_t>(INT64_MAX) + (negative ? 1 : 0)) fail("integer out of range");
    tok_.kind = Tok::Integer;
    tok_.integer = negative ? static_cast<int64_t>(0 - v) : static_cast<int64_t>(v);
    return;
  }
  bool real = false;
  while (pos_ < s_.size() && is_digit(s_[pos_]))
    ++pos_;
  if (pos_ + 1 < s_.size() && s_[pos_] == '.' && is_digit(s_[pos_ + 1])) {
    real = true;
    ++pos_;
    while (pos_ < s_.size() && is_digit(s_[pos_]))
      ++pos_;
  }
  if (pos_ < s_.size() && (s_[pos_] == 'e' || s_[pos_] == 'E')) {
    // Looks ahead with p and moves pos_ only once a digit is found, so "2e+" is not half consumed
    // but fails the check for trailing characters.
    size_t p = pos_ + 1;
    if (p < s_.size() && (s_[p] == '+' || s_[p] == '-')) ++p;
    if (p < s_.size() && is_digit(s_[p])) {
      real = true;
      pos_ = p;
      while (pos_ < s_.size() && is_digit(s_[pos_]))
        ++pos_;
    }
  }
  // Excludes the suffix, which is stored separately and in lower case: "1.5S" gives "1.5" and 's'.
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
  // std::from_chars does not accept a plus sign.
  if (digits.front() == '+') digits.remove_prefix(1);
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), tok_.integer);
  if (ec != std::errc() || end != digits.data() + digits.size()) fail("integer out of range");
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
      // The digit count is checked because "#" or "#$" may stand alone; an overflow shows up in
      // ec, and larger codes have no UTF-16 form.
      if (pos_ == digits || ec != std::errc() || v > 0x10FFFF) fail_here("invalid character code");
      AppendUtf16(tok_.units, static_cast<char32_t>(v));
      continue;
    }
    ++pos_;
    for (;;) {
      // Tested before each character, so a missing quote is reported on its own line instead of
      // swallowing the following ones.
      if (pos_ >= s_.size() || s_[pos_] == '\n' || s_[pos_] == '\r')
        fail_here("unterminated string");
      if (s_[pos_] == '\'') {
        if (pos_ + 1 < s_.size() && s_[pos_ + 1] == '\'') {
          // A doubled quote stands for one quote character and keeps the string open.
          tok_.units += u'\'';
          pos_ += 2;
          continue;
        }
        ++pos_;
        break;
      }
      // Any other character is one UTF-8 sequence, which must be well-formed.
      const TUtf8Char ch = DecodeUtf8(s_.substr(pos_));
      if (!ch.Valid) fail_here("invalid UTF-8 in string");
      AppendUtf16(tok_.units, ch.CodePoint);
      pos_ += ch.Length;
    }
  }
}

std::vector<uint8_t> Lexer::binary() {
  // The current token is the "{"; its end is where the raw digits start.
  std::vector<uint8_t> out;
  // The pending first digit of a byte, with -1 for none. It survives skip_blanks(), so a byte may
  // be split by blanks or a line break.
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
  // Makes the token behind the "}" current, as after any other value.
  next();
  return out;
}

}  // namespace tk_text
