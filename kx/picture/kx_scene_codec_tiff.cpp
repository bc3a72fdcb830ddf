// TIFF through libtiff over memory: the RGBA interface reads every photometric kind; errors are
// routed to this handle's handler and reported once, warnings are dropped.
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "kx/picture/kx_scene_codec_p.h"
#include "kx/picture/kx_scene_codec_tiff_lib_p.h"

namespace kx_codec {
namespace {

// libtiff's largest single allocation (strip and tile buffers): a strip of the largest allowed
// picture at 8 bits per sample, so that a hostile header cannot ask for more.
constexpr tmsize_t kMaxSingleAlloc =
    tmsize_t{TkxFilter::kMaxPictureSide} * TkxFilter::kMaxPictureSide * 4;

// The bytes libtiff reads or writes, with a position; writing grows the block.
struct TMemory {
  TBytes in;
  std::vector<uint8_t> out;
  bool writing = false;
  uint64_t pos = 0;
  std::string error;

  uint64_t size() const { return writing ? out.size() : in.size(); }
};

TMemory& mem(thandle_t h) {
  return *static_cast<TMemory*>(h);
}

tmsize_t read_proc(thandle_t h, void* buf, tmsize_t count) {
  TMemory& m = mem(h);
  const uint8_t* base = m.writing ? m.out.data() : m.in.data();
  if (count < 0 || m.pos >= m.size()) return 0;
  const uint64_t n = std::min<uint64_t>(static_cast<uint64_t>(count), m.size() - m.pos);
  std::memcpy(buf, base + m.pos, n);
  m.pos += n;
  return static_cast<tmsize_t>(n);
}

tmsize_t write_proc(thandle_t h, void* buf, tmsize_t count) {
  TMemory& m = mem(h);
  if (!m.writing || count < 0) return 0;
  const uint64_t end = m.pos + static_cast<uint64_t>(count);
  if (end > m.out.size()) m.out.resize(end);
  std::memcpy(m.out.data() + m.pos, buf, static_cast<size_t>(count));
  m.pos = end;
  return count;
}

toff_t seek_proc(thandle_t h, toff_t offset, int whence) {
  TMemory& m = mem(h);
  uint64_t base = 0;
  if (whence == SEEK_CUR) base = m.pos;
  if (whence == SEEK_END) base = m.size();
  // libtiff passes unsigned offsets; a "negative" one wraps, which we refuse rather than follow.
  if (offset > UINT64_MAX - base) return static_cast<toff_t>(-1);
  m.pos = base + offset;
  return m.pos;
}

int close_proc(thandle_t) {
  return 0;
}
toff_t size_proc(thandle_t h) {
  return mem(h).size();
}
// The data is in memory already, so libtiff reads it "mapped": directly, without copies, and
// through the lenient reading it applies to mapped files (which accepts, for instance, tiles
// with more bytes than they need, as some writers produce).
int map_proc(thandle_t h, void** base, toff_t* size) {
  TMemory& m = mem(h);
  if (m.writing) return 0;
  // libtiff never writes through a mapping of a file opened for reading.
  *base = const_cast<uint8_t*>(m.in.data());
  *size = m.in.size();
  return 1;
}
void unmap_proc(thandle_t, void*, toff_t) {}

// The attribute tells the compiler that fmt is libtiff's printf format, passed on unchanged.
__attribute__((format(printf, 4, 0))) int error_handler(TIFF*, void* user, const char* module,
                                                        const char* fmt, va_list ap) {
  auto& m = *static_cast<TMemory*>(user);
  if (m.error.empty()) {
    char text[512];
    std::vsnprintf(text, sizeof text, fmt, ap);
    m.error = module && *module ? std::string(module) + ": " + text : text;
  }
  return 1;
}

int warning_handler(TIFF*, void*, const char*, const char*, va_list) {
  return 1;
}

// An open TIFF over `m`; closes on every way out.
class TTiff {
 public:
  TTiff(TMemory& m, const char* mode) : lib_(TiffLib()), m_(m) {
    TIFFOpenOptions* opts = lib_.OpenOptionsAlloc();
    lib_.OpenOptionsSetMaxSingleMemAlloc(opts, kMaxSingleAlloc);
    lib_.OpenOptionsSetErrorHandlerExtR(opts, error_handler, &m);
    lib_.OpenOptionsSetWarningHandlerExtR(opts, warning_handler, &m);
    tif_ = lib_.ClientOpenExt("picture", mode, &m, read_proc, write_proc, seek_proc, close_proc,
                              size_proc, map_proc, unmap_proc, opts);
    lib_.OpenOptionsFree(opts);
    if (!tif_) fail("not a readable TIFF");
  }
  ~TTiff() {
    if (tif_) lib_.Close(tif_);
  }
  TIFF* get() const { return tif_; }
  const TTiffLib& lib() const { return lib_; }
  // The first error libtiff reported, or `otherwise`.
  [[noreturn]] void fail(const char* otherwise) const {
    Fail("TIFF", m_.error.empty() ? otherwise : m_.error);
  }
  void close() {
    if (tif_) lib_.Close(tif_);
    tif_ = nullptr;
  }

