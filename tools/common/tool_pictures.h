// Picture files and built-in picture resources for the command-line tools.
#pragma once

#include <memory>
#include <string>

#include "kx/kx_scene.h"

// A picture file decoded into a new scene bitmap. Raises std::runtime_error (or the codec's
// EInvalidGraphic) with a message naming the file when it is missing, unreadable or not a
// picture.
std::unique_ptr<TkxBitmap> LoadPicture(const std::string& path);
// Writes the picture in the format its extension names (png, jpg/jpeg, bmp, tif/tiff, gif).
void SavePicture(const TkxBitmap& picture, const std::string& path);
// A built-in picture resource (raw picture resource or encoded picture file) as a bitmap;
// EResNotFound naming it when there is none.
std::unique_ptr<TkxBitmap> PictureFromResource(const std::string& name);
// The picture resampled (bilinear) to width x height.
std::unique_ptr<TkxBitmap> ScalePicture(const TkxBitmap& picture, int width, int height);
// A colour text: "#AARRGGBB", "#RRGGBB" (opaque) or a CSS colour keyword.
bool ParseColorText(const std::string& text, uint32_t& color);
