// The resource link of scene bitmaps: linking by object and by name, the link's life, assignment,
// and bitmap resources carried through component streams.
#include <gtest/gtest.h>

#include <memory>

#include "kx/scene/kx_scene_bitmap_object.h"
#include "tk/tk_classes_filer.h"

namespace {

std::unique_ptr<TkxBitmapObject> resource(const char* name, TkxColor fill) {
  auto object = std::make_unique<TkxBitmapObject>();
  object->SetResourceName(name);
  object->Bitmap()->SetSize(2, 2);
  object->Bitmap()->Clear(fill);
  return object;
}

}  // namespace

TEST(BitmapResourceLink, SettingTheResourceCopiesItsNameAndFiresOnce) {
  auto object = resource("Pic", 0xFF00FF00u);
  TkxBitmap bitmap;
  int changes = 0;
  bitmap.OnChange = [&](TObject*) { ++changes; };
  bitmap.SetResource(object.get());
  bitmap.SetResource(object.get());  // the same object: nothing
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(bitmap.ResourceName(), "Pic");
  EXPECT_EQ(bitmap.ResourceBitmap(), object->Bitmap());
  bitmap.SetResource(nullptr);
  EXPECT_EQ(bitmap.ResourceName(), "");
  EXPECT_EQ(bitmap.ResourceBitmap(), nullptr);
  EXPECT_EQ(changes, 2);
}

TEST(BitmapResourceLink, FoundByNameAmongStoredLiveObjectsNewestFirst) {
  auto older = resource("shared", 0xFFFF0000u);
  auto newer = resource("shared", 0xFF0000FFu);
  auto copy = resource("SHARED", 0xFF00FF00u);
  copy->SetStored(false);  // style copies are not resources
  TkxBitmap bitmap;
  bitmap.SetResourceName("Shared");
  EXPECT_EQ(bitmap.ResourceBitmap(), newer->Bitmap());
  EXPECT_EQ(bitmap.Resource(), newer.get());

  // The object goes: the link drops, the name stays and finds the next one.
  newer.reset();
  EXPECT_EQ(bitmap.Resource(), nullptr);
  EXPECT_EQ(bitmap.ResourceName(), "shared");
  EXPECT_EQ(bitmap.ResourceBitmap(), older->Bitmap());
  older.reset();
  EXPECT_EQ(bitmap.ResourceBitmap(), nullptr);

  TkxBitmap unnamed;
  EXPECT_EQ(unnamed.ResourceBitmap(), nullptr);
}

TEST(BitmapResourceLink, AssigningALinkedBitmapCopiesTheLinkNotThePixels) {
  auto object = resource("Pic", 0xFF00FF00u);
  TkxBitmap linked(3, 3);
  linked.SetResource(object.get());
  TkxBitmap copy(5, 5);
  int changes = 0;
  copy.OnChange = [&](TObject*) { ++changes; };
  copy.Assign(&linked);
  EXPECT_EQ(copy.Resource(), object.get());
  EXPECT_EQ(copy.ResourceName(), "Pic");
  EXPECT_EQ(copy.Width(), 5);  // own pixels untouched
  EXPECT_EQ(changes, 1);

  // A plain bitmap assigned over it drops the link and copies pixels.
  TkxBitmap plain(1, 1);
  copy.Assign(&plain);
  EXPECT_EQ(copy.Resource(), nullptr);
  EXPECT_EQ(copy.ResourceName(), "");
  EXPECT_EQ(copy.Width(), 1);
  object.reset();  // no bitmap is left pointing at it
  EXPECT_EQ(linked.Resource(), nullptr);
}

TEST(BitmapResourceLink, BitmapResourcesTravelThroughComponentStreams) {
  RegisterClass(TkxBitmapObject::Class);
  auto object = resource("Pic", 0x80FF0000u);  // translucent: stored as PNG
  object->SetName("Pic1");
  const std::vector<uint8_t> stream = WriteComponentToStream(*object);
  TkxBitmapObject read;
  ReadComponentFromStream(stream, &read);
  ASSERT_EQ(read.Bitmap()->Width(), 2);
  EXPECT_EQ(read.Bitmap()->ScanLine(1)[1], object->Bitmap()->ScanLine(1)[1]);
  EXPECT_EQ(read.ResourceName(), "Pic");
  UnregisterClass(TkxBitmapObject::Class);
}
