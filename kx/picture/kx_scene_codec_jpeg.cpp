// JPEG through TurboJPEG, which decodes straight into our BGRA layout and keeps libjpeg's
// longjmp inside its own calls.
#include <turbojpeg.h>

#include <algorithm>
#include <cstring>

#include "kx/picture/kx_scene_codec_p.h"

namespace kx_codec {
namespace {

// Warnings (a truncated stream, a corrupt segment) stop decoding instead of producing a grey
// picture; progressive streams with absurd scan counts are refused rather than decoded for ever.
constexpr int kDecodeFlags = TJFLAG_STOPONWARNING | TJFLAG_LIMITSCANS;

struct THandle {
  tjhandle h;
  explicit THandle(tjhandle handle) : h(handle) {
    if (!h) Fail("JPEG", "cannot create a codec instance");
  }
  ~THandle() { tjDestroy(h); }
  [[noreturn]] void fail() const { Fail("JPEG", tjGetErrorStr2(h)); }
};

bool sniff(TBytes data) {
  return data.size() >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF;
}

struct THeader {
  TkxImageSize size;
  int colorspace = TJCS_RGB;
};

THeader header(const THandle& tj, TBytes data) {
  int w = 0, h = 0, subsamp = 0;
  THeader hdr;
  if (tjDecompressHeader3(tj.h, data.data(), static_cast<unsigned long>(data.size()), &w, &h,
                          &subsamp, &hdr.colorspace) != 0)
    tj.fail();
  hdr.size = CheckSize("JPEG", static_cast<uint64_t>(std::max(w, 0)),
                       static_cast<uint64_t>(std::max(h, 0)));
  return hdr;
}

// True when an APP14 "Adobe" segment precedes the first scan: such files store CMYK inverted.
bool has_adobe_marker(TBytes data) {
  size_t at = 2;
  while (at + 4 <= data.size() && data[at] == 0xFF) {
    const uint8_t marker = data[at + 1];
    if (marker == 0xDA) break;  // start of scan: no more header segments
    const size_t length = size_t{data[at + 2]} << 8 | data[at + 3];
    if (length < 2) break;
    if (marker == 0xEE && length >= 7 && at + 9 <= data.size() &&
        std::memcmp(data.data() + at + 4, "Adobe", 5) == 0)
      return true;
    at += 2 + length;
  }
  return false;
}

TkxImageSize size(TBytes data) {
  THandle tj(tjInitDecompress());
  return header(tj, data).size;
}

TPicture decode(TBytes data) {
  THandle tj(tjInitDecompress());
  const THeader hdr = header(tj, data);
  const TkxImageSize s = hdr.size;
  TPicture pic =
      AllocatePicture("JPEG", static_cast<uint64_t>(s.Width), static_cast<uint64_t>(s.Height));
  // TurboJPEG does not turn CMYK into RGB: those files are read as CMYK and converted below.
  const bool cmyk = hdr.colorspace == TJCS_CMYK || hdr.colorspace == TJCS_YCCK;
  // TJPF_BGRA fills the fourth byte with 255: opaque pixels need no premultiplication.
  if (tjDecompress2(tj.h, data.data(), static_cast<unsigned long>(data.size()),
                    reinterpret_cast<unsigned char*>(pic.Pixels.get()), s.Width, 0, s.Height,
                    cmyk ? TJPF_CMYK : TJPF_BGRA, kDecodeFlags) != 0)
    tj.fail();
  if (cmyk) {
    // Ink amounts are 255 - stored, unless the file stores them inverted; red is
    // (255 - cyan) * (255 - black) / 255, and so on.
    const uint32_t flip = has_adobe_marker(data) ? 0 : 0xFF;
    const size_t n = static_cast<size_t>(s.Width) * static_cast<size_t>(s.Height);
    for (size_t i = 0; i < n; ++i) {
      uint8_t p[4];
      std::memcpy(p, &pic.Pixels[i], 4);
      const uint32_t k = p[3] ^ flip;
      auto channel = [&](uint8_t v) { return static_cast<uint8_t>(((v ^ flip) * k + 127) / 255); };
      pic.Pixels[i] = MakeColor(channel(p[0]), channel(p[1]), channel(p[2]), 0xFF);
    }
  }
  return pic;
}

}  // namespace

const TFormat kJpeg{
    "JPEG",        "image/jpeg", "*.jpg;*.jpeg", sniff, size, decode, EncodeBitmap<EncodeJpegRows>,
    EncodeJpegRows};

}  // namespace kx_codec
