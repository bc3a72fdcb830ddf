// Picture files and built-in picture resources for the command-line tools.
#include "tools/common/tool_pictures.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <stdexcept>

#include "kx/picture/kx_scene_codec.h"
#include "tk/tk_files.h"
#include "tk/tk_resources.h"
#include "tk/tk_stream.h"
#include "tools/common/tool_options.h"

// Moves pictures between files, streams, built-in resources and scene bitmaps for the tools.
// Loading reads the whole file into memory and passes it to DecodePicture, which puts the path
// into its errors. Saving settles the format through PictureFormat first and then encodes inside
// save_safely, so a wrong format name is reported before the output file is opened. ScalePicture
// and ParseColorText work on memory alone.
std::unique_ptr<TkxBitmap> LoadPicture(const std::string& path) {
  // Read here rather than by the bitmap, which ignores a missing file: a tool must say why a
  // file cannot be read (missing, a directory, no permission), naming it.
  TMemoryStream stream(ReadFileBytes(path));
  return DecodePicture(stream, path);
}

TkxImageSize PictureSize(TStream& stream, const std::string& path) {
  try {
    return CreateDefaultFilter()->GetImageSize(stream);
  } catch (const std::exception& e) {
    throw std::runtime_error("cannot decode " + path + ": " + e.what());
  }
}

std::unique_ptr<TkxBitmap> DecodePicture(TStream& stream, const std::string& path) {
  auto picture = std::make_unique<TkxBitmap>();
  try {
    picture->LoadFromStream(stream);
  } catch (const std::exception& e) {
    throw std::runtime_error("cannot decode " + path + ": " + e.what());
  }
  // A decoder can return without throwing and still leave no pixels; raising here means callers
  // need not test for an empty picture.
  if (picture->IsEmpty()) throw std::runtime_error("cannot decode " + path + ": empty picture");
  return picture;
}

std::string PictureFormat(const std::string& path, const std::string& format) {
  if (!format.empty()) {
    // A format given explicitly wins and is returned as typed; the extension is then not looked
    // at.
    if (!TkxFilter::IsFormatName(format))
      throw EToolUsage("unknown picture format \"" + format +
                       "\"; the formats that can be written: " + TkxFilter::FormatNames());
    return format;
  }
  std::string ext = std::filesystem::path(path).extension().string();
  // extension() keeps its dot, so "out.png" gives ".png" and then "png". "out", ".png" and "out."
  // all end up empty and get the message about a missing extension.
  if (!ext.empty()) ext.erase(0, 1);
  if (!TkxFilter::IsFormatName(ext))
    throw EToolUsage(path + ": " +
                     (ext.empty() ? std::string("no file extension names the picture format")
                                  : "cannot write pictures of the format \"" + ext + "\"") +
                     "; name it with --format (" + TkxFilter::FormatNames() + ")");
  return ext;
}

namespace {

// Writes through the safe file writer: on any failure the previous file stays as it was. The
// stream errors of the file layer name the file; the codec's are given the file's name.
template <typename Encode>
void save_safely(const std::string& path, Encode&& encode) {
  try {
    TSafeFileStream file(path);
    encode(file);
    // Commit comes last: an exception from the encoder leaves the block before it, so a
    // half-written picture does not replace the old file.
    file.Commit();
  } catch (const EStreamError&) {
    throw;  // the file layer's message names the file and the reason
  } catch (const std::exception& e) {
    throw std::runtime_error("cannot write " + path + ": " + e.what());
  }
}

}  // namespace

void SavePicture(const TkxBitmap& picture, const std::string& path, const std::string& format) {
  // Resolved outside save_safely, whose general handler would turn the EToolUsage into a "cannot
  // write" runtime error.
  const std::string chosen = PictureFormat(path, format);
  save_safely(
      path, [&](TStream& file) { CreateDefaultFilter()->SaveToStream(file, picture, chosen, ""); });
}

bool CanSavePictureRows(const std::string& path, const std::string& format) {
  // An unknown format raises EToolUsage here too; false means a known format that cannot be
  // written row by row.
  return CreateDefaultFilter()->CanSaveRows(PictureFormat(path, format));
}

bool SavePictureRows(int width, int height, bool alpha, TkxRowSource& rows, const std::string& path,
                     const std::string& format) {
  const std::string chosen = PictureFormat(path, format);
  std::unique_ptr<TkxFilter> codec = CreateDefaultFilter();
  // Tested before the file is opened and before `rows` is used, so after false the caller can
  // still write the picture another way.
  if (!codec->CanSaveRows(chosen)) return false;
  save_safely(path, [&](TStream& file) {
    codec->SaveRowsToStream(file, width, height, alpha, rows, chosen, "");
  });
  return true;
}

