// What the effect tests share: painting a tree into a fresh bitmap and adding a plain box.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "kx/picture/kx_scene_bitmap.h"
#include "kx/scene/kx_scene_visual.h"
#include "kx/shapes/kx_objects.h"

// The tree under `root` painted into a w x h bitmap, shifted by `base`.
inline std::unique_ptr<TkxBitmap> Render(TkxVisualObject& root, int w, int h,
                                         const TkxMatrix& base = {}) {
  auto bmp = std::make_unique<TkxBitmap>(w, h);
  TkxCanvas* c = bmp->Canvas();
  EXPECT_NE(c, nullptr);
  c->BeginScene();
  root.PaintTo(*c, base);
  c->EndScene();
  return bmp;
}

// A rectangle filled with `c`, without a stroke.
inline TkxRectangle* AddBox(TkxVisualObject& parent, float x, float y, float w, float h,
                            TkxColor c) {
  auto* box = new TkxRectangle(&parent);
  parent.AddObject(box);
  box->SetBounds(x, y, w, h);
  box->Fill()->SetColor(c);
  box->Stroke()->SetKind(static_cast<int>(TkxBrushKind::kxBrushNone));
  return box;
}
