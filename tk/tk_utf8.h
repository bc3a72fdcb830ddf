// UTF-8: the validating decoder of one sequence, the encoders, the UTF-8 <-> UTF-16 conversions.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The character that takes the place of what is not well-formed text.
inline constexpr char32_t kReplacementChar = 0xFFFD;

// One UTF-8 sequence as DecodeUtf8 reads it.
struct TUtf8Char {
  char32_t CodePoint = 0;  // U+FFFD when not Valid; 0 for an empty text
  size_t Length = 0;       // bytes taken: 1 to 4, 1 when not Valid, 0 for an empty text
  bool Valid = false;
};

// Decodes the sequence at the start of `s`. Only a well-formed sequence is valid: one that is
// not truncated, with no overlong form, no surrogate (U+D800 to U+DFFF) and nothing above
// U+10FFFF. Anything else gives U+FFFD and takes one byte, so that a loop over a text always
// progresses, loses no well-formed character after a bad byte, and puts one U+FFFD in place of
// each byte that belongs to no well-formed sequence.
TUtf8Char DecodeUtf8(std::string_view s);

// Appends `cp` (at most U+10FFFF) as UTF-8, or as UTF-16 with a surrogate pair above U+FFFF.
void AppendUtf8(std::string& out, char32_t cp);
void AppendUtf16(std::u16string& out, char32_t cp);

// UTF-8 <-> UTF-16 at the stream boundary. Invalid input becomes U+FFFD: in UTF-8 each byte that
// belongs to no well-formed sequence, in UTF-16 each lone surrogate.
std::u16string Utf8ToUtf16(std::string_view s);
std::string Utf16ToUtf8(std::u16string_view s);
// True when s is well-formed UTF-8.
bool IsValidUtf8(std::string_view s);
