// ChangeHSL: shifts a colour's hue, saturation and lightness.
#pragma once

#include "kx/core/kx_scene_color.h"

// Converts the red, green and blue of `color` to hue, saturation and lightness (each 0..1,
// standard HSL; a grey has hue and saturation 0), adds the deltas, limits each to 0..1 and
// converts back with channels rounded to nearest. Alpha is kept.
TkxColor ChangeHSL(TkxColor color, float dh, float ds, float dl);
