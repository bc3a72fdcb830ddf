// Back-end independent parts of the canvas: matrices, path data and the default canvas class.
#include "kx/canvas/kx_scene_canvas.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <numbers>

#include "kx/picture/kx_scene_bitmap.h"

namespace {
TkxCanvasClass g_default_canvas = nullptr;
}  // namespace

void SetDefaultCanvasClass(TkxCanvasClass cls) {
  g_default_canvas = cls;
}

TkxCanvasClass DefaultCanvasClass() {
  return g_default_canvas;
}

float kxTextWidth(const TkxFontData& font, const std::string& text) {
  // Without a back end there is nothing to measure with, so the width is 0, the same as for empty
  // text.
  if (text.empty() || !g_default_canvas) return 0;
  // Measuring needs no pixels: a 1 x 1 bitmap's canvas lays the text out without drawing it.
  static TkxBitmap scratch(1, 1);
  TkxCanvas* canvas = scratch.Canvas();
  if (!canvas) return 0;
  canvas->Font = font;
  // The rectangle starts at 0 and the text is leading, so Right is the width. Its zero width sets
  // no limit, and without wrapping the widest line counts.
  return canvas
      ->MeasureText({0, 0, 0, 0}, text, false, TkxTextAlign::kxTextLeading,
                    TkxTextAlign::kxTextLeading)
      .Right;
}

TkxMatrix TkxMatrix::Rotation(float degrees) {
  const double a = degrees * std::numbers::pi / 180.0;
  const float c = static_cast<float>(std::cos(a));
  const float s = static_cast<float>(std::sin(a));
  // Points are row vectors, so 90 degrees takes (1, 0) to (0, 1), which looks clockwise where y
  // points down.
  return {c, s, -s, c, 0, 0};
}

// The left matrix applies first. Moving by 10 and then scaling by 2 gives Dx 20; scaling first and
// then moving gives Dx 10.
TkxMatrix TkxMatrix::operator*(const TkxMatrix& t) const {
  return {M11 * t.M11 + M12 * t.M21,      M11 * t.M12 + M12 * t.M22,
          M21 * t.M11 + M22 * t.M21,      M21 * t.M12 + M22 * t.M22,
          Dx * t.M11 + Dy * t.M21 + t.Dx, Dx * t.M12 + Dy * t.M22 + t.Dy};
}

TkxMatrix TkxMatrix::Inverse() const {
  const float det = M11 * M22 - M12 * M21;
  // A matrix that flattens the plane has no inverse; the caller gets a default matrix instead of a
  // division by nearly zero.
  if (std::fabs(det) < 1e-12f) return {};
  const float i = 1.0f / det;
  TkxMatrix r{M22 * i, -M12 * i, -M21 * i, M11 * i, 0, 0};
  // The offset has to be undone in the inverted axes. For scale 2 and Dx 10 the inverse has scale
  // 0.5 and Dx -5, so 3 goes to 16 and back to 3.
  r.Dx = -(Dx * r.M11 + Dy * r.M21);
  r.Dy = -(Dx * r.M12 + Dy * r.M22);
  return r;
}

TkxRectF TkxMatrix::TransformRect(const TkxRectF& r) const {
  // All four corners are needed because rotation changes which one is outermost. Turning (0, 0,
  // 10, 20) by 90 degrees gives (-20, 0, 0, 10).
  const TkxPointF p[4] = {Transform({r.Left, r.Top}), Transform({r.Right, r.Top}),
                          Transform({r.Left, r.Bottom}), Transform({r.Right, r.Bottom})};
  TkxRectF out{p[0].X, p[0].Y, p[0].X, p[0].Y};
  for (const TkxPointF& q : p) {
    out.Left = std::min(out.Left, q.X);
    out.Top = std::min(out.Top, q.Y);
    out.Right = std::max(out.Right, q.X);
    out.Bottom = std::max(out.Bottom, q.Y);
  }
  return out;
}

