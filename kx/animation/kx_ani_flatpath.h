// A path flattened into line segments once, then walked by arc length: where the path animation
// puts its object and which way the path heads there.
#pragma once

#include <vector>

#include "kx/canvas/kx_scene_canvas.h"
#include "kx/core/kx_scene_types.h"

class TkxFlatPath {
 public:
  // A place on the path and the direction of travel there, in degrees, clockwise in scene
  // coordinates (y down) from the x axis, as RotateAngle counts.
  struct Place {
    TkxPointF Point;
    float Angle = 0;
    bool HasDirection = false;  // false on a path with no length: no way to face
  };

  TkxFlatPath() = default;
  explicit TkxFlatPath(const TkxPathData& path) { Assign(path); }

  // Replaces the segments with those of `path`: lines as they are, cubic curves cut into short
  // chords, a close as a line back to the figure's start. A move starts a new figure without
  // travelling, so the walk jumps across it.
  void Assign(const TkxPathData& path);
  void Clear();

  bool IsEmpty() const { return !has_point_; }
  // The total length of all segments.
  float Length() const { return length_; }
  // The place `distance` along the path (clamped to 0 .. Length). An empty path gives the origin
  // without direction; a path of points only gives its first point.
  Place PlaceAt(float distance) const;

 private:
  struct Segment {
    TkxPointF From;
    TkxPointF To;
    float Start;   // arc length at From
    float Length;  // greater than zero
  };
  void add_line(TkxPointF from, TkxPointF to);

  std::vector<Segment> segments_;
  TkxPointF first_point_;
  bool has_point_ = false;
  float length_ = 0;
};
