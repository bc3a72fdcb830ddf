// The picture codec: format names, choosing a format by content or name, and the built-in codec.
#include "kx/picture/kx_scene_codec.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <new>

#include "kx/picture/kx_scene_codec_p.h"
#include "tk/tk_files.h"

namespace {

constexpr uint64_t kMaxPixelsEver =
    uint64_t{TkxFilter::kMaxPictureSide} * TkxFilter::kMaxPictureSide;
std::atomic<uint64_t> g_max_pixels{kMaxPixelsEver};

}  // namespace

namespace kx_codec {

void Fail(std::string_view format, std::string_view why) {
  throw EInvalidGraphic(std::string(format) + ": " + std::string(why));
}

TkxImageSize CheckSides(std::string_view format, uint64_t width, uint64_t height) {
  constexpr uint64_t kMax = TkxFilter::kMaxPictureSide;
  if (width > kMax || height > kMax)
    Fail(format, "picture of " + std::to_string(width) + " x " + std::to_string(height) +
                     " pixels exceeds the limit of " + std::to_string(kMax) + " x " +
                     std::to_string(kMax));
  return {static_cast<int>(width), static_cast<int>(height)};
}

TkxImageSize CheckSize(std::string_view format, uint64_t width, uint64_t height) {
  const TkxImageSize size = CheckSides(format, width, height);
  const uint64_t most = g_max_pixels.load(std::memory_order_relaxed);
  if (width * height > most)
    Fail(format, "picture of " + std::to_string(width) + " x " + std::to_string(height) +
                     " pixels exceeds the limit of " + std::to_string(most) + " pixels");
  return size;
}

void TFreeDeleter::operator()(TkxColor* p) const {
  std::free(p);
}

TPicture AllocatePicture(std::string_view format, uint64_t width, uint64_t height, bool zeroed) {
  const TkxImageSize size = CheckSize(format, width, height);
  const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
  TPicture pic;
  pic.Width = size.Width;
  pic.Height = size.Height;
  // Unset memory is left untouched on purpose: the pages of a large picture whose data turns
  // out to be truncated are then never touched; zeroed memory comes from the system that way.
  pic.Pixels.reset(static_cast<TkxColor*>(zeroed ? std::calloc(count ? count : 1, 4)
                                                 : std::malloc(count ? count * 4 : 4)));
  if (!pic.Pixels) throw std::bad_alloc();
  return pic;
}

bool HasAlpha(const TkxColor* pixels, size_t count) {
  uint32_t all = 0xFF000000u;
  for (size_t i = 0; i < count; ++i)
    all &= pixels[i];
  return (all >> 24) != 0xFF;
}

bool HasAlpha(const TkxBitmap& bitmap) {
  return HasAlpha(bitmap.Bits(),
                  static_cast<size_t>(bitmap.Width()) * static_cast<size_t>(bitmap.Height()));
}

}  // namespace kx_codec

namespace {

using namespace kx_codec;

// Sniffing order does not matter: the signatures do not overlap.
const TFormat* const kFormats[] = {&kPng, &kJpeg, &kBmp, &kTiff, &kGif};

// The largest encoded picture we read: a 32-bit BMP of the largest allowed picture, with room
// for its headers.
constexpr size_t kMaxEncodedBytes =
    (size_t{TkxFilter::kMaxPictureSide} * TkxFilter::kMaxPictureSide * 4) + (size_t{1} << 20);

const TFormat& format_of_data(TBytes data) {
  for (const TFormat* f : kFormats)
    if (f->Sniff(data)) return *f;
  Fail("Picture", data.empty() ? "no data" : "unknown picture format");
}

const TFormat& format_of_mime(std::string_view mime) {
  for (const TFormat* f : kFormats)
    if (mime == f->Mime) return *f;
  return kPng;
}

// The encoded picture from the stream's position to its end: a view of a memory stream's
// bytes (no copy of what may be a large file), or the bytes read from any other stream.
struct TEncoded {
  std::vector<uint8_t> owned;
  TBytes bytes;
};

TEncoded read_picture(TStream& stream) {
  TEncoded encoded;
  try {
    if (auto* memory = dynamic_cast<TMemoryStream*>(&stream)) {
      const std::vector<uint8_t>& all = memory->Bytes();
      const size_t at = static_cast<size_t>(
          std::min<int64_t>(memory->Position(), static_cast<int64_t>(all.size())));
      if (all.size() - at > kMaxEncodedBytes)
        throw EReadError("Stream read error: " + std::to_string(all.size() - at) +
                         " bytes exceed the limit of " + std::to_string(kMaxEncodedBytes));
      encoded.bytes = TBytes(all).subspan(at);
      memory->Seek(0, TSeekOrigin::End);
      return encoded;
    }
    encoded.owned = stream.ReadRest(kMaxEncodedBytes);
  } catch (const EReadError& e) {
    Fail("Picture", e.what());
  }
  encoded.bytes = encoded.owned;
  return encoded;
}

bool store(TPicture&& pic, TkxBitmap& bitmap) {
  if (pic.Width == 0 || pic.Height == 0) return false;
  // The decoded block becomes the bitmap's pixels: no second copy of the picture.
  bitmap.AdoptBits(pic.Width, pic.Height, pic.Pixels.release());
  // An OnChange handler may have resized the bitmap again; then the picture is gone.
  return bitmap.Width() == pic.Width && bitmap.Height() == pic.Height;
}

std::string extension_of(const std::string& file_name) {
  std::string ext = std::filesystem::path(file_name).extension().string();
  if (!ext.empty()) ext.erase(0, 1);
  return ext;
}

std::unique_ptr<TkxFilter> create_builtin() {
  return std::make_unique<TkxFilterCodecs>();
}

TkxFilterFactory g_default_filter = create_builtin;

}  // namespace

