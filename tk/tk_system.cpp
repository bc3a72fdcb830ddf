// Root object class and ASCII text helpers.
#include "tk/tk_system.h"

#include <algorithm>

// Provides the root object's out-of-line destructor and text helpers that treat only ASCII letters
// as having case. Comparisons fold both sides through upper_ascii, so other bytes, including those
// of UTF-8 sequences, pass unchanged and the locale plays no part.
TObject::~TObject() = default;

namespace {
char upper_ascii(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}
}  // namespace

bool SameText(std::string_view a, std::string_view b) {
  // Sizes are tested first because std::equal takes no end for b and would read past a shorter
  // one.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return upper_ascii(x) == upper_ascii(y);
         });
}

int CompareText(std::string_view a, std::string_view b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    // Unsigned values put bytes from 0x80 up after ASCII, whether or not char is signed.
    const auto x = static_cast<unsigned char>(upper_ascii(a[i]));
    const auto y = static_cast<unsigned char>(upper_ascii(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  // With a common prefix the shorter text comes first: "ab" before "ABC".
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

std::string UpperCase(std::string_view a) {
  std::string out(a);
  std::transform(out.begin(), out.end(), out.begin(), upper_ascii);
  return out;
}

std::string LowerCase(std::string_view a) {
  std::string out(a);
  std::transform(out.begin(), out.end(), out.begin(), [](char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  });
  return out;
}

std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
    s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
    s.remove_suffix(1);
  return s;
}
