// What the Python module asks of the effects library, in plain C++: runs of a named filter or
// of a user's program over RGBA pictures, the catalogue and the devices. Runs on the worker.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "qf/qf_core.h"
#include "tools/common/tool_recipe.h"

class TkxBitmap;
class TqfThreadPool;

// A picture the caller holds: Height rows of Width RGBA pixels with straight alpha, no padding.
struct TLumoraPicture {
  const uint8_t* Rgba = nullptr;
  int Width = 0;
  int Height = 0;
};

// One run: a registered filter by name, or a user's ARB program text.
struct TLumoraRequest {
  std::string Filter;
  std::optional<std::string> Program;
  // Parameter name and value text, as the tools' --set PARAM=VALUE takes them.
  std::vector<std::pair<std::string, std::string>> Settings;
  // Local parameter index and "x,y,z,w" text, as the tools' --local N=X,Y,Z,W takes them.
  std::vector<std::pair<int64_t, std::string>> Locals;
  std::string Device;
  int Threads = 0;  // of the CPU device; 0: one per core
  TLumoraPicture Input;
  std::optional<TLumoraPicture> Target;
};

// A run of a recipe's steps over one picture.
struct TLumoraRecipeRequest {
  ToolRecipe Recipe;
  std::string Device;
  int Threads = 0;
  TLumoraPicture Input;
};

struct TLumoraResult {
  int Width = 0;
  int Height = 0;
  std::unique_ptr<uint8_t[]> Rgba;  // Height x Width RGBA pixels with straight alpha
  // What the tools print as notes and the run went on regardless: clamped values, an ignored
  // target.
  std::vector<std::string> Notes;
};

// Runs requests, keeping what a series of runs over pictures of one size can reuse: the last
// named filter (its result picture with it) and the input and target pictures. Fresh blocks of
// that size cost more than the filters themselves, every page of them faulted in anew.
class TLumoraRunner {
 public:
  TLumoraRunner();
  ~TLumoraRunner();
  // Runs the request. Bad names and values raise std::invalid_argument, and device failures
  // std::runtime_error, with the tools' messages.
  TLumoraResult Run(const TLumoraRequest& request);
  // Runs the recipe as qfapply --recipe does; a recipe's mistakes raise std::invalid_argument
  // naming the step.
  TLumoraResult RunRecipe(const TLumoraRecipeRequest& request);

 private:
  // Selects the device and its threads for a run.
  void prepare_device(const std::string& device, int threads);
  // Runs `filter` over the input already set and gives its result as straight RGBA.
  TLumoraResult read_result(TqfFilter& filter, TLumoraResult result);

  // The filter of the class, as freshly made: the kept one with its parameters set back to their
  // defaults and no target, or a new one.
  TqfFilter& filter_of(const TqfFilterClass& cls);

  std::unique_ptr<TqfThreadPool> pool_;  // converts pictures beside the device's own threads
  std::unique_ptr<TqfFilter> filter_;
  std::unique_ptr<TkxBitmap> input_;
  std::unique_ptr<TkxBitmap> target_;
  int threads_ = 0;  // the CPU device's thread count as last set; 0: one per core
};

// Every registered filter with its category, in registry order.
std::vector<std::pair<std::string, TqfFilterRec>> DescribeFilters();
// The names of the devices this machine can run ("cpu", and "gl" when a context can be made).
std::vector<std::string> AvailableDevices();
