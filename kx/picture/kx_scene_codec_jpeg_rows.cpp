// JPEG encoding a row at a time through libjpeg's own interface, with the settings TurboJPEG's
// one-call encoder uses, so that a picture made band by band is written without ever being
// whole in memory and gives the same file.
// jpeglib.h needs size_t and FILE declared before it.
#include <cstddef>
#include <cstdio>
// clang-format off
#include <jpeglib.h>
// clang-format on

#include <algorithm>
#include <csetjmp>
#include <exception>
#include <memory>
#include <string>

#include "kx/picture/kx_scene_codec_p.h"

namespace kx_codec {
namespace {

constexpr size_t kBufferBytes = 64 * 1024;

// What libjpeg's callbacks reach: the stream, the output buffer, and why encoding stopped (a
// stream error cannot cross libjpeg's C frames; its own errors come as text).
struct TContext {
  jpeg_error_mgr error;
  jpeg_destination_mgr destination;
  std::jmp_buf jump;
  TStream* stream = nullptr;
  std::exception_ptr stream_error;
  char message[JMSG_LENGTH_MAX] = {};
  JOCTET buffer[kBufferBytes];
};

TContext& context_of(j_compress_ptr c) {
  return *static_cast<TContext*>(c->client_data);
}

[[noreturn]] void error_exit(j_common_ptr c) {
  auto& context = *static_cast<TContext*>(c->client_data);
  (*c->err->format_message)(c, context.message);
  std::longjmp(context.jump, 1);
}

void output_message(j_common_ptr) {}

// Writes `bytes` of the buffer to the stream; false when the stream failed.
bool flush(TContext& context, size_t bytes) {
  try {
    context.stream->WriteBuffer(context.buffer, bytes);
    return true;
  } catch (...) {
    context.stream_error = std::current_exception();
    return false;
  }
}

void init_destination(j_compress_ptr c) {
  TContext& context = context_of(c);
  c->dest->next_output_byte = context.buffer;
  c->dest->free_in_buffer = kBufferBytes;
}

boolean empty_output_buffer(j_compress_ptr c) {
  TContext& context = context_of(c);
  if (!flush(context, kBufferBytes)) std::longjmp(context.jump, 1);
  c->dest->next_output_byte = context.buffer;
  c->dest->free_in_buffer = kBufferBytes;
  return TRUE;
}

void term_destination(j_compress_ptr c) {
  TContext& context = context_of(c);
  if (!flush(context, kBufferBytes - c->dest->free_in_buffer)) std::longjmp(context.jump, 1);
}

// Runs the encoder under libjpeg's error jump. Only plain data lives in this function, so the
// jump back from an error skips no destructor.
bool compress(jpeg_compress_struct& c, TContext& context, const TRows& rows, int quality) {
  if (setjmp(context.jump)) return false;
  jpeg_create_compress(&c);
  c.client_data = &context;
  c.dest = &context.destination;
  c.image_width = static_cast<JDIMENSION>(rows.Width);
  c.image_height = static_cast<JDIMENSION>(rows.Height);
  // Our pixels are 0xAARRGGBB words: B, G, R, A in memory.
  c.in_color_space = JCS_EXT_BGRA;
  c.input_components = 4;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, quality, TRUE);
  c.dct_method = quality >= 96 ? JDCT_ISLOW : JDCT_FASTEST;
  jpeg_set_colorspace(&c, JCS_YCbCr);
  // Chroma subsampling is what makes high qualities visibly soft: full chroma from 90 up.
  const int luma = quality >= 90 ? 1 : 2;
  c.comp_info[0].h_samp_factor = c.comp_info[0].v_samp_factor = luma;
  for (int i = 1; i < 3; ++i)
    c.comp_info[i].h_samp_factor = c.comp_info[i].v_samp_factor = 1;
  jpeg_start_compress(&c, TRUE);
  for (int y = 0; y < rows.Height; ++y) {
    // JPEG has no alpha: the premultiplied colours are written, the picture over black.
    auto* row = reinterpret_cast<JSAMPROW>(const_cast<TkxColor*>(rows.Source->Row(y)));
    jpeg_write_scanlines(&c, &row, 1);
  }
  jpeg_finish_compress(&c);
  return true;
}

}  // namespace

void EncodeJpegRows(const TRows& rows, int quality, TStream& stream) {
  quality = quality < 0 ? kDefaultJpegQuality : std::clamp(quality, 1, 100);
  auto context = std::make_unique<TContext>();
  context->stream = &stream;
  jpeg_compress_struct c{};
  c.err = jpeg_std_error(&context->error);
  context->error.error_exit = error_exit;
  context->error.output_message = output_message;
  c.client_data = context.get();
  context->destination.init_destination = init_destination;
  context->destination.empty_output_buffer = empty_output_buffer;
  context->destination.term_destination = term_destination;
  const bool done = compress(c, *context, rows, quality);
  jpeg_destroy_compress(&c);
  if (done) return;
  if (context->stream_error) std::rethrow_exception(context->stream_error);
  Fail("JPEG", context->message);
}

}  // namespace kx_codec
