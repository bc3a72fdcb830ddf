// Pictures and encoded files made in code for the codec tests and the fuzz seeds.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "kx/scene/kx_scene.h"

namespace kx_test {

// A w x h picture of premultiplied pixels: a colour ramp, and when `alpha` some transparent and
// some half-transparent pixels.
inline std::unique_ptr<TkxBitmap> MakePicture(int w, int h, bool alpha) {
  auto b = std::make_unique<TkxBitmap>(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const uint32_t r = static_cast<uint32_t>(x * 255 / (w > 1 ? w - 1 : 1));
      const uint32_t g = static_cast<uint32_t>(y * 255 / (h > 1 ? h - 1 : 1));
      const uint32_t bl = static_cast<uint32_t>((x + y) * 40 % 256);
      uint32_t a = 255;
      if (alpha && (x + y) % 3 == 1) a = 0;
      if (alpha && (x + y) % 3 == 2) a = 128 + static_cast<uint32_t>(x);
      b->ScanLine(y)[x] = PremultiplyColor(a << 24 | r << 16 | g << 8 | bl);
    }
  return b;
}

inline std::vector<uint8_t> Encode(const TkxBitmap& b, std::string_view format,
                                   std::string_view params = {}) {
  TMemoryStream s;
  TkxFilterCodecs().SaveToStream(s, b, format, params);
  return s.TakeBytes();
}

}  // namespace kx_test
