// PNG: decoding through libpng's simplified API, whose error handling keeps its longjmp inside
// libpng; encoding row by row through the classic API, with its longjmp confined to one function.
#include <png.h>
#include <zlib.h>

#include <csetjmp>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "kx/picture/kx_scene_codec_p.h"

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

// The writer's state that libpng's callbacks reach: where the bytes go, and why writing
// stopped (a stream error cannot cross libpng's C frames; its own errors come as text).
struct TWriteContext {
  TStream* stream = nullptr;
  std::exception_ptr stream_error;
  std::string message;
};

[[noreturn]] void error_fn(png_structp png, png_const_charp text) {
  static_cast<TWriteContext*>(png_get_error_ptr(png))->message = text ? text : "bad data";
  png_longjmp(png, 1);
}

void warning_fn(png_structp, png_const_charp) {}

void write_fn(png_structp png, png_bytep data, size_t length) {
  auto* context = static_cast<TWriteContext*>(png_get_io_ptr(png));
  bool failed = false;
  try {
    context->stream->WriteBuffer(data, length);
  } catch (...) {
    context->stream_error = std::current_exception();
    failed = true;
  }
  if (failed) png_error(png, "cannot write the picture data");
}

void flush_fn(png_structp) {}

// Frees libpng's writer on every way out.
struct TWriter {
  png_structp png = nullptr;
  png_infop info = nullptr;
  ~TWriter() { png_destroy_write_struct(&png, &info); }
};

// Writes the header and every row under libpng's error jump. Only plain data lives in this
// function, so the jump back from an error skips no destructor; the caller owns the buffers.
bool write_rows(png_structp png, png_infop info, const TRows& rows, bool alpha, TkxColor* straight,
                uint8_t* packed) {
  if (setjmp(png_jmpbuf(png))) return false;
  const int w = rows.Width;
  png_set_IHDR(png, info, static_cast<png_uint_32>(w), static_cast<png_uint_32>(rows.Height), 8,
               alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_sRGB(png, info, PNG_sRGB_INTENT_PERCEPTUAL);
  // Speed over the last few per cent of size. The Paeth filter turns photographs, gradients and
  // flat areas into runs of small values, which zlib's run-length strategy packs at a fraction of
  // the cost of searching for matches: measured 2.3 to 2.6 times faster than level 3 without
  // filters, and smaller on photographs, noise and user interfaces (up to 12% larger on some).
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_PAETH);
  png_set_compression_strategy(png, Z_RLE);
  png_set_compression_level(png, 1);
  png_write_info(png, info);
  png_set_bgr(png);
  for (int y = 0; y < rows.Height; ++y) {
    UnpremultiplyPixels(rows.Source->Row(y), straight, static_cast<size_t>(w));
    if (alpha) {
      png_write_row(png, reinterpret_cast<png_const_bytep>(straight));
      continue;
    }
    for (int x = 0; x < w; ++x) {
      packed[x * 3] = static_cast<uint8_t>(straight[x]);
      packed[x * 3 + 1] = static_cast<uint8_t>(straight[x] >> 8);
      packed[x * 3 + 2] = static_cast<uint8_t>(straight[x] >> 16);
    }
    png_write_row(png, packed);
  }
  png_write_end(png, info);
  return true;
}

void encode_rows(const TRows& rows, int /*quality*/, TStream& stream) {
  TWriteContext context;
  context.stream = &stream;
  TWriter writer;
  writer.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &context, error_fn, warning_fn);
  if (writer.png) writer.info = png_create_info_struct(writer.png);
  if (!writer.info) Fail("PNG", "cannot create the encoder");
  png_set_write_fn(writer.png, &context, write_fn, flush_fn);
  // Opaque pictures are stored without an alpha channel: a quarter smaller, same pixels.
  const bool alpha = rows.Alpha;
  const size_t w = static_cast<size_t>(rows.Width);
  std::vector<TkxColor> straight(w);
  std::vector<uint8_t> packed(alpha ? 0 : w * 3);
  if (!write_rows(writer.png, writer.info, rows, alpha, straight.data(), packed.data())) {
    if (context.stream_error) std::rethrow_exception(context.stream_error);
    Fail("PNG", context.message);
  }
}

}  // namespace

const TFormat kPng{"PNG",      "image/png", "*.png", sniff, size, decode, EncodeBitmap<encode_rows>,
                   encode_rows};

}  // namespace kx_codec
