// TkxBitmap: the scene framework's picture, 32-bit premultiplied 0xAARRGGBB pixels, rows top-down.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "kx/core/kx_scene_color.h"
#include "kx/core/kx_scene_types.h"
#include "tk/tk_classes_component.h"
#include "tk/tk_stream.h"
#include "tk/tk_system.h"

// Raised when encoded picture data cannot be decoded or a picture cannot be encoded. The message
// names the format and the reason ("PNG: ...", "picture of 20000 x 10 pixels exceeds ...").
//
// Error policy of the picture API: every load and save operation of TkxBitmap and TkxFilter
// either succeeds or raises EInvalidGraphic (or a stream error of the file or stream underneath);
// a failed load leaves the bitmap exactly as it was and fires nothing. The one silent case is a
// file name that does not exist, which LoadFromFile ignores.
class EInvalidGraphic : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class TkxBitmap;
class TkxBitmapObject;
class TkxCanvas;
// A notification with its sender.
using TkxNotifyEvent = std::function<void(TObject* sender)>;
// The canvas back end's hook: drop what you cached over this bitmap's pixels.
using TkxReleaseHandleEvent = std::function<void(TkxBitmap* bitmap)>;

class TkxBitmap : public TPersistent {
 public:
  TK_CLASS_INFO()

  // A width x height bitmap of transparent pixels; 0 x 0 allocates nothing. A negative width
  // or height counts as 0.
  explicit TkxBitmap(int width = 0, int height = 0);
  // An empty bitmap, then LoadFromStream(stream).
  static std::unique_ptr<TkxBitmap> CreateFromStream(TStream& stream);
  ~TkxBitmap() override;

  int Width() const { return width_; }
  int Height() const { return height_; }
  bool IsEmpty() const { return bits_ == nullptr; }
  // The pixel block: Width * Height words, or null when empty.
  TkxColor* Bits() { return bits_.get(); }
  const TkxColor* Bits() const { return bits_.get(); }
  // Row y (0 = top), or null when y is outside 0 .. Height - 1.
  TkxColor* ScanLine(int y);
  const TkxColor* ScanLine(int y) const;

  // Nothing when the size is the current one; otherwise all-transparent pixels of the new size
  // (old content is not kept) and OnChange.
  void SetSize(int width, int height);
  // Takes over `bits`, width x height premultiplied pixels (both at least 1) in a block from
  // std::malloc or std::calloc, in place of the current pixels; fires OnChange when the size
  // changes, as SetSize does. Decoders fill such a block and hand it over, so that a failed
  // decode leaves the bitmap as it was without a second copy of a large picture.
  void AdoptBits(int width, int height, TkxColor* bits);
  // Every pixel becomes PremultiplyColor(color) (a straight colour); then OnChange.
  virtual void Clear(TkxColor color);
  // Fills rect (left and top truncated, right and bottom rounded, clipped to the bitmap) with
  // PremultiplyColor(color). Fires nothing.
  virtual void ClearRect(const TkxRectF& rect, TkxColor color);

  // Copies another TkxBitmap and fires OnChange: a source showing a resource bitmap hands
  // over its link and name, not pixels; otherwise size and pixels, with the link dropped. Any
  // other source raises EConvertError, as the persistent base does.
  virtual void Assign(const TObject* source);
  // Assigns this bitmap to a TkxBitmap; any other destination raises EConvertError.
  virtual void AssignTo(TObject* dest) const;

  // Pixel helpers of the built-in effects; each fires OnChange.
  void FlipVertical();
  // Unpremultiply, alpha a becomes 255 - a, premultiply: transparent turns opaque black.
  void InvertAlpha();
  // Pixels with alpha a > 0 become the colour (straight) with its alpha scaled by a / 255.
  void FillColor(TkxColor color);
  // Each pixel's alpha, Width * Height bytes with the pixels' indexing; the caller owns it.
  std::unique_ptr<uint8_t[]> CreateMask() const;
  // Cuts the picture away where the mask (this bitmap's size, shifted by dx, dy) is opaque.
  void ApplyMask(const uint8_t* mask, int dx, int dy);

  // Picture files and streams through the default codec (TkxFilter). Decoding raises
  // EInvalidGraphic and leaves the bitmap as it was; success sets the size and fires OnChange.
  // A file that does not exist is ignored.
  void LoadFromFile(const std::string& file_name);
  // The format comes from the file name's extension (see TkxFilter::FormatMime); `params`
  // is a list of key=value items, of which "quality" (0-100) is used by JPEG.
  void SaveToFile(const std::string& file_name, std::string_view params = {}) const;
  // Decodes the stream from its current position to its end.
  void LoadFromStream(TStream& stream);
  // PNG when any pixel's alpha is not 255, otherwise JPEG of quality 100.
  void SaveToStream(TStream& stream) const;

  // The stored binary property "PNG" of component streams: written only when not empty, read
  // and written as by LoadFromStream and SaveToStream (so opaque pictures are in fact JPEG).
  bool PNGStored() const { return !IsEmpty(); }
  void ReadPNG(TStream& stream) { LoadFromStream(stream); }
  void WritePNG(TStream& stream) const { SaveToStream(stream); }

  // The bitmap resource object shown instead of the own pixels (not owned). Setting another
  // object copies its ResourceName (or clears the name for null) and fires OnChange; when the
  // object is destroyed the link drops and the name stays, so it can be found again by name.
  TkxBitmapObject* Resource() const { return resource_; }
  void SetResource(TkxBitmapObject* resource);
  // Name of the bitmap resource object to show; setting a different text fires OnChange.
  const std::string& ResourceName() const { return resource_name_; }
  void SetResourceName(std::string_view name);
  // The bitmap to draw: the linked resource's, else the stored live resource object of that
  // name (which this bitmap then links to), else null (draw the own pixels).
  TkxBitmap* ResourceBitmap();
  const TkxBitmap* ResourceBitmap() const { return const_cast<TkxBitmap*>(this)->ResourceBitmap(); }

  // Streams carry the pixels as the binary property "PNG".
  void DefineProperties(TFiler& filer) override;

  // The canvas back end's image object over these pixels; the bitmap only clears it when the
  // pixel memory goes away (after calling OnReleaseHandle). The drawing surface itself (Canvas)
  // is created by that back end over Bits and comes with it.
  void* Handle() const { return handle_; }
  void SetHandle(void* handle) { handle_ = handle; }

  // The drawing surface over these pixels, made by the default canvas class on first use and
  // freed with the pixel block; null when the bitmap is empty or no back end is selected.
  TkxCanvas* Canvas();

  TkxNotifyEvent OnChange;
  TkxReleaseHandleEvent OnReleaseHandle;

 protected:
  void Changed();

 private:
  struct FreeDeleter {
    void operator()(TkxColor* p) const;
  };
  // Releases the handle and the pixels, then allocates zeroed pixels for the current size.
  void recreate();
  void release_handle();
  size_t pixel_count() const { return static_cast<size_t>(width_) * static_cast<size_t>(height_); }

  std::unique_ptr<TkxColor[], FreeDeleter> bits_;
  struct CanvasDeleter {
    void operator()(TkxCanvas* c) const;
  };
  std::unique_ptr<TkxCanvas, CanvasDeleter> canvas_;
  void* handle_ = nullptr;
  int width_ = 0;
  int height_ = 0;
  std::string resource_name_;
  TkxBitmapObject* resource_ = nullptr;
  friend class TkxBitmapObject;  // drops the link when it is destroyed
};
