// JPEG through TurboJPEG, which decodes straight into our BGRA layout and keeps libjpeg's
// longjmp inside its own calls.
#include <turbojpeg.h>

#include <algorithm>

#include "kx/kx_scene_codec_p.h"

namespace kx_codec {
namespace {

// Warnings (a truncated stream, a corrupt segment) stop decoding instead of producing a grey
// picture; progressive streams with absurd scan counts are refused rather than decoded for ever.
constexpr int kDecodeFlags = TJFLAG_STOPONWARNING | TJFLAG_LIMITSCANS;
// Without a "quality" parameter: libjpeg's own default.
constexpr int kDefaultQuality = 75;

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

TkxImageSize header(const THandle& tj, TBytes data) {
  int w = 0, h = 0, subsamp = 0, colorspace = 0;
  if (tjDecompressHeader3(tj.h, data.data(), static_cast<unsigned long>(data.size()), &w, &h,
                          &subsamp, &colorspace) != 0)
    tj.fail();
  return CheckSize("JPEG", static_cast<uint64_t>(std::max(w, 0)),
                   static_cast<uint64_t>(std::max(h, 0)));
}

TkxImageSize size(TBytes data) {
  THandle tj(tjInitDecompress());
  return header(tj, data);
}

TPicture decode(TBytes data) {
  THandle tj(tjInitDecompress());
  const TkxImageSize s = header(tj, data);
  TPicture pic =
      AllocatePicture("JPEG", static_cast<uint64_t>(s.Width), static_cast<uint64_t>(s.Height));
  // TJPF_BGRA fills the fourth byte with 255: opaque pixels need no premultiplication.
  if (tjDecompress2(tj.h, data.data(), static_cast<unsigned long>(data.size()),
                    reinterpret_cast<unsigned char*>(pic.Pixels.get()), s.Width, 0, s.Height,
                    TJPF_BGRA, kDecodeFlags) != 0)
    tj.fail();
  return pic;
}

std::vector<uint8_t> encode(const TkxBitmap& bitmap, int quality) {
  THandle tj(tjInitCompress());
  quality = quality < 0 ? kDefaultQuality : std::clamp(quality, 1, 100);
  // Chroma subsampling is what makes high qualities visibly soft: full chroma from 90 up.
  const int subsamp = quality >= 90 ? TJSAMP_444 : TJSAMP_420;
  unsigned char* out = nullptr;
  unsigned long bytes = 0;
  // JPEG has no alpha: the premultiplied colours are written, which is the picture over black.
  const int rc =
      tjCompress2(tj.h, reinterpret_cast<const unsigned char*>(bitmap.Bits()), bitmap.Width(), 0,
                  bitmap.Height(), TJPF_BGRA, &out, &bytes, subsamp, quality, 0);
  std::unique_ptr<unsigned char, void (*)(unsigned char*)> owned(out, tjFree);
  if (rc != 0) tj.fail();
  return {out, out + bytes};
}

}  // namespace

const TFormat kJpeg{"JPEG", "image/jpeg", "*.jpg;*.jpeg", sniff, size, decode, encode};

}  // namespace kx_codec
