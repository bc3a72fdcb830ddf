// TqfPictureView: fitting, zooming and panning the window's picture, its scroll bars, and the
// preview and source pictures shown in the result's place.
#include "app/main_view.h"

#include <algorithm>
#include <cmath>

#include "kx/canvas/kx_scene_canvas.h"
#include "tk/tk_forms.h"

namespace {

// The time a repaint may spend on the halvings of a picture shown scaled down; the rest of the
// frame is for everything else.
constexpr double kScaleBudgetMs = 12;
// A scaled copy is kept while it has at most this many times the view's pixels.
constexpr float kMaxCopyViews = 2;
constexpr float kMinZoom = 1.0f / 64, kMaxZoom = 64;
// One zoom step: four steps double the size.
const float kZoomStep = std::sqrt(std::sqrt(2.0f));
constexpr float kBarThickness = 8;
constexpr float kMinThumb = 16;
constexpr TkxColor kBarTrack = 0x60000000;
constexpr TkxColor kBarThumb = 0xC0B8B8B8;
constexpr TkxColor kBadgeFill = 0xC0202020;
constexpr TkxColor kBadgeText = 0xFFFFFFFF;

bool near(float a, float b) {
  return std::fabs(a - b) < 1e-4f;
}

}  // namespace

const TkxPropertyTable TqfPictureView::Properties{&TkxImage::Properties, {}};
const TClassInfo TqfPictureView::Class =
    tkClass<TqfPictureView>("TqfPictureView", &TkxImage::Class, &Properties);

TqfPictureView::TqfPictureView(TComponent* owner) : TkxImage(owner) {
  // The result's pixels changed: its scaled copy is out of date, and a preview is done with.
  Bitmap()->OnChange = [this](TObject*) {
    result_cache_.of = nullptr;
    result_cache_.pyramid.Clear();
    preview_.reset();
    Repaint();
  };
}

TqfPictureView::~TqfPictureView() {
  TApplication::Instance().Unqueue(this);
  Bitmap()->OnChange = nullptr;
}

void TqfPictureView::SetPictureSize(int width, int height) {
  if (width == picture_w_ && height == picture_h_) return;
  picture_w_ = width;
  picture_h_ = height;
  FitToView();
}

void TqfPictureView::FitToView() {
  fitted_ = true;
  laid_out_w_ = Width();
  laid_out_h_ = Height();
  const float bw = static_cast<float>(picture_w_), bh = static_cast<float>(picture_h_);
  zoom_ = 1;
  origin_ = {0, 0};
  if (bw > 0 && bh > 0 && Width() > 0 && Height() > 0) {
    const float fit = std::min(Width() / bw, Height() / bh);
    if (fit < 1 || (picture_w_ < kTinyPicture && picture_h_ < kTinyPicture)) {
      // Whole steps keep an enlarged tiny picture's pixels square and equal.
      zoom_ = std::clamp(fit < 1 ? fit : std::floor(fit), kMinZoom, kMaxZoom);
      origin_ = {std::round((Width() - bw * zoom_) / 2), std::round((Height() - bh * zoom_) / 2)};
    }
  }
  changed();
}

void TqfPictureView::ZoomAt(float zoom, TkxPointF anchor) {
  zoom = std::clamp(zoom, kMinZoom, kMaxZoom);
  const TkxPointF at = ViewToPicture(anchor);
  zoom_ = zoom;
  origin_ = {std::round(anchor.X - at.X * zoom_), std::round(anchor.Y - at.Y * zoom_)};
  fitted_ = false;
  clamp_origin();
  changed();
}

void TqfPictureView::ZoomSteps(float steps) {
  ZoomStepsAt(steps, {Width() / 2, Height() / 2});
}

void TqfPictureView::ZoomStepsAt(float steps, TkxPointF anchor) {
  float zoom = zoom_ * std::pow(kZoomStep, steps);
  // Steps pass through 1:1 rather than over it, so that the picture's own size is always one
  // of them.
  if ((zoom_ < 1 && zoom > 1) || (zoom_ > 1 && zoom < 1)) zoom = 1;
  if (near(zoom, 1)) zoom = 1;
  ZoomAt(zoom, anchor);
}

void TqfPictureView::PanBy(float dx, float dy) {
  // A picture that shows whole has nowhere to go.
  if (static_cast<float>(picture_w_) * zoom_ <= Width() &&
      static_cast<float>(picture_h_) * zoom_ <= Height())
    return;
  origin_ = {origin_.X + dx, origin_.Y + dy};
  fitted_ = false;
  clamp_origin();
  changed();
}

