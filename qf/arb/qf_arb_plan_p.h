// The SIMD engine's plan of a decoded program: the kernel table, steps that each compute whole
// rows from plain rows, and the passes that build them.
#pragma once

#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "qf/arb/qf_arb_decoded_p.h"

enum class TArbKernel : uint8_t {
#define ARB_KERNEL(name, sources, outputs, shape) name,
#include "qf/arb/qf_arb_kernels.def"
#undef ARB_KERNEL
};
enum class TArbKernelShape : uint8_t { Lane, Fetch, Kill };

struct TArbKernelInfo {
  const char* Name;
  int Sources;  // rows read, in the kernel's order
  int Outputs;  // rows written
  TArbKernelShape Shape;
};

inline constexpr TArbKernelInfo kArbKernels[] = {
#define ARB_KERNEL(name, sources, outputs, shape) {#name, sources, outputs, TArbKernelShape::shape},
#include "qf/arb/qf_arb_kernels.def"
#undef ARB_KERNEL
};

constexpr const TArbKernelInfo& ArbKernelInfo(TArbKernel kernel) {
  return kArbKernels[static_cast<size_t>(kernel)];
}

// Where the four channels of a texture fetch go: stored, or handed straight to the multiply
// (MUL), multiply-add (MAD) or sum (ADD) that consumes them when nothing else reads them.
enum class TArbFuse : uint8_t { None, Mul, Mad, Add };

// When a step runs. Most run for every block; FirstRow steps compute only what ends in the
// column taps that fetches keep for a whole range of rows, or values of the pixel's column alone
// that the engine keeps (TArbPlan::ColumnRowStart); FirstVector steps compute only what
// ends in the row coordinate of such fetches, the same in every lane, so one vector of lanes
// is enough.
enum class TArbRuns : uint8_t { EveryBlock, FirstRow, FirstVector };

constexpr int16_t kArbNoTapSlot = -1;
constexpr int32_t kArbNoColumnRows = INT32_MAX;

// What a Tex or Txp step does beyond sampling.
struct TArbFetch {
  uint8_t Unit = 0;
  // Tex whose u depends on the pixel's column only and v on its row only (blur taps and most
  // other offsets of fragment.texcoord): the slot where the engine keeps the column taps, which
  // are then the same on every row.
  int16_t TapSlot = kArbNoTapSlot;
  // A fused fetch writes Dst[c] = channel c * Weight[c] (+ Addend[c] for Mad), or channel c +
  // Addend[c] for Add, each product and sum rounded as the separate instructions round them,
  // saturated when FuseSaturate.
  TArbFuse Fuse = TArbFuse::None;
  bool FuseSaturate = false;
  bool UniformWeights = false;  // every Weight row holds one value in all lanes (blur weights)
  int32_t Weight[4] = {};
  int32_t Addend[4] = {};
  // The program's last step, a fetch whose four channels are result.color as they stand: it
  // writes the result's packed words, which storing its channels would give, in their place.
  bool Words = false;
};

// One step: the kernel over rows. Rows are register rows of the decoded program or rows the
// plan adds after them.
struct TArbStep {
  TArbKernel Kernel = TArbKernel::Mov;
  bool Saturate = false;
  TArbRuns Runs = TArbRuns::EveryBlock;
  // A FirstVector step whose result, the same in every lane, is read in every lane: its first
  // vector is copied across the block.
  bool Splat = false;
  int32_t Dst[4] = {};  // ArbKernelInfo(Kernel).Outputs of them
  int32_t Src[8] = {};  // ArbKernelInfo(Kernel).Sources of them
  TArbFetch Fetch;      // Fetch kernels only
};

// A row that holds uniform float `Uniform` (negated or not) in every lane.
struct TArbUniformRow {
  int32_t Row = 0;
  int32_t Uniform = 0;
  bool Negate = false;
};

// A program whose result.color is a weighted sum of fetches from one texture, each keeping its
// column taps (so its column comes from the pixel's column alone and its row from the pixel's row
// alone), times at most one last uniform: the blurs, sharpening and embossing. The tap-sum kernel
// runs such a draw in 16-bit fixed point instead of the steps (qf_arb_simd_tap_sum_p.h), within
// 1 level of the steps' result.
struct TArbTapSum {
  struct TTap {
    int32_t Step = 0;  // index of the fetch in TArbPlan::Steps
    // Uniform rows of the four channels' weights; kArbNoWeight for a plain sum of the channels.
    int32_t Weight[4] = {};
  };
  std::vector<TTap> Taps;  // empty: the program has no such form
  uint8_t Unit = 0;
  int32_t Scale[4] = {};  // uniform rows of a last MUL of the sum, kArbNoWeight if none
};
constexpr int32_t kArbNoWeight = -1;

// A program whose result.color is one fetch at a * texcoord + b on each axis (a and b constant
// rows, either absent), its channels as they are, or each times a mask built only from
// comparisons (SGE, SLT) of those coordinates with constants or each other and products of such
// tests, as a crop writes "inside the picture". When at draw time every pixel's fetch lands on the
// centre of a texel, at consecutive texels along the row and inside the texture, and the mask is 1
// for every coordinate the draw reaches, each output row is a row of the texture: the draw runs as
// a copy per row (qf_arb_row_copy.cpp), exactly what the steps give.
struct TArbRowCopy {
  bool Found = false;
  uint8_t Unit = 0;
  // Per axis (u, v): constant rows of the factor and the term, kArbNoWeight when absent.
  int32_t Scale[2] = {kArbNoWeight, kArbNoWeight};
  int32_t Offset[2] = {kArbNoWeight, kArbNoWeight};
  int32_t Coord[2] = {};           // the rows holding u and v
  std::vector<int32_t> MaskSteps;  // indices in TArbPlan::Steps, in order
  int32_t Mask = kArbNoWeight;     // the row the channels are multiplied by, if any
};

struct TArbPlan {
  // Steps whose results are the same for every pixel (they read only uniforms) run once per row
  // range as the prologue, the rest for every block.
  std::vector<TArbStep> Prologue;
  std::vector<TArbStep> Steps;
  std::vector<TArbUniformRow> UniformRows;
  int32_t Rows = kArbRowTemps;  // rows the engine uses: the program's and its own
  int32_t TapSlots = 0;         // Tex steps with a TapSlot
  // Several fetches keep column taps, so texture rows are likely read more than once: fetches on
  // texel centres read them from rows kept as floats instead of converting texels every time.
  bool KeepTexelRows = false;
  // The FirstVector steps write rows of their own that no other step overwrites: their values
  // belong to the pixel's row alone, so they run on the first block of each row only.
  bool FirstVectorOncePerRow = false;
  // The last step is a fetch with Fetch.Words: result.color holds packed words, not channels.
  bool ResultWords = false;
  // Rows from this one to the last hold values of the pixel's column alone, worked out by
  // FirstRow steps and kept for every row: the engine keeps them per block column.
  int32_t ColumnRowStart = kArbNoColumnRows;
  TArbTapSum TapSum;
  TArbRowCopy RowCopy;
};

// Builds the plan of a finished program by its named passes, in order.
TArbPlan ArbBuildPlan(const TArbDecoded& program);
// The plan as text: a header with the program's figures, then one line per uniform row and step.
std::string ArbFormatPlan(const TArbDecoded& program, const TArbPlan& plan);
