// Chains of filters: steps, each a filter with its own settings, run one after another over a
// picture in one call, giving the last step's result.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "qf/qf_core.h"

// A failure of one step of a chain. The message starts with the step's name (StepName).
class EqfChainError : public std::runtime_error {
 public:
  EqfChainError(size_t step, const std::string& message)
      : std::runtime_error(message), Step(step) {}
  size_t Step;
};

// A filter whose Apply runs its steps in order: the first reads Input, each next one the output
// picture of the one before, as that filter left it (premultiplied, of the input's picture kind),
// so nothing is converted or encoded between steps. Output is the last step's result. Every step
// but the last writes into one of two pictures by turns, so a chain of any length holds
// three pictures besides its input; they and the result are kept between runs, so a chain run
// over picture after picture of one size allocates nothing after the first. A failed run leaves
// no Output.
class TqfChainFilter final : public TqfFilter {
 public:
  TqfChainFilter();
  ~TqfChainFilter() override;

  // Adds a step running a new filter of `cls` (owned by the chain) and returns that filter, for
  // its parameters and its Target to be set.
  TqfFilter& AddStep(const TqfFilterClass& cls);
  size_t StepCount() const { return steps_.size(); }
  TqfFilter& Step(size_t index) { return *steps_.at(index); }
  // How messages name a step: "steps[1] (Swirl)", counted from 0.
  std::string StepName(size_t index) const;

  // Called before each step runs, with its input set: the caller's checks of the step's settings
  // against the picture it is given. What it throws ends the run as it is.
  std::function<void(size_t index, TqfFilter& step)> CheckStep;

  // Runs every step. A step that fails or gives no picture raises EqfChainError naming it.
  void Apply() override;

 private:
  std::vector<std::unique_ptr<TqfFilter>> steps_;
  TObject* spare_[2] = {};  // owned: the steps' pictures between runs
};
