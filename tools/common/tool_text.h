// Text helpers shared by the command-line tools: name suggestions, value texts, JSON strings.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Up to `most` names closest to `wanted` by edit distance ignoring ASCII case, nearest first;
// names too far away to be a plausible typo are left out.
std::vector<std::string> ClosestNames(std::string_view wanted,
                                      const std::vector<std::string>& names, size_t most = 3);

// "x,y" (blanks allowed around the numbers, "." as decimal separator) as two numbers.
std::optional<std::pair<double, double>> ParsePair(std::string_view text);
// A whole number text as a real ("1.5", "-2", "1e3"); nothing when it is not one.
std::optional<double> ParseNumber(std::string_view text);
// Up to four comma-separated numbers; missing components are 0.
std::optional<std::vector<double>> ParseVector4(std::string_view text);

// `text` as a JSON string literal, quotes included; bytes that are not well-formed UTF-8 become
// U+FFFD, so that the literal is valid JSON whatever a file name holds.
std::string JsonString(std::string_view text);
