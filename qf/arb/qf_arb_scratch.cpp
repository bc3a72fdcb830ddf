// The SIMD engine's per-thread working memory: aligned rows, kept taps and texture rows.
#include "qf/arb/qf_arb_scratch_p.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

TArbScratch::TArbScratch() = default;

TArbScratch::~TArbScratch() {
  std::free(rows_);
  std::free(kill_);
}

void TArbScratch::Reserve(int32_t rows) {
  if (rows <= capacity_) return;
  std::free(rows_);
  std::free(kill_);
  rows_ = nullptr;
  kill_ = nullptr;
  capacity_ = 0;
  // 64-byte alignment lets every vector width load rows with aligned loads.
  rows_ = static_cast<float*>(std::aligned_alloc(64, sizeof(float) * kArbBlock * rows));
  kill_ = static_cast<uint32_t*>(std::aligned_alloc(64, sizeof(uint32_t) * kArbBlock));
  if (!rows_ || !kill_) throw std::bad_alloc();
  std::memset(rows_, 0, sizeof(float) * kArbBlock * rows);
  capacity_ = rows;
}

namespace {

// Room for `count` 4-byte values in `store`, starting on a 64-byte boundary (aligned loads): 16
// more than asked, so that the start can move up to the boundary.
template <class T>
T* aligned_room(std::vector<T>& store, size_t count) {
  static_assert(sizeof(T) == 4);
  if (store.size() < count + 16) store.resize(count + 16);
  const auto address = reinterpret_cast<uintptr_t>(store.data());
  return store.data() + ((64 - address % 64) % 64) / sizeof(T);
}

}  // namespace

int32_t* TArbScratch::Taps(size_t count) {
  return aligned_room(taps_, count);
}

float* TArbScratch::TexelRows(size_t count) {
  return aligned_room(texel_rows_, count);
}

float* TArbScratch::ColumnRows(size_t count) {
  return aligned_room(column_rows_, count);
}

TArbRowTag* TArbScratch::EmptyRowTags(size_t count) {
  row_tags_.assign(count, TArbRowTag{});
  return row_tags_.data();
}
