// TkxFilter: the picture codec abstraction, and the built-in codec over libpng, TurboJPEG,
// libtiff, giflib and our own BMP reader and writer.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "kx/picture/kx_scene_bitmap.h"
#include "tk/tk_stream.h"

struct TkxImageSize {
  int Width = 0;
  int Height = 0;
  friend bool operator==(const TkxImageSize&, const TkxImageSize&) = default;
};

// The rows of a picture handed to an encoder, top to bottom: for pictures too large to hold
// twice, the rows can be made as they are asked for.
class TkxRowSource {
 public:
  virtual ~TkxRowSource() = default;
  // Row `y`'s premultiplied pixels, valid until the next call. Rows are asked for in order,
  // each once.
  virtual const TkxColor* Row(int y) = 0;
};

// Decodes PNG, JPEG, BMP, TIFF and GIF (recognised by their first bytes, whatever the file is
// called) into premultiplied pixels, and encodes the same five formats. Pictures wider or
// higher than kMaxPictureSide pixels are refused. All operations raise EInvalidGraphic on bad
// data (see kx_scene_bitmap.h for the error policy).
class TkxFilter {
 public:
  // Decoded pictures are capped per side so that hostile headers cannot ask for unbounded
  // memory: 16384 x 16384 pixels is 1 GiB of pixel words.
  static constexpr int kMaxPictureSide = 16384;

  TkxFilter() = default;
  TkxFilter(const TkxFilter&) = delete;
  TkxFilter& operator=(const TkxFilter&) = delete;
  virtual ~TkxFilter();

  // File name patterns of the readable formats, separated by ";": "*.png;*.jpg;...".
  virtual std::string GetFileTypes() = 0;
  // The picture's size from its header, without decoding the pixels.
  virtual TkxImageSize GetImageSize(const std::string& file_name) = 0;
  // The same for the picture from the stream's position to its end; the position moves to the end.
  virtual TkxImageSize GetImageSize(TStream& stream) = 0;
  // Decode into `bitmap`: SetSize and the premultiplied pixels. Returns false, leaving the bitmap
  // alone, when the picture has no pixels (0 x 0). Raises EInvalidGraphic on bad data.
  virtual bool LoadFromFile(const std::string& file_name, TkxBitmap& bitmap) = 0;
  virtual bool LoadFromStream(TStream& stream, TkxBitmap& bitmap) = 0;
  // Encode in the format named by the file's extension or by `format` (see FormatMime).
  virtual void SaveToFile(const std::string& file_name, const TkxBitmap& bitmap,
                          std::string_view params) = 0;
  virtual void SaveToStream(TStream& stream, const TkxBitmap& bitmap, std::string_view format,
                            std::string_view params) = 0;

  // Encodes a width x height picture whose rows come from `rows`, as SaveToStream would the
  // same pixels; `alpha` tells whether some pixel is not opaque (an opaque picture is written
  // without an alpha channel where the format has one). Returns false, having asked for no row
  // and written nothing, when the format needs the whole picture at once; the base codec
  // encodes no format this way.
  virtual bool SaveRowsToStream(TStream& /*stream*/, int /*width*/, int /*height*/, bool /*alpha*/,
                                TkxRowSource& /*rows*/, std::string_view /*format*/,
                                std::string_view /*params*/) {
    return false;
  }
  // Whether SaveRowsToStream takes the format.
  virtual bool CanSaveRows(std::string_view /*format*/) { return false; }
  // MIME type of an encoding format name, ignoring case: "jpeg"/"jpg", "png", "bmp",
  // "tif"/"tiff", "gif"; any other name gives "image/png".
  static std::string_view FormatMime(std::string_view format);
  // True when FormatMime knows the name (rather than falling back to PNG).
  static bool IsFormatName(std::string_view format);
  // The names FormatMime knows, for messages: "png, jpg, jpeg, bmp, tif, tiff, gif".
  static std::string FormatNames();

  // The most pixels a decoded picture may have, for processes that read untrusted pictures;
  // the default (and the largest value) is kMaxPictureSide squared. Process-wide.
  static void SetMaxPixels(uint64_t pixels);
  static uint64_t MaxPixels();
  // The integer value of the item "quality=N" (key ignoring case) of a blank-separated
  // key=value list, or -1 when there is none or it is not a number.
  static int ParamQuality(std::string_view params);
};

// The codec over the system's libraries.
class TkxFilterCodecs final : public TkxFilter {
 public:
  std::string GetFileTypes() override;
  TkxImageSize GetImageSize(const std::string& file_name) override;
  TkxImageSize GetImageSize(TStream& stream) override;
  bool LoadFromFile(const std::string& file_name, TkxBitmap& bitmap) override;
  bool LoadFromStream(TStream& stream, TkxBitmap& bitmap) override;
  void SaveToFile(const std::string& file_name, const TkxBitmap& bitmap,
                  std::string_view params) override;
  void SaveToStream(TStream& stream, const TkxBitmap& bitmap, std::string_view format,
                    std::string_view params) override;
  // PNG and TIFF; JPEG, BMP and GIF need the whole picture.
  bool SaveRowsToStream(TStream& stream, int width, int height, bool alpha, TkxRowSource& rows,
                        std::string_view format, std::string_view params) override;
  bool CanSaveRows(std::string_view format) override;
};

// The codec class bitmaps use; each load or save makes its own instance. The built-in codec
// until SetDefaultFilter names another; null restores the built-in one.
using TkxFilterFactory = std::unique_ptr<TkxFilter> (*)();
void SetDefaultFilter(TkxFilterFactory factory);
std::unique_ptr<TkxFilter> CreateDefaultFilter();
