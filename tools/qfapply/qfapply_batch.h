// qfapply's batch form: one filter with the same settings over many picture files, written
// under their own names into one folder, side by side on every core.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kx/picture/kx_scene_codec.h"
#include "qf/qf_core.h"

struct TBatchJob {
  std::vector<std::string> Inputs;  // picture files, as the user named them
  std::string OutputDir;            // made when missing
  std::string Format;               // every output's format; empty: each input's own
  int Jobs = 0;                     // pictures at a time; 0: one per core
  bool Json = false;                // one result line per picture on standard output
  // This run's share of Inputs: every ShardCount-th one from the ShardIndex-th. Outputs are
  // planned over all of them, so that a name that another share writes first is refused here
  // as it would be in one run over all inputs.
  size_t ShardIndex = 0;
  size_t ShardCount = 1;
  // A new filter with the job's settings, on the calling thread's shader device. Called once
  // per worker thread, and once per picture run on the process's device.
  std::function<std::unique_ptr<TqfFilter>()> MakeFilter;
  // Runs the filter over the picture and writes the result to `output` in `format`; gives the
  // result's size. Raises with a clear message on any failure.
  std::function<TkxImageSize(TqfFilter& filter, std::unique_ptr<TkxBitmap> input,
                             const std::string& output, const std::string& format)>
      Run;
};

// Pictures of this many pixels and more run one at a time on the process's device with all its
// threads, so that only one such picture is in memory at once; smaller ones run side by side,
// one per core, each on a single-threaded device of its own (their decoding and encoding cannot
// be split over cores, so running several at once is what keeps every core busy).
constexpr int64_t kBatchBigPixels = int64_t{2048} * 2048;

// Runs the job; failed pictures are reported (standard error, and the JSON line) and skipped.
// Returns how many failed. Raises for what stops the whole job (the output folder cannot be
// made).
size_t RunBatch(const TBatchJob& job);
