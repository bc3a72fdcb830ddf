// TkxCanvas over cairo image surfaces that wrap TkxBitmap memory, with pango for text.
#include "kx/canvas/kx_canvas_cairo_back_end_p.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>

#include "kx/canvas/kx_canvas_cairo_p.h"
#include "kx/canvas/kx_scene_canvas.h"
#include "kx/picture/kx_scene_bitmap.h"

namespace {

// The cairo image surface over a bitmap's pixels, cached in the bitmap's Handle until the
// pixel block goes away.
cairo_surface_t* surface_of(TkxBitmap& bitmap) {
  // The surface borrows the bitmap's memory instead of copying it, so drawing lands directly in
  // Bits(). It must therefore be destroyed before the pixel block is freed, which is what
  // OnReleaseHandle is for.
  if (bitmap.IsEmpty()) return nullptr;
  if (bitmap.Handle()) return static_cast<cairo_surface_t*>(bitmap.Handle());
  // The stride is exactly four bytes per pixel, so rows follow each other without padding. In this
  // format cairo keeps 32-bit pixels with colour already multiplied by alpha.
  auto* s = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(bitmap.Bits()),
                                                CAIRO_FORMAT_ARGB32, bitmap.Width(),
                                                bitmap.Height(), bitmap.Width() * 4);
  bitmap.SetHandle(s);
  bitmap.OnReleaseHandle = [](TkxBitmap* b) {
    if (b->Handle()) cairo_surface_destroy(static_cast<cairo_surface_t*>(b->Handle()));
  };
  return s;
}

