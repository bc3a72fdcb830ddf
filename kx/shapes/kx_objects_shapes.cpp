// kx_objects: shapes (rectangle, round rectangle, ellipse, circle, line, path).
#include "kx/shapes/kx_objects.h"

#include <algorithm>

// ---- TkxShape ----

const TkxPropertyTable TkxShape::Properties{
    &TkxVisualObject::Properties,
    {
        tkObject("Fill", &TkxShape::Fill),
        tkObject("Stroke", &TkxShape::Stroke),
        tkFloat("StrokeThickness", &TkxShape::StrokeThickness, &TkxShape::SetStrokeThickness, 1),
        tkEnum("StrokeDash", kxStrokeDashInfo, &TkxShape::StrokeDash, &TkxShape::SetStrokeDash, 0),
    }};
const TClassInfo TkxShape::Class =
    tkClass<TkxShape>("TkxShape", &TkxVisualObject::Class, &Properties);

// Fill and Stroke have no setter in the property table; they are edited in place through the
// objects handed out. OnChange is what turns such an edit into a repaint.
TkxShape::TkxShape(TComponent* owner) : TkxVisualObject(owner) {
  fill_.OnChange = [this] { Repaint(); };
  stroke_.OnChange = [this] { Repaint(); };
}

void TkxShape::SetStrokeThickness(float v) {
  // Clamped before the comparison, so setting -2 on a shape whose thickness is already 0 changes
  // nothing and asks for no repaint.
  v = std::max(v, 0.0f);
  if (v == thickness_) return;
  thickness_ = v;
  Repaint();
}

void TkxShape::SetStrokeDash(int v) {
  // A value outside 0 to 3 is ignored rather than clamped, so the previous dash stays and the cast
  // below gets a number in range.
  if (v < 0 || v > 3 || v == StrokeDash()) return;
  dash_ = static_cast<TkxStrokeDash>(v);
  Repaint();
}

// Insets the local rectangle by half the stroke thickness, leaving room for the outer half of an
// outline centred on the edge. A 100 x 50 shape with thickness 4 gives {2, 2, 98, 48}; with a
// stroke brush of kind kxBrushNone it gives the full {0, 0, 100, 50}, whatever the thickness.
TkxRectF TkxShape::ShapeRect() const {
  const float h = stroke_.Data().Kind == TkxBrushKind::kxBrushNone ? 0 : thickness_ / 2;
  return {h, h, Width() - h, Height() - h};
}

// Loads the canvas with this shape's brushes and stroke settings. The drawing calls take just
// geometry and opacity, so a Paint has to call this before its first one.
void TkxShape::ApplyTo(TkxCanvas& canvas) const {
  canvas.Fill = fill_.Data();
  canvas.Stroke = stroke_.Data();
  canvas.StrokeThickness = thickness_;
  canvas.StrokeDash = dash_;
}

// ---- TkxRectangle ----

const TkxPropertyTable TkxRectangle::Properties{
    &TkxShape::Properties,
    {
        tkFloat("XRadius", &TkxRectangle::XRadius, &TkxRectangle::SetXRadius),
        tkFloat("YRadius", &TkxRectangle::YRadius, &TkxRectangle::SetYRadius),
        tkSet("Corners", kxCornerInfo, &TkxRectangle::Corners, &TkxRectangle::SetCorners,
              kxAllCorners),
    }};
const TClassInfo TkxRectangle::Class =
    tkClass<TkxRectangle>("TkxRectangle", &TkxShape::Class, &Properties);

void TkxRectangle::SetXRadius(float v) {
  if (v == x_radius_) return;
  x_radius_ = v;
  Repaint();
}
void TkxRectangle::SetYRadius(float v) {
  if (v == y_radius_) return;
  y_radius_ = v;
  Repaint();
}
void TkxRectangle::SetCorners(int64_t v) {
  // Masked before comparing, so bits outside kxAllCorners are neither stored nor a cause for
  // repainting.
  if ((v & kxAllCorners) == corners_) return;
  corners_ = v & kxAllCorners;
  Repaint();
}

void TkxRectangle::Paint(TkxCanvas& canvas) {
  ApplyTo(canvas);
  const TkxRectF r = ShapeRect();
  const auto corners = static_cast<unsigned>(corners_);
  // The fill goes first, so that the stroke drawn next lies on top of it along the edge.
  canvas.FillRect(r, x_radius_, y_radius_, corners, AbsoluteOpacity());
  canvas.DrawRect(r, x_radius_, y_radius_, corners, AbsoluteOpacity());
}

// ---- TkxRoundRect ----

const TkxPropertyTable TkxRoundRect::Properties{&TkxShape::Properties, {}};
const TClassInfo TkxRoundRect::Class =
    tkClass<TkxRoundRect>("TkxRoundRect", &TkxShape::Class, &Properties);

void TkxRoundRect::Paint(TkxCanvas& canvas) {
  ApplyTo(canvas);
  const TkxRectF r = ShapeRect();
  // Half the shorter side rounds the short ends completely. At 104 x 44 with a visible stroke of
  // thickness 4, the rectangle is 100 x 40 and the radius 20.
  const float radius = std::min(r.Right - r.Left, r.Bottom - r.Top) / 2;
  canvas.FillRect(r, radius, radius, kxAllCorners, AbsoluteOpacity());
  canvas.DrawRect(r, radius, radius, kxAllCorners, AbsoluteOpacity());
}

// ---- TkxEllipse, TkxCircle ----

