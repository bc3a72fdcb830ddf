// Text helpers shared by the command-line tools.
#include "tools/common/tool_text.h"

#include <algorithm>
#include <cstdio>

#include "tk/tk_system.h"
#include "tk/tk_variant.h"

namespace {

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
    const size_t allowed = std::max<size_t>(2, std::max(wanted.size(), name.size()) / 3);
    if (distance <= allowed) scored.emplace_back(distance, name);
  }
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
  auto y = ParseNumber(text.substr(comma + 1));
  if (!x || !y) return std::nullopt;
  return std::make_pair(*x, *y);
}

std::optional<std::vector<double>> ParseVector4(std::string_view text) {
  std::vector<double> out;
  while (true) {
    const size_t comma = text.find(',');
    auto v = ParseNumber(text.substr(0, comma));
    if (!v) return std::nullopt;
    out.push_back(*v);
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
  }
  if (out.size() > 4) return std::nullopt;
  out.resize(4, 0.0);
  return out;
}

namespace {

// The length of the well-formed UTF-8 sequence at the start of `text`, or 0 when it is not one
// (a stray continuation byte, a truncated or overlong sequence, a surrogate, beyond U+10FFFF).
size_t utf8_sequence_length(std::string_view text) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(0);
  if (lead < 0x80) return 1;
  size_t length = 0;
  unsigned char low = 0x80;   // the range of the second byte, narrowed for the lead bytes
  unsigned char high = 0xBF;  // that would otherwise allow overlong forms or surrogates
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (text.size() < length || byte(1) < low || byte(1) > high) return 0;
  for (size_t i = 2; i < length; ++i)
    if (byte(i) < 0x80 || byte(i) > 0xBF) return 0;
  return length;
}

}  // namespace

std::string JsonString(std::string_view text) {
  std::string out = "\"";
  while (!text.empty()) {
    const char c = text.front();
    const size_t length = utf8_sequence_length(text);
    if (length == 0) {
      // JSON text is UTF-8: a byte that is not (a file name in another encoding) becomes the
      // replacement character rather than making the whole line unreadable.
      out += "\\ufffd";
      text.remove_prefix(1);
      continue;
    }
    if (length > 1) {
      out += text.substr(0, length);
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
    text.remove_prefix(length);
  }
  return out + "\"";
}
