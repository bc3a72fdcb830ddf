// kx_objects: TkxImage, a bitmap shown at its size, fitted, stretched, tiled or in nine slices.
#include "kx/shapes/kx_objects.h"

#include <algorithm>
#include <cmath>

#include "kx/core/kx_scene_encodings.h"
#include "tk/tk_stream.h"

// ---- TkxBitmapProperty ----

const TPropertyTable TkxBitmapProperty::Properties{&TPersistent::Properties, {}};
// Carries the name TkxBitmap, not that of the C++ class. The record is written out by hand instead
// of through tkClass; the type has no default constructor, as it must be given a bitmap to refer
// to.
const TClassInfo TkxBitmapProperty::Class = {"TkxBitmap", &TPersistent::Class, &Properties, nullptr,
                                             nullptr};

// The property table is empty, so the pixels pass only through this binary entry: the first
// function reads them, the second writes them, and PNGStored is asked at the time of the call.
void TkxBitmapProperty::DefineProperties(TFiler& filer) {
  filer.DefineBinaryProperty(
      "PNG",
      [this](std::span<const uint8_t> data) {
        // The stream gets its own copy of the bytes, since data is only a view of the caller's.
        TMemoryStream s(std::vector<uint8_t>(data.begin(), data.end()));
        bitmap_.LoadFromStream(s);
      },
      [this](std::vector<uint8_t>& out) {
        TMemoryStream s;
        bitmap_.SaveToStream(s);
        out = s.TakeBytes();
      },
      bitmap_.PNGStored());
}

// ---- TkxImage ----

const TkxPropertyTable TkxImage::Properties{
    &TkxVisualObject::Properties,
    {
        tkObject("Bitmap", &TkxImage::bitmap_property),
        tkObject("BitmapMargins", &TkxImage::BitmapMargins),
        tkEnum("WrapMode", kxImageWrapInfo, &TkxImage::WrapMode, &TkxImage::SetWrapMode,
               kxImageFit),
        tkBoolean("DisableInterpolation", &TkxImage::DisableInterpolation,
                  &TkxImage::SetDisableInterpolation, false),
        tkEvent("OnBitmapLoaded", &TkxImage::OnBitmapLoaded),
    }};
const TClassInfo TkxImage::Class =
    tkClass<TkxImage>("TkxImage", &TkxVisualObject::Class, &Properties);

// bitmap_property_ keeps a reference to *bitmap_, so bitmap_ must stay declared before it in the
// class: members are built in declaration order, whatever the order written here.
TkxImage::TkxImage(TComponent* owner)
    : TkxVisualObject(owner), bitmap_(std::make_unique<TkxBitmap>()), bitmap_property_(*bitmap_) {
  // Any change of the pixels shows at the next repaint.
  bitmap_->OnChange = [this](TObject*) { Repaint(); };
  bitmap_margins_.OnChange = [this] { Repaint(); };
}

// bitmap_ is destroyed after this body has run. Without its handler, a change it reports by then
// cannot call Repaint on an object being torn down.
TkxImage::~TkxImage() {
  bitmap_->OnChange = nullptr;
}

// Null does not clear the picture; it leaves the present one. No Repaint is called here, since the
// bitmap's OnChange does that.
void TkxImage::SetBitmap(const TkxBitmap* bitmap) {
  if (!bitmap || bitmap == bitmap_.get()) return;
  bitmap_->Assign(bitmap);
}

void TkxImage::SetWrapMode(TkxImageWrap v) {
  if (v == wrap_mode_ || v < kxImageOriginal || v > kxImageTile) return;
  wrap_mode_ = v;
  Repaint();
}

void TkxImage::SetDisableInterpolation(bool v) {
  if (v == disable_interpolation_) return;
  disable_interpolation_ = v;
  Repaint();
}

TVariant TkxImage::GetData() const {
  return ObjectToBindingVariant(bitmap_.get());
}

// An object that is not a TkxBitmap becomes null in the cast and is ignored by SetBitmap.
// OnBitmapLoaded follows only the file branch, after LoadFromFile has returned.
void TkxImage::SetData(const TVariant& value) {
  if (IsObjectBindingVariant(value)) {
    SetBitmap(dynamic_cast<TkxBitmap*>(BindingVariantToObject(value)));
    return;
  }
  bitmap_->LoadFromFile(value.AsString());
  OnBitmapLoaded(this);
}

const TkxBitmap& TkxImage::ShownBitmap() const {
  const TkxBitmap* resource = bitmap_->ResourceBitmap();
  return resource ? *resource : *bitmap_;
}

