// The six built-in scene effects: their published properties, margins and pixel work.
#include "kx/effects/kx_effects.h"

#include "kx/kx_units_p.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "kx/core/kx_scene_encodings.h"
#include "kx/effects/kx_effects_blur_p.h"
#include "kx/effects/kx_effects_p.h"
#include "kx/picture/kx_scene_bitmap.h"
#include "kx/picture/kx_scene_codec.h"

namespace {

// Stores `v` in `field` and tells the parent, when it changed.
template <class T>
void set_property(TkxEffect& effect, T& field, T v) {
  // The setters limit v before they call this, so setting a Softness of 5 on a shadow already at 3
  // counts as no change and the parent is not told.
  if (v == field) return;
  field = v;
  effect.UpdateParentEffects();
}

// The GetRect methods grow by the same margin that their GetOffset returns; the two have to change
// together, or the object's place in the image no longer matches the rectangle.
TkxRectF grown(const TkxRectF& r, float m) {
  return {r.Left - m, r.Top - m, r.Right + m, r.Bottom + m};
}

// The shadow's shift and the bevel's light both turn their Direction into radians here before
// taking cosine and sine.
float radians(float degrees) {
  return degrees * std::numbers::pi_v<float> / 180;
}

// The blur radius of the shadow and the glows.
int glow_radius(float softness) {
  // The fraction is cut off: the shadow's default 0.3 gives 8, the glow's 0.4 gives 9. Even a
  // Softness of 0 blurs by 5.
  return static_cast<int>(softness * 10 + 5);
}

// A reach of `margin` scene pixels at `scale` plus `pixels` pixels of the image, rounded up and
// kept to what a picture can span.
int reach_of(float margin, float scale, float pixels) {
  // The sum is formed in double and compared before the cast, so a value beyond int, or not a
  // number, ends at kMaxPictureSide instead of going through an undefined conversion.
  const double r = std::ceil(std::fabs(double{margin}) * scale + std::fabs(double{pixels})) + 1;
  return r <= TkxFilter::kMaxPictureSide ? static_cast<int>(r) : TkxFilter::kMaxPictureSide;
}

// Mask, colour fill, blur, mask cut away at (dx, dy): the steps the shadow and glows share.
void shade(TkxBitmap& bitmap, TkxColor color, float opacity, int radius, int dx, int dy) {
  // The mask has to be taken first: the fill and the blur change the bitmap, and the final cut
  // needs the sharp outline from before them.
  const auto mask = bitmap.CreateMask();
  bitmap.FillColor(MakeColor(color, opacity));
  kxBlurBitmap(bitmap, radius);
  bitmap.ApplyMask(mask.get(), dx, dy);
}

// Rows in bands of about equal size for the effects' threads.
template <class F>
void for_rows(int rows, F&& fn) {
  // One band for each 16 rows, from 1 to 64 bands: 100 rows make 6 bands starting at 0, 16, 33,
  // 50, 66 and 83. A band ends with the expression that starts the next, so each row is visited
  // once; no rows give one empty band. Bands may run at the same time, so fn must not touch what
  // another row writes.
  const int tasks = std::clamp(rows / 16, 1, 64);
  kxRunEffectTasks(tasks, [&](int task) {
    for (int y = task * rows / tasks; y < (task + 1) * rows / tasks; ++y)
      fn(y);
  });
}

}  // namespace

// ---- TkxShadowEffect ----

const TkxPropertyTable TkxShadowEffect::Properties{
    &TkxEffect::Properties,
    {
        tkFloat("Distance", &TkxShadowEffect::Distance, &TkxShadowEffect::SetDistance, 3),
        tkFloat("Direction", &TkxShadowEffect::Direction, &TkxShadowEffect::SetDirection, 45),
        tkFloat("Softness", &TkxShadowEffect::Softness, &TkxShadowEffect::SetSoftness, 0.3),
        tkFloat("Opacity", &TkxShadowEffect::Opacity, &TkxShadowEffect::SetOpacity, 0.6),
        tkColor("ShadowColor", &TkxShadowEffect::ShadowColor, &TkxShadowEffect::SetShadowColor,
                "#FF000000"),
    }};
