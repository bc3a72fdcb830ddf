// TkxBitmapAnimation and TkxBitmapListAnimation.
#include "kx/animation/kx_ani_bitmap.h"

#include "kx/animation/kx_ani_values.h"
#include "kx/shapes/kx_objects.h"

// Both animations here find the bitmap behind their target property through BitmapOfValue, build
// the picture for the current normalized time in frame_, and assign it to that bitmap. If the
// property holds no bitmap, or the helper that builds the frame returns false, the target keeps
// its picture. BitmapOfValue returns a pointer to the live bitmap, not a copy, so assigning
// through it changes the property's own picture.
TkxBitmap* BitmapOfValue(TPersistent* value) {
  if (auto* b = dynamic_cast<TkxBitmap*>(value)) return b;
  if (auto* face = dynamic_cast<TkxBitmapProperty*>(value)) return &face->Bitmap();
  return nullptr;
}

// ---- TkxBitmapAnimation ----

const TkxPropertyTable TkxBitmapAnimation::Properties{
    &TkxPropertyAnimation::Properties,
    {
        tkObject("StartValue", &TkxBitmapAnimation::StartValue),
        tkObject("StopValue", &TkxBitmapAnimation::StopValue),
    }};
const TClassInfo TkxBitmapAnimation::Class =
    tkClass<TkxBitmapAnimation>("TkxBitmapAnimation", &TkxPropertyAnimation::Class, &Properties);

void TkxBitmapAnimation::ProcessAnimation() {
  TkxBitmap* dest = BitmapOfValue(TargetObjectValue());
  if (!dest || !CrossFadeBitmaps(start_, stop_, NormalizedTime(), frame_)) return;
  // Assign fires the bitmap's OnChange, which repaints its owner.
  dest->Assign(&frame_);
}

// ---- TkxBitmapListAnimation ----

const TkxPropertyTable TkxBitmapListAnimation::Properties{
    &TkxPropertyAnimation::Properties,
    {
        tkObject("AnimationBitmap", &TkxBitmapListAnimation::AnimationBitmap),
        tkInteger("AnimationCount", &TkxBitmapListAnimation::AnimationCount,
                  &TkxBitmapListAnimation::SetAnimationCount, 1),
    }};
const TClassInfo TkxBitmapListAnimation::Class = tkClass<TkxBitmapListAnimation>(
    "TkxBitmapListAnimation", &TkxPropertyAnimation::Class, &Properties);

void TkxBitmapListAnimation::ProcessAnimation() {
  TkxBitmap* dest = BitmapOfValue(TargetObjectValue());
  if (!dest) return;
  // SetAnimationCount stores any number, so 0 or a negative count is raised to 1 here, before both
  // strip helpers use it; count_ itself stays as set.
  const int count = count_ < 1 ? 1 : count_;
  if (!CutStripFrame(strip_, count, StripFrameIndex(NormalizedTime(), count), frame_)) return;
  dest->Assign(&frame_);
}