 private:
  const TTiffLib& lib_;
  TMemory& m_;
  TIFF* tif_ = nullptr;
};

bool sniff(TBytes data) {
  if (data.size() < 4) return false;
  const bool intel =
      data[0] == 'I' && data[1] == 'I' && (data[2] == 42 || data[2] == 43) && data[3] == 0;
  const bool motorola =
      data[0] == 'M' && data[1] == 'M' && data[2] == 0 && (data[3] == 42 || data[3] == 43);
  return intel || motorola;
}

TkxImageSize header(const TTiff& tif) {
  uint32_t w = 0, h = 0;
  if (!tif.lib().GetField(tif.get(), TIFFTAG_IMAGEWIDTH, &w) ||
      !tif.lib().GetField(tif.get(), TIFFTAG_IMAGELENGTH, &h))
    tif.fail("no picture size");
  return CheckSize("TIFF", w, h);
}

TkxImageSize size(TBytes data) {
  TMemory m;
  m.in = data;
  TTiff tif(m, "r");
  return header(tif);
}

TPicture decode(TBytes data) {
  TMemory m;
  m.in = data;
  TTiff tif(m, "r");
  const TkxImageSize s = header(tif);
  if (s.Width == 0 || s.Height == 0) return {};
  // Straight (unassociated) alpha is declared associated before reading, so that libtiff hands
  // the samples over unchanged and our own premultiplication applies, as for the other formats.
  bool straight = false;
  uint16_t extra_count = 0;
  uint16_t* extra = nullptr;
  if (tif.lib().GetField(tif.get(), TIFFTAG_EXTRASAMPLES, &extra_count, &extra) &&
      extra_count > 0 && extra[0] == EXTRASAMPLE_UNASSALPHA) {
    std::vector<uint16_t> info(extra, extra + extra_count);
    info[0] = EXTRASAMPLE_ASSOCALPHA;
    straight = tif.lib().SetField(tif.get(), TIFFTAG_EXTRASAMPLES, extra_count, info.data()) == 1;
  }
  TPicture pic =
      AllocatePicture("TIFF", static_cast<uint64_t>(s.Width), static_cast<uint64_t>(s.Height));
  if (!tif.lib().ReadRGBAImageOriented(tif.get(), static_cast<uint32_t>(s.Width),
                                       static_cast<uint32_t>(s.Height), pic.Pixels.get(),
                                       ORIENTATION_TOPLEFT, 1) ||
      !m.error.empty())
    tif.fail("cannot read the picture data");
  // libtiff packs red in the low byte; ours is blue. Associated samples are clamped to their
  // alpha, which a valid premultiplied pixel never exceeds.
  const size_t n = static_cast<size_t>(s.Width) * static_cast<size_t>(s.Height);
  TkxColor* p = pic.Pixels.get();
  for (size_t i = 0; i < n; ++i) {
    const uint32_t v = p[i];
    const uint32_t a = v >> 24;
    uint32_t r = v & 0xFF, g = (v >> 8) & 0xFF, b = (v >> 16) & 0xFF;
    if (!straight) r = std::min(r, a), g = std::min(g, a), b = std::min(b, a);
    p[i] = a << 24 | r << 16 | g << 8 | b;
  }
  if (straight) PremultiplyPixels(p, p, n);
  return pic;
}

void encode_rows(const TRows& rows, int /*quality*/, TStream& stream) {
  const bool alpha = rows.Alpha;
  const uint32_t w = static_cast<uint32_t>(rows.Width);
  const uint32_t h = static_cast<uint32_t>(rows.Height);
  const uint16_t samples = alpha ? 4 : 3;
  TMemory m;
  m.writing = true;
  {
    TTiff tif(m, "w");
    TIFF* t = tif.get();
    tif.lib().SetField(t, TIFFTAG_IMAGEWIDTH, w);
    tif.lib().SetField(t, TIFFTAG_IMAGELENGTH, h);
    tif.lib().SetField(t, TIFFTAG_BITSPERSAMPLE, 8);
    tif.lib().SetField(t, TIFFTAG_SAMPLESPERPIXEL, samples);
    tif.lib().SetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    tif.lib().SetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    tif.lib().SetField(t, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
    tif.lib().SetField(t, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
    tif.lib().SetField(t, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
    if (alpha) {
      const uint16_t extra = EXTRASAMPLE_UNASSALPHA;
      tif.lib().SetField(t, TIFFTAG_EXTRASAMPLES, 1, &extra);
    }
    tif.lib().SetField(t, TIFFTAG_ROWSPERSTRIP, tif.lib().DefaultStripSize(t, 0));
    std::vector<uint8_t> row(size_t{w} * samples);
    std::vector<TkxColor> straight(w);
    for (uint32_t y = 0; y < h; ++y) {
      UnpremultiplyPixels(rows.Source->Row(static_cast<int>(y)), straight.data(), w);
      const TkxColor* src = straight.data();
      for (uint32_t x = 0; x < w; ++x) {
        uint8_t* d = row.data() + size_t{x} * samples;
        d[0] = static_cast<uint8_t>(src[x] >> 16);
        d[1] = static_cast<uint8_t>(src[x] >> 8);
        d[2] = static_cast<uint8_t>(src[x]);
        if (alpha) d[3] = static_cast<uint8_t>(src[x] >> 24);
      }
      if (tif.lib().WriteScanline(t, row.data(), y, 0) < 0)
        tif.fail("cannot write the picture data");
    }
    if (!tif.lib().Flush(t)) tif.fail("cannot write the picture data");
  }
  // libtiff seeks back to write its directory, which a pipe cannot do: the compressed file is
  // made in memory and then written.
  stream.WriteBuffer(m.out.data(), m.out.size());
}

}  // namespace

const TFormat kTiff{
    "TIFF",     "image/tiff", "*.tif;*.tiff", sniff, size, decode, EncodeBitmap<encode_rows>,
    encode_rows};

}  // namespace kx_codec