void TkxPathData::CurveTo(TkxPointF c1, TkxPointF c2, TkxPointF end) {
  // One curve takes three entries of the same kind, and readers rely on them staying together in
  // this order.
  points_.push_back({Op::CurveTo, c1});
  points_.push_back({Op::CurveTo, c2});
  points_.push_back({Op::CurveTo, end});
}

// Control points count too, so the box encloses each curve but may be larger than it. A curve from
// (0, 0) to (100, 0) with controls (0, 40) and (100, 40) reaches only y 30, yet Bottom is 40.
TkxRectF TkxPathData::GetBounds() const {
  bool any = false;
  TkxRectF r;
  for (const Point& p : points_) {
    if (p.Kind == Op::Close) continue;
    // The first point sets all four edges; starting from zeros would pull the origin into the box.
    if (!any) {
      r = {p.P.X, p.P.Y, p.P.X, p.P.Y};
      any = true;
      continue;
    }
    r.Left = std::min(r.Left, p.P.X);
    r.Top = std::min(r.Top, p.P.Y);
    r.Right = std::max(r.Right, p.P.X);
    r.Bottom = std::max(r.Bottom, p.P.Y);
  }
  return r;
}

// Replaces the path with the one described by the text, resolving relative coordinates to absolute
// ones. The old points are lost even on failure, which leaves the path empty; empty text succeeds
// with no points.
bool TkxPathData::SetText(const std::string& text) {
  points_.clear();
  size_t i = 0;
  auto skip = [&] {
    while (i < text.size() && (std::isspace(static_cast<unsigned char>(text[i])) || text[i] == ','))
      ++i;
  };
  auto number = [&](float& out) {
    skip();
    if (i >= text.size()) return false;
    const char* begin = text.c_str() + i;
    char* end = nullptr;
    out = std::strtof(begin, &end);
    // strtof stops at the first character that cannot continue the number, so "10-5" reads as 10
    // and -5. It also accepts "inf" and "nan", which are refused here.
    if (end == begin || !std::isfinite(out)) return false;
    i += static_cast<size_t>(end - begin);
    return true;
  };
  TkxPointF cur{}, start{};
  char cmd = 0;
  for (;;) {
    skip();
    if (i >= text.size()) return true;
    // The letter may be left out to repeat the previous command with new numbers.
    if (std::isalpha(static_cast<unsigned char>(text[i]))) cmd = text[i++];
    if (cmd == 0) break;
    const bool rel = std::islower(static_cast<unsigned char>(cmd));
    // Fixed for the whole command, so all three points of a relative curve count from where it
    // starts. From (10, 10), "c 0 5 5 5 5 0" gives (10, 15), (15, 15) and (15, 10).
    const TkxPointF base = rel ? cur : TkxPointF{};
    auto point = [&](TkxPointF& p) {
      if (!number(p.X) || !number(p.Y)) return false;
      p.X += base.X;
      p.Y += base.Y;
      return true;
    };
    TkxPointF a{}, b{}, c{};
    switch (std::toupper(static_cast<unsigned char>(cmd))) {
      case 'M':
        if (!point(a)) goto fail;
        MoveTo(a);
        cur = start = a;
        cmd = rel ? 'l' : 'L';  // further pairs are lines
        break;
      case 'L':
        if (!point(a)) goto fail;
        LineTo(a);
        cur = a;
        break;
      case 'H':
        if (!number(a.X)) goto fail;
        cur.X = a.X + (rel ? cur.X : 0);
        LineTo(cur);
        break;
      case 'V':
        if (!number(a.Y)) goto fail;
        cur.Y = a.Y + (rel ? cur.Y : 0);
        LineTo(cur);
        break;
      case 'C':
        if (!point(a) || !point(b) || !point(c)) goto fail;
        CurveTo(a, b, c);
        cur = c;
        break;
      case 'Z':
        ClosePath();
        // Closing returns to the start of the subpath, and relative commands that follow count
        // from there.
        cur = start;
        // Z reads no numbers, so repeating it on a following number would never advance. Clearing
        // the command makes such text fail instead.
        cmd = 0;
        break;
      default:
        goto fail;
    }
  }
// Also reached by leaving the loop when numbers come without a command.
fail:
  points_.clear();
  return false;
}