const TkxPropertyTable TkxEllipse::Properties{&TkxShape::Properties, {}};
const TClassInfo TkxEllipse::Class =
    tkClass<TkxEllipse>("TkxEllipse", &TkxShape::Class, &Properties);

void TkxEllipse::Paint(TkxCanvas& canvas) {
  ApplyTo(canvas);
  canvas.FillEllipse(ShapeRect(), AbsoluteOpacity());
  canvas.DrawEllipse(ShapeRect(), AbsoluteOpacity());
}

const TkxPropertyTable TkxCircle::Properties{&TkxEllipse::Properties, {}};
const TClassInfo TkxCircle::Class =
    tkClass<TkxCircle>("TkxCircle", &TkxEllipse::Class, &Properties);

void TkxCircle::Paint(TkxCanvas& canvas) {
  ApplyTo(canvas);
  const TkxRectF r = ShapeRect();
  // The circle's diameter is the shorter side, and the square around it is centred in the
  // rectangle. An unstroked 100 x 60 shape gives d = 60, x = 20 and y = 0, so the circle fills
  // {20, 0, 80, 60}.
  const float d = std::min(r.Right - r.Left, r.Bottom - r.Top);
  const float x = (r.Left + r.Right - d) / 2, y = (r.Top + r.Bottom - d) / 2;
  canvas.FillEllipse({x, y, x + d, y + d}, AbsoluteOpacity());
  canvas.DrawEllipse({x, y, x + d, y + d}, AbsoluteOpacity());
}

// ---- TkxLine ----

const TkxPropertyTable TkxLine::Properties{&TkxShape::Properties,
                                           {tkEnum("LineType", kxLineTypeInfo, &TkxLine::LineType,
                                                   &TkxLine::SetLineType, kxLineDiagonal)}};
const TClassInfo TkxLine::Class = tkClass<TkxLine>("TkxLine", &TkxShape::Class, &Properties);

void TkxLine::SetLineType(int v) {
  if (v < 0 || v > 2 || v == line_type_) return;
  line_type_ = v;
  Repaint();
}

void TkxLine::Paint(TkxCanvas& canvas) {
  ApplyTo(canvas);
  // Moves a top or left line inwards by half its thickness: at thickness 4 the top line runs along
  // y = 2 and covers 0 to 4. The diagonal goes from corner to corner without this inset.
  const float h = StrokeThickness() / 2;
  switch (static_cast<TkxLineType>(line_type_)) {
    case kxLineDiagonal:
      canvas.DrawLine({0, 0}, {Width(), Height()}, AbsoluteOpacity());
      break;
    case kxLineTop:
      canvas.DrawLine({0, h}, {Width(), h}, AbsoluteOpacity());
      break;
    case kxLineLeft:
      canvas.DrawLine({h, 0}, {h, Height()}, AbsoluteOpacity());
      break;
  }
}

// ---- TkxPath ----

const TkxPropertyTable TkxPath::Properties{
    &TkxShape::Properties, {tkString("Data", &TkxPath::PathText, &TkxPath::SetPathText)}};
const TClassInfo TkxPath::Class = tkClass<TkxPath>("TkxPath", &TkxShape::Class, &Properties);

void TkxPath::SetPathText(const std::string& v) {
  // The same text again skips both the parsing and the repaint.
  if (v == text_) return;
  text_ = v;
  // Malformed text leaves an empty path: nothing is drawn.
  path_.SetText(v);
  Repaint();
}

void TkxPath::Paint(TkxCanvas& canvas) {
  // Leaves before the bounds are asked for, as an empty path has nothing to scale.
  if (path_.IsEmpty()) return;
  ApplyTo(canvas);
  const TkxRectF b = path_.GetBounds();
  const TkxRectF r = ShapeRect();
  // A straight horizontal or vertical path has no extent in one direction; the scale there becomes
  // 1 instead of a division by zero.
  const float bw = b.Right - b.Left, bh = b.Bottom - b.Top;
  // The path's bounds are stretched over the shape's rectangle.
  const float sx = bw > 0 ? (r.Right - r.Left) / bw : 1, sy = bh > 0 ? (r.Bottom - r.Top) / bh : 1;
  // The scaled points go into a new path, while path_ keeps its own coordinates, so every paint
  // starts from the original and follows the current size.
  TkxPathData p;
  const auto& pts = path_.Points();
  for (size_t i = 0; i < pts.size(); ++i) {
    auto map = [&](TkxPointF q) {
      // With bounds {10, 5, 30, 15} and a rectangle {0, 0, 100, 50}, both scales are 5 and the
      // point (20, 10) lands on (50, 25).
      return TkxPointF{r.Left + (q.X - b.Left) * sx, r.Top + (q.Y - b.Top) * sy};
    };
    switch (pts[i].Kind) {
      case TkxPathData::Op::MoveTo:
        p.MoveTo(map(pts[i].P));
        break;
      case TkxPathData::Op::LineTo:
        p.LineTo(map(pts[i].P));
        break;
      case TkxPathData::Op::CurveTo:
        // A curve takes three consecutive entries, and the Kind of the first speaks for all of
        // them. The step of 2 plus the loop's own increment moves past them; a curve cut short at
        // the end of the list is dropped.
        if (i + 2 < pts.size()) p.CurveTo(map(pts[i].P), map(pts[i + 1].P), map(pts[i + 2].P));
        i += 2;
        break;
      case TkxPathData::Op::Close:
        p.ClosePath();
        break;
    }
  }
  canvas.FillPath(p, AbsoluteOpacity());
  canvas.DrawPath(p, AbsoluteOpacity());
}
