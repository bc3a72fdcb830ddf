// ChangeHSL: the colour shift the bevel effect lights its pixels with.
#include "kx/core/kx_scene_hsl.h"

#include <algorithm>
#include <cmath>

namespace {

// p is the smallest and q the largest channel value. The red and blue callers pass the hue moved
// by a third, so t lies between -1/3 and 4/3 and a single wrap brings it back into 0..1.
float hue_to_channel(float p, float q, float t) {
  if (t < 0) t += 1;
  if (t > 1) t -= 1;
  if (t < 1.0f / 6) return p + (q - p) * 6 * t;
  if (t < 0.5f) return q;
  if (t < 2.0f / 3) return p + (q - p) * (2.0f / 3 - t) * 6;
  return p;
}

// Rounded to nearest, halves up, as floor(x + 0.5): the form vector code computes alike.
uint32_t to_byte(float v) {
  return static_cast<uint32_t>(std::floor(std::clamp(v, 0.0f, 1.0f) * 255 + 0.5f));
}

}  // namespace

TkxColor ChangeHSL(TkxColor color, float dh, float ds, float dl) {
  const float r = static_cast<float>((color >> 16) & 0xFF) / 255;
  const float g = static_cast<float>((color >> 8) & 0xFF) / 255;
  const float b = static_cast<float>(color & 0xFF) / 255;
  const float mx = std::max({r, g, b}), mn = std::min({r, g, b});
  float h = 0, s = 0;
  float l = (mx + mn) / 2;
  if (mx != mn) {
    const float d = mx - mn;
    // Neither divisor can be 0, because this branch needs mx > mn.
    s = l > 0.5f ? d / (2 - mx - mn) : d / (mx + mn);
    // h counts sixths of the circle here; the 6 keeps a red with more blue than green positive:
    // (1, 0, 0.5) gives -0.5 + 6 = 5.5, so 0.917 after the division.
    if (mx == r)
      h = (g - b) / d + (g < b ? 6 : 0);
    else if (mx == g)
      h = (b - r) / d + 2;
    else
      h = (r - g) / d + 4;
    h /= 6;
  }
  // The hue stops at the ends instead of wrapping: 0.9 + 0.2 gives 1, not 0.1.
  h = std::clamp(h + dh, 0.0f, 1.0f);
  s = std::clamp(s + ds, 0.0f, 1.0f);
  l = std::clamp(l + dl, 0.0f, 1.0f);
  float ro = l, go = l, bo = l;
  if (s > 0) {
    const float q = l < 0.5f ? l * (1 + s) : l + s - l * s;
    const float p = 2 * l - q;
    ro = hue_to_channel(p, q, h + 1.0f / 3);
    go = hue_to_channel(p, q, h);
    bo = hue_to_channel(p, q, h - 1.0f / 3);
  }
  return (color & 0xFF000000u) | to_byte(ro) << 16 | to_byte(go) << 8 | to_byte(bo);
}