// Fit mode divides by the object's width and height, so both must be above zero; Paint checks that
// before it calls. A 200 x 100 bitmap in a 100 x 80 object has ratio max(2, 1.25) = 2, becomes 100
// x 50 and lands at {0, 15, 100, 65}.
TkxRectF TkxImage::ImageDestRect() const {
  const TkxBitmap& bmp = ShownBitmap();
  const float bw = static_cast<float>(bmp.Width()), bh = static_cast<float>(bmp.Height());
  switch (wrap_mode_) {
    case kxImageOriginal:
    case kxImageTile:
      return {0, 0, bw, bh};
    case kxImageStretch:
      return LocalRect();
    case kxImageFit: {
      float w = bw, h = bh;
      if (bw > Width() || bh > Height()) {
        // Scaled down by the larger ratio, to whole pixels; never enlarged.
        const float ratio = std::max(bw / Width(), bh / Height());
        w = std::round(bw / ratio);
        h = std::round(bh / ratio);
      }
      const float x = (Width() - w) / 2, y = (Height() - h) / 2;
      return {x, y, x + w, y + h};
    }
  }
  // Reached only with a mode outside the four cases, which SetWrapMode refuses.
  return LocalRect();
}

void TkxImage::Paint(TkxCanvas& canvas) {
  const TkxBitmap& bmp = ShownBitmap();
  if (bmp.IsEmpty() || Width() <= 0 || Height() <= 0) return;
  const float opacity = AbsoluteOpacity();
  const float bw = static_cast<float>(bmp.Width()), bh = static_cast<float>(bmp.Height());
  const TkxRectF src{0, 0, bw, bh};
  // Margins win over the wrap mode: once they are set, wrap_mode_ has no effect on the drawing.
  if (!bitmap_margins_.IsEmpty()) {
    paint_nine_slice(canvas, bmp, opacity);
    return;
  }
  switch (wrap_mode_) {
    case kxImageOriginal:
      // The clip cuts off what is larger than the object; restoring the state keeps it from
      // affecting later drawing.
      canvas.SaveState();
      canvas.IntersectClipRect(LocalRect());
      canvas.DrawBitmap(bmp, src, src, opacity, true);
      canvas.RestoreState();
      break;
    case kxImageFit:
    case kxImageStretch:
      canvas.DrawBitmap(bmp, src, ImageDestRect(), opacity, disable_interpolation_);
      break;
    case kxImageTile: {
      canvas.SaveState();
      canvas.IntersectClipRect(LocalRect());
      // The loops run to nx and ny inclusive, so rounding down still covers the object: width 100
      // with 30-pixel tiles gives nx = 3, four tiles and 120 pixels, and the clip removes the last
      // 20.
      const int nx = static_cast<int>(std::round(Width() / bw)),
                ny = static_cast<int>(std::round(Height() / bh));
      for (int i = 0; i <= nx; ++i)
        for (int j = 0; j <= ny; ++j)
          canvas.DrawBitmap(bmp, src, {i * bw, j * bh, (i + 1) * bw, (j + 1) * bh}, opacity, true);
      canvas.RestoreState();
      break;
    }
  }
}

// Corners keep their size, edges stretch along one axis and the centre along both.
void TkxImage::paint_nine_slice(TkxCanvas& canvas, const TkxBitmap& bmp, float opacity) {
  const float l = bitmap_margins_.Left(), t = bitmap_margins_.Top();
  const float r = bitmap_margins_.Right(), b = bitmap_margins_.Bottom();
  const float bw = static_cast<float>(bmp.Width()), bh = static_cast<float>(bmp.Height());
  const float w = Width(), h = Height();
  // Cut lines of the source and of the destination, each in three bands.
  const float sx[4] = {0, l, bw - r, bw}, sy[4] = {0, t, bh - b, bh};
  // Margins measure the same in source and destination. With a bitmap 30 wide, margins of 10 and
  // an object 100 wide, sx is 0, 10, 20, 30 and dx is 0, 10, 90, 100, so the middle 10 pixels
  // spread over 80.
  const float dx[4] = {0, l, w - r, w}, dy[4] = {0, t, h - b, h};
  for (int j = 0; j < 3; ++j)
    for (int i = 0; i < 3; ++i)
      canvas.DrawBitmap(bmp, {sx[i], sy[j], sx[i + 1], sy[j + 1]},
                        {dx[i], dy[j], dx[i + 1], dy[j + 1]}, opacity, disable_interpolation_);
}
