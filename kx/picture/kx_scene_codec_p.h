// Private to the picture codec: one row per encoded format, and what the formats share.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kx/picture/kx_scene_codec.h"

namespace kx_codec {

using TBytes = std::span<const uint8_t>;

struct TFreeDeleter {
  void operator()(TkxColor* p) const;
};

// A decoded picture: premultiplied 0xAARRGGBB words, rows top-down.
struct TPicture {
  int Width = 0;
  int Height = 0;
  std::unique_ptr<TkxColor[], TFreeDeleter> Pixels;
};

// Raises EInvalidGraphic("<format>: <why>").
[[noreturn]] void Fail(std::string_view format, std::string_view why);
// Checks a decoded size against TkxFilter::kMaxPictureSide and allocates its pixels, zeroed or
// left unset (when the decoder writes every one). Raises EInvalidGraphic naming the limit.
TPicture AllocatePicture(std::string_view format, uint64_t width, uint64_t height,
                         bool zeroed = false);
// The size checked as by AllocatePicture (each side, and the pixel count against
// TkxFilter::MaxPixels), without allocating.
TkxImageSize CheckSize(std::string_view format, uint64_t width, uint64_t height);
// Only the sides checked: what encoders may write.
TkxImageSize CheckSides(std::string_view format, uint64_t width, uint64_t height);

// True when some pixel's alpha is not 255 (premultiplied or straight: alpha is the same).
bool HasAlpha(const TkxColor* pixels, size_t count);
bool HasAlpha(const TkxBitmap& bitmap);

// What a row encoder writes: the size, whether some pixel is not opaque, and the rows.
struct TRows {
  int Width = 0;
  int Height = 0;
  bool Alpha = false;
  TkxRowSource* Source = nullptr;
};

// A bitmap's rows as a row source.
class TBitmapRows final : public TkxRowSource {
 public:
  explicit TBitmapRows(const TkxBitmap& bitmap) : bitmap_(bitmap) {}
  const TkxColor* Row(int y) override { return bitmap_.ScanLine(y); }

 private:
  const TkxBitmap& bitmap_;
};

struct TFormat {
  const char* Name;      // "PNG", used in error messages
  const char* Mime;      // "image/png"
  const char* Patterns;  // "*.png"
  bool (*Sniff)(TBytes data);
  TkxImageSize (*Size)(TBytes data);
  TPicture (*Decode)(TBytes data);
  // Writes the encoded picture to `out`, a row at a time where the format allows, so that no
  // full copy of the picture is made. `quality` is 0-100, or -1 for the format's default;
  // formats without one ignore it.
  void (*Encode)(const TkxBitmap& bitmap, int quality, TStream& out);
  // The same from rows asked for one at a time (see TkxRowSource); null for the formats that
  // need the whole picture.
  void (*EncodeRows)(const TRows& rows, int quality, TStream& out) = nullptr;
};

// Encode through EncodeRows, for formats that have it.
template <void (*EncodeRows)(const TRows&, int, TStream&)>
void EncodeBitmap(const TkxBitmap& bitmap, int quality, TStream& out) {
  TBitmapRows source(bitmap);
  EncodeRows(TRows{bitmap.Width(), bitmap.Height(), HasAlpha(bitmap), &source}, quality, out);
}

// Without a "quality" parameter: libjpeg's own default.
constexpr int kDefaultJpegQuality = 75;
// JPEG from rows (kx_scene_codec_jpeg_rows.cpp).
void EncodeJpegRows(const TRows& rows, int quality, TStream& out);

extern const TFormat kPng;
extern const TFormat kJpeg;
extern const TFormat kBmp;
extern const TFormat kTiff;
extern const TFormat kGif;

}  // namespace kx_codec