TkxFilter::~TkxFilter() = default;

namespace {

struct TFormatName {
  const char* name;
  const char* mime;
};
constexpr TFormatName kFormatNames[] = {
    {"png", "image/png"},  {"jpg", "image/jpeg"},  {"jpeg", "image/jpeg"}, {"bmp", "image/bmp"},
    {"tif", "image/tiff"}, {"tiff", "image/tiff"}, {"gif", "image/gif"},
};

const TFormatName* find_format_name(std::string_view format) {
  for (const TFormatName& row : kFormatNames)
    if (SameText(format, row.name)) return &row;
  return nullptr;
}

}  // namespace

std::string_view TkxFilter::FormatMime(std::string_view format) {
  const TFormatName* row = find_format_name(format);
  return row ? row->mime : "image/png";
}

bool TkxFilter::IsFormatName(std::string_view format) {
  return find_format_name(format) != nullptr;
}

std::string TkxFilter::FormatNames() {
  std::string names;
  for (const TFormatName& row : kFormatNames)
    names += std::string(names.empty() ? "" : ", ") + row.name;
  return names;
}

void TkxFilter::SetMaxPixels(uint64_t pixels) {
  g_max_pixels.store(std::min(pixels, kMaxPixelsEver), std::memory_order_relaxed);
}

uint64_t TkxFilter::MaxPixels() {
  return g_max_pixels.load(std::memory_order_relaxed);
}

int TkxFilter::ParamQuality(std::string_view params) {
  size_t pos = 0;
  while (pos < params.size()) {
    const size_t end = std::min(params.find(' ', pos), params.size());
    const std::string_view item = params.substr(pos, end - pos);
    pos = end + 1;
    const size_t eq = item.find('=');
    if (eq == std::string_view::npos || !SameText(item.substr(0, eq), "quality")) continue;
    const std::string_view value = item.substr(eq + 1);
    int quality = -1;
    const auto [ptr, ec] = std::from_chars(value.data(), value.data() + value.size(), quality);
    if (ec != std::errc() || ptr != value.data() + value.size()) return -1;
    return std::clamp(quality, 0, 100);
  }
  return -1;
}

std::string TkxFilterCodecs::GetFileTypes() {
  std::string types;
  for (const TFormat* f : kFormats) {
    if (!types.empty()) types += ';';
    types += f->Patterns;
  }
  return types;
}

TkxImageSize TkxFilterCodecs::GetImageSize(const std::string& file_name) {
  TFileStream file(file_name, TFileStream::fmOpenRead);
  return GetImageSize(file);
}

TkxImageSize TkxFilterCodecs::GetImageSize(TStream& stream) {
  const TEncoded data = read_picture(stream);
  return format_of_data(data.bytes).Size(data.bytes);
}

bool TkxFilterCodecs::LoadFromFile(const std::string& file_name, TkxBitmap& bitmap) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(file_name, ec)) return false;
  TFileStream file(file_name, TFileStream::fmOpenRead);
  return LoadFromStream(file, bitmap);
}

bool TkxFilterCodecs::LoadFromStream(TStream& stream, TkxBitmap& bitmap) {
  // Whatever lies before the position is not ours; the picture runs to the end of the stream.
  const TEncoded data = read_picture(stream);
  return store(format_of_data(data.bytes).Decode(data.bytes), bitmap);
}

void TkxFilterCodecs::SaveToFile(const std::string& file_name, const TkxBitmap& bitmap,
                                 std::string_view params) {
  // The safe writer replaces the file only when the whole picture was written: a picture that
  // cannot be encoded, or a disk that fills up, leaves the old file as it was.
  TSafeFileStream file(file_name);
  SaveToStream(file, bitmap, extension_of(file_name), params);
  file.Commit();
}

void TkxFilterCodecs::SaveToStream(TStream& stream, const TkxBitmap& bitmap,
                                   std::string_view format, std::string_view params) {
  const TFormat& f = format_of_mime(FormatMime(format));
  if (bitmap.IsEmpty()) Fail(f.Name, "cannot encode an empty picture");
  // Nothing is written that the reader would refuse.
  CheckSides(f.Name, static_cast<uint64_t>(bitmap.Width()), static_cast<uint64_t>(bitmap.Height()));
  f.Encode(bitmap, ParamQuality(params), stream);
}

bool TkxFilterCodecs::SaveRowsToStream(TStream& stream, int width, int height, bool alpha,
                                       TkxRowSource& rows, std::string_view format,
                                       std::string_view params) {
  const TFormat& f = format_of_mime(FormatMime(format));
  if (!f.EncodeRows) return false;
  if (width <= 0 || height <= 0) Fail(f.Name, "cannot encode an empty picture");
  CheckSides(f.Name, static_cast<uint64_t>(width), static_cast<uint64_t>(height));
  f.EncodeRows(TRows{width, height, alpha, &rows}, ParamQuality(params), stream);
  return true;
}

bool TkxFilterCodecs::CanSaveRows(std::string_view format) {
  return format_of_mime(FormatMime(format)).EncodeRows != nullptr;
}

void SetDefaultFilter(TkxFilterFactory factory) {
  g_default_filter = factory ? factory : create_builtin;
}

std::unique_ptr<TkxFilter> CreateDefaultFilter() {
  return g_default_filter();
}
