// BMP: our own bounds-checked reader of the common variants (core and info headers up to V5;
// 1, 4, 8, 16, 24 and 32 bits; uncompressed or bit fields) and a writer of 32-bit V4 files.
#include <algorithm>
#include <bit>
#include <cstring>

#include "kx/picture/kx_scene_codec_p.h"

namespace kx_codec {
namespace {

constexpr size_t kFileHeaderSize = 14;
constexpr uint32_t kBiRgb = 0, kBiBitfields = 3, kBiAlphaBitfields = 6;
constexpr uint32_t kCoreHeaderSize = 12, kInfoHeaderSize = 40, kV4HeaderSize = 108;

// A bounds-checked little-endian reader: every read outside the data fails with the offset.
class TReader {
 public:
  explicit TReader(TBytes data) : data_(data) {}
  uint32_t u32(uint64_t at) const { return static_cast<uint32_t>(get(at, 4)); }
  uint16_t u16(uint64_t at) const { return static_cast<uint16_t>(get(at, 2)); }
  int32_t i32(uint64_t at) const { return static_cast<int32_t>(u32(at)); }
  const uint8_t* span(uint64_t at, uint64_t count) const {
    check(at, count);
    return data_.data() + at;
  }

 private:
  void check(uint64_t at, uint64_t count) const {
    if (at > data_.size() || count > data_.size() - at)
      Fail("BMP", "truncated: " + std::to_string(count) + " bytes at offset " + std::to_string(at) +
                      " lie beyond the end of " + std::to_string(data_.size()) + " bytes");
  }
  uint64_t get(uint64_t at, int bytes) const {
    check(at, static_cast<uint64_t>(bytes));
    uint64_t v = 0;
    for (int i = bytes - 1; i >= 0; --i)
      v = v << 8 | data_[at + static_cast<uint64_t>(i)];
    return v;
  }
  TBytes data_;
};

// One colour channel described by a bit mask, scaled to 8 bits.
struct TChannel {
  uint32_t mask = 0;
  int shift = 0;
  uint32_t max = 0;
  explicit TChannel(uint32_t m = 0) : mask(m) {
    if (!m) return;
    shift = std::countr_zero(m);
    max = m >> shift;
  }
  uint32_t operator()(uint32_t v) const {
    if (!max) return 0;
    return static_cast<uint32_t>(uint64_t{(v & mask) >> shift} * 255 / max);
  }
};

struct THeader {
  int64_t width = 0;
  int64_t height = 0;  // negative: rows top-down
  uint32_t bpp = 0;
  uint32_t compression = kBiRgb;
  uint32_t colors_used = 0;
  uint32_t masks[4] = {};  // red, green, blue, alpha
  bool has_masks = false;
  uint64_t palette_at = 0;
  uint32_t palette_entry = 4;
  uint32_t data_at = 0;
};

bool sniff(TBytes data) {
  return data.size() >= 2 && data[0] == 'B' && data[1] == 'M';
}

THeader read_header(const TReader& in) {
  THeader hdr;
  hdr.data_at = in.u32(10);
  const uint32_t size = in.u32(kFileHeaderSize);
  const uint64_t at = kFileHeaderSize;
  if (size == kCoreHeaderSize) {
    hdr.width = in.u16(at + 4);
    hdr.height = in.u16(at + 6);
    hdr.bpp = in.u16(at + 10);
    hdr.palette_entry = 3;
  } else if (size >= kInfoHeaderSize && size <= 1024) {
    hdr.width = in.i32(at + 4);
    hdr.height = in.i32(at + 8);
    hdr.bpp = in.u16(at + 14);
    hdr.compression = in.u32(at + 16);
    hdr.colors_used = in.u32(at + 32);
    uint64_t masks_at = at + kInfoHeaderSize;
    hdr.palette_at = at + size;
    if (hdr.compression == kBiBitfields || hdr.compression == kBiAlphaBitfields) {
      // The masks follow a plain info header; larger headers hold them in their own fields.
      const int count = hdr.compression == kBiAlphaBitfields || size >= 56 ? 4 : 3;
      for (int i = 0; i < count; ++i)
        hdr.masks[i] = in.u32(masks_at + 4 * i);
      if (size == kInfoHeaderSize) hdr.palette_at += 4 * static_cast<uint64_t>(count);
      hdr.has_masks = true;
    }
  } else {
    Fail("BMP", "unknown header size " + std::to_string(size));
  }
  if (hdr.palette_at == 0) hdr.palette_at = at + size;
  if (in.u16(at + (size == kCoreHeaderSize ? 8 : 12)) != 1)
    Fail("BMP", "the number of planes is not 1");
  if (hdr.width < 0) Fail("BMP", "negative width " + std::to_string(hdr.width));
  return hdr;
}

TkxImageSize size(TBytes data) {
  const THeader hdr = read_header(TReader(data));
  return CheckSize("BMP", static_cast<uint64_t>(hdr.width),
                   static_cast<uint64_t>(hdr.height < 0 ? -hdr.height : hdr.height));
}

TPicture decode(TBytes data) {
  const TReader in(data);
  THeader hdr = read_header(in);
  const uint64_t w = static_cast<uint64_t>(hdr.width);
  const uint64_t h = static_cast<uint64_t>(hdr.height < 0 ? -hdr.height : hdr.height);
  CheckSize("BMP", w, h);
  if (w == 0 || h == 0) return {};

  const uint32_t bpp = hdr.bpp;
  const bool indexed = bpp == 1 || bpp == 4 || bpp == 8;
  if (!indexed && bpp != 16 && bpp != 24 && bpp != 32)
    Fail("BMP", std::to_string(bpp) + " bits per pixel are not supported");
  if (hdr.compression != kBiRgb && !(hdr.has_masks && (bpp == 16 || bpp == 32)))
    Fail("BMP", "compression " + std::to_string(hdr.compression) + " with " + std::to_string(bpp) +
                    " bits per pixel is not supported");

  // Palette: at most 2^bpp entries are reachable by an index, so no more are read.
  TkxColor palette[256] = {};
  uint32_t palette_size = 0;
  if (indexed) {
    const uint32_t full = 1u << bpp;
    palette_size = hdr.colors_used == 0 ? full : std::min(hdr.colors_used, full);
    // Writers of short palettes (and every core-header file, which cannot say) let the pixel
    // data start after the entries they wrote.
    if (hdr.data_at >= hdr.palette_at)
      palette_size = static_cast<uint32_t>(
          std::min<uint64_t>(palette_size, (hdr.data_at - hdr.palette_at) / hdr.palette_entry));
    const uint8_t* p = in.span(hdr.palette_at, uint64_t{palette_size} * hdr.palette_entry);
    for (uint32_t i = 0; i < palette_size; ++i, p += hdr.palette_entry)
      palette[i] = MakeColor(p[2], p[1], p[0], 0xFF);
  }
  if (!hdr.has_masks) {
    if (bpp == 16) {
      hdr.masks[0] = 0x7C00, hdr.masks[1] = 0x03E0, hdr.masks[2] = 0x001F;
    } else {
      hdr.masks[0] = 0x00FF0000, hdr.masks[1] = 0x0000FF00, hdr.masks[2] = 0x000000FF;
    }
  }
  const uint64_t stride = (w * bpp + 31) / 32 * 4;
  const uint8_t* rows = in.span(hdr.data_at, stride * h);
  // Uncompressed 32-bit files usually leave the fourth byte 0 and mean opaque pixels; only when
  // some fourth byte is set is it taken as alpha.
  if (bpp == 32 && !hdr.has_masks) {
    for (uint64_t i = 3; i < stride * h && !hdr.masks[3]; i += 4)
      if (rows[i] != 0) hdr.masks[3] = 0xFF000000u;
  }
  const TChannel red(hdr.masks[0]), green(hdr.masks[1]), blue(hdr.masks[2]), alpha(hdr.masks[3]);
  TPicture pic = AllocatePicture("BMP", w, h);
  for (uint64_t y = 0; y < h; ++y) {
    const uint8_t* src = rows + stride * (hdr.height < 0 ? y : h - 1 - y);
    TkxColor* dst = pic.Pixels.get() + y * w;
    for (uint64_t x = 0; x < w; ++x) {
      if (indexed) {
        const uint32_t bits_at = static_cast<uint32_t>(x) * bpp;
        const uint32_t byte = src[bits_at / 8];
        const uint32_t index = (byte >> (8 - bpp - bits_at % 8)) & ((1u << bpp) - 1);
        // An index beyond the palette shows black, as other readers do.
        dst[x] = index < palette_size ? palette[index] : 0xFF000000u;
        continue;
      }
      uint32_t v = 0;
      if (bpp == 16) v = src[x * 2] | uint32_t{src[x * 2 + 1]} << 8;
      if (bpp == 24)
        v = src[x * 3] | uint32_t{src[x * 3 + 1]} << 8 | uint32_t{src[x * 3 + 2]} << 16;
      if (bpp == 32)
        v = src[x * 4] | uint32_t{src[x * 4 + 1]} << 8 | uint32_t{src[x * 4 + 2]} << 16 |
            uint32_t{src[x * 4 + 3]} << 24;
      const uint32_t a = alpha.mask ? alpha(v) : 0xFF;
      dst[x] = a << 24 | red(v) << 16 | green(v) << 8 | blue(v);
    }
  }
  const size_t n = static_cast<size_t>(w * h);
  PremultiplyPixels(pic.Pixels.get(), pic.Pixels.get(), n);
  return pic;
}

void put16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}
void put32(std::vector<uint8_t>& out, uint32_t v) {
  put16(out, v & 0xFFFF);
  put16(out, v >> 16);
}

void encode(const TkxBitmap& bitmap, int /*quality*/, TStream& stream) {
  const uint32_t w = static_cast<uint32_t>(bitmap.Width());
  const uint32_t h = static_cast<uint32_t>(bitmap.Height());
  const uint64_t image_bytes = uint64_t{w} * h * 4;
  const uint64_t offset = kFileHeaderSize + kV4HeaderSize;
  if (offset + image_bytes > UINT32_MAX) Fail("BMP", "picture too large for a BMP file");
  std::vector<uint8_t> out;
  out.reserve(static_cast<size_t>(offset));
  out.push_back('B');
  out.push_back('M');
  put32(out, static_cast<uint32_t>(offset + image_bytes));
  put32(out, 0);
  put32(out, static_cast<uint32_t>(offset));
  // A V4 header with bit fields, so that readers see the alpha channel as alpha.
  put32(out, kV4HeaderSize);
  put32(out, w);
  put32(out, h);  // positive: rows bottom-up, the form every reader knows
  put16(out, 1);
  put16(out, 32);
  put32(out, kBiBitfields);
  put32(out, static_cast<uint32_t>(image_bytes));
  put32(out, 3780);  // 96 dots per inch, in dots per metre
  put32(out, 3780);
  put32(out, 0);
  put32(out, 0);
  for (uint32_t mask : {0x00FF0000u, 0x0000FF00u, 0x000000FFu, 0xFF000000u})
    put32(out, mask);
  put32(out, 0x73524742);            // colour space "sRGB"
  out.resize(out.size() + 36 + 12);  // end points and gammas, unused for sRGB
  stream.WriteBuffer(out.data(), out.size());
  // Straight pixels are our words in memory order: each row is un-premultiplied and written.
  std::vector<TkxColor> row(w);
  for (uint32_t y = h; y-- > 0;) {
    UnpremultiplyPixels(bitmap.ScanLine(static_cast<int>(y)), row.data(), w);
    stream.WriteBuffer(row.data(), size_t{w} * 4);
  }
}

}  // namespace

const TFormat kBmp{"BMP", "image/bmp", "*.bmp", sniff, size, decode, encode};

}  // namespace kx_codec
