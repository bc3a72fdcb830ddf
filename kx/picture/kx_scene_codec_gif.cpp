// GIF through giflib's record interface: the first picture of the file, placed on its logical
// screen, with the transparency of the graphics control block before it. Reading record by
// record (rather than slurping every frame) keeps memory to that one picture.
#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <exception>
#include <unordered_map>
#include <utility>

#include "kx/picture/kx_scene_codec_p.h"

namespace kx_codec {
namespace {

struct TInput {
  TBytes data;
  size_t pos = 0;
};

int input_func(GifFileType* gif, GifByteType* buf, int len) {
  auto& in = *static_cast<TInput*>(gif->UserData);
  const size_t n = std::min(static_cast<size_t>(std::max(len, 0)), in.data.size() - in.pos);
  std::memcpy(buf, in.data.data() + in.pos, n);
  in.pos += n;
  return static_cast<int>(n);
}

// Where the encoder writes; a stream error is kept here (it cannot cross giflib) and raised
// once giflib has given up.
struct TOutput {
  TStream* stream;
  std::exception_ptr error;
};

int output_func(GifFileType* gif, const GifByteType* buf, int len) {
  auto& out = *static_cast<TOutput*>(gif->UserData);
  if (out.error) return 0;
  try {
    out.stream->WriteBuffer(buf, static_cast<size_t>(std::max(len, 0)));
  } catch (...) {
    out.error = std::current_exception();
    return 0;
  }
  return len;
}

[[noreturn]] void fail_code(int code) {
  const char* text = GifErrorString(code);
  Fail("GIF", text ? text : "bad data");
}

// An open decoder; closed on every way out.
class TDecoder {
 public:
  explicit TDecoder(TBytes data) {
    in_.data = data;
    int err = 0;
    gif_ = DGifOpen(&in_, input_func, &err);
    if (!gif_) fail_code(err);
  }
  ~TDecoder() {
    int err = 0;
    DGifCloseFile(gif_, &err);
  }
  GifFileType* operator->() const { return gif_; }
  GifFileType* get() const { return gif_; }
  [[noreturn]] void fail() const { fail_code(gif_->Error); }

