// Picture files and built-in picture resources for the command-line tools.
#pragma once

#include <memory>
#include <string>

#include "kx/picture/kx_scene_codec.h"
#include "kx/scene/kx_scene.h"

// A picture file (or pipe) decoded into a new scene bitmap. Raises a stream error or
// std::runtime_error with a message naming the file and the reason when it is missing,
// unreadable or not a picture.
std::unique_ptr<TkxBitmap> LoadPicture(const std::string& path);
// The same for a picture file already read, from the stream's position to its end; `path`
// names it in messages.
std::unique_ptr<TkxBitmap> DecodePicture(TStream& stream, const std::string& path);
// The size the picture from the stream's position declares in its header, without decoding its
// pixels; raises as DecodePicture does when the header cannot be read. The position moves to
// the end.
TkxImageSize PictureSize(TStream& stream, const std::string& path);
// The format to write `path` in: `format` when given, otherwise the one its extension names.
// EToolUsage listing the writable formats when neither names one: a picture is never written
// in a format the user did not ask for.
std::string PictureFormat(const std::string& path, const std::string& format);
// Writes the picture through the safe file writer in PictureFormat(path, format): on any
// failure the previous file stays as it was. The stream errors of the file layer name the file.
void SavePicture(const TkxBitmap& picture, const std::string& path, const std::string& format = {});
// The same for a picture whose rows come one at a time (see TkxRowSource), when the format can
// be written so; false, writing nothing, when it cannot.
bool SavePictureRows(int width, int height, bool alpha, TkxRowSource& rows, const std::string& path,
                     const std::string& format = {});
bool CanSavePictureRows(const std::string& path, const std::string& format = {});
// A built-in picture resource (raw picture resource or encoded picture file) as a bitmap;
// EResNotFound naming it when there is none.
std::unique_ptr<TkxBitmap> PictureFromResource(const std::string& name);
// The picture resampled (bilinear) to width x height.
std::unique_ptr<TkxBitmap> ScalePicture(const TkxBitmap& picture, int width, int height);
// A colour text: "#AARRGGBB", "#RRGGBB" (opaque) or a CSS colour keyword.
bool ParseColorText(const std::string& text, uint32_t& color);
