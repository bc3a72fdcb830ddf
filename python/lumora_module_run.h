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
  TLumoraPicture Input;
  std::optional<TLumoraPicture> Target;
};

struct TLumoraResult {
  int Width = 0;
  int Height = 0;
  std::unique_ptr<uint8_t[]> Rgba;  // Height x Width RGBA pixels with straight alpha
  // What the tools print as notes and the run went on regardless: clamped values, an ignored
  // target.
  std::vector<std::string> Notes;
};

// Runs the request. Bad names and values raise std::invalid_argument, and device failures
// std::runtime_error, with the tools' messages.
TLumoraResult RunRequest(const TLumoraRequest& request, TqfThreadPool& pool);

// Every registered filter with its category, in registry order.
std::vector<std::pair<std::string, TqfFilterRec>> DescribeFilters();
// The names of the devices this machine can run ("cpu", and "gl" when a context can be made).
std::vector<std::string> AvailableDevices();