// Class points at the parent's Class and at Properties by address, so all of them must have static
// lifetime.
const TClassInfo TkxShadowEffect::Class =
    tkClass<TkxShadowEffect>("TkxShadowEffect", &TkxEffect::Class, &Properties);

TkxShadowEffect::TkxShadowEffect(TComponent* owner) : TkxEffect(owner) {}

void TkxShadowEffect::SetDistance(float v) {
  set_property(*this, distance_, v);
}
void TkxShadowEffect::SetDirection(float v) {
  set_property(*this, direction_, v);
}
void TkxShadowEffect::SetSoftness(float v) {
  // The limit of 3 also bounds what is derived from it: the margin stays at 60 or less and the
  // blur radius at 35 or less.
  set_property(*this, softness_, std::clamp(v, 0.0f, 3.0f));
}
void TkxShadowEffect::SetOpacity(float v) {
  set_property(*this, opacity_, std::clamp(v, 0.0f, 1.0f));
}
std::string TkxShadowEffect::ShadowColor() const {
  return ColorToText(color_);
}
void TkxShadowEffect::SetShadowColor(const std::string& v) {
  // TextToColor turns text it does not recognise into 0, so such text stores a colour with zero
  // alpha and the previous colour is lost.
  set_property(*this, color_, TextToColor(v));
}

// Cut to whole pixels so that GetRect and GetOffset agree exactly; the default 0.3 gives 6.
int TkxShadowEffect::margin() const {
  return static_cast<int>(softness_ * 20);
}

// In unscaled scene pixels; the defaults, distance 3 at 45 degrees, give about (2.12, 2.12).
TkxPointF TkxShadowEffect::shift() const {
  const float d = radians(direction_);
  return {distance_ * std::cos(d), distance_ * std::sin(d)};
}

// Grows first and then moves the whole rectangle. With the defaults (0,0,100,50) grows to
// (-6,-6,106,56) and lands at about (-3.88,-3.88,108.12,58.12).
TkxRectF TkxShadowEffect::GetRect(const TkxRectF& rect) {
  const TkxRectF r = grown(rect, static_cast<float>(margin()));
  const TkxPointF s = shift();
  return {r.Left + s.X, r.Top + s.Y, r.Right + s.X, r.Bottom + s.Y};
}

// Holds the margin alone. The shift belongs to the rectangle in GetRect and, with the opposite
// sign, to the mask in ProcessEffect; adding it here too would count it twice.
TkxPointF TkxShadowEffect::GetOffset() {
  const auto m = static_cast<float>(margin());
  return {m, m};
}

void TkxShadowEffect::ProcessEffect(TkxCanvas*, TkxBitmap& bitmap, float scale) {
  // The mask moves against the shift, so that it cuts the shadow where the object itself will
  // stand once the image is drawn at its shifted rectangle.
  const TkxPointF s = shift();
  // The shift is in scene pixels and the mask moves in image pixels, hence the scale: a shift of
  // 2.12 at scale 2 moves the mask by -4. The blur radius is not scaled.
  shade(bitmap, color_, opacity_, glow_radius(softness_),
        -static_cast<int>(std::lround(scale * s.X)), -static_cast<int>(std::lround(scale * s.Y)));
}

int TkxShadowEffect::Reach(float scale) {
  // The mask is read at the shift; the blur spreads by its radius.
  return reach_of(static_cast<float>(margin()) + distance_, scale,
                  static_cast<float>(glow_radius(softness_)));
}

// ---- TkxBlurEffect ----

const TkxPropertyTable TkxBlurEffect::Properties{
    &TkxEffect::Properties,
    {
        tkFloat("Softness", &TkxBlurEffect::Softness, &TkxBlurEffect::SetSoftness, 0.3),
    }};
const TClassInfo TkxBlurEffect::Class =
    tkClass<TkxBlurEffect>("TkxBlurEffect", &TkxEffect::Class, &Properties);

TkxBlurEffect::TkxBlurEffect(TComponent* owner) : TkxEffect(owner) {
  // The blur and the bevel set this because their images hold the object's own pixels, altered;
  // the shadow, glow and reflection images are additions to the object and leave the flag alone.
  DisablePaint = true;
}

