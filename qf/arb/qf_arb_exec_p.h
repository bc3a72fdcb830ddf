// Rules both executors share, written once: saturation, the 8-bit store, bilinear taps, and
// when a texture lies texel for texel under a draw's output.
#pragma once

#include <cmath>
#include <cstdint>

#include "qf/arb/qf_arb.h"

// True when `tex` has texels and the output's size, and the draw's texture coordinates are the
// plain quad's: a fetch at fragment.texcoord as it stands then reads the texel under the pixel.
// Up to 4096 texels a side the bilinear path provably lands on texel centres there too, so a
// shortcut taken on this changes no result.
inline bool ArbTextureUnderOutput(const TArbDraw& d, const TArbTexture& tex) {
  return tex.Texels && tex.Width == d.Width && tex.Height == d.Height && d.Width <= 4096 &&
         d.Height <= 4096 && d.TexcoordBias == 0.5f &&
         d.TexcoordScaleX == 1.0f / static_cast<float>(d.Width) &&
         d.TexcoordScaleY == 1.0f / static_cast<float>(d.Height);
}

// Clamp to [0, 1]; NaN becomes 0 (the SIMD engine's comparison gives the same).
inline float ArbSaturate(float v) {
  return v > 0 ? (v < 1 ? v : 1.0f) : 0.0f;
}

// Stores r, g, b, a as the word 0xAARRGGBB, each channel round(clamp(x) * 255).
inline uint32_t ArbPackColor(float r, float g, float b, float a) {
  auto q = [](float v) { return static_cast<uint32_t>(ArbSaturate(v) * 255.0f + 0.5f); };
  return (q(a) << 24) | (q(r) << 16) | (q(g) << 8) | q(b);
}

// The two texels a bilinear fetch blends along one axis and the weight of the second, in
// 1/256 steps as texture hardware does. Coordinates repeat: the texel centre i sits at
// (i + 0.5) / size.
struct TArbTap {
  int32_t I0;
  int32_t I1;
  int32_t Frac;  // 0 to 255
};

inline TArbTap ArbTapOf(float u, int32_t size) {
  float f = u - std::floor(u);
  if (!(f >= 0 && f < 1)) f = 0;  // NaN and infinities land on the first texel
  const float t = (f * static_cast<float>(size) - 0.5f) * 256.0f;
  // Round half to even, like the SIMD engine's conversion.
  int32_t ti = static_cast<int32_t>(std::nearbyint(t));
  const int32_t hi = size * 256 - 128;
  ti = ti < -128 ? -128 : (ti > hi ? hi : ti);
  int32_t i0 = ti >> 8;
  const int32_t frac = ti & 255;
  if (i0 < 0) i0 += size;
  int32_t i1 = i0 + 1;
  if (i1 >= size) i1 -= size;
  return {i0, i1, frac};
}

TArbPixelResult ArbEvaluatePixelReference(const TArbDraw& draw, int32_t x, int32_t y);
TArbPixelResult ArbEvaluatePixelSimd(const TArbDraw& draw, int32_t x, int32_t y);
