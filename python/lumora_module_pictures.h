// Pictures of the Python module: RGBA byte arrays with straight alpha to and from scene bitmaps.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "kx/picture/kx_scene_bitmap.h"

class TqfThreadPool;

// Why a height x width picture cannot be processed (empty, or beyond the largest picture the
// library reads), or empty when it can.
std::string PictureSizeProblem(int64_t height, int64_t width);

// Fills `bitmap` from `height` rows of `width` RGBA pixels with straight alpha, rows top-down
// and without padding: the bytes red, green, blue, alpha become the premultiplied word
// 0xAARRGGBB exactly as a decoded picture file is premultiplied. A bitmap of that size keeps its
// block; any other gets a new one.
void BitmapFromRGBA(const uint8_t* rgba, int width, int height, TkxBitmap& bitmap,
                    TqfThreadPool& pool);
// The inverse, as a picture file is written: Width x Height RGBA pixels with straight alpha into
// `rgba`.
void RGBAFromBitmap(const TkxBitmap& bitmap, uint8_t* rgba, TqfThreadPool& pool);