void TkxBlurEffect::SetSoftness(float v) {
  // The limit of 9 keeps the margin at 180 or less and the blur radius at 135 or less, which stays
  // on kxBlurBitmap's fast path.
  set_property(*this, softness_, std::clamp(v, 0.0f, 9.0f));
}

// The inner cast drops the fraction, exactly as GetOffset does; 0.3 grows the rectangle by 6 on
// each side.
TkxRectF TkxBlurEffect::GetRect(const TkxRectF& rect) {
  return grown(rect, static_cast<float>(static_cast<int>(softness_ * 20)));
}

TkxPointF TkxBlurEffect::GetOffset() {
  const auto m = static_cast<float>(static_cast<int>(softness_ * 20));
  return {m, m};
}

void TkxBlurEffect::ProcessEffect(TkxCanvas*, TkxBitmap& bitmap, float) {
  // A Softness below 1/15 also leaves the image as it is: 0.05 gives a radius of 0, which
  // kxBlurBitmap returns from at once.
  if (softness_ > 0) kxBlurBitmap(bitmap, static_cast<int>(softness_ * 15));
}

// Uses the uncut products, so the result is not smaller than the margin and radius in use: 0.3 at
// scale 1 gives 6 + 4.5, rounded up to 11, plus 1, so 12.
int TkxBlurEffect::Reach(float scale) {
  return reach_of(softness_ * 20, scale, softness_ * 15);
}

// ---- TkxGlowEffect ----

const TkxPropertyTable TkxGlowEffect::Properties{
    &TkxEffect::Properties,
    {
        tkFloat("Softness", &TkxGlowEffect::Softness, &TkxGlowEffect::SetSoftness, 0.4),
        tkFloat("Opacity", &TkxGlowEffect::Opacity, &TkxGlowEffect::SetOpacity, 0.9),
        tkColor("GlowColor", &TkxGlowEffect::GlowColor, &TkxGlowEffect::SetGlowColor, "#FFFFD700"),
    }};
const TClassInfo TkxGlowEffect::Class =
    tkClass<TkxGlowEffect>("TkxGlowEffect", &TkxEffect::Class, &Properties);

TkxGlowEffect::TkxGlowEffect(TComponent* owner) : TkxEffect(owner) {}

void TkxGlowEffect::SetSoftness(float v) {
  set_property(*this, softness_, std::clamp(v, 0.0f, 9.0f));
}
void TkxGlowEffect::SetOpacity(float v) {
  set_property(*this, opacity_, std::clamp(v, 0.0f, 1.0f));
}
std::string TkxGlowEffect::GlowColor() const {
  return ColorToText(color_);
}
void TkxGlowEffect::SetGlowColor(const std::string& v) {
  set_property(*this, color_, TextToColor(v));
}

// The default 0.4 gives 9 + 4 = 13. The constant leaves some room at Softness 0, where the blur
// still has a radius of 5.
int TkxGlowEffect::margin() const {
  return static_cast<int>(softness_ * 23) + 4;
}

// margin() is virtual, so the inner glow reuses this method, GetOffset and Reach with its own
// margin.
TkxRectF TkxGlowEffect::GetRect(const TkxRectF& rect) {
  return grown(rect, static_cast<float>(margin()));
}

TkxPointF TkxGlowEffect::GetOffset() {
  const auto m = static_cast<float>(margin());
  return {m, m};
}

// With no offset the mask cuts exactly where the shape stood, and only the colour that the blur
// carried past the outline remains.
void TkxGlowEffect::glow(TkxBitmap& bitmap) const {
  shade(bitmap, color_, opacity_, glow_radius(softness_), 0, 0);
}

void TkxGlowEffect::ProcessEffect(TkxCanvas*, TkxBitmap& bitmap, float) {
  glow(bitmap);
}

// The defaults at scale 1 give 13 + 9 + 1 = 23.
int TkxGlowEffect::Reach(float scale) {
  return reach_of(static_cast<float>(margin()), scale, static_cast<float>(glow_radius(softness_)));
}

// ---- TkxInnerGlowEffect ----

