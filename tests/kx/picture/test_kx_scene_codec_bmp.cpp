// Our own BMP reader: the header kinds, bit depths, palettes, bit fields and row orders it reads.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "kx/scene/kx_scene.h"

namespace {

// Builds small BMP files in memory and checks the pixels that TkxBitmap reads back from them. A
// BmpSpec describes one file; make_bmp turns it into bytes, and the test loads those through a
// memory stream and compares size and pixels with a table. The rows pass through untouched, so
// each case has to supply its own padding and row order.
struct BmpSpec {
  uint32_t header_size = 40;  // 12: core header
  int32_t width = 0;
  int32_t height = 0;  // negative: top-down rows
  uint16_t bpp = 24;
  uint32_t compression = 0;
  std::vector<uint32_t> masks;    // after an info header, for bit fields
  std::vector<uint32_t> palette;  // 0x00RRGGBB
  std::vector<uint8_t> rows;      // file order, each padded to 4 bytes by the caller
};

// Appends the low bytes of v, lowest first, as BMP stores its numbers. Higher bytes are dropped:
// 0x00112233 in 3 bytes becomes 33 22 11.
void put(std::vector<uint8_t>& b, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i)
    b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// The header, masks and palette are collected first, because the file header in front of them
// needs their total size.
std::vector<uint8_t> make_bmp(const BmpSpec& s) {
  std::vector<uint8_t> info;
  put(info, s.header_size, 4);
  if (s.header_size == 12) {
    put(info, static_cast<uint32_t>(s.width), 2);
    put(info, static_cast<uint32_t>(s.height), 2);
    put(info, 1, 2);
    put(info, s.bpp, 2);
  } else {
    put(info, static_cast<uint32_t>(s.width), 4);
    // A negative height survives the cast as two's complement, so -2 is written as FE FF FF FF.
    put(info, static_cast<uint32_t>(s.height), 4);
    put(info, 1, 2);
    put(info, s.bpp, 2);
    put(info, s.compression, 4);
    put(info, static_cast<uint32_t>(s.rows.size()), 4);
    put(info, 2835, 4);
    put(info, 2835, 4);
    put(info, static_cast<uint32_t>(s.palette.size()), 4);
    put(info, 0, 4);
    for (uint32_t m : s.masks)
      put(info, m, 4);
  }
  // Written low byte first, 0x00RRGGBB gives blue, green, red; info headers add a zero fourth
  // byte, core headers have 3-byte entries.
  for (uint32_t c : s.palette)
    put(info, c, s.header_size == 12 ? 3 : 4);
  std::vector<uint8_t> b = {'B', 'M'};
  put(b, static_cast<uint32_t>(14 + info.size() + s.rows.size()), 4);
  put(b, 0, 4);
  // Offset of the pixels: a core header with two palette entries gives 14 + 12 + 6 = 32.
  put(b, static_cast<uint32_t>(14 + info.size()), 4);
  b.insert(b.end(), info.begin(), info.end());
  b.insert(b.end(), s.rows.begin(), s.rows.end());
  return b;
}

TEST(BmpReader, ReadsTheCommonVariants) {
  struct Case {
    const char* what;
    BmpSpec spec;
    std::vector<TkxColor> expected;  // premultiplied, rows top-down
  };
  // Worked example for set alpha: the bytes FF 00 64 80 are blue 255, green 0, red 100, alpha 128.
  // Premultiplied, red becomes 100 * 128 / 255 = 50 (0x32) and blue 128 (0x80), hence 0x80320080.
  // The pixel before it has alpha 0 and turns fully transparent, since one non-zero fourth byte
  // makes the whole channel count.
  const Case cases[] = {
      {"1 bit, palette, bottom-up",
       {40, 9, 2, 1, 0, {}, {0x000000, 0xFFFFFF}, {0x80, 0x80, 0, 0, 0x00, 0x80, 0, 0}},
       {0xFF000000, 0xFF000000, 0xFF000000, 0xFF000000, 0xFF000000, 0xFF000000, 0xFF000000,
        0xFF000000, 0xFFFFFFFF,  // top row: the second in the file
        0xFFFFFFFF, 0xFF000000, 0xFF000000, 0xFF000000, 0xFF000000, 0xFF000000, 0xFF000000,
        0xFF000000, 0xFFFFFFFF}},
      {"4 bit, short palette, index beyond it is black",
       {40, 3, 1, 4, 0, {}, {0xFF0000, 0x00FF00}, {0x01, 0x50, 0, 0}},
       {0xFFFF0000, 0xFF00FF00, 0xFF000000}},
      {"8 bit, top-down",
       {40, 2, -2, 8, 0, {}, {0x102030, 0x405060}, {0, 1, 0, 0, 1, 0, 0, 0}},
       {0xFF102030, 0xFF405060, 0xFF405060, 0xFF102030}},
      {"16 bit, 5-5-5 without bit fields",
       {40, 2, 1, 16, 0, {}, {}, {0x00, 0x7C, 0x1F, 0x00}},
       {0xFFFF0000, 0xFF0000FF}},
      {"16 bit, 5-6-5 bit fields",
       {40, 3, 1, 16, 3, {0xF800, 0x07E0, 0x001F}, {}, {0x00, 0xF8, 0xE0, 0x07, 0x1F, 0x00, 0, 0}},
       {0xFFFF0000, 0xFF00FF00, 0xFF0000FF}},
      {"24 bit",
       {40, 2, 1, 24, 0, {}, {}, {0x30, 0x20, 0x10, 0x60, 0x50, 0x40, 0, 0}},
       {0xFF102030, 0xFF405060}},
      {"32 bit, fourth byte all 0 means opaque",
       {40, 2, 1, 32, 0, {}, {}, {0x30, 0x20, 0x10, 0, 0x60, 0x50, 0x40, 0}},
       {0xFF102030, 0xFF405060}},
      {"32 bit, fourth byte set is alpha",
       {40, 2, 1, 32, 0, {}, {}, {0x30, 0x20, 0x10, 0, 0xFF, 0x00, 0x64, 0x80}},
       {0x00000000, 0x80320080}},
      {"32 bit, alpha bit fields",
       {40, 1, 1, 32, 6, {0x0000FF00, 0x00FF0000, 0xFF000000, 0x000000FF}, {}, {0x80, 0xFF, 0, 0}},
       {0x80800000}},
      {"core header, 24 bit", {12, 1, 1, 24, 0, {}, {}, {0x01, 0x02, 0x03, 0}}, {0xFF030201}},
      {"core header, 8 bit with a 3-byte palette",
       {12, 2, 1, 8, 0, {}, {0x112233, 0x445566}, {1, 0, 0, 0}},
       {0xFF445566, 0xFF112233}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TMemoryStream s(make_bmp(c.spec));
    TkxBitmap b;
    b.LoadFromStream(s);
    ASSERT_EQ(b.Width(), c.spec.width);
    ASSERT_EQ(b.Height(), std::abs(c.spec.height));
    // Copies as many pixels as the case expects, so a case must list exactly width times absolute
    // height colours or the read would leave the bitmap.
    const std::vector<TkxColor> got(b.Bits(), b.Bits() + c.expected.size());
    EXPECT_EQ(got, c.expected);
  }
}

}  // namespace
