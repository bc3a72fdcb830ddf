// Unit kx_effects: the six built-in scene effects (shadow, blur, glow, inner glow, bevel and
// reflection), registered under the category "Effects".
#pragma once

#include <string>

#include "kx/core/kx_scene_color.h"
#include "kx/scene/kx_scene_effect.h"

// A coloured, blurred copy of the object's shape, moved by Distance along Direction. GetRect moves
// the image one way and ProcessEffect moves the cut-out the other way, so both have to use
// shift().
class TkxShadowEffect : public TkxEffect {
 public:
  static const TkxPropertyTable Properties;
  TK_CLASS_INFO()
  explicit TkxShadowEffect(TComponent* owner = nullptr);

  float Distance() const { return distance_; }
  // Not limited; a negative distance puts the shadow on the opposite side.
  void SetDistance(float v);
  // Degrees; 0 points right and angles grow clockwise on the screen (y grows downwards).
  float Direction() const { return direction_; }
  void SetDirection(float v);
  float Softness() const { return softness_; }
  void SetSoftness(float v);  // 0 .. 3
  float Opacity() const { return opacity_; }
  void SetOpacity(float v);  // 0 .. 1
  std::string ShadowColor() const;
  // Takes the texts TextToColor reads; ShadowColor() returns the "#" form, even after a keyword
  // was set.
  void SetShadowColor(const std::string& v);

  TkxRectF GetRect(const TkxRectF& rect) override;
  TkxPointF GetOffset() override;
  void ProcessEffect(TkxCanvas* canvas, TkxBitmap& bitmap, float scale) override;
  int Reach(float scale) override;

 private:
  int margin() const;
  TkxPointF shift() const;
  // These starting values are repeated as defaults in the Properties table; change both together.
  float distance_ = 3, direction_ = 45, softness_ = 0.3f, opacity_ = 0.6f;
  TkxColor color_ = 0xFF000000;
};

// Replaces the object's picture with a blurred one, so the constructor sets DisablePaint. Softness
// alone determines the margin, the radius and the reach.
class TkxBlurEffect : public TkxEffect {
 public:
  static const TkxPropertyTable Properties;
  TK_CLASS_INFO()
  explicit TkxBlurEffect(TComponent* owner = nullptr);

  float Softness() const { return softness_; }
  void SetSoftness(float v);  // 0 .. 9

  TkxRectF GetRect(const TkxRectF& rect) override;
  TkxPointF GetOffset() override;
  void ProcessEffect(TkxCanvas* canvas, TkxBitmap& bitmap, float scale) override;
  int Reach(float scale) override;

 private:
  float softness_ = 0.3f;
};

// Surrounds the object with blurred colour. It is also the base of the inner glow, which changes
// margin() and the bitmap handed to glow() and keeps everything else.
class TkxGlowEffect : public TkxEffect {
 public:
  static const TkxPropertyTable Properties;
  TK_CLASS_INFO()
  explicit TkxGlowEffect(TComponent* owner = nullptr);

  float Softness() const { return softness_; }
  void SetSoftness(float v);  // 0 .. 9
  float Opacity() const { return opacity_; }
  void SetOpacity(float v);  // 0 .. 1
  std::string GlowColor() const;
  void SetGlowColor(const std::string& v);

  TkxRectF GetRect(const TkxRectF& rect) override;
  TkxPointF GetOffset() override;
  void ProcessEffect(TkxCanvas* canvas, TkxBitmap& bitmap, float scale) override;
  int Reach(float scale) override;

 protected:
  // The margin on every side of the object.
  virtual int margin() const;
  // Mask, colour fill, blur and the mask cut away: what glows remains outside the shape.
  void glow(TkxBitmap& bitmap) const;

 private:
  // Repeated as defaults in the Properties table, like the colour below.
  float softness_ = 0.4f, opacity_ = 0.9f;
  TkxColor color_ = 0xFFFFD700;
};

// A glow inside the object's outline, drawn over the object.
class TkxInnerGlowEffect : public TkxGlowEffect {
 public:
  static const TkxPropertyTable Properties;
  TK_CLASS_INFO()
  explicit TkxInnerGlowEffect(TComponent* owner = nullptr);

  // Inverts the alpha before calling glow(), which turns the outer glow into an inner one.
  void ProcessEffect(TkxCanvas* canvas, TkxBitmap& bitmap, float scale) override;

 protected:
  // Reaches the inherited GetRect, GetOffset and Reach through the virtual call.
  int margin() const override;
};

// Lights the object's edges by treating blurred alpha as a height map. ProcessEffect prepares the
// blurred copy and the light, and kxBevelRow shades the rows.
class TkxBevelEffect : public TkxEffect {
 public:
  static const TkxPropertyTable Properties;
  TK_CLASS_INFO()
  explicit TkxBevelEffect(TComponent* owner = nullptr);

  float Direction() const { return direction_; }
  void SetDirection(float v);
  int Size() const { return size_; }
  // Serves both as blur radius and, times 0.4, as strength of the light; 0 leaves the image
  // unchanged.
  void SetSize(int v);

  TkxRectF GetRect(const TkxRectF& rect) override;
  TkxPointF GetOffset() override;
  void ProcessEffect(TkxCanvas* canvas, TkxBitmap& bitmap, float scale) override;
  int Reach(float scale) override;

 private:
  float direction_ = 45;
  int size_ = 10;
};

// A mirrored copy below the object that fades out with distance from it. The fade is computed from
// the image's height, margins included.
class TkxReflectionEffect : public TkxEffect {
 public:
  static const TkxPropertyTable Properties;
  TK_CLASS_INFO()
  explicit TkxReflectionEffect(TComponent* owner = nullptr);

  float Opacity() const { return opacity_; }
  void SetOpacity(float v);
  int Offset() const { return offset_; }
  // Scene pixels between the object and its reflection; a negative value moves the reflection up
  // over the object.
  void SetOffset(int v);
  float Length() const { return length_; }
  // The share of the image's height that stays visible before the fade reaches nothing.
  void SetLength(float v);  // 0.1 .. 1

  TkxRectF GetRect(const TkxRectF& rect) override;
  TkxPointF GetOffset() override;
  void ProcessEffect(TkxCanvas* canvas, TkxBitmap& bitmap, float scale) override;

 private:
  float opacity_ = 0.5f;
  int offset_ = 0;
  float length_ = 0.5f;
};