void TqfPictureView::clamp_origin() {
  const float pw = static_cast<float>(picture_w_) * zoom_;
  const float ph = static_cast<float>(picture_h_) * zoom_;
  auto clamp_axis = [](float origin, float picture, float view) {
    if (picture <= view) return std::round((view - picture) / 2);
    return std::clamp(origin, view - picture, 0.0f);
  };
  origin_ = {clamp_axis(origin_.X, pw, Width()), clamp_axis(origin_.Y, ph, Height())};
}

TkxPointF TqfPictureView::PictureToView(TkxPointF p) const {
  return {origin_.X + p.X * zoom_, origin_.Y + p.Y * zoom_};
}

TkxPointF TqfPictureView::ViewToPicture(TkxPointF p) const {
  return {(p.X - origin_.X) / zoom_, (p.Y - origin_.Y) / zoom_};
}

TkxRectF TqfPictureView::PictureRect() const {
  return {origin_.X, origin_.Y, origin_.X + static_cast<float>(picture_w_) * zoom_,
          origin_.Y + static_cast<float>(picture_h_) * zoom_};
}

TkxPointF TqfPictureView::HandlePlace(TkxPointF p, float inset) const {
  const TkxPointF at = PictureToView(p);
  // A view smaller than two insets keeps the handle at the point.
  if (Width() < 2 * inset || Height() < 2 * inset) return at;
  return {std::clamp(at.X, inset, Width() - inset), std::clamp(at.Y, inset, Height() - inset)};
}

void TqfPictureView::ShowPreview(std::unique_ptr<TkxBitmap> picture, float scale) {
  preview_ = std::move(picture);
  preview_scale_ = scale;
  Repaint();
}

void TqfPictureView::ClearPreview() {
  if (!preview_) return;
  preview_.reset();
  Repaint();
}

void TqfPictureView::SetCompare(const TkxBitmap* source) {
  if (source == compare_) return;
  compare_ = source;
  compare_cache_.of = nullptr;
  compare_cache_.pyramid.Clear();
  Repaint();
}

void TqfPictureView::TakeResult(int width, int height, TkxColor* bits,
                                std::unique_ptr<TkxBitmap> display, float display_zoom) {
  TkxBitmap* result = Bitmap();
  const bool same_size = width == result->Width() && height == result->Height();
  // The pixel block changes hands: a large result is never copied on this thread.
  result->AdoptBits(width, height, bits);
  // AdoptBits tells of new pixels only with a new size.
  if (same_size && result->OnChange) result->OnChange(result);
  if (display) {
    result_cache_.of = result;
    result_cache_.zoom = display_zoom;
    result_cache_.picture = std::move(display);
  }
  Repaint();
}

void TqfPictureView::SetPanKeyHeld(bool v) {
  pan_key_ = v;
  SetCursor(v ? crSizeAll : crDefault);
}

void TqfPictureView::changed() {
  Repaint();
  if (OnViewChanged) OnViewChanged();
}

void TqfPictureView::RecalcMatrix() {
  TkxImage::RecalcMatrix();
  if (Width() == laid_out_w_ && Height() == laid_out_h_) return;
  if (fitted_) {
    FitToView();
    return;
  }
  laid_out_w_ = Width();
  laid_out_h_ = Height();
  clamp_origin();
  changed();
}

const TkxBitmap* TqfPictureView::scaled(TScaled& cache, const TkxBitmap& of) {
  const int w = std::max(1, static_cast<int>(std::round(static_cast<float>(of.Width()) * zoom_)));
  const int h = std::max(1, static_cast<int>(std::round(static_cast<float>(of.Height()) * zoom_)));
  if (cache.of == &of && cache.picture && cache.picture->Width() == w &&
      cache.picture->Height() == h)
    return cache.picture.get();
  // The halvings of a large picture take more than a frame: they are made a band per frame, and
  // the caller shows something cheaper until they are there.
  if (!cache.pyramid.Prepare(of, w, h, kScaleBudgetMs)) {
    TApplication::Instance().Queue(this, [this] { Repaint(); });
    return nullptr;
  }
  cache.picture = cache.pyramid.Scaled(of, w, h);
  if (!cache.picture) cache.picture = std::make_unique<TkxBitmap>(w, h);
  cache.of = &of;
  cache.zoom = zoom_;
  return cache.picture.get();
}