const TkxPropertyTable TkxInnerGlowEffect::Properties{&TkxGlowEffect::Properties, {}};
// The table above adds no entries and names the glow's table as its parent, so Softness, Opacity
// and GlowColor are published through TkxGlowEffect.
const TClassInfo TkxInnerGlowEffect::Class =
    tkClass<TkxInnerGlowEffect>("TkxInnerGlowEffect", &TkxGlowEffect::Class, &Properties);

TkxInnerGlowEffect::TkxInnerGlowEffect(TComponent* owner) : TkxGlowEffect(owner) {
  // The glow lies on top of the object's own pixels, so drawing it before the object would let the
  // object cover it.
  AfterPaint = true;
}

// Smaller than the outer glow's margin for the same Softness: 0.4 gives 8 instead of 13.
int TkxInnerGlowEffect::margin() const {
  return static_cast<int>(Softness() * 20);
}

void TkxInnerGlowEffect::ProcessEffect(TkxCanvas*, TkxBitmap& bitmap, float) {
  // The outside becomes the shape, so the glow around it lies inside the object's outline.
  bitmap.InvertAlpha();
  // Must follow the inversion, because glow() takes its mask from the bitmap as it is now. The
  // mask is then the outside, and cutting it away leaves the colour that spread inwards.
  glow(bitmap);
}

// ---- TkxBevelEffect ----

const TkxPropertyTable TkxBevelEffect::Properties{
    &TkxEffect::Properties,
    {
        tkFloat("Direction", &TkxBevelEffect::Direction, &TkxBevelEffect::SetDirection, 45),
        tkInteger("Size", &TkxBevelEffect::Size, &TkxBevelEffect::SetSize, 10),
    }};
const TClassInfo TkxBevelEffect::Class =
    tkClass<TkxBevelEffect>("TkxBevelEffect", &TkxEffect::Class, &Properties);

TkxBevelEffect::TkxBevelEffect(TComponent* owner) : TkxEffect(owner) {
  DisablePaint = true;
}

void TkxBevelEffect::SetDirection(float v) {
  set_property(*this, direction_, v);
}
// Size is not limited here; ProcessEffect and Reach deal with zero and negative values.
void TkxBevelEffect::SetSize(int v) {
  set_property(*this, size_, v);
}

// The margin is fixed at 5 and does not follow Size, because the bevel changes only pixels that
// already have alpha.
TkxRectF TkxBevelEffect::GetRect(const TkxRectF& rect) {
  return grown(rect, 5);
}

TkxPointF TkxBevelEffect::GetOffset() {
  return {5, 5};
}

void TkxBevelEffect::ProcessEffect(TkxCanvas*, TkxBitmap& bitmap, float) {
  // Only 0 switches the bevel off. A negative Size leaves the copy unblurred, since kxBlurBitmap
  // ignores it, and makes Lift negative, which swaps the lit and the dark sides.
  if (size_ == 0 || bitmap.IsEmpty()) return;
  TkxBitmap blurred(bitmap.Width(), bitmap.Height());
  // kxBlurBitmap works in place, so the blur needs its own copy; the original pixels are still
  // wanted for their colours and alpha.
  std::copy_n(bitmap.Bits(), static_cast<size_t>(bitmap.Width()) * bitmap.Height(), blurred.Bits());
  kxBlurBitmap(blurred, size_);
  const float d = radians(direction_);
  const float lx = std::cos(d), lz = std::sin(d);
  // The defaults give X and Z of about 0.707, a Length of 1 and a Lift of 4. Lift scales the
  // lightness change of each pixel, so a larger Size both widens the slope and strengthens the
  // light.
  const TkxBevelLight light{lx, lz, std::sqrt(lx * lx + lz * lz), 0.4f * static_cast<float>(size_)};
  const int w = bitmap.Width();
  // Each pixel reads only the blurred copy and itself, so rows are independent; the last row
  // and column have no neighbours below or right and stay as they are.
  for_rows(bitmap.Height() - 1, [&](int i) {
    // Reads scan line i + 1, which is why the loop stops one row early; a bitmap of one row gives
    // no work.
    kxBevelRow(bitmap.ScanLine(i), blurred.ScanLine(i), blurred.ScanLine(i + 1), w, light);
  });
}

