// The scene-bitmap adapter and the kx_lumora unit's start-up.
#include "kx/lumora/kx_lumora.h"

#include "kx/kx_units_p.h"

#include "kx/scene/kx_scene.h"

namespace {

// Callers pass only objects this adapter accepted.
TkxBitmap& bitmap(TObject* obj) {
  return *static_cast<TkxBitmap*>(obj);
}

}  // namespace

const TqfKXBitmapAdapter TqfKXBitmapAdapter::Instance;

bool TqfKXBitmapAdapter::Accepts(const TObject* obj) const {
  // The cast yields null for a null object, so null is refused, while classes derived from
  // TkxBitmap are accepted. The other methods cast without a check and depend on this answer.
  return dynamic_cast<const TkxBitmap*>(obj) != nullptr;
}

TObject* TqfKXBitmapAdapter::CreateImage(int width, int height) const {
  return new TkxBitmap(width, height);
}

int TqfKXBitmapAdapter::GetWidth(TObject* obj) const {
  return bitmap(obj).Width();
}

int TqfKXBitmapAdapter::GetHeight(TObject* obj) const {
  return bitmap(obj).Height();
}

uint32_t* TqfKXBitmapAdapter::GetScanline(TObject* obj, int row) const {
  return bitmap(obj).ScanLine(row);
}

// A new size discards the pixels and fires the bitmap's OnChange; an unchanged size does neither.
void TqfKXBitmapAdapter::SetSize(TObject* obj, int width, int height) const {
  bitmap(obj).SetSize(width, height);
}

void kxLumoraInitialize() {
  RegisterAdapter(&TqfKXBitmapAdapter::Instance);
}

// Unregistering passes the same address as kxLumoraInitialize, that of the one static Instance.
void kxLumoraFinalize() {
  UnregisterAdapter(&TqfKXBitmapAdapter::Instance);
}
