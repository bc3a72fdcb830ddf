// TkxBitmapObject: a named bitmap resource that scene bitmaps can show by linking to it.
#pragma once

#include <vector>

#include "kx/picture/kx_scene_bitmap.h"
#include "kx/scene/kx_scene_object.h"

class TkxBitmapObject : public TkxObject {
 public:
  static const TkxPropertyTable Properties;
  TK_CLASS_INFO()

  explicit TkxBitmapObject(TComponent* owner = nullptr);
  // Every bitmap linked to this object loses the link (and keeps the name).
  ~TkxBitmapObject() override;

  TkxBitmap* Bitmap() { return &bitmap_; }

 private:
  friend class TkxBitmap;
  TkxBitmap bitmap_;
  std::vector<TkxBitmap*> linked_;  // bitmaps whose Resource is this object
};