void TqfPictureView::paint_picture(TkxCanvas& canvas, const TkxBitmap& bmp, float scale,
                                   TScaled* cache) {
  const float opacity = AbsoluteOpacity();
  const float bw = static_cast<float>(bmp.Width()), bh = static_cast<float>(bmp.Height());
  const float z = zoom_ / scale;
  const TkxRectF dst{origin_.X, origin_.Y, origin_.X + bw * z, origin_.Y + bh * z};
  if (near(z, 1)) {
    canvas.DrawBitmap(bmp, {0, 0, bw, bh}, {origin_.X, origin_.Y, origin_.X + bw, origin_.Y + bh},
                      opacity, true);
  } else if (z < 1 && cache && bw * z * bh * z > kMaxCopyViews * Width() * Height()) {
    // Far larger than the view at this zoom: a whole scaled copy would cost more than drawing
    // only the part in view, filtered, straight from the halving; meanwhile the pixels sampled.
    const int w = std::max(1, static_cast<int>(std::round(bw * z)));
    const int h = std::max(1, static_cast<int>(std::round(bh * z)));
    if (cache->pyramid.Prepare(bmp, w, h, kScaleBudgetMs)) {
      const TkxBitmap& level = cache->pyramid.LevelFor(bmp, w, h);
      canvas.DrawBitmap(
          level, {0, 0, static_cast<float>(level.Width()), static_cast<float>(level.Height())}, dst,
          opacity, false);
    } else {
      canvas.DrawBitmap(bmp, {0, 0, bw, bh}, dst, opacity, true);
      TApplication::Instance().Queue(this, [this] { Repaint(); });
    }
  } else if (z < 1 && cache) {
    if (const TkxBitmap* small = scaled(*cache, bmp)) {
      const float sw = static_cast<float>(small->Width()), sh = static_cast<float>(small->Height());
      canvas.DrawBitmap(*small, {0, 0, sw, sh}, {dst.Left, dst.Top, dst.Left + sw, dst.Top + sh},
                        opacity, true);
    } else if (cache->of == &bmp && cache->picture) {
      // Meanwhile the copy made for the last zoom, stretched to this one,
      const TkxBitmap& last = *cache->picture;
      canvas.DrawBitmap(last,
                        {0, 0, static_cast<float>(last.Width()), static_cast<float>(last.Height())},
                        dst, opacity, false);
    } else {
      // or, for a picture not shown scaled before, its pixels sampled without filtering: costs
      // only what the view shows.
      canvas.DrawBitmap(bmp, {0, 0, bw, bh}, dst, opacity, true);
    }
  } else {
    // Enlarged pictures show their pixels as squares.
    canvas.DrawBitmap(bmp, {0, 0, bw, bh}, dst, opacity, z > 1);
  }
}

void TqfPictureView::Paint(TkxCanvas& canvas) {
  if (Width() <= 0 || Height() <= 0) return;
  canvas.SaveState();
  canvas.IntersectClipRect(LocalRect());
  if (compare_ && !compare_->IsEmpty()) {
    paint_picture(canvas, *compare_, 1, &compare_cache_);
  } else if (preview_ && !preview_->IsEmpty()) {
    paint_picture(canvas, *preview_, preview_scale_, nullptr);
  } else if (!ShownBitmap().IsEmpty()) {
    paint_picture(canvas, ShownBitmap(), 1, &result_cache_);
  }
  paint_scroll_bars(canvas);
  if (compare_)
    paint_badge(canvas, "source");
  else if (preview_)
    paint_badge(canvas, "preview");
  canvas.RestoreState();
}

void TqfPictureView::paint_badge(TkxCanvas& canvas, const char* text) {
  // In the top-right corner of the picture as far as it shows, where it reads over the picture.
  const TkxRectF shown = PictureRect();
  const float right = std::min(Width(), shown.Right) - 6;
  const float top = std::max(0.0f, shown.Top) + 6;
  const TkxRectF r{right - 70, top, right, top + 20};
  canvas.Fill = TkxBrushData{};
  canvas.Fill.Color = kBadgeFill;
  canvas.FillRect(r, 4, 4, 0xF, AbsoluteOpacity());
  canvas.Fill.Color = kBadgeText;
  canvas.FillText(r, text, false, AbsoluteOpacity());
}

TkxRectF TqfPictureView::horz_thumb() const {
  const float pw = static_cast<float>(picture_w_) * zoom_;
  if (pw <= Width() + 0.5f) return {};
  const float track = Width() - kBarThickness;
  const float len = std::max(kMinThumb, track * Width() / pw);
  const float at = (track - len) * (-origin_.X / (pw - Width()));
  return {at, Height() - kBarThickness, at + len, Height()};
}

