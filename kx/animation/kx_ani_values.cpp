// Value interpolation of the animation classes: colours, rectangles, gradients, key pairs,
// bitmap cross-fade and strip frames.
#include "kx/animation/kx_ani_values.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "kx/picture/kx_scene_bitmap.h"

namespace {

float lerp(float a, float b, float t) {
  return a + (b - a) * t;
}

// Column i of a row of `dst_width` pixels shows column map(i) of a row `src_width` wide.
int nearest_column(int i, int dst_width, int src_width) {
  return static_cast<int>(static_cast<int64_t>(i) * src_width / dst_width);
}

}  // namespace

TkxColor InterpolateColor(TkxColor start, TkxColor stop, float t) {
  // A curve that yields no number moves nothing.
  if (std::isnan(t)) return start;
  TkxColor out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    const int a = static_cast<int>((start >> shift) & 0xFF);
    const int b = static_cast<int>((stop >> shift) & 0xFF);
    // The product is formed in double so that its truncation does not depend on how single
    // precision happens to round it next to a whole number.
    const double step = std::trunc(static_cast<double>(t) * (b - a));
    out |= static_cast<TkxColor>(std::clamp(a + step, 0.0, 255.0)) << shift;
  }
  return out;
}

TkxRectF InterpolateRect(const TkxRectF& start, const TkxRectF& stop, float t) {
  return {lerp(start.Left, stop.Left, t), lerp(start.Top, stop.Top, t),
          lerp(start.Right, stop.Right, t), lerp(start.Bottom, stop.Bottom, t)};
}

std::vector<TkxGradientStop> InterpolateGradient(std::span<const TkxGradientStop> start,
                                                 std::span<const TkxGradientStop> stop, float t) {
  const size_t paired = std::min(start.size(), stop.size());
  std::vector<TkxGradientStop> out(std::max(start.size(), stop.size()));
  for (size_t i = 0; i < paired; ++i) {
    out[i].Offset = lerp(start[i].Offset, stop[i].Offset, t);
    out[i].Color = InterpolateColor(start[i].Color, stop[i].Color, t);
  }
  const std::span<const TkxGradientStop> longer = start.size() > stop.size() ? start : stop;
  std::copy(longer.begin() + static_cast<ptrdiff_t>(paired), longer.end(),
            out.begin() + static_cast<ptrdiff_t>(paired));
  return out;
}

std::optional<TkxKeyPair> FindKeyPair(std::span<const float> keys, float t) {
  for (size_t i = 0; i + 1 < keys.size(); ++i) {
    const float k0 = keys[i];
    const float k1 = keys[i + 1];
    if (!(t >= k0 && t <= k1)) continue;
    if (k1 == k0) return std::nullopt;
    return TkxKeyPair{static_cast<int>(i), (t - k0) / (k1 - k0)};
  }
  return std::nullopt;
}

bool CrossFadeBitmaps(const TkxBitmap& start, const TkxBitmap& stop, float t, TkxBitmap& out) {
  const TkxBitmap& frame = start.IsEmpty() ? stop : start;
  if (frame.IsEmpty()) return false;
  const int w = frame.Width();
  const int h = frame.Height();
  out.SetSize(w, h);
  // Weights in 1/256 steps: both pictures are premultiplied, so a weighted sum of two valid
  // pixels is a valid pixel, and the rounded sum stays below 2^16 (255 * 256 + 128).
  const float clamped = std::isnan(t) ? 0.0f : std::clamp(t, 0.0f, 1.0f);
  const auto w_stop = static_cast<uint32_t>(std::lround(clamped * 256.0f));
  const uint32_t w_start = 256 - w_stop;
  auto mix = [w_start, w_stop](TkxColor pa, TkxColor pb) {
    TkxColor px = 0;
    for (int shift = 0; shift < 32; shift += 8) {
      const uint32_t sum = ((pa >> shift) & 0xFF) * w_start + ((pb >> shift) & 0xFF) * w_stop;
      px |= ((sum + 128) >> 8) << shift;
    }
    return px;
  };
  const bool same_size = start.Width() == stop.Width() && start.Height() == stop.Height();
  for (int y = 0; y < h; ++y) {
    TkxColor* dst = out.ScanLine(y);
    if (same_size) {
      const TkxColor* a = start.ScanLine(y);
      const TkxColor* b = stop.ScanLine(y);
      for (int x = 0; x < w; ++x)
        dst[x] = mix(a[x], b[x]);
      continue;
    }
    const TkxColor* a = start.IsEmpty()
                            ? nullptr
                            : start.ScanLine(static_cast<int>(int64_t{y} * start.Height() / h));
    const TkxColor* b =
        stop.IsEmpty() ? nullptr : stop.ScanLine(static_cast<int>(int64_t{y} * stop.Height() / h));
    for (int x = 0; x < w; ++x) {
      const TkxColor pa = a ? a[nearest_column(x, w, start.Width())] : 0;
      const TkxColor pb = b ? b[nearest_column(x, w, stop.Width())] : 0;
      dst[x] = mix(pa, pb);
    }
  }
  return true;
}

int StripFrameIndex(float t, int count) {
  const int last = std::max(count, 1) - 1;
  if (!(t > 0)) return 0;  // also NaN
  const double frame = std::trunc(static_cast<double>(t) * last);
  return static_cast<int>(std::min(frame, static_cast<double>(last)));
}

bool CutStripFrame(const TkxBitmap& strip, int count, int index, TkxBitmap& out) {
  if (strip.IsEmpty() || count < 1 || index < 0 || index >= count) return false;
  const int frame_width = strip.Width() / count;
  if (frame_width == 0) return false;
  out.SetSize(frame_width, strip.Height());
  for (int y = 0; y < strip.Height(); ++y) {
    const TkxColor* src = strip.ScanLine(y) + static_cast<ptrdiff_t>(index) * frame_width;
    std::copy(src, src + frame_width, out.ScanLine(y));
  }
  return true;
}
