// The canvas abstraction of the scene framework: transforms, brushes, fonts, path data and the
// drawing surface that one back end implements over a TkxBitmap.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "kx/core/kx_scene_color.h"
#include "kx/core/kx_scene_types.h"

class TkxBitmap;

// An affine transform, row-vector convention: x' = x*M11 + y*M21 + Dx, y' = x*M12 + y*M22 + Dy.
struct TkxMatrix {
  float M11 = 1, M12 = 0, M21 = 0, M22 = 1, Dx = 0, Dy = 0;

  static TkxMatrix Identity() { return {}; }
  static TkxMatrix Translation(float dx, float dy) { return {1, 0, 0, 1, dx, dy}; }
  static TkxMatrix Scaling(float sx, float sy) { return {sx, 0, 0, sy, 0, 0}; }
  // Clockwise in screen coordinates (y down) by `degrees`.
  static TkxMatrix Rotation(float degrees);
  // This transform followed by `then`.
  TkxMatrix operator*(const TkxMatrix& then) const;
  TkxPointF Transform(TkxPointF p) const {
    return {p.X * M11 + p.Y * M21 + Dx, p.X * M12 + p.Y * M22 + Dy};
  }
  // The inverse; identity when the transform is singular.
  TkxMatrix Inverse() const;
  // The bounding box of a transformed rectangle.
  TkxRectF TransformRect(const TkxRectF& r) const;
  friend bool operator==(const TkxMatrix&, const TkxMatrix&) = default;
};

enum class TkxBrushKind { kxBrushNone, kxBrushSolid, kxBrushGradient };

struct TkxGradientStop {
  float Offset = 0;    // 0 .. 1 along the gradient
  TkxColor Color = 0;  // straight (not premultiplied)
};

// What fills or strokes a figure: nothing, one colour, or a linear gradient between two points
// given in fractions of the figure's bounding box.
struct TkxBrushData {
  TkxBrushKind Kind = TkxBrushKind::kxBrushSolid;
  TkxColor Color = 0xFF000000;  // straight colour of a solid brush
  std::vector<TkxGradientStop> Stops;
  TkxPointF StartPoint{0, 0};
  TkxPointF StopPoint{0, 1};
};

enum class TkxStrokeDash { kxDashSolid, kxDashDash, kxDashDot, kxDashDashDot };

enum TkxFontStyle : unsigned {
  kxFontBold = 1,
  kxFontItalic = 2,
  kxFontUnderline = 4,
  kxFontStrikeOut = 8
};

struct TkxFontData {
  std::string Family = "Tahoma";
  float Size = 11;     // in pixels of the scene (points at 96 dpi times 96/72)
  unsigned Style = 0;  // TkxFontStyle bits
};

enum class TkxTextAlign { kxTextCenter, kxTextLeading, kxTextTrailing };
enum class TkxTextTrimming { kxTrimNone, kxTrimCharacter, kxTrimWord };

// Which corners of a rectangle are rounded.
enum TkxCorner : unsigned {
  kxCornerTopLeft = 1,
  kxCornerTopRight = 2,
  kxCornerBottomLeft = 4,
  kxCornerBottomRight = 8
};
constexpr unsigned kxAllCorners = 15;

// A path: moves, lines, cubic curves and closes, in scene pixels.
class TkxPathData {
 public:
  enum class Op { MoveTo, LineTo, CurveTo, Close };
  struct Point {
    Op Kind;
    TkxPointF P;
  };
  void MoveTo(TkxPointF p) { points_.push_back({Op::MoveTo, p}); }
  void LineTo(TkxPointF p) { points_.push_back({Op::LineTo, p}); }
  // A cubic curve: two control points and the end point.
  void CurveTo(TkxPointF c1, TkxPointF c2, TkxPointF end);
  void ClosePath() { points_.push_back({Op::Close, {}}); }
  void Clear() { points_.clear(); }
  bool IsEmpty() const { return points_.empty(); }
  const std::vector<Point>& Points() const { return points_; }
  TkxRectF GetBounds() const;
  // Parses SVG-like path text: M, L, H, V, C, Z (absolute, upper case; lower case relative).
  // Returns false (and leaves the path empty) on malformed text.
  bool SetText(const std::string& text);