// Takes the colour as 0xAARRGGBB, not premultiplied, and lets opacity scale only the alpha. For
// example 0x80FF0000 at opacity 0.5 gives red 1.0 and alpha 128 / 255 * 0.5, about 0.25.
void set_color(cairo_t* cr, TkxColor c, double opacity) {
  cairo_set_source_rgba(cr, ((c >> 16) & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0,
                        (c & 0xFF) / 255.0, (c >> 24) / 255.0 * opacity);
}

// Holds a cairo context only while a scene is open; outside one the drawing methods return without
// doing anything. Shape methods build a path and hand it to fill() or stroke(), which must leave
// the context's path empty, because the next shape adds to whatever is there.
class TkxCanvasCairo final : public TkxCanvas {
 public:
  explicit TkxCanvasCairo(TkxBitmap& bitmap) : TkxCanvas(bitmap) {}
  ~TkxCanvasCairo() override { release(); }

  bool BeginScene() override {
    // Scenes nest and only the outermost call makes the context. The count rises even on failure,
    // so a failed BeginScene also needs its EndScene before a later call can try again.
    if (scene_++ > 0) return cr_ != nullptr;
    cairo_surface_t* s = surface_of(bitmap_);
    if (!s) return false;
    // Pixels may have been written directly since the last scene.
    cairo_surface_mark_dirty(s);
    cr_ = cairo_create(s);
    // A new context starts with the identity, so a matrix set before or between scenes is put into
    // effect here.
    apply_matrix();
    return true;
  }

  void EndScene() override {
    // An EndScene without a scene is ignored, and an inner one only lowers the count.
    if (scene_ == 0 || --scene_ > 0) return;
    release();
  }

  void SaveState() override {
    if (!cr_) return;
    cairo_save(cr_);
    // cairo_save covers the clip and the transform but knows nothing of the canvas's own brushes,
    // font and matrix, so both stacks are pushed together and must stay equally deep.
    saved_.push_back({Fill, Stroke, StrokeThickness, StrokeDash, Font, matrix_});
  }

  void RestoreState() override {
    if (!cr_ || saved_.empty()) return;
    cairo_restore(cr_);
    // A reference into the stack, so the entry is popped only after its last field has been
    // copied.
    const Saved& s = saved_.back();
    Fill = s.fill;
    Stroke = s.stroke;
    StrokeThickness = s.thickness;
    StrokeDash = s.dash;
    Font = s.font;
    matrix_ = s.matrix;
    saved_.pop_back();
    apply_matrix();
  }

  void Clear(TkxColor color) override {
    if (!cr_) return;
    cairo_save(cr_);
    cairo_identity_matrix(cr_);
    // SOURCE replaces the pixels, alpha included. With the usual OVER operator, clearing to a
    // transparent colour would change nothing. The current clip still limits what is cleared.
    cairo_set_operator(cr_, CAIRO_OPERATOR_SOURCE);
    set_color(cr_, color, 1);
    cairo_paint(cr_);
    cairo_restore(cr_);
  }

  void SetMatrix(const TkxMatrix& m) override {
    matrix_ = m;
    apply_matrix();
  }

  void IntersectClipRect(const TkxRectF& r) override {
    if (!cr_) return;
    cairo_rectangle(cr_, r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top);
    // cairo_clip intersects with the clip already set and uses up the path. A clip can therefore
    // only shrink until RestoreState brings back the earlier one.
    cairo_clip(cr_);
  }

  void FillRect(const TkxRectF& r, float xr, float yr, unsigned corners, float opacity) override {
    if (!cr_) return;
    rect_path(r, xr, yr, corners);
    fill(r, opacity);
  }
  void DrawRect(const TkxRectF& r, float xr, float yr, unsigned corners, float opacity) override {
    if (!cr_) return;
    rect_path(r, xr, yr, corners);
    stroke(r, opacity);
  }
  void FillEllipse(const TkxRectF& r, float opacity) override {
    if (!cr_) return;
    ellipse_path(r);
    fill(r, opacity);
  }
  void DrawEllipse(const TkxRectF& r, float opacity) override {
    if (!cr_) return;
    ellipse_path(r);
    stroke(r, opacity);
  }
  void DrawLine(TkxPointF a, TkxPointF b, float opacity) override {
    if (!cr_) return;
    cairo_move_to(cr_, a.X, a.Y);
    cairo_line_to(cr_, b.X, b.Y);
    // The gradient box needs ordered edges, while a line may run in any direction, hence the
    // minimum and maximum of the two ends.
    stroke({std::min(a.X, b.X), std::min(a.Y, b.Y), std::max(a.X, b.X), std::max(a.Y, b.Y)},
           opacity);
  }
  void FillPath(const TkxPathData& path, float opacity) override {
    if (!cr_) return;
    path_path(path);
    fill(path.GetBounds(), opacity);
  }
  void DrawPath(const TkxPathData& path, float opacity) override {
    if (!cr_) return;
    path_path(path);
    stroke(path.GetBounds(), opacity);
  }

  void DrawBitmap(const TkxBitmap& bitmap, const TkxRectF& src, const TkxRectF& dst, float opacity,
                  bool high_speed) override {
    // Drawing a bitmap onto itself is refused, as the same surface would be source and target at
    // once.
    if (!cr_ || bitmap.IsEmpty() || &bitmap == &bitmap_) return;
    const float sw = src.Right - src.Left, sh = src.Bottom - src.Top;
    const float dw = dst.Right - dst.Left, dh = dst.Bottom - dst.Top;
    if (sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0) return;
    // The cast is needed because surface_of stores its cached surface in the bitmap.
    auto& b = const_cast<TkxBitmap&>(bitmap);
    cairo_surface_t* s = surface_of(b);
    cairo_surface_mark_dirty(s);
    cairo_save(cr_);
    // The paint below covers the whole clip, and the padded pattern has no end, so without this
    // clip the picture's edge pixels would spread beyond dst.
    cairo_rectangle(cr_, dst.Left, dst.Top, dw, dh);
    cairo_clip(cr_);
    // These three steps map src onto dst; cairo applies the last one to a point first. With src
    // from 10 to 60 and dst from 100 to 200 the scale is 2, so source x 20 lands at 100 + (20 -
    // 10) * 2 = 120.
    cairo_translate(cr_, dst.Left, dst.Top);
    cairo_scale(cr_, dw / sw, dh / sh);
    cairo_translate(cr_, -src.Left, -src.Top);
    cairo_pattern_t* p = cairo_pattern_create_for_surface(s);
    // Without PAD a scaled picture fades into transparency along its borders.
    cairo_pattern_set_extend(p, CAIRO_EXTEND_PAD);
    cairo_pattern_set_filter(p, high_speed ? CAIRO_FILTER_NEAREST : CAIRO_FILTER_GOOD);
    cairo_set_source(cr_, p);
    cairo_paint_with_alpha(cr_, opacity);
    cairo_pattern_destroy(p);
    cairo_restore(cr_);
  }

  void FillText(const TkxRectF& r, const std::string& text, bool word_wrap, float opacity,
                TkxTextAlign horz, TkxTextAlign vert, TkxTextTrimming trimming) override {
    if (!cr_ || text.empty()) return;
    cairo_save(cr_);
    cairo_rectangle(cr_, r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top);
    cairo_clip(cr_);
    // The box is the whole rectangle, so a gradient spans r and not just the area the glyphs
    // cover.
    set_brush(Fill, r, opacity);
    kxCairoShowText(cr_, {Font, text, r.Right - r.Left, word_wrap, horz, trimming}, r, vert);
    cairo_restore(cr_);
  }

  TkxRectF MeasureText(const TkxRectF& r, const std::string& text, bool word_wrap,
                       TkxTextAlign horz, TkxTextAlign vert) override {
    bool own = false;
    if (!cr_) {
      // Measuring needs no pixels: a scratch context over a 1 x 1 surface.
      if (!measure_cr()) return {r.Left, r.Top, r.Left, r.Top};
      own = true;
    }
    // Trimming is off so that unwrapped text reports its full width, even where FillText would cut
    // it to the rectangle.
    const TkxRectF out = kxCairoMeasureText(
        cr_, {Font, text, r.Right - r.Left, word_wrap, horz, TkxTextTrimming::kxTrimNone}, r, vert);
    if (own) {
      // A borrowed context must not stay in cr_: drawing methods would take it for an open scene
      // and paint on the scratch surface.
      cairo_destroy(cr_);
      cr_ = nullptr;
    }
    return out;
  }

 private:
  struct Saved {
    TkxBrushData fill, stroke;
    float thickness;
    TkxStrokeDash dash;
    TkxFontData font;
    TkxMatrix matrix;
  };

  bool measure_cr() {
    // Made once and kept for the life of the process. Each context holds its own reference, so
    // destroying the context leaves the surface usable.
    static cairo_surface_t* scratch = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
    cr_ = cairo_create(scratch);
    return cr_ != nullptr;
  }

  void release() {
    if (!cr_) return;
    cairo_destroy(cr_);
    cr_ = nullptr;
    // States saved but not restored end with their context, since their cairo half is gone.
    saved_.clear();
    // The surface outlives the context, cached in the bitmap. Flushing completes pending drawing,
    // so that code reading the pixels directly sees it.
    if (bitmap_.Handle()) cairo_surface_flush(static_cast<cairo_surface_t*>(bitmap_.Handle()));
    scene_ = 0;
  }

  void apply_matrix() {
    if (!cr_) return;
    cairo_matrix_t m;
    // Both sides use x' = x * M11 + y * M21 + Dx, so the members go over in this order without
    // transposing. The result replaces the context's matrix and is not multiplied into it.
    cairo_matrix_init(&m, matrix_.M11, matrix_.M12, matrix_.M21, matrix_.M22, matrix_.Dx,
                      matrix_.Dy);
    cairo_set_matrix(cr_, &m);
  }

  void rect_path(const TkxRectF& r, float xr, float yr, unsigned corners) {
    const double w = r.Right - r.Left, h = r.Bottom - r.Top;
    // Radii are held to half the side so that opposite corners cannot overlap: a 100 x 20
    // rectangle with both radii 30 gets xr 30 and yr 10. If either radius ends at 0 the rectangle
    // is plain.
    xr = std::min<float>(std::max(xr, 0.0f), static_cast<float>(std::fabs(w) / 2));
    yr = std::min<float>(std::max(yr, 0.0f), static_cast<float>(std::fabs(h) / 2));
    if (xr <= 0 || yr <= 0 || corners == 0) {
      cairo_rectangle(cr_, r.Left, r.Top, w, h);
      return;
    }
    // One quarter ellipse per rounded corner, drawn in a unit circle space scaled to (xr, yr).
    auto corner = [&](double cx, double cy, double a0, bool round, double px, double py) {
      if (!round) {
        cairo_line_to(cr_, px, py);
        return;
      }
      cairo_save(cr_);
      cairo_translate(cr_, cx, cy);
      cairo_scale(cr_, xr, yr);
      cairo_arc(cr_, 0, 0, 1, a0, a0 + M_PI / 2);
      // Restoring before the path is stroked keeps the outline evenly thick; only the path's
      // points went through the scaling, not the pen.
      cairo_restore(cr_);
    };
    // Leaves no current point, so the first arc is not joined to an older one.
    cairo_new_sub_path(cr_);
    corner(r.Right - xr, r.Top + yr, -M_PI / 2, corners & kxCornerTopRight, r.Right, r.Top);
    corner(r.Right - xr, r.Bottom - yr, 0, corners & kxCornerBottomRight, r.Right, r.Bottom);
    corner(r.Left + xr, r.Bottom - yr, M_PI / 2, corners & kxCornerBottomLeft, r.Left, r.Bottom);
    corner(r.Left + xr, r.Top + yr, M_PI, corners & kxCornerTopLeft, r.Left, r.Top);
    cairo_close_path(cr_);
  }

  void ellipse_path(const TkxRectF& r) {
    const double w = r.Right - r.Left, h = r.Bottom - r.Top;
    // A zero scale would put the context into an error state, so an empty ellipse adds no path.
    if (w <= 0 || h <= 0) return;
    cairo_save(cr_);
    cairo_translate(cr_, r.Left + w / 2, r.Top + h / 2);
    cairo_scale(cr_, w / 2, h / 2);
    cairo_new_sub_path(cr_);
    cairo_arc(cr_, 0, 0, 1, 0, 2 * M_PI);
    cairo_restore(cr_);
  }

  void path_path(const TkxPathData& path) {
    const auto& pts = path.Points();
    for (size_t i = 0; i < pts.size(); ++i) {
      const auto& p = pts[i];
      switch (p.Kind) {
        case TkxPathData::Op::MoveTo:
          cairo_move_to(cr_, p.P.X, p.P.Y);
          break;
        case TkxPathData::Op::LineTo:
          cairo_line_to(cr_, p.P.X, p.P.Y);
          break;
        case TkxPathData::Op::CurveTo:
          // A curve is three entries in a row: two control points and the end. An incomplete one
          // at the end is dropped.
          if (i + 2 < pts.size()) {
            cairo_curve_to(cr_, p.P.X, p.P.Y, pts[i + 1].P.X, pts[i + 1].P.Y, pts[i + 2].P.X,
                           pts[i + 2].P.Y);
          }
          // Steps over two entries; the loop's own increment takes the third.
          i += 2;
          break;
        case TkxPathData::Op::Close:
          cairo_close_path(cr_);
          break;
      }
    }
  }

  void set_brush(const TkxBrushData& b, const TkxRectF& box, double opacity) {
    if (b.Kind == TkxBrushKind::kxBrushGradient && !b.Stops.empty()) {
      const double w = box.Right - box.Left, h = box.Bottom - box.Top;
      cairo_pattern_t* p =
          cairo_pattern_create_linear(box.Left + b.StartPoint.X * w, box.Top + b.StartPoint.Y * h,
                                      box.Left + b.StopPoint.X * w, box.Top + b.StopPoint.Y * h);
      for (const TkxGradientStop& s : b.Stops) {
        const TkxColor c = s.Color;
        cairo_pattern_add_color_stop_rgba(p, s.Offset, ((c >> 16) & 0xFF) / 255.0,
                                          ((c >> 8) & 0xFF) / 255.0, (c & 0xFF) / 255.0,
                                          (c >> 24) / 255.0 * opacity);
      }
      cairo_set_source(cr_, p);
      // The context holds its own reference to the pattern, so this gives up only ours.
      cairo_pattern_destroy(p);
      return;
    }
    set_color(cr_, b.Color, opacity);
  }

  void fill(const TkxRectF& box, float opacity) {
    if (Fill.Kind == TkxBrushKind::kxBrushNone) {
      // Dropping the path matters: left in place, it would be drawn along with the next shape.
      cairo_new_path(cr_);
      return;
    }
    set_brush(Fill, box, opacity);
    cairo_fill(cr_);
  }

  void stroke(const TkxRectF& box, float opacity) {
    if (Stroke.Kind == TkxBrushKind::kxBrushNone || StrokeThickness <= 0) {
      cairo_new_path(cr_);
      return;
    }
    set_brush(Stroke, box, opacity);
    cairo_set_line_width(cr_, StrokeThickness);
    const double t = StrokeThickness;
    // Lengths alternate between on and off and grow with the line. At thickness 2 the array is 6,
    // 2, 2, 2: its first two entries make dashes of 6 with gaps of 2, and all four add a dot of 2
    // after each dash.
    const double dash[] = {3 * t, t, t, t};
    switch (StrokeDash) {
      case TkxStrokeDash::kxDashSolid:
        // The context remembers its dash between strokes, so a solid line has to clear it.
        cairo_set_dash(cr_, nullptr, 0, 0);
        break;
      case TkxStrokeDash::kxDashDash:
        cairo_set_dash(cr_, dash, 2, 0);
        break;
      case TkxStrokeDash::kxDashDot: {
        const double dot[] = {t, t};
        cairo_set_dash(cr_, dot, 2, 0);
        break;
      }
      case TkxStrokeDash::kxDashDashDot:
        cairo_set_dash(cr_, dash, 4, 0);
        break;
    }
    cairo_stroke(cr_);
  }

  cairo_t* cr_ = nullptr;
  int scene_ = 0;
  std::vector<Saved> saved_;
};

std::unique_ptr<TkxCanvas> create_cairo_canvas(TkxBitmap& bitmap) {
  return std::make_unique<TkxCanvasCairo>(bitmap);
}

const TkxCairoBackEnd kBackEnd{create_cairo_canvas, kxCairoForgetTextLayouts};

}  // namespace

// Stands outside the unnamed namespace so that the module loader can find its symbol. The table it
// returns is static and not the caller's to free.
const TkxCairoBackEnd* kxCairoBackEnd() {
  return &kBackEnd;
}