TkxRectF TqfPictureView::vert_thumb() const {
  const float ph = static_cast<float>(picture_h_) * zoom_;
  if (ph <= Height() + 0.5f) return {};
  const float track = Height() - kBarThickness;
  const float len = std::max(kMinThumb, track * Height() / ph);
  const float at = (track - len) * (-origin_.Y / (ph - Height()));
  return {Width() - kBarThickness, at, Width(), at + len};
}

void TqfPictureView::paint_scroll_bars(TkxCanvas& canvas) {
  const float opacity = AbsoluteOpacity();
  canvas.Fill = TkxBrushData{};
  if (const TkxRectF t = horz_thumb(); t.Right > t.Left) {
    canvas.Fill.Color = kBarTrack;
    canvas.FillRect({0, t.Top, Width() - kBarThickness, t.Bottom}, 0, 0, 0, opacity);
    canvas.Fill.Color = kBarThumb;
    canvas.FillRect({t.Left + 1, t.Top + 1, t.Right - 1, t.Bottom - 1}, 3, 3, 0xF, opacity);
  }
  if (const TkxRectF t = vert_thumb(); t.Bottom > t.Top) {
    canvas.Fill.Color = kBarTrack;
    canvas.FillRect({t.Left, 0, t.Right, Height() - kBarThickness}, 0, 0, 0, opacity);
    canvas.Fill.Color = kBarThumb;
    canvas.FillRect({t.Left + 1, t.Top + 1, t.Right - 1, t.Bottom - 1}, 3, 3, 0xF, opacity);
  }
}

void TqfPictureView::MouseDown(TkxMouseButton button, unsigned shift, float x, float y) {
  TkxImage::MouseDown(button, shift, x, y);
  drag_from_ = {x, y};
  const TkxRectF h = horz_thumb(), v = vert_thumb();
  if (button == kxMbLeft && h.Right > h.Left && y >= h.Top) {
    drag_ = TDrag::kHorzBar;
    // A click on the track beside the thumb brings the thumb there first.
    if (x < h.Left || x > h.Right) PanBy(-(x - (h.Left + h.Right) / 2) * 1, 0);
  } else if (button == kxMbLeft && v.Bottom > v.Top && x >= v.Left) {
    drag_ = TDrag::kVertBar;
    if (y < v.Top || y > v.Bottom) PanBy(0, -(y - (v.Top + v.Bottom) / 2) * 1);
  } else if (button == kxMbMiddle || (button == kxMbLeft && pan_key_)) {
    drag_ = TDrag::kPan;
  }
}

void TqfPictureView::MouseMove(unsigned shift, float x, float y) {
  TkxImage::MouseMove(shift, x, y);
  const float dx = x - drag_from_.X, dy = y - drag_from_.Y;
  drag_from_ = {x, y};
  switch (drag_) {
    case TDrag::kNone:
      return;
    case TDrag::kPan:
      PanBy(dx, dy);
      return;
    case TDrag::kHorzBar: {
      // The thumb follows the pointer: a pixel of track is (picture - view) / (track - thumb).
      const TkxRectF t = horz_thumb();
      const float free = Width() - kBarThickness - (t.Right - t.Left);
      if (free > 0) PanBy(-dx * (static_cast<float>(picture_w_) * zoom_ - Width()) / free, 0);
      return;
    }
    case TDrag::kVertBar: {
      const TkxRectF t = vert_thumb();
      const float free = Height() - kBarThickness - (t.Bottom - t.Top);
      if (free > 0) PanBy(0, -dy * (static_cast<float>(picture_h_) * zoom_ - Height()) / free);
      return;
    }
  }
}

void TqfPictureView::MouseUp(TkxMouseButton button, unsigned shift, float x, float y) {
  TkxImage::MouseUp(button, shift, x, y);
  drag_ = TDrag::kNone;
}

void TqfPictureView::MouseWheel(unsigned shift, float delta, bool& handled) {
  handled = true;
  if (shift & kxCtrl) {
    ZoomStepsAt(delta, drag_from_);
    return;
  }
  // Without Ctrl the wheel scrolls a zoomed picture: down, or sideways with Shift.
  const float step = 48 * delta;
  if (shift & kxShift)
    PanBy(step, 0);
  else
    PanBy(0, step);
}