 private:
  std::vector<Point> points_;
};

// A drawing surface over a bitmap. Coordinates pass through the current matrix; opacity
// arguments multiply the brush's alpha. State (matrix, clip, brushes, font) is saved and
// restored as a stack.
class TkxCanvas {
 public:
  explicit TkxCanvas(TkxBitmap& bitmap) : bitmap_(bitmap) {}
  virtual ~TkxCanvas() = default;
  TkxCanvas(const TkxCanvas&) = delete;
  TkxCanvas& operator=(const TkxCanvas&) = delete;

  TkxBitmap& Bitmap() const { return bitmap_; }

  // A scene of drawing: BeginScene takes the bitmap's pixels as they are, EndScene makes every
  // drawn pixel visible in the bitmap's memory. Calls nest; only the outer pair counts.
  virtual bool BeginScene() = 0;
  virtual void EndScene() = 0;

  virtual void SaveState() = 0;
  virtual void RestoreState() = 0;

  // Every pixel (inside the clip) becomes `color` (straight), ignoring the matrix.
  virtual void Clear(TkxColor color) = 0;
  virtual void SetMatrix(const TkxMatrix& m) = 0;
  const TkxMatrix& Matrix() const { return matrix_; }
  // Intersects the clip with a rectangle in current coordinates.
  virtual void IntersectClipRect(const TkxRectF& r) = 0;

  TkxBrushData Fill;
  TkxBrushData Stroke;
  float StrokeThickness = 1;
  TkxStrokeDash StrokeDash = TkxStrokeDash::kxDashSolid;
  TkxFontData Font;

  virtual void FillRect(const TkxRectF& r, float x_radius, float y_radius, unsigned corners,
                        float opacity) = 0;
  virtual void DrawRect(const TkxRectF& r, float x_radius, float y_radius, unsigned corners,
                        float opacity) = 0;
  virtual void FillEllipse(const TkxRectF& r, float opacity) = 0;
  virtual void DrawEllipse(const TkxRectF& r, float opacity) = 0;
  virtual void DrawLine(TkxPointF a, TkxPointF b, float opacity) = 0;
  virtual void FillPath(const TkxPathData& path, float opacity) = 0;
  virtual void DrawPath(const TkxPathData& path, float opacity) = 0;
  // Draws `src` of the bitmap (its ResourceBitmap is the caller's choice) into `dst`.
  // high_speed turns interpolation off (nearest pixel).
  virtual void DrawBitmap(const TkxBitmap& bitmap, const TkxRectF& src, const TkxRectF& dst,
                          float opacity, bool high_speed = false) = 0;
  // Text in `r` with Fill as its colour and Font as its face.
  virtual void FillText(const TkxRectF& r, const std::string& text, bool word_wrap, float opacity,
                        TkxTextAlign horz = TkxTextAlign::kxTextCenter,
                        TkxTextAlign vert = TkxTextAlign::kxTextCenter,
                        TkxTextTrimming trimming = TkxTextTrimming::kxTrimNone) = 0;
  // The rectangle the text would cover when drawn into `r` with the same arguments.
  virtual TkxRectF MeasureText(const TkxRectF& r, const std::string& text, bool word_wrap,
                               TkxTextAlign horz = TkxTextAlign::kxTextLeading,
                               TkxTextAlign vert = TkxTextAlign::kxTextLeading) = 0;

 protected:
  TkxBitmap& bitmap_;
  TkxMatrix matrix_;
};

// The width of `text` as one line in `font`, measured without a scene to draw in; 0 when no
// canvas back end is selected.
float kxTextWidth(const TkxFontData& font, const std::string& text);

// The back end that makes canvases: set by the back end's unit initialisation.
using TkxCanvasClass = std::unique_ptr<TkxCanvas> (*)(TkxBitmap& bitmap);
void SetDefaultCanvasClass(TkxCanvasClass cls);
TkxCanvasClass DefaultCanvasClass();
