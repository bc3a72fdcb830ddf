// Lexer of ARB fragment program text: identifiers, numbers, punctuation and "..".
#include "qf/arb/qf_arb_lexer_p.h"

#include <cerrno>
#include <cstdlib>

namespace {

bool is_alpha(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '$';
}
bool is_digit(char c) {
  return c >= '0' && c <= '9';
}
bool is_alnum(char c) {
  return is_alpha(c) || is_digit(c);
}

}  // namespace

std::string ArbDiagnostic(uint32_t line, uint32_t column, std::string_view message) {
  return std::to_string(line) + ":" + std::to_string(column) + ": " + std::string(message);
}

// Makes one pass over the text and gives each token a view into it, so `text` must outlive
// `tokens`. On failure `tokens` keeps whatever was read before the bad character.
bool ArbTokenize(std::string_view text, std::vector<TArbLexeme>& tokens, std::string& error) {
  tokens.clear();
  uint32_t line = 1;
  size_t line_start = 0;
  size_t i = 0;
  const size_t n = text.size();
  // Reads past the end give '\0', which matches no digit, letter or punctuation, so the lookaheads
  // below need no bounds checks.
  auto at = [&](size_t k) { return k < n ? text[k] : '\0'; };
  while (i < n) {
    const char c = text[i];
    if (c == '\n') {
      ++line;
      line_start = ++i;
      continue;
    }
    if (c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v') {
      ++i;
      continue;
    }
    // The newline itself is left in place, so that the branch above still counts the line.
    if (c == '#') {
      while (i < n && text[i] != '\n')
        ++i;
      continue;
    }
    TArbLexeme lex;
    lex.Line = line;
    // Columns count bytes from 1: the first byte of a line has i == line_start and gets column 1.
    lex.Column = static_cast<uint32_t>(i - line_start + 1);
    const size_t start = i;
    if (is_alpha(c)) {
      while (i < n && is_alnum(text[i]))
        ++i;
      lex.Kind = TArbToken::Ident;
    } else if (is_digit(c) || (c == '.' && is_digit(at(i + 1)))) {
      bool integer = true;
      while (i < n && is_digit(text[i]))
        ++i;
      // "1..3" is a range: the first dot belongs to "..", not to the number.
      if (at(i) == '.' && at(i + 1) != '.') {
        integer = false;
        ++i;
        while (i < n && is_digit(text[i]))
          ++i;
      }
      if ((at(i) == 'e' || at(i) == 'E') &&
          (is_digit(at(i + 1)) ||
           ((at(i + 1) == '+' || at(i + 1) == '-') && is_digit(at(i + 2))))) {
        integer = false;
        // Skips the 'e' and the sign or digit after it. Without a digit there is no exponent: "2e"
        // gives the number 2 and then the name "e".
        i += 2;
        while (i < n && is_digit(text[i]))
          ++i;
      }
      // Texture targets "1D", "2D", "3D" start with a digit but are names.
      if (integer && i - start == 1 && at(i) == 'D' && !is_alnum(at(i + 1))) {
        ++i;
        lex.Kind = TArbToken::Ident;
      } else {
        lex.Kind = TArbToken::Number;
        lex.Integer = integer;
        // strtod needs a terminated string, which a view into the text is not.
        const std::string digits(text.substr(start, i - start));
        errno = 0;
        lex.Value = std::strtod(digits.c_str(), nullptr);
        // Overflow stops here, as in 1e400, while a value that underflows to exactly 0, such as
        // 1e-400, is kept as 0.
        if (errno == ERANGE && lex.Value != 0) {
          error = ArbDiagnostic(lex.Line, lex.Column, "number out of range");
          return false;
        }
      }
    } else if (c == '.' && at(i + 1) == '.') {
      i += 2;
      lex.Kind = TArbToken::DotDot;
    } else if (c == ',' || c == ';' || c == '.' || c == '[' || c == ']' || c == '{' || c == '}' ||
               c == '=' || c == '-' || c == '+') {
      ++i;
      lex.Kind = TArbToken::Punct;
    } else {
      // Plain char may be signed, so bytes from 0x80 up would otherwise be printed as negative
      // numbers.
      const auto byte = static_cast<unsigned char>(c);
      error = ArbDiagnostic(lex.Line, lex.Column,
                            byte >= 0x20 && byte < 0x7F
                                ? "unexpected character '" + std::string(1, c) + "'"
                                : "unexpected byte " + std::to_string(byte));
      return false;
    }
    lex.Text = text.substr(start, i - start);
    tokens.push_back(lex);
    // END closes the program (no name may be END): whatever follows is not program text.
    if (lex.Kind == TArbToken::Ident && lex.Text == "END") break;
  }
  // The closing token keeps the list from being empty; the parser's lookahead stops on it.
  TArbLexeme end;
  end.Kind = TArbToken::End;
  end.Line = line;
  end.Column = static_cast<uint32_t>(n - line_start + 1);
  tokens.push_back(end);
  return true;
}
