// The scene-bitmap adapter and its registration by the kx_lumora unit.
#include <gtest/gtest.h>

#include <memory>

#include "kx/kx_lumora.h"
#include "kx/kx_scene.h"
#include "kx/kx_startup.h"

namespace {

const TqfAdapter& adapter = TqfKXBitmapAdapter::Instance;

TEST(KXBitmapAdapter, ReadsAndWritesSceneBitmaps) {
  struct Other : TObject {};
  Other other;
  TkxBitmap bmp(3, 2);
  EXPECT_TRUE(adapter.Accepts(&bmp));
  EXPECT_FALSE(adapter.Accepts(&other));
  EXPECT_FALSE(adapter.Accepts(nullptr));

  std::unique_ptr<TObject> made(adapter.CreateImage(5, 4));
  ASSERT_NE(dynamic_cast<TkxBitmap*>(made.get()), nullptr);
  EXPECT_EQ(adapter.GetWidth(made.get()), 5);
  EXPECT_EQ(adapter.GetHeight(made.get()), 4);

  EXPECT_EQ(adapter.GetScanline(&bmp, 0), bmp.ScanLine(0));
  // Rows lie back to back with no padding, so row 1 starts one width (3 pixels) after row 0.
  EXPECT_EQ(adapter.GetScanline(&bmp, 1), bmp.ScanLine(0) + 3);
  // With a height of 2 the valid rows are 0 and 1; an index past either end gives null instead of
  // a pointer outside the pixels.
  EXPECT_EQ(adapter.GetScanline(&bmp, 2), nullptr);
  EXPECT_EQ(adapter.GetScanline(&bmp, -1), nullptr);
  EXPECT_EQ(adapter.GetBits(&bmp), bmp.ScanLine(0));
  // The pointer leads to the bitmap's own pixels, not to a copy: row 1, column 2 of a 3-wide
  // bitmap is index 1 * 3 + 2 = 5.
  adapter.GetScanline(&bmp, 1)[2] = 0xFF00FF00;
  EXPECT_EQ(bmp.Bits()[5], 0xFF00FF00u);

  int changes = 0;
  bmp.OnChange = [&](TObject*) { ++changes; };
  adapter.SetSize(&bmp, 7, 1);
  EXPECT_EQ(bmp.Width(), 7);
  EXPECT_EQ(bmp.Height(), 1);
  // Width and height both change, yet one SetSize raises OnChange once.
  EXPECT_EQ(changes, 1);
}

TEST(KXBitmapAdapter, RegisteredByStartUpAndRemovedAtShutDown) {
  TkxBitmap bmp(1, 1);
  // The lookup must find nothing before start-up, otherwise the later match would prove nothing
  // about the registration.
  EXPECT_EQ(FindAdapter(&bmp), nullptr);
  InitializeSystem();
  EXPECT_EQ(FindAdapter(&bmp), &TqfKXBitmapAdapter::Instance);
  EXPECT_EQ(GetImageWidth(&bmp), 1);
  FinalizeSystem();
  EXPECT_EQ(FindAdapter(&bmp), nullptr);

  kxLumoraInitialize();
  EXPECT_EQ(FindAdapter(&bmp), &TqfKXBitmapAdapter::Instance);
  kxLumoraFinalize();
  EXPECT_EQ(FindAdapter(&bmp), nullptr);
  qfCoreFinalize();
}

}  // namespace
