// TkxBitmapAnimation (a cross-fade between two pictures) and TkxBitmapListAnimation (frames of
// a picture strip), both written to a bitmap property of the parent.
#pragma once

#include "kx/animation/kx_ani_property.h"
#include "kx/picture/kx_scene_bitmap.h"

// The bitmap behind the value of an object-valued property: a TkxBitmap itself, or the one
// behind the stream face of an owned bitmap (TkxImage's Bitmap); null for anything else.
TkxBitmap* BitmapOfValue(TPersistent* value);

class TkxBitmapAnimation : public TkxPropertyAnimation {
 public:
  static const TkxPropertyTable Properties;
  TK_CLASS_INFO()

  using TkxPropertyAnimation::TkxPropertyAnimation;

  // Assigns the cross-fade of StartValue and StopValue by NormalizedTime to the bitmap
  // property; nothing when it resolves to none or both pictures are empty.
  void ProcessAnimation() override;

  TkxBitmap* StartValue() { return &start_; }
  TkxBitmap* StopValue() { return &stop_; }

 private:
  TkxBitmap start_;
  TkxBitmap stop_;
  TkxBitmap frame_;  // kept between frames so that a run allocates its pixels once
};

class TkxBitmapListAnimation : public TkxPropertyAnimation {
 public:
  static const TkxPropertyTable Properties;
  TK_CLASS_INFO()

  using TkxPropertyAnimation::TkxPropertyAnimation;

  // Assigns frame StripFrameIndex(NormalizedTime, AnimationCount) of AnimationBitmap, a
  // horizontal strip of AnimationCount equal frames, to the bitmap property; nothing when it
  // resolves to none or the strip has no such frame.
  void ProcessAnimation() override;

  TkxBitmap* AnimationBitmap() { return &strip_; }
  int AnimationCount() const { return count_; }
  void SetAnimationCount(int v) { count_ = v; }

 private:
  TkxBitmap strip_;
  TkxBitmap frame_;  // kept between frames so that a run allocates its pixels once
  int count_ = 1;
};
