// The tap-sum kernel's work that does not depend on the instruction set: the draw's weights, where
// the taps read along the columns, and each row's terms in fixed point (qf_arb_tap_sum.cpp). The
// lanes themselves are summed per instruction set (qf_arb_simd_tap_sum_p.h).
//
// Fixed point: a term adds floor(((t << 7) * W) >> 16) for texel channel t (or the sum of two
// texel channels of one weight) and weight W / 65536, in 16-bit lanes counting 1/128 of a level,
// positive and negative terms apart. Each floor loses under one unit, which half a unit per term
// added up front centres; the weights lose under half of 1/65536 of a texel each. With at most
// kArbTapSumMaxTaps taps (four terms each) the sum strays less than 0.75 of a level from the
// exact one, and columns that read a little off their fetches' places (ArbTapSumCovers) less
// than 0.25 more, so its rounding differs from the steps' by at most 1 level.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "qf/arb/qf_arb.h"
#include "qf/arb/qf_arb_plan_p.h"

constexpr size_t kArbTapSumMaxTaps = 32;
// The most 256ths of a texel a column's read may lie off its fetch's place: a fetch whose place
// is worked out in float lands a 256th or two either side of where the middle column's does.
constexpr int32_t kArbTapSumMaxShift = 3;
constexpr uint16_t kArbTapSumFull = 255 * 128;  // a channel at 1.0 in the lanes' units

// One term of a row in the lanes' terms: 16-bit halves of texel words from A (and B, added
// first when two terms have the same weight), the pixel's own at index 0 of the span.
struct TArbTapTerm {
  const uint16_t* A = nullptr;
  const uint16_t* B = nullptr;
  uint32_t W = 0;  // weight * 65536, below 65536
};
struct TArbTapTerms {
  std::vector<TArbTapTerm> Pos, Neg;
  uint32_t PosBias = 0, NegBias = 0;
};

// A tap's row: the two texel rows a bilinear fetch blends and the weight of the second.
struct TArbTapRow {
  int32_t I0 = 0, I1 = 0, Frac = 0;
};

// A term before it is put in fixed point: texture row, column offset from the pixel, weight.
struct TArbTapReal {
  int32_t Row = 0, Col = 0;
  double W = 0;
};

// A term in fixed point before its sources are known.
struct TArbTapFixed {
  uint32_t W = 0;
  int32_t Row = 0, Col = 0;
};

// What the kernel keeps from range to range of a draw and reuses from draw to draw.
struct TArbTapSumMemory {
  uint64_t Draw = 0;  // TArbDraw::Serial of the kept columns, 0 if none
  int32_t Width = 0;
  // Per tap, three rows over the output's width: first texel, second texel, weight of the
  // second (0 to 255), as the fetch works them out.
  std::vector<int32_t> Columns;
  // Per tap: the texel offset from the pixel's column and the weight of the second texel in the
  // middle column; every column of [InteriorBegin, InteriorEnd) reads at those offsets.
  std::vector<int32_t> Offset, Frac;
  // Per tap: the most 256ths of a texel by which a column reads off its fetch's place.
  std::vector<int32_t> Shift;
  int32_t InteriorBegin = 0, InteriorEnd = 0;
  // When every column reads as the middle one does, only through a map from column + offset to
  // texel (clamped or repeated edges): Map[j - MapFirst], -1 where nothing reads.
  bool Mapped = false;
  int32_t MapFirst = 0;
  std::vector<int32_t> Map;
  // Per draw and row: the weights, the taps' rows, the terms and the edges' texels.
  std::vector<double> Weights;
  std::vector<TArbTapRow> Rows;
  std::vector<TArbTapReal> Real;
  std::vector<TArbTapFixed> Fixed[2];  // positive and negative, sorted by weight, row, column
  // The row whose taps' rows Fixed was worked out for (TermsY), those rows less TermsY, and the
  // weights then (TermsWeights): a row whose taps read at the same distances with the same
  // weights has the same terms one row further down, which saves sorting them again.
  int32_t TermsY = 0;
  std::vector<TArbTapRow> TermsRows;
  std::vector<double> TermsWeights;
  std::vector<uint32_t> Edge;
  std::vector<int32_t> EdgeRows;  // the texture row of each run of m.Edge
  TArbTapTerms Terms;
};

// The weight of each tap (its MUL's times the last MUL's) into `out`; false when they do not suit
// the kernel: a weight differing between channels, of 1 or more, too many taps, or sums of the
// positive or negative weights of 2 or more. `value(row)` reads a constant row.
template <class F>
bool ArbTapSumWeights(const TArbTapSum& sum, F value, std::vector<double>& out) {
  auto channels = [&](const int32_t* rows, double& w) {
    if (rows[0] == kArbNoWeight) return (w = 1.0), true;
    const float v = value(rows[0]);
    for (int c = 1; c < 4; ++c)
      if (!(value(rows[c]) == v)) return false;
    w = v;
    return true;
  };
  double scale = 1.0;
  if (sum.Taps.size() > kArbTapSumMaxTaps || !channels(sum.Scale, scale)) return false;
  out.resize(sum.Taps.size());
  double pos = 0, neg = 0;
  for (size_t k = 0; k < sum.Taps.size(); ++k) {
    double w = 0;
    if (!channels(sum.Taps[k].Weight, w)) return false;
    out[k] = w * scale;
    if (!(out[k] > -0.999 && out[k] < 0.999)) return false;
    (out[k] > 0 ? pos : neg) += out[k];
  }
  return pos < 1.99 && neg > -1.99;
}

// Works out Offset, Frac, Shift, the interior and the map from memory.Columns, `texels` being
// the width of the texture the taps read.
void ArbTapSumColumns(TArbTapSumMemory& m, int32_t width, int32_t texels, size_t taps);

// Whether the kernel serves every column of the draw with the draw's weights (m.Weights): each
// reads the texture rows as they stand or through the map, at most a few 256ths of a texel off
// the fetch's own place (column positions worked out in float land on either side of a texel
// centre). Otherwise the steps run the draw: columns whose taps fall between texels unevenly
// (a slanted blur whose fractions vary from column to column) would each need a sum of their
// own, slower than the steps.
bool ArbTapSumCovers(const TArbTapSumMemory& m);

// One output row of a draw the kernel covers: the terms of the taps' rows, summed by `lanes` over
// the columns that read texture rows as they stand or through the map.
using TArbTapLanes = void (*)(const TArbTapTerms& terms, uint16_t* out, size_t count);
// The rows of m.Rows are those of output row y.
void ArbTapSumRow(TArbTapSumMemory& m, const TArbTexture& tex, uint32_t* out, int32_t y,
                  int32_t width, TArbTapLanes lanes);
