// The unit table runs once in order and unwinds in reverse, also when a unit fails to start.
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "tk/tk_units.h"

namespace {
std::string g_log;
}

TEST(Units, InitialiseOnceInOrderAndFinaliseInReverse) {
  g_log.clear();
  const TUnit units[] = {
      {"a", [] { g_log += "+a"; }, [] { g_log += "-a"; }},
      {"b", nullptr, [] { g_log += "-b"; }},
      {"c", [] { g_log += "+c"; }, nullptr},
  };
  InitializeUnits(units);
  InitializeUnits(units);
  EXPECT_TRUE(UnitsInitialized());
  FinalizeUnits();
  FinalizeUnits();
  EXPECT_EQ(g_log, "+a+c-b-a");
  EXPECT_FALSE(UnitsInitialized());
}

TEST(Units, FailedStartUnwindsTheStartedUnits) {
  g_log.clear();
  const TUnit units[] = {
      {"a", [] { g_log += "+a"; }, [] { g_log += "-a"; }},
      {"bad", [] { throw std::runtime_error("no"); }, [] { g_log += "-bad"; }},
      {"c", [] { g_log += "+c"; }, [] { g_log += "-c"; }},
  };
  EXPECT_THROW(InitializeUnits(units), std::runtime_error);
  EXPECT_EQ(g_log, "+a-a");
  EXPECT_FALSE(UnitsInitialized());
}
