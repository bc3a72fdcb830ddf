// The whole filter catalogue on the CPU device: what the golden description of the tools
// cannot see. Every registered filter is described by its row under its own name, an instance
// runs the row's passes with the row's texture and border, every pass compiles, every parameter
// starts at its default, and values out of bounds are clamped to them. Names, classes,
// descriptions and parameter rows themselves are checked once, against
// tests/fixtures/describe.json (QfapplyDescribe in the tools' tests).
#include <gtest/gtest.h>

#include <string>

#include "qf/arb/qf_arb.h"
#include "qf_cat_test_support.h"

namespace {

class CatalogueRowsTest : public CatalogueTest {};

}  // namespace

TEST_F(CatalogueRowsTest, EveryFilterRunsItsRowOnTheDevice) {
  TStringList categories;
  GetFilterCategories(categories);
  size_t filters = 0;
  for (const std::string& category : categories.Items()) {
    TStringList names;
    GetFiltersByCategory(category, names);
    for (const std::string& name : names.Items()) {
      SCOPED_TRACE(name);
      ++filters;
      const TqfFilterClass* cls = FindFilterClass(name);
      ASSERT_NE(cls, nullptr);
      const auto* row = dynamic_cast<const TqfFilterRow*>(cls);
      ASSERT_NE(row, nullptr);
      TqfFilterRec rec;
      cls->FilterAttr(rec);
      EXPECT_EQ(rec.Name, name);
      for (const TqfValueRec& v : rec.Values) {
        SCOPED_TRACE(v.Name);
        EXPECT_EQ(v.Value.VarType(), v.Default.VarType());
        EXPECT_TRUE(v.Value == v.Default) << v.Value.AsString();
      }

      std::unique_ptr<TqfFilter> filter(cls->Create());
      auto* shader = dynamic_cast<TqfShaderFilter*>(filter.get());
      ASSERT_NE(shader, nullptr);
      EXPECT_EQ(shader->PassCount, static_cast<int>(row->Passes().size()));
      EXPECT_EQ(shader->TextureName, row->TextureName());
      EXPECT_EQ(shader->PaddedInput, row->PaddedInput());
      for (int pass = 1; pass <= shader->PassCount; ++pass) {
        std::string error;
        EXPECT_NE(ArbCompile(row->Passes()[static_cast<size_t>(pass - 1)].ARBCode, error), nullptr)
            << "pass " << pass << ": " << error;
        EXPECT_NE(shader->Shaders[pass], 0u)
            << "pass " << pass << ": " << ShaderDevice()->LastError();
      }
    }
  }
  EXPECT_EQ(filters, 57u);
}

TEST_F(CatalogueRowsTest, ValuesOutOfBoundsAreClampedToThem) {
  const struct {
    const char* Filter;
    const char* Param;
    double Set;
    double Held;
  } rows[] = {
      // The Gaussian never divides by zero.
      {"GaussianBlur", "BlurAmount", 0, 0.01},
      {"GaussianBlur", "BlurAmount", 50, 10},
      {"ColorKeyAlpha", "ColorKey", 2, 1},
      // Swirl's strength accepts negative values; the clamp applies the minimum first.
      {"Swirl", "Strength", -100, -70},
      {"FadeTransition", "Progress", 250, 100},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(row.Filter) + "." + row.Param);
    std::unique_ptr<TqfFilter> filter = create(row.Filter);
    ASSERT_NE(filter, nullptr);
    filter->SetValue(row.Param, row.Set);
    EXPECT_EQ(filter->GetValue(row.Param).AsDouble(), row.Held);
  }
}
