// Small geometric value types of the scene framework.
#pragma once

// A point in pixels.
struct TkxPointF {
  float X = 0;
  float Y = 0;
  friend bool operator==(const TkxPointF&, const TkxPointF&) = default;
};

// A floating-point rectangle (left, top, right, bottom) in pixels.
struct TkxRectF {
  float Left = 0;
  float Top = 0;
  float Right = 0;
  float Bottom = 0;
  friend bool operator==(const TkxRectF&, const TkxRectF&) = default;
};
