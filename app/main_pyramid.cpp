// TPicturePyramid: halving pictures by 2 x 2 means, band by band, and scaled copies drawn from
// the halvings.
#include "app/main_pyramid.h"

#include <algorithm>
#include <cassert>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <new>

#include "kx/canvas/kx_scene_canvas.h"

namespace {

// The mean of four pixels, channel by channel, rounded. Two channels are summed at once in the
// 16-bit halves of a word (four bytes sum to at most 10 bits), so that the loop stays plain
// integer arithmetic the compiler can vectorise.
inline uint32_t mean4(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
  constexpr uint32_t kMask = 0x00FF00FF, kHalf = 0x00020002;
  const uint32_t even = (a & kMask) + (b & kMask) + (c & kMask) + (d & kMask) + kHalf;
  const uint32_t odd =
      ((a >> 8) & kMask) + ((b >> 8) & kMask) + ((c >> 8) & kMask) + ((d >> 8) & kMask) + kHalf;
  return ((even >> 2) & kMask) | (((odd >> 2) & kMask) << 8);
}

int half(int n) {
  return std::max(1, n / 2);
}

// A bitmap for a halving of `picture`. Its pixels are left unwritten: a large block comes
// straight from the system and its pages are touched only as the bands fill them, rather than all
// at once by clearing it.
std::unique_ptr<TkxBitmap> halving_of(const TkxBitmap& picture) {
  const int w = half(picture.Width()), h = half(picture.Height());
  auto* bits = static_cast<TkxColor*>(
      std::malloc(sizeof(TkxColor) * static_cast<size_t>(w) * static_cast<size_t>(h)));
  if (!bits) throw std::bad_alloc();
  auto out = std::make_unique<TkxBitmap>();
  out->AdoptBits(w, h, bits);
  return out;
}

// Rows [y0, y1) of `out`, the halving of `picture`.
void halve_rows(const TkxBitmap& picture, TkxBitmap& out, int y0, int y1) {
  // A side of 1 pairs its only row or column with itself.
  const int dx = picture.Width() > 1 ? 1 : 0, dy = picture.Height() > 1 ? 1 : 0;
  const int w = out.Width();
  for (int y = y0; y < y1; ++y) {
    const uint32_t* a = picture.ScanLine(2 * y);
    const uint32_t* b = picture.ScanLine(2 * y + dy);
    uint32_t* o = out.ScanLine(y);
    for (int x = 0; x < w; ++x)
      o[x] = mean4(a[2 * x], a[2 * x + dx], b[2 * x], b[2 * x + dx]);
  }
}

// How many halvings a copy at width x height is drawn from: while the next one is still at least
// as large as the copy.
size_t levels_for(int pw, int ph, int width, int height) {
  size_t n = 0;
  while (pw >= 2 && ph >= 2 && pw / 2 >= width && ph / 2 >= height) {
    pw /= 2;
    ph /= 2;
    ++n;
  }
  return n;
}

}  // namespace

std::unique_ptr<TkxBitmap> HalvePicture(const TkxBitmap& picture) {
  if (picture.IsEmpty()) return std::make_unique<TkxBitmap>(1, 1);
  std::unique_ptr<TkxBitmap> out = halving_of(picture);
  halve_rows(picture, *out, 0, out->Height());
  return out;
}

void TPicturePyramid::Clear() {
  of_ = nullptr;
  of_w_ = of_h_ = 0;
  levels_.clear();
  rows_done_ = -1;
}

bool TPicturePyramid::Prepare(const TkxBitmap& picture, int width, int height, double budget_ms) {
  if (&picture != of_ || picture.Width() != of_w_ || picture.Height() != of_h_) {
    Clear();
    of_ = &picture;
    of_w_ = picture.Width();
    of_h_ = picture.Height();
  }
  if (picture.IsEmpty()) return true;
  using Clock = std::chrono::steady_clock;
  const auto start = Clock::now();
  const auto spent = [&] {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  };
  const size_t needed = levels_for(picture.Width(), picture.Height(), width, height);
  while (Levels() < needed) {
    if (rows_done_ < 0) {
      levels_.push_back(halving_of(levels_.empty() ? picture : *levels_.back()));
      rows_done_ = 0;
    }
    const TkxBitmap& from = levels_.size() == 1 ? picture : *levels_[levels_.size() - 2];
    TkxBitmap& to = *levels_.back();
    // Bands of a few rows, so that the time is looked at often enough to keep to the budget.
    const int band = std::max(1, (1 << 16) / to.Width());
    while (rows_done_ < to.Height()) {
      const int end = std::min(to.Height(), rows_done_ + band);
      halve_rows(from, to, rows_done_, end);
      rows_done_ = end;
      if (budget_ms >= 0 && rows_done_ < to.Height() && spent() > budget_ms) return false;
    }
    rows_done_ = -1;
    if (budget_ms >= 0 && Levels() < needed && spent() > budget_ms) return false;
  }
  return true;
}

std::unique_ptr<TkxBitmap> TPicturePyramid::Scaled(const TkxBitmap& picture, float zoom) {
  const auto side = [zoom](int n) {
    return std::max(1, static_cast<int>(std::round(static_cast<float>(n) * zoom)));
  };
  return Scaled(picture, side(picture.Width()), side(picture.Height()));
}

const TkxBitmap& TPicturePyramid::LevelFor(const TkxBitmap& picture, int w, int h) const {
  const size_t needed = levels_for(picture.Width(), picture.Height(), w, h);
  assert(&picture == of_ && Levels() >= needed && "LevelFor before Prepare made the halvings");
  return needed == 0 ? picture : *levels_[needed - 1];
}

std::unique_ptr<TkxBitmap> TPicturePyramid::Scaled(const TkxBitmap& picture, int w, int h) {
  Prepare(picture, w, h, -1);
  const TkxBitmap& from = LevelFor(picture, w, h);
  auto out = std::make_unique<TkxBitmap>(w, h);
  if (from.IsEmpty()) return out;
  if (from.Width() == w && from.Height() == h) {
    std::copy(from.Bits(), from.Bits() + static_cast<size_t>(w) * h, out->Bits());
    return out;
  }
  std::unique_ptr<TkxCanvas> canvas = DefaultCanvasClass()(*out);
  if (!canvas->BeginScene()) return nullptr;
  canvas->DrawBitmap(from,
                     {0, 0, static_cast<float>(from.Width()), static_cast<float>(from.Height())},
                     {0, 0, static_cast<float>(w), static_cast<float>(h)}, 1);
  canvas->EndScene();
  return out;
}
