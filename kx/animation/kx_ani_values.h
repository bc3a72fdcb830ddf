// Value interpolation of the animation classes: colours by channel, rectangles, gradients point
// by point, key-frame pair search, bitmap cross-fade and frames cut from a strip.
#pragma once

#include <optional>
#include <span>
#include <vector>

#include "kx/canvas/kx_scene_canvas.h"
#include "kx/core/kx_scene_color.h"
#include "kx/core/kx_scene_types.h"

class TkxBitmap;

// Each of alpha, red, green and blue moves from its start value by trunc(t * difference). Easing
// curves such as Back and Elastic overshoot 0..1, so the sum is clamped to 0..255 rather than
// wrapped: an overshoot must not turn a bright channel dark.
TkxColor InterpolateColor(TkxColor start, TkxColor stop, float t);

// Each of the four sides moves linearly by t.
TkxRectF InterpolateRect(const TkxRectF& start, const TkxRectF& stop, float t);

// Points are paired by position in the lists: each pair's offset moves linearly and its colour
// as InterpolateColor. Points of the longer list that have no partner are kept as they are, so
// the result has as many points as the longer list.
std::vector<TkxGradientStop> InterpolateGradient(std::span<const TkxGradientStop> start,
                                                 std::span<const TkxGradientStop> stop, float t);

// Two neighbouring key frames that enclose a time, and where the time lies between them.
struct TkxKeyPair {
  int Index = 0;       // the first key of the pair; the second is Index + 1
  float Fraction = 0;  // 0 at the first key's position, 1 at the second's
};

// The first pair of neighbours (in list order) with keys[i] <= t <= keys[i + 1]. No such pair,
// or a first enclosing pair whose two keys share a position (no way to divide between them),
// gives nothing: the animated property is then left alone.
std::optional<TkxKeyPair> FindKeyPair(std::span<const float> keys, float t);

// The cross-fade of two premultiplied pictures by t (0 shows `start`, 1 shows `stop`; t is
// clamped to 0..1) into `out`. The result has start's size, or stop's when start is empty; the
// other picture is sampled to that size (nearest pixel), as if both were drawn into one frame,
// and an empty one counts as transparent. Returns false, leaving `out` alone, when both are empty.
bool CrossFadeBitmaps(const TkxBitmap& start, const TkxBitmap& stop, float t, TkxBitmap& out);

// The frame trunc(t * (count - 1)) of a strip of `count` frames, kept inside 0 .. count - 1 so
// that an overshooting curve shows the first or last frame; a count below 1 counts as 1.
int StripFrameIndex(float t, int count);

// Copies frame `index` of a horizontal strip of `count` equal frames (each Width / count pixels
// wide, whole height) into `out`. Returns false, leaving `out` alone, when the strip is empty,
// narrower than `count` pixels, or the index is outside the strip.
bool CutStripFrame(const TkxBitmap& strip, int count, int index, TkxBitmap& out);
