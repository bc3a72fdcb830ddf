// What the built-in effects share between their sources: the bevel's per-row shading with its
// scalar reference (the SIMD path's test oracle).
#pragma once

#include "kx/core/kx_scene_color.h"

// The light of a bevel: direction (cos d, 0, sin d), its length, and the lightness lift per
// unit of the cosine (0.4 * Size).
struct TkxBevelLight {
  float X, Z, Length, Lift;
};

// Shades columns 0 .. width - 2 of `row` (row i of the bevel's bitmap) from the blurred copy's
// rows i and i + 1; pixels with alpha 0 and the last column are left as they are.
void kxBevelRow(TkxColor* row, const TkxColor* blurred, const TkxColor* blurred_below, int width,
                const TkxBevelLight& light);
void kxBevelRowReference(TkxColor* row, const TkxColor* blurred, const TkxColor* blurred_below,
                         int width, const TkxBevelLight& light);
