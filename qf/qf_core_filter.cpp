// TqfFilter: construction from the class description, and its name and index channels.
#include "qf/qf_core.h"

namespace {
constexpr std::string_view kInput = "Input";
constexpr std::string_view kOutput = "Output";
constexpr std::string_view kTarget = "Target";
}  // namespace

TqfFilter::TqfFilter(const TqfFilterClass& cls) : class_(&cls) {
  TqfFilterRec rec;
  cls.FilterAttr(rec);
  Values = std::move(rec.Values);
  Values.push_back(MakeValueRec(kInput, "", qvObject, "", "", ""));
  Values.push_back(MakeValueRec(kOutput, "", qvObject, "", "", ""));
}

TqfFilter::~TqfFilter() {
  delete Output;
}

int TqfFilter::IndexOf(std::string_view name) const {
  for (size_t i = 0; i < Values.size(); ++i)
    if (SameText(Values[i].Name, name)) return static_cast<int>(i);
  return -1;
}

TqfValueRec* TqfFilter::record_at(int index) {
  if (index < 0 || static_cast<size_t>(index) >= Values.size()) return nullptr;
  return &Values[static_cast<size_t>(index)];
}

TVariant TqfFilter::GetValue(std::string_view name) {
  return GetValueAt(IndexOf(name));
}

void TqfFilter::SetValue(std::string_view name, const TVariant& value) {
  SetValueAt(IndexOf(name), value);
}

TVariant TqfFilter::GetValueAt(int index) {
  TqfValueRec* rec = record_at(index);
  if (!rec) return {};
  if (!SameText(rec->Name, kOutput)) return rec->Value;
  // Reading the result runs the filter when a parameter changed since the last run; a read made
  // while the run is in progress must not start a second one.
  if (!Applying && Modified) Apply();
  if (!Output) return {};
  rec->Value = ObjectToVariant(Output);
  return rec->Value;
}

void TqfFilter::SetValueAt(int index, const TVariant& value) {
  TqfValueRec* rec = record_at(index);
  if (!rec) return;
  switch (rec->ValueType) {
    case qvFloat:
      if (value.IsNumeric()) {
        // The lower bound is applied first, so a range with Min > Max ends at Max.
        TVariant v = value;
        if (v.AsDouble() < rec->Min.AsDouble()) v = rec->Min;
        if (v.AsDouble() > rec->Max.AsDouble()) v = rec->Max;
        rec->Value = v;
      }
      break;
    case qvPoint:
      if (IsPointVariant(value)) rec->Value = value;
      break;
    case qvColor:
      rec->Value = value;
      break;
    case qvObject:
      if (IsObjectVariant(value)) {
        // The result picture belongs to the filter: an object written to it changes nothing.
        if (SameText(rec->Name, kOutput)) return;
        rec->Value = value;
        if (SameText(rec->Name, kInput)) Input = VariantToObject(value);
        if (SameText(rec->Name, kTarget)) Target = VariantToObject(value);
      }
      break;
    default:
      break;
  }
  Modified = true;
}
