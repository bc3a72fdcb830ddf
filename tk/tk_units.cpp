// Unit initialisation sequences with once-only guards, one per library.
#include "tk/tk_units.h"

// Starts units in table order and records each in started_, which Finalize unwinds from the back.
void TUnitTable::Initialize() {
  if (initialized_) return;
  // Set before the loop, so a unit that calls back into Initialize returns at once.
  initialized_ = true;
  try {
    for (const TUnit& unit : units_) {
      if (unit.Initialize) unit.Initialize();
      // Recorded only after success, so a unit that throws is not itself finalised.
      started_.push_back(&unit);
    }
  } catch (...) {
    Finalize();
    throw;
  }
}

void TUnitTable::Finalize() {
  while (!started_.empty()) {
    const TUnit* unit = started_.back();
    // Removed before its Finalize runs, so it cannot be finalised twice.
    started_.pop_back();
    if (unit->Finalize) unit->Finalize();
  }
  initialized_ = false;
}
