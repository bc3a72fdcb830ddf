// PNG through libpng's simplified API, whose own error handling keeps its longjmp inside libpng.
#include <png.h>

#include <cstring>

#include "kx/kx_scene_codec_p.h"

namespace kx_codec {
namespace {

constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

bool sniff(TBytes data) {
  return data.size() >= 8 && std::memcmp(data.data(), kSignature, 8) == 0;
}

// Owns a png_image between begin and finish, so that every way out frees libpng's state.
struct TImage {
  png_image image{};
  TImage() { image.version = PNG_IMAGE_VERSION; }
  ~TImage() { png_image_free(&image); }
  [[noreturn]] void fail() const { Fail("PNG", image.message[0] ? image.message : "bad data"); }
};

TkxImageSize size(TBytes data) {
  TImage png;
  if (!png_image_begin_read_from_memory(&png.image, data.data(), data.size())) png.fail();
  return CheckSize("PNG", png.image.width, png.image.height);
}

TPicture decode(TBytes data) {
  TImage png;
  if (!png_image_begin_read_from_memory(&png.image, data.data(), data.size())) png.fail();
  TPicture pic = AllocatePicture("PNG", png.image.width, png.image.height);
  png.image.format = PNG_FORMAT_BGRA;
  if (!png_image_finish_read(&png.image, nullptr, pic.Pixels.get(), 0, nullptr)) png.fail();
  const size_t n = static_cast<size_t>(pic.Width) * static_cast<size_t>(pic.Height);
  PremultiplyPixels(pic.Pixels.get(), pic.Pixels.get(), n);
  return pic;
}

std::vector<uint8_t> encode(const TkxBitmap& bitmap, int /*quality*/) {
  const std::vector<TkxColor> straight = StraightPixels(bitmap);
  TImage png;
  png.image.width = static_cast<png_uint_32>(bitmap.Width());
  png.image.height = static_cast<png_uint_32>(bitmap.Height());
  // Opaque pictures are stored without an alpha channel: a quarter smaller, same pixels.
  const bool alpha = HasAlpha(straight.data(), straight.size());
  std::vector<uint8_t> rgb;
  const void* rows = straight.data();
  if (alpha) {
    png.image.format = PNG_FORMAT_BGRA;
  } else {
    png.image.format = PNG_FORMAT_BGR;
    rgb.resize(straight.size() * 3);
    for (size_t i = 0; i < straight.size(); ++i) {
      rgb[i * 3] = static_cast<uint8_t>(straight[i]);
      rgb[i * 3 + 1] = static_cast<uint8_t>(straight[i] >> 8);
      rgb[i * 3 + 2] = static_cast<uint8_t>(straight[i] >> 16);
    }
    rows = rgb.data();
  }
  png.image.flags = PNG_IMAGE_FLAG_FAST;
  // The worst case of the compressed size, so that one pass suffices.
  png_alloc_size_t bytes = PNG_IMAGE_PNG_SIZE_MAX(png.image);
  std::vector<uint8_t> out(bytes);
  if (!png_image_write_to_memory(&png.image, out.data(), &bytes, 0, rows, 0, nullptr)) png.fail();
  out.resize(bytes);
  return out;
}

}  // namespace

const TFormat kPng{"PNG", "image/png", "*.png", sniff, size, decode, encode};

}  // namespace kx_codec
