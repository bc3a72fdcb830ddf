// Whole-block premultiplication, written as plain loops over words that the compiler vectorises.
#include "kx/core/kx_scene_color.h"

void PremultiplyPixels(const TkxColor* src, TkxColor* dst, size_t count) {
  for (size_t i = 0; i < count; ++i)
    dst[i] = PremultiplyColor(src[i]);
}

void UnpremultiplyPixels(const TkxColor* src, TkxColor* dst, size_t count) {
  for (size_t i = 0; i < count; ++i)
    dst[i] = UnpremultiplyColor(src[i]);
}
