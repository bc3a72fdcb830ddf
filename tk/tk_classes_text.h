// The text form of component streams ("object Name: TClass ... end"): parser and printer, and
// conversions between the text and binary forms.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tk/tk_classes_values.h"

// Parses one root object and its children. Integers get the smallest signed width, reals the
// extended tag (a suffix s, c or d makes a single, currency or date), texts a short, long or wide
// string by their length and characters; True, False, nil and Null are their own tags, other
// names identifiers; [a, b] is a set, {hex} binary, ( ... ) a list and < item ... end > a
// collection. Raises EParserError with line and column.
TStreamObject ParseObjectText(std::string_view text);

// Prints a document in the text form; the parser reads the result back to the same tree for
// every tree it could have produced. Raises EReadError (with the value's stream offset) for
// contents that have no text form, such as a name that is not an identifier or a real that is not
// finite.
std::string PrintObjectText(const TStreamObject& root);

std::vector<uint8_t> ObjectTextToBinary(std::string_view text);
std::string ObjectBinaryToText(std::span<const uint8_t> data);
