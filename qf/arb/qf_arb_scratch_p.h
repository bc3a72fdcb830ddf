// The SIMD engine's block size and the per-thread working memory it keeps from draw to draw.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "qf/arb/qf_arb.h"
#include "qf/arb/qf_arb_tap_sum_p.h"

// Pixels run as blocks of at most this many lanes (a row is cut into blocks of equal width);
// every row of a block is kArbBlock floats (structure of arrays). Up to 512 lanes spread the
// fixed cost of each step over 32 vectors of the widest instruction set, and a picture 600 wide
// runs as one block per row, while the rows a filter touches still fit the L2 cache; it is a
// multiple of every vector width.
constexpr int kArbBlock = 512;

// Which row of which texture a slot of the engine's kept texture rows holds.
struct TArbRowTag {
  const uint32_t* Texels = nullptr;
  int32_t Row = -1;
};

// Per-thread working memory of the SIMD engine: one block of rows plus the kill mask, the kept
// column taps and texture rows. Reserve only allocates when a program needs more rows.
class TArbScratch {
 public:
  TArbScratch();
  ~TArbScratch();
  TArbScratch(const TArbScratch&) = delete;
  TArbScratch& operator=(const TArbScratch&) = delete;
  void Reserve(int32_t rows);
  float* Rows() { return rows_; }
  uint32_t* Kill() { return kill_; }
  // Room for `count` int32 values of cached texture taps.
  int32_t* Taps(size_t count);
  // Room for `count` floats of kept texture rows, 64-byte aligned.
  float* TexelRows(size_t count);
  // Room for `count` floats of kept column rows, 64-byte aligned.
  float* ColumnRows(size_t count);
  // `count` row tags, all empty.
  TArbRowTag* EmptyRowTags(size_t count);
  TArbRowTag* RowTags() { return row_tags_.data(); }
  // The draw whose column taps and texture rows the scratch holds (TArbDraw::Serial), 0 if none.
  uint64_t KeptDraw = 0;
  TArbTapSumMemory TapSum;

 private:
  float* rows_ = nullptr;
  uint32_t* kill_ = nullptr;
  int32_t capacity_ = 0;
  std::vector<int32_t> taps_;
  std::vector<float> texel_rows_;
  std::vector<float> column_rows_;
  std::vector<TArbRowTag> row_tags_;
};
