// TkxBitmapObject and the resource link of scene bitmaps.
#include "kx/scene/kx_scene_bitmap_object.h"

#include <algorithm>
#include <cstring>

#include "tk/tk_classes_filer.h"

const TkxPropertyTable TkxBitmapObject::Properties{&TkxObject::Properties,
                                                   {
                                                       tkObject("Bitmap", &TkxBitmapObject::Bitmap),
                                                   }};

const TClassInfo TkxBitmapObject::Class =
    tkClass<TkxBitmapObject>("TkxBitmapObject", &TkxObject::Class, &Properties);

TkxBitmapObject::TkxBitmapObject(TComponent* owner) : TkxObject(owner) {}

TkxBitmapObject::~TkxBitmapObject() {
  // Clears the pointers directly: SetResource(nullptr) would erase from linked_ during this loop
  // and also drop the name that ResourceBitmap uses to find a resource again.
  for (TkxBitmap* bitmap : linked_)
    bitmap->resource_ = nullptr;
}

const TClassInfo TkxBitmap::Class = tkClass<TkxBitmap>("TkxBitmap", &TPersistent::Class);

// Keeps resource_ and the resource's linked_ list in step. The early return prevents a second
// entry for the same bitmap; passing null unlinks and clears the name.
void TkxBitmap::SetResource(TkxBitmapObject* resource) {
  if (resource == resource_) return;
  if (resource_) std::erase(resource_->linked_, this);
  resource_ = resource;
  resource_name_ = resource ? resource->ResourceName() : std::string();
  if (resource) resource->linked_.push_back(this);
  Changed();
}

// Resolves the name on demand. A failed lookup keeps the name, so a later call can still succeed;
// a found resource is linked, which also calls Changed, and later calls skip the lookup.
TkxBitmap* TkxBitmap::ResourceBitmap() {
  if (resource_) return resource_->Bitmap();
  if (resource_name_.empty()) return nullptr;
  auto* found = dynamic_cast<TkxBitmapObject*>(TkxObject::FindStoredResource(resource_name_));
  if (!found) return nullptr;
  SetResource(found);
  return found->Bitmap();
}

void TkxBitmap::DefineProperties(TFiler& filer) {
  filer.DefineBinaryProperty(
      "PNG",
      [this](std::span<const uint8_t> bytes) {
        TMemoryStream stream(std::vector<uint8_t>(bytes.begin(), bytes.end()));
        ReadPNG(stream);
      },
      [this](std::vector<uint8_t>& out) {
        TMemoryStream stream;
        WritePNG(stream);
        out = stream.TakeBytes();
      },
      PNGStored());
}
