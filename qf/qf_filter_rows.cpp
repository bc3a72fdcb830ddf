// The row-described filter descriptor and the generic filter built from a row.
#include "qf/qf_filter_rows.h"

#include <cassert>

// Turns a row of data into a descriptor whose Create builds filters from it. Character pointers
// are kept, not copied, and each filter refers back to its row, so the strings must outlive the
// descriptor and the descriptor its filters.
TqfFilterRow::TqfFilterRow(const char* class_name, const char* name, const char* desc,
                           std::initializer_list<TqfParamRow> params,
                           std::initializer_list<const char*> passes, const char* texture_name,
                           bool padded_input, TqfRowFactory factory)
    : TqfFilterClass(class_name),
      name_(name),
      desc_(desc),
      params_(params),
      texture_name_(texture_name),
      padded_input_(padded_input),
      factory_(factory) {
  assert(passes.size() >= 1 && passes.size() <= TqfShaderFilter::kMaxPasses &&
         "a filter has 1 to 10 passes");
  for (const char* text : passes)
    passes_.push_back({text});
}

TqfFilter* TqfFilterRow::Create() const {
  return factory_ ? factory_(*this) : new TqfRowFilter(*this);
}

void TqfFilterRow::FilterAttr(TqfFilterRec& rec) const {
  TqfValueRecArray values;
  values.reserve(params_.size());
  // Order matters: PreparePass uploads the value at position i to register i.
  for (const TqfParamRow& p : params_)
    values.push_back(MakeValueRec(p.Name, p.Desc, p.ValueType, p.Default, p.Min, p.Max));
  rec = MakeFilterRec(name_, desc_, values);
}

TqfRowFilter::TqfRowFilter(const TqfFilterRow& row) : TqfShaderFilter(row), row_(row) {
  // Shaders are made on the calling thread's device, so constructing a filter can bring the
  // default device into being.
  CreatePasses(row.Passes());
  TextureName = row.TextureName();
  PaddedInput = row.PaddedInput();
}
