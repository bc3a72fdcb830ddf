// TkxPathAnimation, which moves its parent along a path (optionally turning it with the path),
// and TkxPathSwitcher, which switches a path-text property between two texts.
#pragma once

#include <string>

#include "kx/animation/kx_ani_flatpath.h"
#include "kx/animation/kx_ani_property.h"

class TkxPathAnimation : public TkxAnimation {
 public:
  static const TkxPropertyTable Properties;
  TK_CLASS_INFO()

  using TkxAnimation::TkxAnimation;

  // Flattens Path (its curves cut into chords) once per run, then starts.
  void Start() override;
  // Puts the parent visual object's Position at the point NormalizedTime * length along the
  // path, and with Rotate sets its RotateAngle to the path's heading there. Path coordinates
  // are those of the parent's Position (its container's). Nothing without a visual parent or
  // with an empty or malformed path.
  void ProcessAnimation() override;

  // Path text as TkxPath reads it ("M 0 0 L 100 0 C ..."); a change is flattened at the next
  // Start (or frame, when no run has flattened it yet).
  const std::string& Path() const { return path_text_; }
  void SetPath(const std::string& v);
  bool Rotate() const { return rotate_; }
  void SetRotate(bool v) { rotate_ = v; }

 private:
  void flatten();

  std::string path_text_;
  TkxFlatPath flat_;
  bool flat_current_ = false;  // flat_ was made from path_text_
  bool rotate_ = false;
};

// Writes PathFalse to a string property while the run is in its first half and PathTrue from
// its middle on: a forward run ends showing PathTrue, a backward (Inverse) run PathFalse, and
// Stop shows the end it stops at. The switch goes by Time, not by the eased time, so curves
// that overshoot do not flicker between the two texts.
class TkxPathSwitcher : public TkxPropertyAnimation {
 public:
  static const TkxPropertyTable Properties;
  TK_CLASS_INFO()

  using TkxPropertyAnimation::TkxPropertyAnimation;

  void ProcessAnimation() override;

  const std::string& PathTrue() const { return path_true_; }
  void SetPathTrue(const std::string& v) { path_true_ = v; }
  const std::string& PathFalse() const { return path_false_; }
  void SetPathFalse(const std::string& v) { path_false_ = v; }

 private:
  std::string path_true_;
  std::string path_false_;
};
