// The whole filter catalogue on the CPU device: what the golden description of the tools
// cannot see. Every registered filter is described by its row under its own name, an instance
// runs the row's passes with the row's texture and border, every pass compiles, and every
// parameter starts at its default. Names, classes, descriptions and parameter rows themselves are
// checked once, against tests/fixtures/describe.json (QfapplyDescribe in the tools' tests).
#include <gtest/gtest.h>

#include <string>

#include "qf/qf_arb.h"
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
