// Filters described by rows of data: name, description, parameter rows and pass programs. One
// descriptor class and one generic filter class serve every such filter; filters with their own
// PreparePass or CalcSize derive from TqfRowFilter and name their factory in the row.
#pragma once

#include <initializer_list>
#include <vector>

#include "qf/qf_shader.h"

// One parameter of a filter, in the order that fixes its constant register.
struct TqfParamRow {
  const char* Name;
  const char* Desc;
  TqfValueType ValueType;
  TVariant Default;
  TVariant Min;
  TVariant Max;
};

// The "Center" point of the effects that work around a point, in input pixels.
inline TqfParamRow qfCenterParam(const char* desc) {
  return {"Center",
          desc,
          qvPoint,
          PointToVariant(150, 150),
          PointToVariant(0, 0),
          PointToVariant(65535, 65535)};
}

class TqfFilterRow;
class TqfRowFilter;
using TqfRowFactory = TqfRowFilter* (*)(const TqfFilterRow& row);

// The class descriptor of a row-described filter.
class TqfFilterRow : public TqfFilterClass {
 public:
  TqfFilterRow(const char* class_name, const char* name, const char* desc,
               std::initializer_list<TqfParamRow> params, std::initializer_list<const char*> passes,
               const char* texture_name = "", bool padded_input = false,
               TqfRowFactory factory = nullptr);

  TqfFilter* Create() const override;
  void FilterAttr(TqfFilterRec& rec) const override;

  const char* Name() const { return name_; }
  const char* Desc() const { return desc_; }
  const std::vector<TqfParamRow>& Params() const { return params_; }
  // The ARB program text of each pass.
  const std::vector<TqfProgramPair>& Passes() const { return passes_; }
  const char* TextureName() const { return texture_name_; }
  bool PaddedInput() const { return padded_input_; }

 private:
  const char* name_;
  const char* desc_;
  std::vector<TqfParamRow> params_;
  std::vector<TqfProgramPair> passes_;
  const char* texture_name_;
  bool padded_input_;
  TqfRowFactory factory_;
};

// The filter a row describes: creates one shader per pass of the row and takes its resource
// texture and padding flag.
class TqfRowFilter : public TqfShaderFilter {
 public:
  explicit TqfRowFilter(const TqfFilterRow& row);
  const TqfFilterRow& Row() const { return row_; }

 private:
  const TqfFilterRow& row_;
};

// Factory for a row whose filter is the class T (derived from TqfRowFilter).
template <class T>
TqfRowFilter* qfCreateRowFilter(const TqfFilterRow& row) {
  return new T(row);
}
