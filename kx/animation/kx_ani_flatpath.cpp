// Flattening of path data into segments with their arc lengths, and the walk along them.
#include "kx/animation/kx_ani_flatpath.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

float distance(TkxPointF a, TkxPointF b) {
  return std::hypot(b.X - a.X, b.Y - a.Y);
}

TkxPointF cubic_point(TkxPointF p0, TkxPointF p1, TkxPointF p2, TkxPointF p3, float t) {
  const float u = 1 - t;
  const float a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
  return {a * p0.X + b * p1.X + c * p2.X + d * p3.X, a * p0.Y + b * p1.Y + c * p2.Y + d * p3.Y};
}

// Chords of about kChordLength pixels keep a curve's flattened length within a fraction of a
// per cent of its true length at scene sizes; the cap bounds the work for huge coordinates.
constexpr float kChordLength = 2.0f;
constexpr int kMaxChords = 256;

int chord_count(TkxPointF p0, TkxPointF p1, TkxPointF p2, TkxPointF p3) {
  // The control polygon is never shorter than the curve.
  const float hull = distance(p0, p1) + distance(p1, p2) + distance(p2, p3);
  if (!(hull > 0)) return 1;  // also NaN
  return static_cast<int>(
      std::clamp(std::ceil(hull / kChordLength), 1.0f, static_cast<float>(kMaxChords)));
}

}  // namespace

void TkxFlatPath::Clear() {
  segments_.clear();
  has_point_ = false;
  first_point_ = {};
  length_ = 0;
}

void TkxFlatPath::add_line(TkxPointF from, TkxPointF to) {
  const float len = distance(from, to);
  // Zero-length pieces carry no direction and would divide by zero in the walk.
  if (!(len > 0) || !std::isfinite(len)) return;
  segments_.push_back({from, to, length_, len});
  length_ += len;
}

void TkxFlatPath::Assign(const TkxPathData& path) {
  Clear();
  const auto& points = path.Points();
  TkxPointF current{}, figure_start{};
  auto note_point = [this](TkxPointF p) {
    if (has_point_) return;
    has_point_ = true;
    first_point_ = p;
  };
  for (size_t i = 0; i < points.size(); ++i) {
    const TkxPathData::Point& p = points[i];
    switch (p.Kind) {
      case TkxPathData::Op::MoveTo:
        current = figure_start = p.P;
        note_point(p.P);
        break;
      case TkxPathData::Op::LineTo:
        note_point(current);
        add_line(current, p.P);
        current = p.P;
        break;
      case TkxPathData::Op::CurveTo: {
        // A curve is three consecutive CurveTo points; a truncated one ends the path.
        if (i + 2 >= points.size() || points[i + 1].Kind != TkxPathData::Op::CurveTo ||
            points[i + 2].Kind != TkxPathData::Op::CurveTo)
          return;
        note_point(current);
        const TkxPointF c1 = p.P, c2 = points[i + 1].P, end = points[i + 2].P;
        const int n = chord_count(current, c1, c2, end);
        TkxPointF from = current;
        for (int k = 1; k <= n; ++k) {
          const TkxPointF to =
              k == n ? end : cubic_point(current, c1, c2, end, static_cast<float>(k) / n);
          add_line(from, to);
          from = to;
        }
        current = end;
        i += 2;
        break;
      }
      case TkxPathData::Op::Close:
        add_line(current, figure_start);
        current = figure_start;
        break;
    }
  }
}

TkxFlatPath::Place TkxFlatPath::PlaceAt(float distance_along) const {
  if (segments_.empty()) return {first_point_, 0, false};
  const float d = std::isnan(distance_along) ? 0.0f : std::clamp(distance_along, 0.0f, length_);
  // The last segment that starts at or before d.
  auto it = std::upper_bound(segments_.begin(), segments_.end(), d,
                             [](float v, const Segment& s) { return v < s.Start; });
  const Segment& s = it == segments_.begin() ? segments_.front() : *std::prev(it);
  const float f = std::clamp((d - s.Start) / s.Length, 0.0f, 1.0f);
  const float dx = s.To.X - s.From.X, dy = s.To.Y - s.From.Y;
  const float angle = std::atan2(dy, dx) * 180.0f / std::numbers::pi_v<float>;
  return {{s.From.X + dx * f, s.From.Y + dy * f}, angle, true};
}
