// TkxBitmap: pixel block, size, fills, assignment, pixel helpers and loading through the codec.
#include "kx/picture/kx_scene_bitmap.h"

#include <cxxabi.h>

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <typeinfo>
#include <vector>

#include "kx/canvas/kx_scene_canvas.h"
#include "kx/picture/kx_scene_codec.h"
#include "kx/scene/kx_scene_bitmap_object.h"

namespace {

// Names the object's dynamic type for error messages, with "nil" for null and the mangled name
// when demangling fails. __cxa_demangle returns a malloc block, hence std::free as the deleter.
std::string class_name_of(const TObject* obj) {
  if (!obj) return "nil";
  int status = 0;
  const char* mangled = typeid(*obj).name();
  std::unique_ptr<char, void (*)(void*)> name(
      abi::__cxa_demangle(mangled, nullptr, nullptr, &status), std::free);
  return status == 0 && name ? name.get() : mangled;
}

}  // namespace

// Pixel blocks come from calloc in recreate or from malloc or calloc through AdoptBits, so
// delete[] would not match them.
void TkxBitmap::FreeDeleter::operator()(TkxColor* p) const {
  std::free(p);
}

TkxBitmap::TkxBitmap(int width, int height)
    : width_(std::max(width, 0)), height_(std::max(height, 0)) {
  recreate();
}

// If decoding raises, the unique_ptr frees the new bitmap and the exception goes on to the caller.
std::unique_ptr<TkxBitmap> TkxBitmap::CreateFromStream(TStream& stream) {
  auto bitmap = std::make_unique<TkxBitmap>();
  bitmap->LoadFromStream(stream);
  return bitmap;
}

TkxBitmap::~TkxBitmap() {
  // Runs while the pixels still exist, so the OnReleaseHandle hook can drop what it holds over
  // them.
  release_handle();
  // The resource object keeps raw pointers to the bitmaps linked to it; leaving this one in the
  // list would make it dangle.
  if (resource_) std::erase(resource_->linked_, this);
}

void TkxBitmap::CanvasDeleter::operator()(TkxCanvas* c) const {
  delete c;
}

TkxCanvas* TkxBitmap::Canvas() {
  if (!canvas_ && !IsEmpty() && DefaultCanvasClass())
    canvas_.reset(DefaultCanvasClass()(*this).release());
  return canvas_.get();
}

void TkxBitmap::release_handle() {
  // The canvas draws over the pixels being released, so it goes first.
  canvas_.reset();
  // Called even when no handle was set. The hook can still read Handle(), which is cleared only
  // afterwards.
  if (OnReleaseHandle) OnReleaseHandle(this);
  handle_ = nullptr;
}

// Callers set width_ and height_ first, since the block is sized from them. An empty size leaves
// bits_ null.
void TkxBitmap::recreate() {
  release_handle();
  // The old pixels go first, so that a resize never holds both blocks at once.
  bits_.reset();
  const size_t count = pixel_count();
  if (count == 0) return;
  // calloc gives the required all-transparent pixels, and large blocks come zeroed from the
  // system without a pass over them.
  bits_.reset(static_cast<TkxColor*>(std::calloc(count, sizeof(TkxColor))));
  if (!bits_) throw std::bad_alloc();
}

void TkxBitmap::Changed() {
  if (OnChange) OnChange(this);
}

TkxColor* TkxBitmap::ScanLine(int y) {
  if (!bits_ || y < 0 || y >= height_) return nullptr;
  // Widened before multiplying, so that large pictures do not overflow int. With width 5, row 2
  // starts at word 10.
  return bits_.get() + static_cast<size_t>(y) * static_cast<size_t>(width_);
}

const TkxColor* TkxBitmap::ScanLine(int y) const {
  return const_cast<TkxBitmap*>(this)->ScanLine(y);
}

void TkxBitmap::SetSize(int width, int height) {
  width = std::max(width, 0);
  height = std::max(height, 0);
  if (width == width_ && height == height_) return;
  width_ = width;
  height_ = height;
  // When allocation fails the old pixels are already gone, so the size drops to 0 x 0 to agree
  // with the null block. The pixel loops rely on that: they trust pixel_count() without testing
  // bits_. OnChange does not fire.
  try {
    recreate();
  } catch (...) {
    width_ = height_ = 0;
    throw;
  }
  Changed();
}

