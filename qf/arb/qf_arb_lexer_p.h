// Tokens of ARB fragment program text, with the line and column each starts at.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

enum class TArbToken : uint8_t { Ident, Number, Punct, DotDot, End };

struct TArbLexeme {
  TArbToken Kind = TArbToken::End;
  std::string_view Text;  // the characters of the token
  double Value = 0;       // Number: its value
  bool Integer = false;   // Number: written without fraction or exponent
  uint32_t Line = 1;
  uint32_t Column = 1;
};

// Splits the text after the "!!ARBfp1.0" header into tokens. Comments (# to the end of the line)
// and white space separate tokens. On a character that starts no token, returns false with the
// position and message in `error` ("LINE:COL: message").
bool ArbTokenize(std::string_view text, std::vector<TArbLexeme>& tokens, std::string& error);

// "LINE:COL: message".
std::string ArbDiagnostic(uint32_t line, uint32_t column, std::string_view message);
