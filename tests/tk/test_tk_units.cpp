// The unit table runs once in order and unwinds in reverse, also when a unit fails to start,
// and a library's table can start the table of a library it stands on.
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "tk/tk_units.h"

namespace {
std::string g_log;

const TUnit kInnerUnits[] = {
    {"i", [] { g_log += "+i"; }, [] { g_log += "-i"; }},
};
TUnitTable g_inner(kInnerUnits);
}  // namespace

TEST(Units, InitialiseOnceInOrderAndFinaliseInReverse) {
  g_log.clear();
  const TUnit units[] = {
      {"a", [] { g_log += "+a"; }, [] { g_log += "-a"; }},
      {"b", nullptr, [] { g_log += "-b"; }},
      {"c", [] { g_log += "+c"; }, nullptr},
  };
  TUnitTable table(units);
  table.Initialize();
  table.Initialize();
  EXPECT_TRUE(table.Initialized());
  table.Finalize();
  table.Finalize();
  EXPECT_EQ(g_log, "+a+c-b-a");
  EXPECT_FALSE(table.Initialized());
}

TEST(Units, FailedStartUnwindsTheStartedUnits) {
  g_log.clear();
  const TUnit units[] = {
      {"a", [] { g_log += "+a"; }, [] { g_log += "-a"; }},
      {"bad", [] { throw std::runtime_error("no"); }, [] { g_log += "-bad"; }},
      {"c", [] { g_log += "+c"; }, [] { g_log += "-c"; }},
  };
  TUnitTable table(units);
  EXPECT_THROW(table.Initialize(), std::runtime_error);
  EXPECT_EQ(g_log, "+a-a");
  EXPECT_FALSE(table.Initialized());
}

TEST(Units, ALibraryStartsTheOneItStandsOnFirstAndStopsItLast) {
  const TUnit outer_units[] = {
      {"inner", [] { g_inner.Initialize(); }, [] { g_inner.Finalize(); }},
      {"o", [] { g_log += "+o"; }, [] { g_log += "-o"; }},
  };
  TUnitTable outer(outer_units);
  g_log.clear();
  outer.Initialize();
  outer.Finalize();
  EXPECT_EQ(g_log, "+i+o-o-i");
  // Started on its own before, the inner library is not started twice; its own table stays
  // the one guard.
  g_log.clear();
  g_inner.Initialize();
  outer.Initialize();
  EXPECT_TRUE(g_inner.Initialized());
  outer.Finalize();
  EXPECT_EQ(g_log, "+i+o-o-i");
  EXPECT_FALSE(g_inner.Initialized());
}