 private:
  TInput in_;
  GifFileType* gif_ = nullptr;
};

bool sniff(TBytes data) {
  return data.size() >= 6 &&
         (std::memcmp(data.data(), "GIF87a", 6) == 0 || std::memcmp(data.data(), "GIF89a", 6) == 0);
}

// Walks the records up to the first picture's descriptor, taking the transparent index of a
// graphics control block on the way; returns that index or -1.
int open_first_picture(const TDecoder& gif) {
  int transparent = -1;
  for (;;) {
    GifRecordType type = UNDEFINED_RECORD_TYPE;
    if (DGifGetRecordType(gif.get(), &type) == GIF_ERROR) gif.fail();
    if (type == TERMINATE_RECORD_TYPE) Fail("GIF", "the file holds no picture");
    if (type == IMAGE_DESC_RECORD_TYPE) {
      if (DGifGetImageDesc(gif.get()) == GIF_ERROR) gif.fail();
      return transparent;
    }
    if (type == EXTENSION_RECORD_TYPE) {
      int code = 0;
      GifByteType* block = nullptr;
      if (DGifGetExtension(gif.get(), &code, &block) == GIF_ERROR) gif.fail();
      GraphicsControlBlock gcb;
      if (code == GRAPHICS_EXT_FUNC_CODE && block && block[0] == 4 &&
          DGifExtensionToGCB(4, block + 1, &gcb) == GIF_OK)
        transparent = gcb.TransparentColor;
      while (block)
        if (DGifGetExtensionNext(gif.get(), &block) == GIF_ERROR) gif.fail();
    }
  }
}

// The picture is the logical screen, or the first frame's size where that is larger (some
// writers leave the screen 0 x 0). The frame sits at its offset and is clipped to the picture,
// so that an offset alone cannot make a tiny file ask for a huge picture.
TkxImageSize picture_size(const TDecoder& gif) {
  const uint64_t w = static_cast<uint64_t>(std::max({gif->SWidth, gif->Image.Width, 0}));
  const uint64_t h = static_cast<uint64_t>(std::max({gif->SHeight, gif->Image.Height, 0}));
  return CheckSize("GIF", w, h);
}

TkxImageSize size(TBytes data) {
  TDecoder gif(data);
  open_first_picture(gif);
  return picture_size(gif);
}

TPicture decode(TBytes data) {
  TDecoder gif(data);
  const int transparent = open_first_picture(gif);
  const TkxImageSize size = picture_size(gif);
  if (size.Width == 0 || size.Height == 0) return {};
  const GifImageDesc& desc = gif->Image;
  const ColorMapObject* map = desc.ColorMap ? desc.ColorMap : gif->SColorMap;
  if (!map || !map->Colors) Fail("GIF", "the picture has no colour table");
  // Zeroed: what the frame does not cover is transparent.
  TPicture pic = AllocatePicture("GIF", static_cast<uint64_t>(size.Width),
                                 static_cast<uint64_t>(size.Height), true);
  const int fw = std::max(desc.Width, 0), fh = std::max(desc.Height, 0);
  if (fw == 0 || fh == 0) return pic;

  TkxColor colors[256];
  for (int i = 0; i < 256; ++i) {
    // Indexes beyond the table show black, as other readers do.
    colors[i] = 0xFF000000u;
    if (i < map->ColorCount) {
      const GifColorType& c = map->Colors[i];
      colors[i] = MakeColor(c.Red, c.Green, c.Blue, 0xFF);
    }
  }
  if (transparent >= 0 && transparent < 256) colors[transparent] = 0;

  // Every line of the frame is decoded (the data must be complete); the part inside the
  // picture is kept.
  const int left = std::max(desc.Left, 0), top = std::max(desc.Top, 0);
  const int x_end = std::min(size.Width, left + fw);
  std::vector<GifPixelType> line(static_cast<size_t>(fw));
  auto read_row = [&](int y) {
    if (DGifGetLine(gif.get(), line.data(), fw) == GIF_ERROR) gif.fail();
    if (top + y >= size.Height) return;
    TkxColor* dst = pic.Pixels.get() + static_cast<size_t>(top + y) * size.Width;
    for (int x = left; x < x_end; ++x)
      dst[x] = colors[line[static_cast<size_t>(x - left)]];
  };
  if (desc.Interlace) {
    static constexpr int kStart[] = {0, 4, 2, 1}, kStep[] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass)
      for (int y = kStart[pass]; y < fh; y += kStep[pass])
        read_row(y);
  } else {
    for (int y = 0; y < fh; ++y)
      read_row(y);
  }
  return pic;
}

// Palette of the encoder: the picture's own colours when they fit, otherwise a uniform
// 6 x 7 x 6 cube (green gets the extra level; the eye sees it best). Transparent pixels (alpha
// below 128; GIF has no partial transparency) take one more index.
struct TPalette {
  std::vector<GifColorType> colors;
  std::vector<GifPixelType> indexes;
  int transparent = -1;
};

// Calls `visit(index, straight colour)` for every pixel, row by row, un-premultiplying one row
// at a time so that no straight copy of the picture is kept.
template <class Visit>
void for_each_straight(const TkxBitmap& bitmap, Visit&& visit) {
  const size_t w = static_cast<size_t>(bitmap.Width());
  std::vector<TkxColor> row(w);
  size_t i = 0;
  for (int y = 0; y < bitmap.Height(); ++y) {
    UnpremultiplyPixels(bitmap.ScanLine(y), row.data(), w);
    for (size_t x = 0; x < w; ++x, ++i)
      if (!visit(i, row[x])) return;
  }
}

TPalette make_palette(const TkxBitmap& bitmap) {
  TPalette pal;
  const size_t n = static_cast<size_t>(bitmap.Width()) * static_cast<size_t>(bitmap.Height());
  pal.indexes.resize(n);
  // Alpha is the same premultiplied or straight.
  bool any_transparent = false;
  for (size_t i = 0; i < n; ++i)
    any_transparent |= (bitmap.Bits()[i] >> 24) < 128;
  const size_t limit = any_transparent ? 255 : 256;
  std::unordered_map<uint32_t, GifPixelType> exact;
  bool fits = true;
  for_each_straight(bitmap, [&](size_t i, TkxColor c) {
    if ((c >> 24) < 128) return true;
    const uint32_t rgb = c & 0xFFFFFF;
    auto [it, added] = exact.try_emplace(rgb, static_cast<GifPixelType>(pal.colors.size()));
    if (added) {
      if (pal.colors.size() == limit) {
        fits = false;
        return false;
      }
      pal.colors.push_back({static_cast<GifByteType>(rgb >> 16), static_cast<GifByteType>(rgb >> 8),
                            static_cast<GifByteType>(rgb)});
    }
    pal.indexes[i] = it->second;
    return true;
  });
  if (!fits) {
    pal.colors.clear();
    for (int r = 0; r < 6; ++r)
      for (int g = 0; g < 7; ++g)
        for (int b = 0; b < 6; ++b)
          pal.colors.push_back({static_cast<GifByteType>(r * 255 / 5),
                                static_cast<GifByteType>(g * 255 / 6),
                                static_cast<GifByteType>(b * 255 / 5)});
    for_each_straight(bitmap, [&](size_t i, TkxColor c) {
      const uint32_t r = (((c >> 16) & 0xFF) * 5 + 127) / 255;
      const uint32_t g = (((c >> 8) & 0xFF) * 6 + 127) / 255;
      const uint32_t b = ((c & 0xFF) * 5 + 127) / 255;
      pal.indexes[i] = static_cast<GifPixelType>(r * 42 + g * 6 + b);
      return true;
    });
  }
  if (any_transparent) {
    pal.transparent = static_cast<int>(pal.colors.size());
    pal.colors.push_back({0, 0, 0});
    for (size_t i = 0; i < n; ++i)
      if ((bitmap.Bits()[i] >> 24) < 128)
        pal.indexes[i] = static_cast<GifPixelType>(pal.transparent);
  }
  // giflib wants a power-of-two table of at least two entries.
  size_t count = 2;
  while (count < pal.colors.size())
    count *= 2;
  pal.colors.resize(count, GifColorType{0, 0, 0});
  return pal;
}

class TEncoder {
 public:
  explicit TEncoder(TOutput& out) : out_(out) {
    int err = 0;
    gif_ = EGifOpen(&out, output_func, &err);
    if (!gif_) fail_code(err);
  }
  ~TEncoder() {
    int err = 0;
    if (gif_) EGifCloseFile(gif_, &err);
  }
  GifFileType* get() const { return gif_; }
  void check(int rc) const {
    if (rc == GIF_ERROR) fail(gif_->Error);
  }
  void close() {
    int err = 0;
    const int rc = EGifCloseFile(std::exchange(gif_, nullptr), &err);
    if (rc == GIF_ERROR) fail(err);
  }

