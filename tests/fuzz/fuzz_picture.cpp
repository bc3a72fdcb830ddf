// libFuzzer target: the picture decoders (PNG, JPEG, BMP, TIFF, GIF) behind TkxBitmap, and the
// encoders on whatever small picture comes out.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "kx/scene/kx_scene.h"

// Pictures up to the codec's limit of 16384 x 16384 are legal, but a few bytes can declare one
// (a GIF screen, say), and materialising a gigabyte per run would stall the fuzzer. Sizes above
// this many pixels are checked for their header only; the unit tests cover large declarations.
constexpr int64_t kMaxFuzzPixels = 4 << 20;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TMemoryStream in(std::vector<uint8_t>(data, data + size));
  TkxBitmap bitmap(1, 1);
  try {
    const TkxImageSize declared = TkxFilterCodecs().GetImageSize(in);
    if (int64_t{declared.Width} * declared.Height > kMaxFuzzPixels) return 0;
  } catch (const EInvalidGraphic&) {
  }
  in.SetPosition(0);
  try {
    bitmap.LoadFromStream(in);
  } catch (const EInvalidGraphic&) {
    // A failed load must leave the bitmap as it was.
    if (bitmap.Width() != 1 || bitmap.Height() != 1 || bitmap.Bits()[0] != 0) __builtin_trap();
    return 0;
  }
  // Decoded pixels are valid premultiplied words.
  const size_t n = static_cast<size_t>(bitmap.Width()) * static_cast<size_t>(bitmap.Height());
  for (size_t i = 0; i < n; ++i) {
    const TkxColor p = bitmap.Bits()[i];
    const uint32_t a = p >> 24;
    if (((p >> 16) & 0xFF) > a || ((p >> 8) & 0xFF) > a || (p & 0xFF) > a) __builtin_trap();
  }
  if (n <= 4096) {
    TMemoryStream out;
    bitmap.SaveToStream(out);
  }
  return 0;
}
