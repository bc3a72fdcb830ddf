// Pictures of the Python module: byte order, premultiplication and size limits.
#include "python/lumora_module_pictures.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <new>

#include "kx/picture/kx_scene_codec.h"
#include "qf/qf_thread_pool.h"

namespace {

static_assert(std::endian::native == std::endian::little,
              "pixel words are read from and written to byte arrays in little-endian order");

// Red and blue change places: an RGBA pixel read as a little-endian word is 0xAABBGGRR, the
// bitmap's word is 0xAARRGGBB, and the same swap turns one into the other.
constexpr uint32_t swap_red_blue(uint32_t c) {
  return (c & 0xFF00FF00u) | ((c >> 16) & 0xFFu) | ((c & 0xFFu) << 16);
}

// Rows per task: enough work per task that handing it out costs nothing next to it.
constexpr int64_t kPixelsPerTask = 1 << 16;

// Calls convert(first_row, rows) over the picture's rows, spread over the pool's threads.
template <class F>
void for_row_bands(int width, int height, TqfThreadPool& pool, F&& convert) {
  const int band = static_cast<int>(std::max<int64_t>(1, kPixelsPerTask / std::max(width, 1)));
  const int tasks = (height + band - 1) / band;
  auto task = [&](int index, int /*thread*/) {
    const int first = index * band;
    convert(first, std::min(band, height - first));
  };
  pool.Run(tasks, task);
}

}  // namespace

std::string PictureSizeProblem(int64_t height, int64_t width) {
  const std::string size = std::to_string(width) + " x " + std::to_string(height) + " pixels";
  if (width <= 0 || height <= 0) return "the picture is empty (" + size + ")";
  constexpr int64_t kMax = TkxFilter::kMaxPictureSide;
  if (width > kMax || height > kMax)
    return "picture of " + size + " exceeds the limit of " + std::to_string(kMax) + " x " +
           std::to_string(kMax);
  return {};
}

void BitmapFromRGBA(const uint8_t* rgba, int width, int height, TkxBitmap& bitmap,
                    TqfThreadPool& pool) {
  if (bitmap.Width() != width || bitmap.Height() != height) {
    // The pixels are written once, straight into a block the bitmap then takes over: a bitmap
    // resized to the new size would first clear them all.
    auto* block = static_cast<TkxColor*>(
        std::malloc(static_cast<size_t>(width) * static_cast<size_t>(height) * sizeof(TkxColor)));
    if (!block) throw std::bad_alloc();
    bitmap.AdoptBits(width, height, block);
  }
  TkxColor* bits = bitmap.Bits();
  const size_t row_pixels = static_cast<size_t>(width);
  for_row_bands(width, height, pool, [&](int first, int rows) {
    const size_t start = static_cast<size_t>(first) * row_pixels;
    const size_t count = static_cast<size_t>(rows) * row_pixels;
    const uint8_t* in = rgba + start * 4;
    TkxColor* out = bits + start;
    for (size_t i = 0; i < count; ++i) {
      uint32_t word;
      std::memcpy(&word, in + i * 4, 4);
      out[i] = PremultiplyColor(swap_red_blue(word));
    }
  });
}

void RGBAFromBitmap(const TkxBitmap& bitmap, uint8_t* rgba, TqfThreadPool& pool) {
  const TkxColor* bits = bitmap.Bits();
  const size_t row_pixels = static_cast<size_t>(bitmap.Width());
  for_row_bands(bitmap.Width(), bitmap.Height(), pool, [&](int first, int rows) {
    const size_t start = static_cast<size_t>(first) * row_pixels;
    const size_t count = static_cast<size_t>(rows) * row_pixels;
    const TkxColor* in = bits + start;
    uint8_t* out = rgba + start * 4;
    for (size_t i = 0; i < count; ++i) {
      const uint32_t word = swap_red_blue(UnpremultiplyColor(in[i]));
      std::memcpy(out + i * 4, &word, 4);
    }
  });
}
