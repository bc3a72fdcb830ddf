// The triangle blur of the built-in effects (running sums, so its cost does not depend on the
// radius): rows on every core, then columns as SIMD vectors through Highway's run-time dispatch.
#include "kx/effects/kx_effects_blur_p.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "kx/picture/kx_scene_bitmap.h"
#include "qf/qf_thread_pool.h"

// Highway re-includes this file once per instruction set: the order of these lines matters.
// clang-format off
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "kx/effects/kx_effects_blur.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>
// clang-format on

HWY_BEFORE_NAMESPACE();
namespace kx_blur {
namespace HWY_NAMESPACE {
namespace {

namespace hn = hwy::HWY_NAMESPACE;

// The quotient total / d of int32 sums by the filter's weight total d = (r + 1)^2, exact: a float
// estimate corrected by one step, which holds while 255 * (r + 1)^2 < 2^24 (the caller checks).
// `inv` is 1.0f / d. The broadcasts are loop invariants the compiler keeps out of the loops.
template <class DI>
HWY_INLINE hn::Vec<DI> ExactQuotient(DI di, hn::Vec<DI> total, int32_t d, float inv) {
  const hn::Rebind<float, DI> df;
  const auto one = hn::Set(di, 1);
  auto q = hn::ConvertTo(di, hn::Mul(hn::ConvertTo(df, total), hn::Set(df, inv)));
  const auto rem = hn::Sub(total, hn::Mul(q, hn::Set(di, d)));
  q = hn::IfThenElse(hn::Gt(rem, hn::Set(di, d - 1)), hn::Add(q, one), q);
  return hn::IfThenElse(hn::Lt(rem, hn::Zero(di)), hn::Sub(q, one), q);
}

// Vertical pass over `count` interleaved channel columns starting at `col` of the horizontal
// pass's plane (rows of `stride` int32 values), writing bytes into `out` (rows of `stride`
// bytes). Sums stay exact in int32, and so does the quotient (ExactQuotient).
void ColumnsPass(const int32_t* plane, uint8_t* out, size_t stride, int height, size_t col,
                 size_t count, int r) {
  const hn::ScalableTag<int32_t> di;
  const hn::Rebind<uint8_t, decltype(di)> du8;
  const size_t n = hn::Lanes(di);
  const int32_t d = (r + 1) * (r + 1);
  const float inv = 1.0f / static_cast<float>(d);
  auto row = [&](int y) {
    return plane + static_cast<size_t>(std::clamp(y, 0, height - 1)) * stride;
  };
  for (size_t c = col; c < col + count; c += n) {
    auto total = hn::Zero(di), out_sum = hn::Zero(di), in_sum = hn::Zero(di);
    for (int k = -r; k <= r; ++k) {
      const auto v = hn::LoadU(di, row(k) + c);
      total = hn::Add(total, hn::Mul(v, hn::Set(di, r + 1 - (k < 0 ? -k : k))));
      if (k <= 0) out_sum = hn::Add(out_sum, v);
    }
    for (int k = 1; k <= r + 1; ++k)
      in_sum = hn::Add(in_sum, hn::LoadU(di, row(k) + c));
    for (int y = 0; y < height; ++y) {
      const auto q = ExactQuotient(di, total, d, inv);
      hn::StoreU(hn::DemoteTo(du8, q), du8, out + static_cast<size_t>(y) * stride + c);
      total = hn::Add(total, hn::Sub(in_sum, out_sum));
      const auto next = hn::LoadU(di, row(y + 1) + c);
      out_sum = hn::Add(out_sum, hn::Sub(next, hn::LoadU(di, row(y - r) + c)));
      in_sum = hn::Add(in_sum, hn::Sub(hn::LoadU(di, row(y + r + 2) + c), next));
    }
  }
}

// Horizontal pass over one row of `n` pixels into its plane row, the four channels of a pixel
// in the lanes of one vector (or of several, where vectors are narrower), under the same
// exactness bound as the column pass.
void RowsPass(const uint8_t* src, int32_t* dst, int n, int r) {
  const hn::CappedTag<int32_t, 4> di;
  const hn::Rebind<uint8_t, decltype(di)> du8;
  const size_t lanes = hn::Lanes(di);
  const int32_t d = (r + 1) * (r + 1);
  const float inv = 1.0f / static_cast<float>(d);
  auto px = [&](int i, size_t c) {
    return hn::PromoteTo(
        di, hn::LoadU(du8, src + static_cast<size_t>(std::clamp(i, 0, n - 1)) * 4 + c));
  };
  for (size_t c = 0; c < 4; c += lanes) {
    auto total = hn::Zero(di), out_sum = hn::Zero(di), in_sum = hn::Zero(di);
    for (int k = -r; k <= r; ++k) {
      const auto v = px(k, c);
      total = hn::Add(total, hn::Mul(v, hn::Set(di, r + 1 - (k < 0 ? -k : k))));
      if (k <= 0) out_sum = hn::Add(out_sum, v);
    }
    for (int k = 1; k <= r + 1; ++k)
      in_sum = hn::Add(in_sum, px(k, c));
    for (int x = 0; x < n; ++x) {
      hn::StoreU(ExactQuotient(di, total, d, inv), di, dst + static_cast<size_t>(x) * 4 + c);
      total = hn::Add(total, hn::Sub(in_sum, out_sum));
      const auto next = px(x + 1, c);
      out_sum = hn::Add(out_sum, hn::Sub(next, px(x - r, c)));
      in_sum = hn::Add(in_sum, hn::Sub(px(x + r + 2, c), next));
    }
  }
}

size_t Lanes() {
  return hn::Lanes(hn::ScalableTag<int32_t>());
}

}  // namespace
}  // namespace HWY_NAMESPACE
}  // namespace kx_blur
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace kx_blur {
HWY_EXPORT(ColumnsPass);
HWY_EXPORT(RowsPass);
HWY_EXPORT(Lanes);
}  // namespace kx_blur

