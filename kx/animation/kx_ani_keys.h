// Key-frame animations: TkxKey and its float and colour forms, held in a Keys collection, and
// TkxFloatKeyAnimation and TkxColorKeyAnimation, which interpolate between neighbouring keys.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "kx/animation/kx_ani_property.h"
#include "kx/animation/kx_ani_values.h"
#include "kx/core/kx_scene_color.h"

// A key frame's position in the run, 0 to 1.
class TkxKey : public TCollectionItem {
 public:
  static const TPropertyTable Properties;
  TK_CLASS_INFO()

  float Key() const { return key_; }
  // Clamped to 0 .. 1 (not a number counts as 0).
  void SetKey(float v);

 private:
  float key_ = 0;
};

class TkxFloatKey : public TkxKey {
 public:
  static const TPropertyTable Properties;
  TK_CLASS_INFO()

  float Value() const { return value_; }
  void SetValue(float v) { value_ = v; }

 private:
  float value_ = 0;
};

class TkxColorKey : public TkxKey {
 public:
  static const TPropertyTable Properties;
  TK_CLASS_INFO()

  TkxColor Value() const { return value_; }
  void SetValue(TkxColor v) { value_ = v; }
  std::string ValueText() const;
  void SetValueText(const std::string& v);

 private:
  TkxColor value_ = 0;
};

// What the two key animations share: the Keys collection of one key class and the search for
// the pair of keys around the current time.
class TkxKeyAnimation : public TkxPropertyAnimation {
 public:
  static const TkxPropertyTable Properties;
  TK_CLASS_INFO()

  TCollection* Keys() { return &keys_; }

 protected:
  TkxKeyAnimation(TComponent* owner, const TClassInfo& key_class)
      : TkxPropertyAnimation(owner), keys_(key_class) {}
  // The pair of neighbouring keys that encloses NormalizedTime (FindKeyPair); nothing when
  // there is none or its two keys share a position.
  std::optional<TkxKeyPair> CurrentPair();

 private:
  TCollection keys_;
  std::vector<float> positions_;  // kept between frames: the search runs every frame
};

class TkxFloatKeyAnimation : public TkxKeyAnimation {
 public:
  static const TkxPropertyTable Properties;
  TK_CLASS_INFO()

  explicit TkxFloatKeyAnimation(TComponent* owner = nullptr)
      : TkxKeyAnimation(owner, TkxFloatKey::Class) {}
  TkxFloatKey* Key(int i) { return static_cast<TkxFloatKey*>(Keys()->Items(i)); }

  // Writes the linear interpolation of the enclosing pair's values to the float property.
  void ProcessAnimation() override;

 protected:
  // The first key takes the property's current value.
  void TakeCurrentValue() override;
};

class TkxColorKeyAnimation : public TkxKeyAnimation {
 public:
  static const TkxPropertyTable Properties;
  TK_CLASS_INFO()

  explicit TkxColorKeyAnimation(TComponent* owner = nullptr)
      : TkxKeyAnimation(owner, TkxColorKey::Class) {}
  TkxColorKey* Key(int i) { return static_cast<TkxColorKey*>(Keys()->Items(i)); }

  // Writes InterpolateColor of the enclosing pair's values to the colour property.
  void ProcessAnimation() override;

 protected:
  // The first key takes the property's current colour.
  void TakeCurrentValue() override;
};
