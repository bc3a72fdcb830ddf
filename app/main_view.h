// TqfPictureView: the window's picture area. It shows the result fitted, at its own size or
// zoomed, panned with the middle button, Space + drag, the wheel or its scroll bars, and can show
// a preview or the source picture in the result's place.
#pragma once

#include <functional>
#include <memory>

#include "app/main_pyramid.h"
#include "kx/shapes/kx_objects.h"

class TqfPictureView : public TkxImage {
 public:
  static const TkxPropertyTable Properties;
  TK_CLASS_INFO()
  explicit TqfPictureView(TComponent* owner = nullptr);
  ~TqfPictureView() override;

  // The size of the picture the view is laid out for (the source picture: point parameters are
  // in its pixels, and a result of another size is drawn from the same corner at the same zoom).
  // A new size fits the view again.
  void SetPictureSize(int width, int height);
  // Screen pixels per picture pixel, and where the picture's (0, 0) is in local coordinates.
  float Zoom() const { return zoom_; }
  TkxPointF Origin() const { return origin_; }
  // True while the view follows its own size (until the user zooms or pans).
  bool Fitted() const { return fitted_; }
  // The fitted layout: a picture larger than the view is scaled down to fit and centred; a tiny
  // one (both sides under kTinyPicture) is enlarged in whole steps and centred; any other is shown
  // at its own size from the top-left corner.
  void FitToView();
  static constexpr int kTinyPicture = 64;
  // Sets the zoom keeping the picture point under `anchor` (local coordinates) where it is.
  void ZoomAt(float zoom, TkxPointF anchor);
  // One step in or out (steps > 0 zoom in) about `anchor`, or the centre.
  void ZoomSteps(float steps);
  void ZoomStepsAt(float steps, TkxPointF anchor);
  void PanBy(float dx, float dy);

  TkxPointF PictureToView(TkxPointF p) const;
  TkxPointF ViewToPicture(TkxPointF p) const;
  // Where the picture lies in local coordinates.
  TkxRectF PictureRect() const;
  // Where a point handle goes for the picture point `p`: the point's place, kept `inset` pixels
  // inside the view so that a handle at the picture's edge (or outside the part shown) can
  // still be seen and grabbed.
  TkxPointF HandlePlace(TkxPointF p, float inset) const;

  // Shows `picture` in the result's place until the result changes or ClearPreview; `scale` is
  // its size over the picture size the view is laid out for.
  void ShowPreview(std::unique_ptr<TkxBitmap> picture, float scale);
  void ClearPreview();
  bool ShowingPreview() const { return preview_ != nullptr; }
  // Shows `source` in the result's place while it is not null.
  void SetCompare(const TkxBitmap* source);
  bool Comparing() const { return compare_ != nullptr; }
  // Makes the pixel block `bits` (width x height, from std::malloc; taken over) the result
  // without copying it; `display` (may be null) is the same picture already scaled to
  // `display_zoom`, which spares the view scaling it itself.
  void TakeResult(int width, int height, TkxColor* bits, std::unique_ptr<TkxBitmap> display,
                  float display_zoom);
  // While set, a left drag pans instead of reaching the handles (Space held).
  void SetPanKeyHeld(bool v);

  // After every change of zoom or place: the window moves the handles.
  std::function<void()> OnViewChanged;

 protected:
  void Paint(TkxCanvas& canvas) override;
  void RecalcMatrix() override;
  void MouseDown(TkxMouseButton button, unsigned shift, float x, float y) override;
  void MouseMove(unsigned shift, float x, float y) override;
  void MouseUp(TkxMouseButton button, unsigned shift, float x, float y) override;
  void MouseWheel(unsigned shift, float delta, bool& handled) override;

 private:
  // A picture scaled down for display, kept until its source or the zoom changes: scaling a
  // large picture on every repaint would cost more than a frame. The halvings it is drawn from
  // stay while the source does, so that another zoom costs only the last step.
  struct TScaled {
    const TkxBitmap* of = nullptr;
    float zoom = 0;
    std::unique_ptr<TkxBitmap> picture;
    TPicturePyramid pyramid;
  };
  enum class TDrag { kNone, kPan, kHorzBar, kVertBar };

  void changed();
  // Keeps a picture larger than the view covering it and a smaller one centred.
  void clamp_origin();
  // The copy of `of` at the zoom, or null while it is still being made (in steps, a repaint
  // each).
  const TkxBitmap* scaled(TScaled& cache, const TkxBitmap& of);
  void paint_picture(TkxCanvas& canvas, const TkxBitmap& bmp, float scale, TScaled* cache);
  void paint_scroll_bars(TkxCanvas& canvas);
  void paint_badge(TkxCanvas& canvas, const char* text);
  TkxRectF horz_thumb() const;
  TkxRectF vert_thumb() const;

  int picture_w_ = 0, picture_h_ = 0;
  float zoom_ = 1;
  TkxPointF origin_{0, 0};
  bool fitted_ = true;
  float laid_out_w_ = -1, laid_out_h_ = -1;
  std::unique_ptr<TkxBitmap> preview_;
  float preview_scale_ = 1;
  const TkxBitmap* compare_ = nullptr;
  TScaled result_cache_, compare_cache_;
  bool pan_key_ = false;
  TDrag drag_ = TDrag::kNone;
  TkxPointF drag_from_{0, 0};
};
