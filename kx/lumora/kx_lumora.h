// Unit kx_lumora: the bridge from the effects library to the scene framework. For now it holds
// the scene-bitmap adapter, through which filters read and write TkxBitmap pictures.
#pragma once

#include "qf/qf_core.h"

class TqfKXBitmapAdapter final : public TqfAdapter {
 public:
  static const TqfKXBitmapAdapter Instance;

  const char* ClassName() const override { return "TqfKXBitmapAdapter"; }
  bool Accepts(const TObject* obj) const override;
  // A new TkxBitmap; the caller owns it.
  TObject* CreateImage(int width, int height) const override;
  int GetWidth(TObject* obj) const override;
  int GetHeight(TObject* obj) const override;
  // The bitmap's ScanLine: null outside 0 .. height - 1.
  uint32_t* GetScanline(TObject* obj, int row) const override;
  void SetSize(TObject* obj, int width, int height) const override;
};
