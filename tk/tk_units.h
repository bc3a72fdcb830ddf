// Unit initialisation and finalisation: each library's ordered table, run once at start-up and
// reversed at shut-down.
#pragma once

#include <span>
#include <vector>

struct TUnit {
  const char* Name;
  void (*Initialize)();  // may be null
  void (*Finalize)();    // may be null
};

// One library's start-up table and whether it is started. A unit may be another library's
// start-up (its table's Initialize and Finalize), so a library starts the ones it stands on
// first and takes them down last.
class TUnitTable {
 public:
  explicit TUnitTable(std::span<const TUnit> units) : units_(units) {}
  TUnitTable(const TUnitTable&) = delete;
  TUnitTable& operator=(const TUnitTable&) = delete;

  // Runs the Initialize of every unit in table order, once: a second call while the units are
  // started does nothing. When an initialisation throws, the units already started are finalised
  // in reverse order and the error propagates.
  void Initialize();
  // Runs the Finalize of every started unit in reverse order; nothing when none are started.
  void Finalize();
  bool Initialized() const { return initialized_; }

 private:
  std::span<const TUnit> units_;
  std::vector<const TUnit*> started_;
  bool initialized_ = false;
};
