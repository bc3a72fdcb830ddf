// Number, point, rectangle and binding-value texts of the scene framework.
#include "kx/core/kx_scene_encodings.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <initializer_list>

#include "tk/tk_classes_handles.h"
#include "tk/tk_system.h"

namespace {

constexpr std::string_view kMethodPrefix = "kxmet";
constexpr std::string_view kObjectPrefix = "kxobj";

// Reads "(" n1 "," ... "," nN ")" into out[0..N-1]; false when the text is anything else.
template <size_t N>
bool parse_tuple(std::string_view text, float (&out)[N]) {
  text = TrimBlanks(text);
  if (text.size() < 2 || text.front() != '(' || text.back() != ')') return false;
  text = text.substr(1, text.size() - 2);
  for (size_t i = 0; i < N; ++i) {
    const size_t comma = text.find(',');
    if ((i + 1 < N) == (comma == std::string_view::npos)) return false;
    std::string_view part = TrimBlanks(text.substr(0, comma));
    if (!part.empty() && part.front() == '+') part.remove_prefix(1);
    double v = 0;
    auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), v);
    if (part.empty() || ec != std::errc() || end != part.data() + part.size()) return false;
    out[i] = static_cast<float>(v);
    if (comma != std::string_view::npos) text.remove_prefix(comma + 1);
  }
  return true;
}

bool parse_hex32(std::string_view s, uint32_t& v) {
  if (s.empty() || s.size() > 8) return false;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v, 16);
  return ec == std::errc() && end == s.data() + s.size();
}

}  // namespace

std::string FloatToText(double v) {
  if (std::isnan(v)) return "NAN";
  if (std::isinf(v)) return v > 0 ? "INF" : "-INF";
  char buf[512];
  if (v == std::trunc(v))
    std::snprintf(buf, sizeof buf, "%.0f", v);
  else
    std::snprintf(buf, sizeof buf, "%.3f", v);
  // snprintf follows the C locale, which this program never changes; a "," would still be wrong
  // in a stream, so make sure of the separator.
  std::string out(buf);
  for (char& c : out)
    if (c == ',') c = '.';
  if (out == "-0") out = "0";
  return out;
}

namespace {
// Joins numbers as "(a,b,...)". Appending piecewise also keeps gcc 12's -Wrestrict false
// positive about operator+ on a literal away.
std::string tuple_text(std::initializer_list<float> values) {
  std::string out = "(";
  for (float v : values) {
    if (out.size() > 1) out += ',';
    out += FloatToText(v);
  }
  out += ')';
  return out;
}
}  // namespace

std::string PointToText(const TkxPointF& p) {
  return tuple_text({p.X, p.Y});
}

TkxPointF TextToPoint(std::string_view text) {
  float v[2] = {};
  if (!parse_tuple(text, v)) return {};
  return {v[0], v[1]};
}

std::string RectToText(const TkxRectF& r) {
  return tuple_text({r.Left, r.Top, r.Right, r.Bottom});
}

TkxRectF TextToRect(std::string_view text) {
  float v[4] = {};
  if (!parse_tuple(text, v)) return {};
  return {v[0], v[1], v[2], v[3]};
}

std::string ColorToText(TkxColor c) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "#%08X", static_cast<unsigned>(c));
  return buf;
}

TkxColor TextToColor(std::string_view text) {
  if (text.empty()) return 0;
  if (text.front() == '#') {
    uint32_t v = 0;
    return parse_hex32(text.substr(1), v) ? v : 0;
  }
  TkxColor c = 0;
  return ColorKeywordToColor(text, c) ? c : 0;
}

TVariant MethodToBindingVariant(TObject* data, const TMethodEntry* code) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "kxmet%08X%08X",
                static_cast<unsigned>(HandleOf(data, THandleKind::Object)),
                static_cast<unsigned>(HandleOf(code, THandleKind::Method)));
  return TVariant(std::string(buf));
}

bool IsMethodBindingVariant(const TVariant& v) {
  return v.IsString() && v.Str().starts_with(kMethodPrefix);
}

TNotifyEvent BindingVariantToMethod(const TVariant& v) {
  // Characters 6-13 and 14-21 hold the digits; anything after them is not looked at.
  if (!IsMethodBindingVariant(v) || v.Str().size() < 21) return {};
  const std::string_view s = v.Str();
  uint32_t data = 0;
  uint32_t code = 0;
  if (!parse_hex32(s.substr(5, 8), data) || !parse_hex32(s.substr(13, 8), code)) return {};
  const auto* entry = static_cast<const TMethodEntry*>(HandleTarget(code, THandleKind::Method));
  const void* target = HandleTarget(data, THandleKind::Object);
  // A released handler object must not be called: the whole reference reads as null.
  if (!entry || (data != 0 && !target)) return {};
  return TNotifyEvent{static_cast<TObject*>(const_cast<void*>(target)), entry};
}

TVariant ObjectToBindingVariant(const TObject* obj) {
  return TVariant(std::string(kObjectPrefix) + std::to_string(reinterpret_cast<uintptr_t>(obj)));
}

bool IsObjectBindingVariant(const TVariant& v) {
  return v.IsString() && v.Str().starts_with(kObjectPrefix);
}

TObject* BindingVariantToObject(const TVariant& v) {
  if (!IsObjectBindingVariant(v)) return nullptr;
  const std::string_view digits = std::string_view(v.Str()).substr(kObjectPrefix.size());
  uintptr_t address = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), address);
  if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size()) return nullptr;
  return reinterpret_cast<TObject*>(address);
}
