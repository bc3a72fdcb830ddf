// Cross-check of two shader devices: the same filters or raw ARB programs on the same pictures,
// compared pixel by pixel, and a generator of random well-conditioned ARB programs.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "qf_test_support.h"
#include "tk/tk_variant.h"

// One run: a registered filter by name with parameters, or raw ARB passes with constants.
struct TqfCrossCheckJob {
  std::string Filter;  // registered filter name; empty for raw passes
  std::vector<std::pair<std::string, TVariant>> Params;
  std::vector<std::string> Passes;                // ARB texts, one per pass (1 to 4)
  std::map<int, std::array<float, 4>> Constants;  // register -> value, for raw passes
  bool Padded = false;                            // raw passes only
  // What to print when the job fails: the filter and its parameters, or the program texts.
  std::string Describe() const;
};

// Where two pictures differ most. Channels are named by byte order in memory: 0 blue, 1 green,
// 2 red, 3 alpha.
struct TqfPixelDiff {
  int MaxDiff = 0;
  int X = -1;
  int Y = -1;
  int Channel = -1;
  uint32_t A = 0;  // the two pixels there
  uint32_t B = 0;
  size_t Differing = 0;  // pixels that differ in any channel
  // The largest channel difference of every pixel, row by row.
  std::vector<uint8_t> PixelMax;
  // Pixels with a channel that differs by more than `tolerance` levels.
  size_t Beyond(int tolerance) const;
  std::string Describe() const;
};

TqfPixelDiff ComparePixels(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b,
                           int width);

struct TqfCrossCheckResult {
  // Not empty when the job could not run alike on both devices: no such device or filter, or
  // a program one device rejected (with its diagnostic).
  std::string Error;
  TqfPixelDiff Diff;
};

// Runs every job on a device of class `device_a`, then on one of class `device_b` (the
// singleton is replaced for each; it is left on a device of `device_b`), over the same input
// and target pictures, and compares the outputs. Both classes may be the same.
std::vector<TqfCrossCheckResult> CrossCheck(std::string_view device_a, std::string_view device_b,
                                            const std::vector<TqfCrossCheckJob>& jobs,
                                            TestPicture& input, TestPicture& target);

// Fills pictures with smooth content (gradients and gentle waves, varied alpha), so that
// bilinear sampling at any coordinate is well conditioned.
void FillCrossCheckPicture(TestPicture& picture, int seed);

// A random single-pass ARB fragment program for a width x height output: declarations of every
// kind, arithmetic, scalar and texture instructions, swizzles, negation, write masks and _SAT.
// Values stay within a few units of zero (a bound is tracked per temporary and _SAT applied
// where it would grow), and every discontinuous operation (KIL, CMP, SLT, SGE) compares a
// texture coordinate against a threshold midway between pixel centres, so the 8-bit results of
// two correct devices differ by rounding only.
TqfCrossCheckJob RandomArbProgram(std::mt19937& rng, int width, int height);
