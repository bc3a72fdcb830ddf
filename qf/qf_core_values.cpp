// Parameter record builders and the point and object value encodings.
#include "qf/qf_core.h"

#include <charconv>
#include <cstdint>

namespace {
constexpr std::string_view kPointPrefix = "qfpoint";
constexpr std::string_view kObjectPrefix = "qfobject";
}  // namespace

TqfValueRec MakeValueRec(std::string_view Name, std::string_view Desc, uint8_t ValueType,
                         TVariant Default, TVariant Min, TVariant Max) {
  TqfValueRec rec;
  rec.Name = Name;
  rec.Desc = Desc;
  rec.ValueType = ValueType;
  rec.Value = Default;
  rec.Min = std::move(Min);
  rec.Max = std::move(Max);
  rec.Default = std::move(Default);
  return rec;
}

TqfFilterRec MakeFilterRec(std::string_view Name, std::string_view Desc,
                           const TqfValueRecArray& Values) {
  return TqfFilterRec{std::string(Name), std::string(Desc), Values};
}

TVariant PointToVariant(float x, float y) {
  // Each coordinate is widened first, so a value that is not exact in 32 bits shows its
  // widened digits (0.1f is written 0.100000001490116).
  return TVariant(std::string(kPointPrefix) + FloatToStrG(static_cast<double>(x)) + ":" +
                  FloatToStrG(static_cast<double>(y)));
}

bool IsPointVariant(const TVariant& v) {
  return v.IsString() && v.Str().starts_with(kPointPrefix);
}

TqfPoint VariantToPoint(const TVariant& v) {
  if (!IsPointVariant(v)) return {};
  std::string_view rest = std::string_view(v.Str()).substr(kPointPrefix.size());
  const size_t colon = rest.find(':');
  // Without a colon the x part is empty, which is not a number either.
  std::string_view x = colon == std::string_view::npos ? std::string_view() : rest.substr(0, colon);
  std::string_view y = colon == std::string_view::npos ? rest : rest.substr(colon + 1);
  return TqfPoint{static_cast<float>(StrToFloat(x)), static_cast<float>(StrToFloat(y))};
}

TVariant ObjectToVariant(const TObject* obj) {
  return TVariant(std::string(kObjectPrefix) + std::to_string(reinterpret_cast<uintptr_t>(obj)));
}

bool IsObjectVariant(const TVariant& v) {
  return v.IsString() && v.Str().starts_with(kObjectPrefix);
}

TObject* VariantToObject(const TVariant& v) {
  if (!IsObjectVariant(v)) return nullptr;
  std::string_view digits = std::string_view(v.Str()).substr(kObjectPrefix.size());
  uintptr_t address = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), address);
  if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size())
    throw EConvertError("'" + std::string(digits) + "' is not a valid integer value");
  return reinterpret_cast<TObject*>(address);
}
