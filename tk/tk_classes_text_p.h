// What the lexer, parser and printer of the text form of component streams share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tk/tk_classes_errors.h"
#include "tk/tk_system.h"

namespace tk_text {

// A name the parser reads back as one identifier token: parts of letters, digits and "_" that
// do not start with a digit, joined by dots.
bool is_identifier(std::string_view s);

enum class Tok { End, Ident, Integer, Real, String, Symbol };

struct Token {
  Tok kind = Tok::End;
  std::string text;      // identifier, or the number's literal without its suffix
  char suffix = 0;       // real suffix: 's', 'c', 'd' or 0
  char symbol = 0;       // Symbol
  std::u16string units;  // String
  int64_t integer = 0;   // Integer
  int line = 1;
  int column = 1;
};

class Lexer {
 public:
  explicit Lexer(std::string_view text) : s_(text) { next(); }

  const Token& tok() const { return tok_; }

  [[noreturn]] void fail(const std::string& reason) const {
    throw EParserError(reason, tok_.line, tok_.column);
  }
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
  int column() const { return static_cast<int>(pos_ - line_start_) + 1; }
  void skip_blanks();
  void lex_number();
  void lex_string();

  std::string_view s_;
  size_t pos_ = 0;
  size_t line_start_ = 0;
  int line_ = 1;
  Token tok_;
};

}  // namespace tk_text