// A negative Size counts as no blur, as in ProcessEffect. The defaults at scale 1 give 5 + 11 + 1
// = 17.
int TkxBevelEffect::Reach(float scale) {
  // The blurred copy, and its neighbours right and below.
  return reach_of(5, scale, static_cast<float>(std::max(size_, 0)) + 1);
}

// ---- TkxReflectionEffect ----

const TkxPropertyTable TkxReflectionEffect::Properties{
    &TkxEffect::Properties,
    {
        tkFloat("Opacity", &TkxReflectionEffect::Opacity, &TkxReflectionEffect::SetOpacity, 0.5),
        tkInteger("Offset", &TkxReflectionEffect::Offset, &TkxReflectionEffect::SetOffset, 0),
        tkFloat("Length", &TkxReflectionEffect::Length, &TkxReflectionEffect::SetLength, 0.5),
    }};
const TClassInfo TkxReflectionEffect::Class =
    tkClass<TkxReflectionEffect>("TkxReflectionEffect", &TkxEffect::Class, &Properties);

TkxReflectionEffect::TkxReflectionEffect(TComponent* owner) : TkxEffect(owner) {}

void TkxReflectionEffect::SetOpacity(float v) {
  set_property(*this, opacity_, v);
}
void TkxReflectionEffect::SetOffset(int v) {
  set_property(*this, offset_, v);
}
void TkxReflectionEffect::SetLength(float v) {
  // The lower limit keeps part of the reflection visible in pictures of ordinary height;
  // ProcessEffect copes with the case where it still rounds to no rows.
  set_property(*this, length_, std::clamp(v, 0.1f, 1.0f));
}

// Moves the rectangle down by the object's height plus Offset. With Offset 4, (0,0,100,50) becomes
// (-2,52,102,106); inside the margin of 2 the mirrored edge starts at 54, which is 4 below the
// object.
TkxRectF TkxReflectionEffect::GetRect(const TkxRectF& rect) {
  const TkxRectF r = grown(rect, 2);
  const float down = rect.Bottom - rect.Top + static_cast<float>(offset_);
  return {r.Left, r.Top + down, r.Right, r.Bottom + down};
}

TkxPointF TkxReflectionEffect::GetOffset() {
  return {2, 2};
}

void TkxReflectionEffect::ProcessEffect(TkxCanvas*, TkxBitmap& bitmap, float) {
  // Flipping first makes row 0 the former bottom row, so the fade below can count from the
  // object's edge.
  bitmap.FlipVertical();
  const int h = bitmap.Height(), w = bitmap.Width();
  // The number of rows that stay visible: a height of 101 with Length 0.5 gives 50, so row 0 has
  // the full Opacity, row 25 half of it, and rows from 50 on are cleared.
  const int b = static_cast<int>(std::lround(static_cast<float>(h - 1) * length_));
  for_rows(h, [&](int r) {
    TkxColor* row = bitmap.ScanLine(r);
    // Clears the rows past the fade and also guards the division below: a bitmap one row high
    // gives b = 0, and then every row leaves here.
    if (r >= b) {
      std::fill_n(row, w, TkxColor{0});
      return;
    }
    // Fades linearly from Opacity at the object's edge (row 0) to nothing after b rows.
    const float fade = opacity_ * (static_cast<float>(b - r) / static_cast<float>(b));
    for (int x = 0; x < w; ++x) {
      const uint32_t c = row[x] >> 24;
      // Fully transparent pixels have nothing to fade and are left untouched.
      if (c == 0) continue;
      // An Opacity above 1 is not limited by its setter; the alpha still fits its byte.
      const auto a = std::min(255u, static_cast<uint32_t>(fade * static_cast<float>(c)));
      row[x] = PremultiplyColor((a << 24) | (row[x] & 0x00FFFFFF));
    }
  });
}

// Hands over the addresses of the static class records, so nothing is copied or created here. A
// new effect class has to be added to this list to be registered with the others.
void kxEffectsInitialize() {
  RegisterKXObjects(
      "Effects", {&TkxShadowEffect::Class, &TkxBlurEffect::Class, &TkxGlowEffect::Class,
                  &TkxInnerGlowEffect::Class, &TkxBevelEffect::Class, &TkxReflectionEffect::Class});
}
