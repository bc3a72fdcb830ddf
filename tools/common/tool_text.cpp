// Text helpers shared by the command-line tools.
#include "tools/common/tool_text.h"

#include <algorithm>
#include <cstdio>

#include "tk/tk_system.h"
#include "tk/tk_utf8.h"
#include "tk/tk_variant.h"

namespace {

// Computes the Levenshtein distance over upper-cased copies while keeping a single row of the
// table. After pass i, row[j] is the cost of turning the first i bytes of x into the first j bytes
// of y, so "blr" against "Blur" gives 1.
size_t edit_distance(std::string_view a, std::string_view b) {
  const std::string x = UpperCase(a);
  const std::string y = UpperCase(b);
  std::vector<size_t> row(y.size() + 1);
  for (size_t j = 0; j <= y.size(); ++j)
    row[j] = j;
  for (size_t i = 1; i <= x.size(); ++i) {
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= y.size(); ++j) {
      // Saved before the overwrite, because the next column needs the previous row's value as its
      // diagonal.
      const size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (x[i - 1] == y[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[y.size()];
}

}  // namespace

std::vector<std::string> ClosestNames(std::string_view wanted,
                                      const std::vector<std::string>& names, size_t most) {
  std::vector<std::pair<size_t, std::string>> scored;
  const std::string upper_wanted = UpperCase(wanted);
  for (const std::string& name : names) {
    // A name that contains what was typed ("blur" in "GaussianBlur") is a good suggestion even
    // when the edit distance is large.
    const bool contains =
        !wanted.empty() && UpperCase(name).find(upper_wanted) != std::string::npos;
    const size_t distance = contains ? 1 : edit_distance(wanted, name);
    // The limit is a third of the longer text, but at least 2: a 12-byte name allows 4 edits. A
    // containing name scores 1, so it passes whatever its length.
    const size_t allowed = std::max<size_t>(2, std::max(wanted.size(), name.size()) / 3);
    if (distance <= allowed) scored.emplace_back(distance, name);
  }
  // Stability keeps names of equal distance in the order the caller listed them.
  std::stable_sort(scored.begin(), scored.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<std::string> out;
  for (size_t i = 0; i < scored.size() && i < most; ++i)
    out.push_back(scored[i].second);
  return out;
}

std::optional<double> ParseNumber(std::string_view text) {
  try {
    return StrToFloat(text);
  } catch (const EConvertError&) {
    return std::nullopt;
  }
}

std::optional<std::pair<double, double>> ParsePair(std::string_view text) {
  const size_t comma = text.find(',');
  if (comma == std::string_view::npos) return std::nullopt;
  auto x = ParseNumber(text.substr(0, comma));
  // Only the first comma splits, so a further one stays in this part and is left to ParseNumber.
  auto y = ParseNumber(text.substr(comma + 1));
  if (!x || !y) return std::nullopt;
  return std::make_pair(*x, *y);
}

std::optional<std::vector<double>> ParseVector4(std::string_view text) {
  std::vector<double> out;
  while (true) {
    const size_t comma = text.find(',');
    // Without a comma, the npos count takes the whole rest, so the last component is parsed here
    // too.
    auto v = ParseNumber(text.substr(0, comma));
    if (!v) return std::nullopt;
    out.push_back(*v);
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
  }
  // Checked before the resize, which would otherwise silently drop a fifth number. "1,2" becomes
  // 1, 2, 0, 0.
  if (out.size() > 4) return std::nullopt;
  out.resize(4, 0.0);
  return out;
}

std::string JsonString(std::string_view text) {
  std::string out = "\"";
  while (!text.empty()) {
    const char c = text.front();
    const TUtf8Char ch = DecodeUtf8(text);
    if (!ch.Valid) {
      // JSON text is UTF-8: a byte that is not (a file name in another encoding) becomes the
      // replacement character rather than making the whole line unreadable.
      out += "\\ufffd";
    } else if (ch.Length > 1) {
      out += text.substr(0, ch.Length);
    } else if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned>(c));
      out += buf;
    } else {
      out += c;
    }
    // The loop ends only if Length is at least 1, for invalid bytes too.
    text.remove_prefix(ch.Length);
  }
  return out + "\"";
}
