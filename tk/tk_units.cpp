// Unit initialisation sequence with once-only guards.
#include "tk/tk_units.h"

#include <vector>

namespace {
std::vector<TUnit> g_started;
bool g_initialized = false;
}  // namespace

void InitializeUnits(std::span<const TUnit> units) {
  if (g_initialized) return;
  g_initialized = true;
  try {
    for (const TUnit& unit : units) {
      if (unit.Initialize) unit.Initialize();
      g_started.push_back(unit);
    }
  } catch (...) {
    FinalizeUnits();
    throw;
  }
}

void FinalizeUnits() {
  while (!g_started.empty()) {
    TUnit unit = g_started.back();
    g_started.pop_back();
    if (unit.Finalize) unit.Finalize();
  }
  g_initialized = false;
}

bool UnitsInitialized() {
  return g_initialized;
}