std::unique_ptr<TkxBitmap> PictureFromResource(const std::string& name) {
  const TResource* resource = FindResource(name);
  if (!resource) throw EResNotFound("no built-in picture named \"" + name + "\"");
  auto picture = std::make_unique<TkxBitmap>();
  // Raw picture resources are a width, a height and exactly that many pixels; anything else
  // is an encoded picture file.
  if (resource->Size >= 8) {
    const uint8_t* d = resource->Data;
    // Little-endian: the bytes 00 01 00 00 give 256. The top byte is widened before its shift,
    // since as an int a value of 0x80 or more would reach the sign bit and spread into the upper
    // half of the 64-bit result.
    const uint64_t w = d[0] | d[1] << 8 | d[2] << 16 | static_cast<uint64_t>(d[3]) << 24;
    const uint64_t h = d[4] | d[5] << 8 | d[6] << 16 | static_cast<uint64_t>(d[7]) << 24;
    // The exact length tells the two kinds apart: a raw picture of 2 x 3 pixels takes 2 * 3 * 4 +
    // 8 = 32 bytes.
    if (w > 0 && h > 0 && w * h * 4 + 8 == resource->Size) {
      const TPictureResource raw = LoadPictureResource(name);
      picture->SetSize(raw.Width, raw.Height);
      // SetSize has to come before this, so that Bits() has room for the pixels copied in.
      std::copy(raw.Pixels.begin(), raw.Pixels.end(), picture->Bits());
      return picture;
    }
  }
  TMemoryStream stream(std::vector<uint8_t>(resource->Data, resource->Data + resource->Size));
  picture->LoadFromStream(stream);
  return picture;
}

// Works backwards from each output pixel to the four source pixels around its position. The source
// must be at least 1 x 1, or the clamps below would get an upper bound under their lower one.
std::unique_ptr<TkxBitmap> ScalePicture(const TkxBitmap& picture, int width, int height) {
  auto out = std::make_unique<TkxBitmap>(width, height);
  const int sw = picture.Width();
  const int sh = picture.Height();
  for (int y = 0; y < height; ++y) {
    // Maps pixel centres, not corners, so that the picture does not shift. Scaling 2 rows to 4
    // gives -0.25, 0.25, 0.75 and 1.25, clamped to 0, 0.25, 0.75 and 1.
    const double fy = std::clamp((y + 0.5) * sh / height - 0.5, 0.0, sh - 1.0);
    const int y0 = static_cast<int>(fy);
    // On the last source row there is no next one, so y1 repeats y0.
    const int y1 = std::min(y0 + 1, sh - 1);
    const double wy = fy - y0;
    TkxColor* row = out->ScanLine(y);
    for (int x = 0; x < width; ++x) {
      const double fx = std::clamp((x + 0.5) * sw / width - 0.5, 0.0, sw - 1.0);
      const int x0 = static_cast<int>(fx);
      const int x1 = std::min(x0 + 1, sw - 1);
      const double wx = fx - x0;
      const TkxColor p[4] = {picture.ScanLine(y0)[x0], picture.ScanLine(y0)[x1],
                             picture.ScanLine(y1)[x0], picture.ScanLine(y1)[x1]};
      TkxColor result = 0;
      // Blends the four bytes of the colour separately. The weights add up to 1, so a result stays
      // within 0 to 255 and cannot carry into the next byte; 0 and 255 with wx = 0.25 on one row
      // give 63.75, rounded to 64.
      for (int shift = 0; shift < 32; shift += 8) {
        auto c = [&](int i) { return static_cast<double>((p[i] >> shift) & 0xFF); };
        const double v =
            (c(0) * (1 - wx) + c(1) * wx) * (1 - wy) + (c(2) * (1 - wx) + c(3) * wx) * wy;
        result |= static_cast<TkxColor>(std::lround(v)) << shift;
      }
      row[x] = result;
    }
  }
  return out;
}

bool ParseColorText(const std::string& text, uint32_t& color) {
  if (!text.empty() && text[0] == '#') {
    const std::string digits = text.substr(1);
    // Checked before std::stoul, which would accept leading spaces or a sign and stop silently at
    // the first character that is no digit.
    if ((digits.size() != 8 && digits.size() != 6) ||
        digits.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
      return false;
    color = static_cast<uint32_t>(std::stoul(digits, nullptr, 16));
    // Six digits carry no alpha, so it is filled in: "#FF8000" becomes 0xFFFF8000.
    if (digits.size() == 6) color |= 0xFF000000u;
    return true;
  }
  return ColorKeywordToColor(text, color);
}
