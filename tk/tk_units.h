// Unit initialisation and finalisation: an ordered table run once at start-up, reversed at
// shut-down.
#pragma once

#include <span>

struct TUnit {
  const char* Name;
  void (*Initialize)();  // may be null
  void (*Finalize)();    // may be null
};

// Runs the Initialize of every unit in table order, once: a second call while the units are
// started does nothing. When an initialisation throws, the units already started are finalised
// in reverse order and the error propagates.
void InitializeUnits(std::span<const TUnit> units);
// Runs the Finalize of every started unit in reverse order; nothing when none are started.
void FinalizeUnits();
bool UnitsInitialized();