void TkxBitmap::AdoptBits(int width, int height, TkxColor* bits) {
  assert(width > 0 && height > 0 && bits && "AdoptBits needs a picture");
  // Taken before the size is overwritten. Adopting a block of the same size is silent here; the
  // load methods fire OnChange themselves on success.
  const bool resized = width != width_ || height != height_;
  release_handle();
  bits_.reset(bits);
  width_ = width;
  height_ = height;
  if (resized) Changed();
}

void TkxBitmap::Clear(TkxColor color) {
  if (bits_) std::fill_n(bits_.get(), pixel_count(), PremultiplyColor(color));
  Changed();
}

void TkxBitmap::ClearRect(const TkxRectF& rect, TkxColor color) {
  if (!bits_) return;
  // Clamp in floating point first, so that huge or non-finite coordinates cannot overflow the
  // integer conversion; the clipping below is what decides.
  auto to_int = [](double v) {
    // Written as a negated comparison so that NaN, which fails every comparison, lands here too
    // instead of reaching the cast.
    if (!(v > -1e9)) return -1000000000;
    if (v > 1e9) return 1000000000;
    return static_cast<int>(v);
  };
  // Left 1.7 truncates to 1 and right 3.5 rounds to 4, so columns 1, 2 and 3 are filled; right and
  // bottom are exclusive.
  int left = std::max(to_int(std::trunc(rect.Left)), 0);
  int top = std::max(to_int(std::trunc(rect.Top)), 0);
  int right = std::min(to_int(std::round(rect.Right)), width_);
  int bottom = std::min(to_int(std::round(rect.Bottom)), height_);
  // An inverted or fully clipped rectangle becomes an empty one; std::fill must not get an end
  // before its start.
  bottom = std::max(bottom, top);
  right = std::max(right, left);
  if (left >= width_ || top >= height_) return;
  const TkxColor c = PremultiplyColor(color);
  for (int y = top; y < bottom; ++y)
    std::fill(ScanLine(y) + left, ScanLine(y) + right, c);
}

void TkxBitmap::Assign(const TObject* source) {
  const auto* other = dynamic_cast<const TkxBitmap*>(source);
  if (!other) throw EConvertError("Cannot assign a " + class_name_of(source) + " to a TkxBitmap");
  if (other == this) return;
  // A source showing a resource bitmap hands over its link and name instead of pixels.
  auto* source_bitmap = const_cast<TkxBitmap*>(other);
  // Asked before resource_ is read, because the call may link the source to a resource found by
  // its name.
  if (source_bitmap->ResourceBitmap()) {
    // Skipping an unchanged link keeps this bitmap from being entered in the resource's list
    // twice. Its own pixels stay as they are on this path.
    if (resource_ != other->resource_) {
      if (resource_) std::erase(resource_->linked_, this);
      resource_ = other->resource_;
      if (resource_) resource_->linked_.push_back(this);
    }
    resource_name_ = other->resource_name_;
    Changed();
    return;
  }
  if (resource_) std::erase(resource_->linked_, this);
  resource_ = nullptr;
  resource_name_.clear();
  // A differing size already fires OnChange here, before the pixels are copied; the call at the
  // end then reports the finished picture.
  SetSize(other->width_, other->height_);
  // Compared again because an OnChange handler of the size change may have resized us.
  if (bits_ && width_ == other->width_ && height_ == other->height_)
    std::memcpy(bits_.get(), other->bits_.get(), pixel_count() * sizeof(TkxColor));
  Changed();
}

void TkxBitmap::AssignTo(TObject* dest) const {
  auto* other = dynamic_cast<TkxBitmap*>(dest);
  if (!other) throw EConvertError("Cannot assign a TkxBitmap to a " + class_name_of(dest));
  other->Assign(this);
}

void TkxBitmap::FlipVertical() {
  if (bits_ && height_ > 1) {
    std::vector<TkxColor> row(static_cast<size_t>(width_));
    const size_t bytes = row.size() * sizeof(TkxColor);
    // Swaps rows from the outside in. With height 5 it swaps 0 with 4 and 1 with 3, and the middle
    // row 2 stays.
    for (int i = 0; i < height_ / 2; ++i) {
      TkxColor* a = ScanLine(i);
      TkxColor* b = ScanLine(height_ - 1 - i);
      std::memcpy(row.data(), a, bytes);
      std::memcpy(a, b, bytes);
      std::memcpy(b, row.data(), bytes);
    }
  }
  Changed();
}