 private:
  // The stream's own error (a full disk) says more than giflib's "failed to write".
  [[noreturn]] void fail(int code) const {
    if (out_.error) std::rethrow_exception(out_.error);
    fail_code(code);
  }
  TOutput& out_;
  GifFileType* gif_ = nullptr;
};

void encode(const TkxBitmap& bitmap, int /*quality*/, TStream& stream) {
  const int w = bitmap.Width(), h = bitmap.Height();
  if (w > 65535 || h > 65535) Fail("GIF", "a GIF picture is at most 65535 pixels wide and high");
  const TPalette pal = make_palette(bitmap);
  std::unique_ptr<ColorMapObject, void (*)(ColorMapObject*)> map(
      GifMakeMapObject(static_cast<int>(pal.colors.size()), pal.colors.data()), GifFreeMapObject);
  if (!map) Fail("GIF", "cannot make the colour table");
  TOutput out{&stream, nullptr};
  {
    TEncoder gif(out);
    EGifSetGifVersion(gif.get(), true);
    gif.check(EGifPutScreenDesc(gif.get(), w, h, 8, 0, map.get()));
    if (pal.transparent >= 0) {
      GraphicsControlBlock gcb{};
      gcb.DisposalMode = DISPOSAL_UNSPECIFIED;
      gcb.TransparentColor = pal.transparent;
      GifByteType block[4];
      const size_t len = EGifGCBToExtension(&gcb, block);
      gif.check(EGifPutExtension(gif.get(), GRAPHICS_EXT_FUNC_CODE, static_cast<int>(len), block));
    }
    gif.check(EGifPutImageDesc(gif.get(), 0, 0, w, h, false, nullptr));
    for (int y = 0; y < h; ++y) {
      auto* row = const_cast<GifPixelType*>(pal.indexes.data() + static_cast<size_t>(y) * w);
      gif.check(EGifPutLine(gif.get(), row, w));
    }
    gif.close();
  }
}

}  // namespace

const TFormat kGif{"GIF", "image/gif", "*.gif", sniff, size, decode, encode};

}  // namespace kx_codec
