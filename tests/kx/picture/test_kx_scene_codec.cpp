// Picture codec: round trips of every format, format choice, the stream position rule, files,
// the demonstration pictures, and broken input of every kind.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>

#include "kx/scene/kx_scene.h"
#include "pictures/qf_pictures.h"
#include "tests/kx/kx_test_pictures.h"
#include "tk/tk_resources.h"

namespace {

using kx_test::Encode;
using kx_test::MakePicture;

std::unique_ptr<TkxBitmap> Decode(const std::vector<uint8_t>& bytes) {
  // Reads from the start of the bytes. A decoding error passes straight through to the test, and
  // the half-made bitmap is freed on the way.
  TMemoryStream s(bytes);
  auto b = std::make_unique<TkxBitmap>();
  b->LoadFromStream(s);
  return b;
}

bool StartsWith(const std::vector<uint8_t>& bytes, std::string_view magic) {
  // The length is compared first, so a short file is never read past its end. A magic given as a
  // plain C string stops at its first zero byte, so TIFF is recognised by "II*" alone.
  return bytes.size() >= magic.size() && std::memcmp(bytes.data(), magic.data(), magic.size()) == 0;
}

int ChannelDiff(TkxColor a, TkxColor b) {
  // The result is the largest difference over all four channels, alpha included: 0xFF102030
  // against 0xFF122A30 gives 10, from green.
  int worst = 0;
  for (int shift = 0; shift < 32; shift += 8)
    worst = std::max(worst, std::abs(static_cast<int>((a >> shift) & 0xFF) -
                                     static_cast<int>((b >> shift) & 0xFF)));
  return worst;
}

TEST(Codec, EveryFormatRoundTrips) {
  struct Case {
    const char* format;
    bool alpha;         // the format keeps partial alpha
    int tolerance;      // per channel, for opaque pixels
    const char* magic;  // first bytes of the encoded file
  };
  const Case cases[] = {
      {"png", true, 0, "\x89PNG"},        {"bmp", true, 0, "BM"},
      {"tiff", true, 0, "II*"},           {"gif", false, 0, "GIF89a"},
      {"jpeg", false, 6, "\xFF\xD8\xFF"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    // GIF keeps at most 256 colours and only full transparency: a few colours, alpha 0 or 255.
    auto made = c.alpha ? MakePicture(7, 5, true) : MakePicture(16, 12, false);
    TkxBitmap& src = *made;
    if (std::string_view(c.format) == "gif") {
      // The new size wipes the ramp. Of the 35 pixels every fourth one, 9 in all, is transparent
      // and the other 26 each have their own colour, which fits a GIF palette. The largest factor
      // is 34, so no channel passes 34 * 5 = 170 and nothing carries into the next one.
      src.SetSize(7, 5);
      for (int i = 0; i < 35; ++i)
        src.Bits()[i] = i % 4 == 0 ? 0u : 0xFF000000u | static_cast<uint32_t>(i * 0x010305);
    }
    // The same parameter text goes to all formats, so those without a quality setting must accept
    // it and still lose nothing.
    const std::vector<uint8_t> bytes = Encode(src, c.format, "quality=100");
    EXPECT_TRUE(StartsWith(bytes, c.magic));
    const auto decoded = Decode(bytes);
    const TkxBitmap& out = *decoded;
    ASSERT_EQ(out.Width(), src.Width());
    ASSERT_EQ(out.Height(), src.Height());
    for (int i = 0; i < src.Width() * src.Height(); ++i) {
      const TkxColor a = src.Bits()[i], b = out.Bits()[i];
      ASSERT_LE(ChannelDiff(a, b), c.tolerance)
          << "pixel " << i << std::hex << " " << a << " " << b;
      ASSERT_LE(b & 0xFF, b >> 24);  // a valid premultiplied pixel
    }
  }
}

// The formats that store straight alpha without loss give back every premultiplied pixel
// exactly, so that a picture loaded and saved again and again never changes after the first time.
TEST(Codec, EveryTranslucentPixelSurvivesTheStraightFormatsExactly) {
  // Row a holds every valid channel value p <= a at alpha a, in all three channels.
  TkxBitmap src(256, 256);
  // Where p is above a the pixel would not be valid premultiplied, so an opaque one fills the
  // slot: a = 128, p = 200 gives opaque blue 200. In valid slots green a - p and blue p / 2 cannot
  // exceed a either.
  for (uint32_t a = 0; a < 256; ++a)
    for (uint32_t p = 0; p < 256; ++p)
      src.ScanLine(static_cast<int>(a))[p] =
          p <= a ? a << 24 | p << 16 | (a - p) << 8 | p / 2 : 0xFF000000u | p;
  for (const char* format : {"png", "bmp", "tiff"}) {
    SCOPED_TRACE(format);
    const auto once = Decode(Encode(src, format));
    ASSERT_EQ(once->Width(), 256);
    for (int i = 0; i < 256 * 256; ++i)
      ASSERT_EQ(once->Bits()[i], src.Bits()[i]) << "pixel " << i % 256 << " of alpha " << i / 256;
    const std::vector<uint8_t> first = Encode(*once, format);
    // Comparing whole files also demands that encoding the same pixels twice gives the same bytes.
    EXPECT_EQ(Encode(*Decode(first), format), first) << "a second round trip changed the file";
  }
}

TEST(Codec, GifQuantisesPicturesOfManyColours) {
  const auto src_pic = MakePicture(40, 40, false);  // more than 256 colours
  const TkxBitmap& src = *src_pic;
  const auto out_pic = Decode(Encode(src, "gif"));
  const TkxBitmap& out = *out_pic;
  ASSERT_EQ(out.Width(), 40);
  // With 1600 pixels sharing at most 256 palette entries some error must be allowed. The bound of
  // 26 covers alpha too, so an opaque pixel that turned transparent would fail.
  for (int i = 0; i < 1600; ++i)
    ASSERT_LE(ChannelDiff(src.Bits()[i], out.Bits()[i]), 26) << i;
}

// Rows asked for one at a time give the very file the whole picture gives, opaque or not; the
// formats that need the whole picture decline before asking for a row.
TEST(Codec, EncodingFromRowsWritesWhatTheBitmapWrites) {
  struct Rows : TkxRowSource {
    const TkxBitmap* picture = nullptr;
    int next = 0;
    const TkxColor* Row(int y) override {
      // The counter makes the order a rule: row 0 first, then each next row exactly once. A
      // repeated or skipped row fails here, and the final count tells how many rows were asked
      // for.
      EXPECT_EQ(y, next++);
      return picture->ScanLine(y);
    }
  };
  TkxFilterCodecs codecs;
  for (const bool opaque : {true, false}) {
    std::unique_ptr<TkxBitmap> picture = MakePicture(29, 17, !opaque);
    for (const char* format : {"png", "tif", "jpg", "bmp", "gif"}) {
      SCOPED_TRACE(std::string(format) + (opaque ? " opaque" : " with alpha"));
      TMemoryStream whole, rowwise;
      codecs.SaveToStream(whole, *picture, format, "");
      Rows rows;
      rows.picture = picture.get();
      // The encoder sees no bitmap here, so size and the presence of alpha are told up front. They
      // must match the picture, or the two files could not be equal.
      const bool taken = codecs.SaveRowsToStream(rowwise, 29, 17, !opaque, rows, format, "");
      const bool expected = std::string_view(format) != "bmp" && std::string_view(format) != "gif";
      EXPECT_EQ(taken, expected);
      // After a refusal no row has been used and the stream is still empty, so a caller can go on
      // to SaveToStream with the same source and stream.
      EXPECT_EQ(rows.next, taken ? 17 : 0);
      if (taken) {
        EXPECT_EQ(rowwise.Bytes(), whole.Bytes());
      } else {
        EXPECT_EQ(rowwise.Size(), 0);
      }
    }
  }
}

TEST(Codec, FormatNamesAndParameters) {
  const std::pair<const char*, const char*> names[] = {
      {"jpeg", "image/jpeg"}, {"JPG", "image/jpeg"}, {"png", "image/png"},
      {"Bmp", "image/bmp"},   {"tif", "image/tiff"}, {"TIFF", "image/tiff"},
      {"gif", "image/gif"},   {"webp", "image/png"}, {"", "image/png"},
  };
  // Letter case does not matter, and an unknown or empty name falls back to PNG instead of
  // raising.
  for (const auto& [name, mime] : names)
    EXPECT_EQ(TkxFilter::FormatMime(name), mime) << name;
  // The key is found anywhere in the text and in any letter case. A value that is missing or not a
  // number gives -1, and one above 100 is cut to 100.
  EXPECT_EQ(TkxFilter::ParamQuality("quality=80"), 80);
  EXPECT_EQ(TkxFilter::ParamQuality("foo=1 QUALITY=55 bar"), 55);
  EXPECT_EQ(TkxFilter::ParamQuality("quality=abc"), -1);
  EXPECT_EQ(TkxFilter::ParamQuality(""), -1);
  EXPECT_EQ(TkxFilter::ParamQuality("quality=250"), 100);
  // Lower quality, smaller file.
  const auto pic_made = MakePicture(64, 64, false);
  const TkxBitmap& pic = *pic_made;
  EXPECT_LT(Encode(pic, "jpg", "quality=10").size(), Encode(pic, "jpg", "quality=100").size());
  // An unknown name encodes PNG.
  EXPECT_TRUE(StartsWith(Encode(pic, "webp"), "\x89PNG"));
  EXPECT_EQ(TkxFilterCodecs().GetFileTypes(), "*.png;*.jpg;*.jpeg;*.bmp;*.tif;*.tiff;*.gif");
  // A bitmap without pixels cannot be encoded, so callers have to be ready for the exception.
  EXPECT_THROW(Encode(TkxBitmap(), "png"), EInvalidGraphic);
  // What callers check before falling back to PNG.
  EXPECT_TRUE(TkxFilter::IsFormatName("TiFf"));
  EXPECT_FALSE(TkxFilter::IsFormatName("webp"));
  EXPECT_FALSE(TkxFilter::IsFormatName(""));
  EXPECT_EQ(TkxFilter::FormatNames(), "png, jpg, jpeg, bmp, tif, tiff, gif");
}

TEST(Codec, SizesBeyondTheLimitsAreRefusedBothWays) {
  // Nothing is written that the reader would refuse: a side of 16385 is too wide for every
  // format, however few pixels it has.
  for (const char* format : {"png", "jpg", "bmp", "tif", "gif"}) {
    SCOPED_TRACE(format);
    // The text is checked as well as the type, because any other encoding error would also arrive
    // as EInvalidGraphic. Without an exception the ADD_FAILURE line is reached.
    try {
      Encode(TkxBitmap(16385, 1), format);
      ADD_FAILURE() << "encoded";
    } catch (const EInvalidGraphic& e) {
      EXPECT_NE(std::string(e.what()).find("16385 x 1 pixels exceeds the limit of 16384 x 16384"),
                std::string::npos)
          << e.what();
    }
  }
  // A process may read fewer pixels than the limit allows; the sides are still checked.
  const std::vector<uint8_t> png = Encode(*MakePicture(6, 4, true), "png");
  // The limit belongs to the whole process, not to one codec object. The file is encoded before it
  // is lowered, and it has to be raised again below or later tests would be refused their
  // pictures.
  TkxFilter::SetMaxPixels(23);
  EXPECT_EQ(TkxFilter::MaxPixels(), 23u);
  try {
    Decode(png);
    ADD_FAILURE() << "decoded";
  } catch (const EInvalidGraphic& e) {
    EXPECT_STREQ(e.what(), "PNG: picture of 6 x 4 pixels exceeds the limit of 23 pixels");
  }
  // The limit itself is still allowed: 6 x 4 is 24 pixels, refused at 23 and read at 24.
  TkxFilter::SetMaxPixels(24);
  EXPECT_EQ(Decode(png)->Width(), 6);
  // A request above the built-in ceiling is cut to 16384 * 16384, so the maximum both restores the
  // default and shows that the ceiling cannot be lifted.
  TkxFilter::SetMaxPixels(UINT64_MAX);
  EXPECT_EQ(TkxFilter::MaxPixels(), uint64_t{16384} * 16384);
}

TEST(Codec, SaveToStreamWritesPngWhenAnyAlphaIsBelow255ElseJpeg) {
  TkxBitmap pic(4, 4);
  pic.Clear(0xFF336699);
  TMemoryStream opaque;
  pic.SaveToStream(opaque);
  EXPECT_TRUE(StartsWith(opaque.Bytes(), "\xFF\xD8\xFF"));
  // The very last pixel gets alpha 254, the smallest step below opaque, so the choice of format
  // has to look at every pixel and not only at a sample.
  pic.ScanLine(3)[3] = PremultiplyColor(0xFE336699);
  TMemoryStream translucent;
  pic.SaveToStream(translucent);
  EXPECT_TRUE(StartsWith(translucent.Bytes(), "\x89PNG"));
  EXPECT_EQ(Decode(translucent.Bytes())->ScanLine(3)[3] >> 24, 0xFEu);
}

TEST(Codec, LoadFromStreamDecodesFromThePosition) {
  const std::vector<uint8_t> png = Encode(*MakePicture(5, 3, true), "png");
  std::vector<uint8_t> bytes = {'j', 'u', 'n', 'k'};
  bytes.insert(bytes.end(), png.begin(), png.end());
  TMemoryStream s(bytes);
  s.SetPosition(4);
  TkxBitmap out;
  int changes = 0;
  out.OnChange = [&](TObject*) { ++changes; };
  out.LoadFromStream(s);
  EXPECT_EQ(out.Width(), 5);
  EXPECT_EQ(changes, 2);  // the size, then the pixels
  // A successful load leaves the stream at the end of the data.
  EXPECT_EQ(s.Position(), s.Size());
  // From position 0 the junk is part of the picture.
  s.SetPosition(0);
  EXPECT_THROW(out.LoadFromStream(s), EInvalidGraphic);
  // CreateFromStream is an empty bitmap plus LoadFromStream.
  TMemoryStream t(png);
  EXPECT_EQ(TkxBitmap::CreateFromStream(t)->Height(), 3);
}

TEST(Codec, FilesLoadSaveAndSize) {
  const auto dir =
      std::filesystem::temp_directory_path() / ("kx_codec_test_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const auto pic_made = MakePicture(6, 4, true);
  const TkxBitmap& pic = *pic_made;
  for (const char* ext : {"png", "bmp", "tif", "gif", "jpg"}) {
    SCOPED_TRACE(ext);
    const std::string name = (dir / (std::string("pic.") + ext)).string();
    pic.SaveToFile(name, "quality=90");
    TkxBitmap back;
    back.LoadFromFile(name);
    EXPECT_EQ(back.Width(), 6);
    EXPECT_EQ(back.Height(), 4);
    // The size query has to agree with what a full load gives, for each format.
    EXPECT_EQ(TkxFilterCodecs().GetImageSize(name), (TkxImageSize{6, 4}));
  }
  // The extension names the format, the content decides on reading.
  const std::string odd = (dir / "really_a_bmp.png").string();
  pic.SaveToFile((dir / "x.bmp").string());
  std::filesystem::copy_file(dir / "x.bmp", odd);
  TkxBitmap back;
  back.LoadFromFile(odd);
  EXPECT_EQ(back.Width(), 6);

  // A missing file does nothing at all.
  TkxBitmap kept(2, 2);
  int changes = 0;
  kept.OnChange = [&](TObject*) { ++changes; };
  // Unlike a damaged file, a missing one raises nothing, so a caller that must know has to check
  // for the file itself.
  kept.LoadFromFile((dir / "missing.png").string());
  EXPECT_EQ(kept.Width(), 2);
  EXPECT_EQ(changes, 0);
  // A file that cannot be written raises and leaves nothing.
  EXPECT_THROW(pic.SaveToFile((dir / "no" / "such" / "dir.png").string()), EStreamError);
  // A picture that cannot be encoded leaves the old file as it was, and no temporary file.
  const std::string kept_file = (dir / "pic.png").string();
  const auto before = std::filesystem::file_size(kept_file);
  EXPECT_THROW(TkxBitmap().SaveToFile(kept_file), EInvalidGraphic);
  EXPECT_EQ(std::filesystem::file_size(kept_file), before);
  size_t files = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir))
    ++files;
  // Five files named pic, then x.bmp and its copy, make 7. A temporary file left by the failed
  // save would make it 8.
  EXPECT_EQ(files, 7u);
  std::filesystem::remove_all(dir);
}

TEST(Codec, ReadsTheDemonstrationPictures) {
  qfRegisterDemoPictures();
  struct Case {
    const char* name;
    int w, h;
    bool translucent;
  };
  for (const Case& c : {Case{"source", 600, 447, true}, Case{"Target", 260, 193, false}}) {
    SCOPED_TRACE(c.name);
    const TResource* res = FindResource(c.name);
    ASSERT_NE(res, nullptr);
    // The two pointers form a range, so the resource bytes are copied into a vector before
    // decoding.
    const auto pic_made = Decode({res->Data, res->Data + res->Size});
    const TkxBitmap& pic = *pic_made;
    EXPECT_EQ(pic.Width(), c.w);
    EXPECT_EQ(pic.Height(), c.h);
    int translucent = 0, invalid = 0;
    for (int i = 0; i < c.w * c.h; ++i) {
      const TkxColor p = pic.Bits()[i];
      // Counts pixels that are not fully opaque. The second count finds pixels with a colour
      // channel above alpha, which premultiplied data must never have.
      translucent += (p >> 24) != 255;
      invalid +=
          ((p >> 16) & 0xFF) > (p >> 24) || ((p >> 8) & 0xFF) > (p >> 24) || (p & 0xFF) > (p >> 24);
    }
    EXPECT_EQ(translucent > 0, c.translucent);
    EXPECT_EQ(invalid, 0);
  }
}

TEST(Codec, ReadsCmykJpeg) {
  // TurboJPEG does not convert CMYK itself; the inks of a file with an Adobe segment are stored
  // inverted. Reference colours as another reader decodes them.
  TkxBitmap pic;
  // The fixture directory comes from the build as a string literal, which the compiler joins with
  // the file name.
  pic.LoadFromFile(LUMORA_FIXTURES "/cmyk.jpg");
  ASSERT_EQ(pic.Width(), 4);
  ASSERT_EQ(pic.Height(), 4);
  EXPECT_LE(ChannelDiff(pic.ScanLine(0)[0], 0xFFFF0000u), 2);
  EXPECT_LE(ChannelDiff(pic.ScanLine(1)[3], 0xFFAA0154u), 2);
  EXPECT_LE(ChannelDiff(pic.ScanLine(3)[2], 0xFF0000FFu), 2);
}

// Offset of the image descriptor (",") of a GIF we wrote: after the screen, its colour table and
// the graphics control block when there is one.
size_t gif_descriptor(const std::vector<uint8_t>& gif) {
  // The 6-byte signature and 7-byte screen block make 13. The low three bits n of byte 10 stand
  // for 2 << n palette entries of 3 bytes: n = 1 gives 4 colours, so the next block starts at 13 +
  // 12 = 25.
  size_t at = 13 + 3 * (size_t{2} << (gif[10] & 7));
  // The graphics control block is 8 bytes in full: two to introduce it, a length, four of data and
  // a closing zero.
  if (gif[at] == 0x21) at += 8;
  return at;
}

TEST(Codec, GifFramesSitOnTheirScreenAndAreClippedToIt) {
  TkxBitmap pic(4, 3);
  pic.Clear(0xFF00FF00);
  const std::vector<uint8_t> gif = Encode(pic, "gif");
  const size_t desc = gif_descriptor(gif);
  // Confirms the computed offset before anything is patched; with a wrong one the cases below
  // would change unrelated bytes.
  ASSERT_EQ(gif[desc], 0x2C);
  struct Case {
    const char* what;
    uint16_t screen_w, screen_h, left, top;
    int w, h;
    int green;  // decoded pixels of the frame's colour
  };
  // The result is at least as large as the frame, so a 2 x 2 screen still gives 4 x 3. An offset
  // does not enlarge it: with the frame at (3, 2) on a 4 x 3 screen only the pixel in the bottom
  // right corner remains, and at 10000 none does.
  const Case cases[] = {
      {"as written", 4, 3, 0, 0, 4, 3, 12},
      {"screen larger, frame offset", 6, 5, 2, 1, 6, 5, 12},
      {"screen smaller than the frame", 2, 2, 0, 0, 4, 3, 12},
      {"offset far outside the screen", 4, 3, 10000, 10000, 4, 3, 0},
      {"frame partly outside", 4, 3, 3, 2, 4, 3, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> b = gif;
    // GIF stores these numbers in two bytes, low byte first: the screen size at bytes 6 and 8, the
    // frame's left and top right after the descriptor's first byte.
    for (auto [at, v] : {std::pair<size_t, uint16_t>{6, c.screen_w},
                         {8, c.screen_h},
                         {desc + 1, c.left},
                         {desc + 3, c.top}}) {
      b[at] = static_cast<uint8_t>(v);
      b[at + 1] = static_cast<uint8_t>(v >> 8);
    }
    TMemoryStream s(b);
    EXPECT_EQ(TkxFilterCodecs().GetImageSize(s), (TkxImageSize{c.w, c.h}));
    const auto out = Decode(b);
    ASSERT_EQ(out->Width(), c.w);
    ASSERT_EQ(out->Height(), c.h);
    int green = 0, transparent = 0;
    for (int i = 0; i < c.w * c.h; ++i) {
      green += out->Bits()[i] == 0xFF00FF00u;
      transparent += out->Bits()[i] == 0u;
    }
    EXPECT_EQ(green, c.green);
    // Whatever the frame does not cover must be transparent 0: on the 6 x 5 screen that is 30 - 12
    // = 18 pixels.
    EXPECT_EQ(transparent, c.w * c.h - c.green);
  }
}

// --- broken input ---------------------------------------------------------------------------

uint32_t crc32(const uint8_t* p, size_t n) {
  // This is the CRC-32 that PNG uses: it starts with all bits set and is inverted at the end, and
  // without either step a reader would reject the patched header.
  uint32_t crc = 0xFFFFFFFFu;
  for (size_t i = 0; i < n; ++i) {
    crc ^= p[i];
    // Handles one bit per turn. 0u - (crc & 1) is all ones when the low bit is set and 0
    // otherwise, so the polynomial is mixed in only for a set bit.
    for (int k = 0; k < 8; ++k)
      crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
  }
  return ~crc;
}

void put_be32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  // High byte first, as PNG wants: 16385 is written as 00 00 40 01.
  for (int i = 0; i < 4; ++i)
    b[at + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
}
void put_le(std::vector<uint8_t>& b, size_t at, uint32_t v, int bytes) {
  // Low byte first, for BMP, TIFF and GIF: 16385 in four bytes is 01 40 00 00. The bytes must
  // already exist, since nothing is appended.
  for (int i = 0; i < bytes; ++i)
    b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// PNG with a new IHDR size and a valid checksum, so that only the size is wrong.
std::vector<uint8_t> png_with_size(uint32_t w, uint32_t h) {
  std::vector<uint8_t> b = Encode(*MakePicture(4, 3, true), "png");
  put_be32(b, 16, w);
  put_be32(b, 20, h);
  // The IHDR type starts at byte 12, after the signature and the chunk length. The checksum covers
  // 4 bytes of type and 13 of data, 17 in all, and is stored right behind them at byte 29. It has
  // to be computed after both sizes are written.
  put_be32(b, 29, crc32(b.data() + 12, 17));
  return b;
}

std::vector<uint8_t> jpeg_with_size(uint16_t w, uint16_t h) {
  std::vector<uint8_t> b = Encode(*MakePicture(16, 16, false), "jpeg");
  // Looks for the frame header marker. Two marker bytes, two of length and one of precision come
  // before the height at + 5 and the width at + 7, both high byte first. The loop bound keeps i +
  // 8 inside the file.
  for (size_t i = 2; i + 9 < b.size(); ++i)
    if (b[i] == 0xFF && (b[i + 1] == 0xC0 || b[i + 1] == 0xC1)) {
      b[i + 5] = static_cast<uint8_t>(h >> 8), b[i + 6] = static_cast<uint8_t>(h);
      b[i + 7] = static_cast<uint8_t>(w >> 8), b[i + 8] = static_cast<uint8_t>(w);
      break;
    }
  return b;
}

std::vector<uint8_t> tiff_with_width(uint32_t w) {
  std::vector<uint8_t> b = Encode(*MakePicture(4, 3, true), "tiff");
  // Bytes 4 to 7 give the position of the first directory, low byte first. The top byte is cast
  // before the shift, because shifting it as an int could reach the sign bit.
  const uint32_t ifd = b[4] | b[5] << 8 | b[6] << 16 | static_cast<uint32_t>(b[7]) << 24;
  const uint32_t count = b[ifd] | b[ifd + 1] << 8;
  for (uint32_t i = 0; i < count; ++i) {
    // A directory is a 2-byte count followed by entries of 12 bytes, each with its tag at 0 and
    // its value at 8. Tag 256 is the image width. A value below 65536 reads the same whether the
    // entry holds two bytes or four.
    const size_t e = ifd + 2 + 12 * i;
    if ((b[e] | b[e + 1] << 8) == 256) put_le(b, e + 8, w, 4);
  }
  return b;
}

std::vector<uint8_t> patched(std::vector<uint8_t> b, size_t at, uint32_t v, int bytes) {
  // Works on its own copy, so many cases can start from the same intact file.
  put_le(b, at, v, bytes);
  return b;
}

std::vector<uint8_t> truncated(std::vector<uint8_t> b, size_t keep) {
  // The smaller of the two lengths is taken, so a large `keep` never pads the file with zeros.
  b.resize(std::min(keep, b.size()));
  return b;
}

TEST(Codec, BrokenInputFailsCleanlyAndLeavesTheBitmapAlone) {
  const auto pic_made = MakePicture(9, 7, true);
  const TkxBitmap& pic = *pic_made;
  const std::vector<uint8_t> png = Encode(pic, "png"), jpg = Encode(pic, "jpeg"),
                             bmp = Encode(pic, "bmp"), tif = Encode(pic, "tiff"),
                             gif = Encode(pic, "gif");
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    const char* message;  // part of the error text, or null
  };
  // Cutting 14 bytes from a PNG removes the 12-byte end chunk and 2 bytes of the checksum before
  // it. The number patched at 33 is stored low byte first, so PNG reads it as 0x7FFFFFF0. Sides of
  // 16000 are within the limits, so those files must fail for lack of data. The BMP offsets are
  // data start 10, header size 14, width 18, height 22, bits per pixel 28 and compression 30; the
  // most negative height has no positive counterpart in 32 bits.
  const Case cases[] = {
      {"empty", {}, "no data"},
      {"garbage", std::vector<uint8_t>(100, 0x5A), "unknown picture format"},
      {"png signature only", truncated(png, 8), "PNG"},
      {"png truncated", truncated(png, png.size() / 2), "PNG"},
      {"png inside its last checksum", truncated(png, png.size() - 14), "PNG"},
      {"png idat length absurd", patched(png, 33, 0xF0FFFF7F, 4), "PNG"},
      {"png wider than the limit", png_with_size(16385, 1), "16384 x 16384"},
      {"png absurdly large", png_with_size(0x7FFFFFFF, 0x7FFFFFFF), "PNG"},
      {"png large and truncated", png_with_size(16000, 16000), "PNG"},
      {"jpeg truncated", truncated(jpg, jpg.size() / 2), "JPEG"},
      {"jpeg header only", truncated(jpg, 20), "JPEG"},
      {"jpeg larger than the limit", jpeg_with_size(20000, 8), "16384 x 16384"},
      {"jpeg large and truncated", jpeg_with_size(16000, 16000), "JPEG"},
      {"bmp truncated", truncated(bmp, bmp.size() - 1), "BMP"},
      {"bmp header only", truncated(bmp, 20), "BMP"},
      {"bmp wider than the limit", patched(bmp, 18, 16385, 4), "16384 x 16384"},
      {"bmp negative width", patched(bmp, 18, 0xFFFFFFF0, 4), "BMP"},
      {"bmp most negative height", patched(bmp, 22, 0x80000000, 4), "16384 x 16384"},
      {"bmp data offset beyond the end", patched(bmp, 10, 0x7FFFFFFF, 4), "BMP"},
      {"bmp header size absurd", patched(bmp, 14, 0xFFFFFF, 4), "BMP"},
      {"bmp 7 bits per pixel", patched(bmp, 28, 7, 2), "BMP"},
      {"bmp run-length compression", patched(bmp, 30, 1, 4), "BMP"},
      {"tiff truncated", truncated(tif, tif.size() / 2), "TIFF"},
      {"tiff header only", truncated(tif, 8), "TIFF"},
      {"tiff wider than the limit", tiff_with_width(20000), "16384 x 16384"},
      {"tiff first directory beyond the end", patched(tif, 4, 0x7FFFFFF0, 4), "TIFF"},
      {"gif truncated", truncated(gif, gif.size() / 2), "GIF"},
      {"gif header only", truncated(gif, 13), "GIF"},
      {"gif screen wider than the limit", patched(gif, 6, 40000, 2), "16384 x 16384"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TkxBitmap b(2, 3);
    // Filled before the handler is attached, so the count below starts at 0. The size 2 x 3
    // differs from the 9 x 7 of the files, so a partial load would show.
    b.Clear(0xFF010203);
    int changes = 0;
    b.OnChange = [&](TObject*) { ++changes; };
    TMemoryStream s(c.bytes);
    try {
      b.LoadFromStream(s);
      // Reached only when the broken bytes were accepted. An exception of another type is not
      // caught here and fails the test as well.
      ADD_FAILURE() << "decoded " << b.Width() << " x " << b.Height();
    } catch (const EInvalidGraphic& e) {
      if (c.message) {
        EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
      }
    }
    // No notification and no new size means that the bitmap may be touched only once decoding has
    // succeeded; resizing it first would already break this.
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(b.Width(), 2);
    EXPECT_EQ(b.Height(), 3);
    EXPECT_EQ(b.Bits()[5], 0xFF010203u);
  }
}

}  // namespace