void TkxBitmap::InvertAlpha() {
  TkxColor* p = bits_.get();
  const size_t n = pixel_count();
  for (size_t i = 0; i < n; ++i) {
    // The stored channels are scaled by the old alpha, so the straight colour is recovered before
    // the new alpha is applied. Alpha 0x40 becomes 0xBF.
    const TkxColor c = UnpremultiplyColor(p[i]);
    p[i] = PremultiplyColor((0xFF000000u - (c & 0xFF000000u)) | (c & 0x00FFFFFF));
  }
  Changed();
}

void TkxBitmap::FillColor(TkxColor color) {
  TkxColor* p = bits_.get();
  const size_t n = pixel_count();
  // 256 possible results, one per alpha: computed once instead of per pixel.
  TkxColor by_alpha[256];
  for (uint32_t a = 0; a < 256; ++a)
    by_alpha[a] = PremultiplyColor(MakeColor(color, static_cast<float>(a) / 255.0f));
  for (size_t i = 0; i < n; ++i) {
    const uint32_t a = p[i] >> 24;
    // Fully transparent pixels stay untouched, which keeps the picture's outline.
    if (a > 0) p[i] = by_alpha[a];
  }
  Changed();
}

// An empty bitmap gives a zero-length array, not null.
std::unique_ptr<uint8_t[]> TkxBitmap::CreateMask() const {
  const size_t n = pixel_count();
  auto mask = std::make_unique<uint8_t[]>(n);
  const TkxColor* p = bits_.get();
  for (size_t i = 0; i < n; ++i)
    mask[i] = static_cast<uint8_t>(p[i] >> 24);
  return mask;
}

void TkxBitmap::ApplyMask(const uint8_t* mask, int dx, int dy) {
  if (bits_ && mask) {
    // Only the rows and columns whose shifted position lies inside the mask are visited.
    const int y0 = std::max(0, dy), y1 = std::min(height_, height_ + dy);
    // With width 10, dx 3 visits columns 3 to 9 and reads mask columns 0 to 6; dx -3 visits 0 to 6
    // and reads 3 to 9. Pixels outside the shifted mask are left alone.
    const int x0 = std::max(0, dx), x1 = std::min(width_, width_ + dx);
    for (int y = y0; y < y1; ++y) {
      TkxColor* row = ScanLine(y);
      // The mask carries no size of its own: it must hold Width * Height bytes, with this bitmap's
      // width as its row length.
      const uint8_t* mrow = mask + static_cast<size_t>(y - dy) * static_cast<size_t>(width_);
      for (int x = x0; x < x1; ++x) {
        const uint8_t m = mrow[x - dx];
        // Mask 255 scales the alpha by 0 and clears the pixel, 64 keeps about three quarters of
        // it, and 0 needs no work.
        if (m > 0)
          row[x] = PremultiplyColor(
              MakeColor(UnpremultiplyColor(row[x]), static_cast<float>(255 - m) / 255.0f));
      }
    }
  }
  Changed();
}

void TkxBitmap::SetResourceName(std::string_view name) {
  if (name == resource_name_) return;
  resource_name_ = name;
  Changed();
}

void TkxBitmap::LoadFromFile(const std::string& file_name) {
  // The built-in codec returns false for a missing file or a picture with a zero side, and then
  // nothing fires.
  if (CreateDefaultFilter()->LoadFromFile(file_name, *this)) Changed();
}

void TkxBitmap::SaveToFile(const std::string& file_name, std::string_view params) const {
  CreateDefaultFilter()->SaveToFile(file_name, *this, params);
}

void TkxBitmap::LoadFromStream(TStream& stream) {
  if (CreateDefaultFilter()->LoadFromStream(stream, *this)) Changed();
}

void TkxBitmap::SaveToStream(TStream& stream) const {
  const size_t n = pixel_count();
  const TkxColor* p = bits_.get();
  // JPEG has no alpha channel, so a single pixel below 255 ends the scan and selects PNG. An empty
  // bitmap counts as opaque, and the built-in codec then raises EInvalidGraphic for it.
  bool opaque = true;
  for (size_t i = 0; i < n && opaque; ++i)
    opaque = (p[i] >> 24) == 0xFF;
  auto filter = CreateDefaultFilter();
  if (opaque)
    filter->SaveToStream(stream, *this, "jpeg", "quality=100");
  else
    filter->SaveToStream(stream, *this, "png", "");
}
