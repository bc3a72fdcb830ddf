// TkxGradientAnimation and the published gradient it moves between: a list of points (offset
// and colour), applied point by point to a gradient or to the stops of a brush.
#pragma once

#include <functional>
#include <span>
#include <string>
#include <vector>

#include "kx/animation/kx_ani_property.h"
#include "kx/canvas/kx_scene_canvas.h"

// One point of a published gradient.
class TkxGradientPoint : public TCollectionItem {
 public:
  static const TPropertyTable Properties;
  TK_CLASS_INFO()

  float Offset() const { return stop_.Offset; }
  void SetOffset(float v) { stop_.Offset = v; }
  TkxColor Color() const { return stop_.Color; }
  void SetColor(TkxColor v) { stop_.Color = v; }
  std::string ColorText() const;
  void SetColorText(const std::string& v);
  const TkxGradientStop& Stop() const { return stop_; }

 private:
  TkxGradientStop stop_;
};

// A gradient as streams carry it: its points in order, in the collection "Points".
class TkxGradient : public TPersistent {
 public:
  static const TPropertyTable Properties;
  TK_CLASS_INFO()

  TkxGradient() : points_(TkxGradientPoint::Class) {}
  TCollection* Points() { return &points_; }
  std::vector<TkxGradientStop> Stops() const;
  // Replaces the points; fires OnChange.
  void SetStops(std::span<const TkxGradientStop> stops);
  void Assign(const TkxGradient& source) { SetStops(source.Stops()); }

  std::function<void()> OnChange;

 private:
  TCollection points_;
};

// Animates an object-valued property that holds a TkxGradient (its points) or a TkxBrush (the
// stops of its gradient; the brush's kind is left as it is).
class TkxGradientAnimation : public TkxPropertyAnimation {
 public:
  static const TkxPropertyTable Properties;
  TK_CLASS_INFO()

  using TkxPropertyAnimation::TkxPropertyAnimation;

  // Writes InterpolateGradient(StartValue, StopValue, NormalizedTime); nothing when the
  // property resolves to no gradient or brush.
  void ProcessAnimation() override;

  TkxGradient* StartValue() { return &start_; }
  TkxGradient* StopValue() { return &stop_; }

 protected:
  void TakeCurrentValue() override;

 private:
  TkxGradient start_;
  TkxGradient stop_;
};