namespace {

std::unique_ptr<TqfThreadPool>& pool_slot() {
  static std::unique_ptr<TqfThreadPool> pool;
  return pool;
}
int g_threads = 0;

TqfThreadPool& pool() {
  auto& p = pool_slot();
  if (!p) p = std::make_unique<TqfThreadPool>(g_threads);
  return *p;
}

// One channel row of the triangle filter with running sums; `src` holds `n` values `step`
// apart, `dst` receives them `step` apart. T is wide enough for 255 * (r + 1)^2.
template <class T, class S, class D>
void triangle_row(const S* src, D* dst, int n, int step, int r) {
  auto at = [&](int i) {
    return static_cast<T>(src[static_cast<ptrdiff_t>(std::clamp(i, 0, n - 1)) * step]);
  };
  const T d = static_cast<T>(r + 1) * (r + 1);
  T total = 0, out_sum = 0, in_sum = 0;
  for (int k = -r; k <= r; ++k) {
    total += at(k) * (r + 1 - (k < 0 ? -k : k));
    if (k <= 0) out_sum += at(k);
  }
  for (int k = 1; k <= r + 1; ++k)
    in_sum += at(k);
  for (int x = 0; x < n; ++x) {
    dst[static_cast<ptrdiff_t>(x) * step] = static_cast<D>(total / d);
    total += in_sum - out_sum;
    out_sum += at(x + 1) - at(x - r);
    in_sum += at(x + r + 2) - at(x + 1);
  }
}

// The scratch plane of the horizontal pass, kept between calls so that repeated effects on
// one object allocate nothing.
std::vector<int32_t>& plane_scratch() {
  static std::vector<int32_t> plane;
  return plane;
}

}  // namespace

namespace kx_effects_detail {
void run_tasks(int tasks, void (*fn)(void* ctx, int task), void* ctx) {
  if (tasks <= 0) return;
  if (tasks == 1) {
    fn(ctx, 0);
    return;
  }
  auto call = [fn, ctx](int task, int) { fn(ctx, task); };
  pool().Run(tasks, call);
}
}  // namespace kx_effects_detail

void kxSetEffectThreadCount(int threads) {
  g_threads = std::max(0, threads);
  if (auto& p = pool_slot()) p->SetThreadCount(g_threads);
}

int kxEffectThreadCount() {
  return pool().ThreadCount();
}

void kxBlurBitmap(TkxBitmap& bitmap, int radius) {
  if (radius <= 0 || bitmap.IsEmpty()) return;
  const int w = bitmap.Width(), h = bitmap.Height();
  const size_t stride = static_cast<size_t>(w) * 4;
  auto* bytes = reinterpret_cast<uint8_t*>(bitmap.Bits());
  // Sums of 255 * (r + 1)^2 fit 24 bits up to this radius: int32 and the SIMD quotient are
  // exact. Larger radii (only a bevel of great Size asks for them) take the 64-bit path.
  const bool fast = radius <= 255;
  if (!fast) {
    std::vector<int64_t> plane(stride * static_cast<size_t>(h));
    for (int y = 0; y < h; ++y)
      for (int c = 0; c < 4; ++c)
        triangle_row<int64_t>(bytes + y * stride + c, plane.data() + y * stride + c, w, 4, radius);
    for (size_t col = 0; col < stride; ++col)
      triangle_row<int64_t>(plane.data() + col, bytes + col, h, static_cast<int>(stride), radius);
    return;
  }
  std::vector<int32_t>& plane = plane_scratch();
  const size_t lanes = HWY_DYNAMIC_DISPATCH(kx_blur::Lanes)();
  plane.resize(stride * static_cast<size_t>(h));
  const int row_tasks = std::min(h, 64);
  kxRunEffectTasks(row_tasks, [&](int task) {
    for (int y = task * h / row_tasks; y < (task + 1) * h / row_tasks; ++y)
      HWY_DYNAMIC_DISPATCH(kx_blur::RowsPass)
    (bytes + y * stride, plane.data() + y * stride, w, radius);
  });
  // Column strips of whole vectors; the last strip's tail is done by the scalar row routine so
  // that no store passes the bitmap's end.
  const size_t vector_cols = stride / lanes * lanes;
  const size_t strip = std::max<size_t>(lanes, 256 / lanes * lanes);
  const int col_tasks = static_cast<int>((vector_cols + strip - 1) / strip);
  kxRunEffectTasks(col_tasks, [&](int task) {
    const size_t c0 = static_cast<size_t>(task) * strip;
    HWY_DYNAMIC_DISPATCH(kx_blur::ColumnsPass)
    (plane.data(), bytes, stride, h, c0, std::min(strip, vector_cols - c0), radius);
  });
  for (size_t col = vector_cols; col < stride; ++col)
    triangle_row<int32_t>(plane.data() + col, bytes + col, h, static_cast<int>(stride), radius);
}
#endif
