// Colour words of the scene framework: premultiplication helpers and colour assembly.
#pragma once

#include <cstddef>
#include <cstdint>

// A colour or pixel word 0xAARRGGBB (bytes blue, green, red, alpha in memory).
using TkxColor = uint32_t;

namespace kx_color_detail {
// floor(n / 255) for 0 <= n <= 65535 without a division; exact over that whole range.
constexpr uint32_t div255(uint32_t n) {
  return (n + 1 + (n >> 8)) >> 8;
}
}  // namespace kx_color_detail

// Scales the colour channels by alpha / 255, truncating: trunc(channel * alpha / 255). Alpha 0
// gives 0x00000000 and alpha 255 the colour unchanged, which the formula yields by itself; the
// loop is branch-free so that whole-picture passes vectorise.
constexpr TkxColor PremultiplyColor(TkxColor c) {
  using kx_color_detail::div255;
  const uint32_t a = c >> 24;
  const uint32_t r = div255(((c >> 16) & 0xFF) * a);
  const uint32_t g = div255(((c >> 8) & 0xFF) * a);
  const uint32_t b = div255((c & 0xFF) * a);
  return a << 24 | r << 16 | g << 8 | b;
}

// The inverse scaling: the smallest straight value whose premultiplication gives the channel
// back, ceil(channel * 255 / alpha), capped at 255. Truncating here as well would make every
// round trip through a straight form (a picture file, a numpy array) lose up to a level: with
// the smallest such value, premultiplied -> straight -> premultiplied is the identity for every
// valid pixel, so saving a picture again, or passing it through an identity filter again,
// changes nothing.
//
// A channel above its alpha is not a valid premultiplied pixel, but filters make such pixels on
// purpose (a mask turned into alpha, a contrast boost, "saturates to white"): they are meant as
// full intensity, and capping keeps them there instead of wrapping to a dark value or spilling
// into the next channel. Alpha 0 gives 0x00000000, alpha 255 the colour unchanged.
//
// ceil(n / a) is trunc((n + a - 1) / a). That quotient of two exact integers (below 2^24) in
// single precision truncates to the exact integer quotient: it lies at least 1/alpha from the
// next integer, far more than the rounding error.
constexpr TkxColor UnpremultiplyColor(TkxColor c) {
  const uint32_t a = c >> 24;
  // Branch-free for vectorised loops: alpha 0 divides by 1 and the result is then dropped; the
  // quotient (at most 65279) converts through int32, which has a vector instruction, and the
  // cap is a vector minimum.
  const uint32_t d = a | static_cast<uint32_t>(a == 0);
  const float divisor = static_cast<float>(d);
  auto channel = [d, divisor](uint32_t v) {
    const auto q =
        static_cast<uint32_t>(static_cast<int32_t>(static_cast<float>(v * 255 + d - 1) / divisor));
    return q < 255u ? q : 255u;
  };
  const TkxColor out =
      a << 24 | channel((c >> 16) & 0xFF) << 16 | channel((c >> 8) & 0xFF) << 8 | channel(c & 0xFF);
  return out & (0u - static_cast<uint32_t>(a != 0));
}

// `c` with its alpha scaled by `opacity` (truncated); opacity >= 1 gives c unchanged, opacity
// <= 0 (or not a number) alpha 0.
constexpr TkxColor MakeColor(TkxColor c, float opacity) {
  if (opacity >= 1) return c;
  if (!(opacity > 0)) return c & 0x00FFFFFF;
  const auto a = static_cast<uint32_t>(opacity * static_cast<float>(c >> 24));
  return (a << 24) | (c & 0x00FFFFFF);
}

constexpr TkxColor MakeColor(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  return uint32_t{a} << 24 | uint32_t{r} << 16 | uint32_t{g} << 8 | b;
}

// Whole-block forms of the two helpers, in place or from `src` to `dst` (which may be the same).
void PremultiplyPixels(const TkxColor* src, TkxColor* dst, size_t count);
void UnpremultiplyPixels(const TkxColor* src, TkxColor* dst, size_t count);
