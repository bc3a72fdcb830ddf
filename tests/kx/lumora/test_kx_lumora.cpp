// The scene-bitmap adapter and its registration by the kx_lumora unit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "kx/kx_startup.h"
#include "kx/kx_units_p.h"
#include "kx/lumora/kx_lumora.h"
#include "kx/scene/kx_scene.h"
#include "qf/qf_shader.h"

namespace {

// Both tests go through the base interface, and the registration test below compares addresses to
// see that exactly this shared object is the one FindAdapter returns.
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
  // Rows follow each other without padding, so row 1 of a picture 3 pixels wide starts at pixel 3.
  // Row numbers just outside 0 to 1 must give null, not a pointer past the pixels.
  EXPECT_EQ(adapter.GetScanline(&bmp, 1), bmp.ScanLine(0) + 3);
  EXPECT_EQ(adapter.GetScanline(&bmp, 2), nullptr);
  EXPECT_EQ(adapter.GetScanline(&bmp, -1), nullptr);
  EXPECT_EQ(adapter.GetBits(&bmp), bmp.ScanLine(0));
  // Row 1, column 2 is pixel 1 * 3 + 2 = 5. Seeing the write there proves that the adapter hands
  // out the bitmap's own memory and not a copy.
  adapter.GetScanline(&bmp, 1)[2] = 0xFF00FF00;
  EXPECT_EQ(bmp.Bits()[5], 0xFF00FF00u);

  int changes = 0;
  bmp.OnChange = [&](TObject*) { ++changes; };
  adapter.SetSize(&bmp, 7, 1);
  EXPECT_EQ(bmp.Width(), 7);
  EXPECT_EQ(bmp.Height(), 1);
  EXPECT_EQ(changes, 1);
}

TEST(KXBitmapAdapter, RegisteredByStartUpAndRemovedAtShutDown) {
  TkxBitmap bmp(1, 1);
  // This needs a process in which the framework is not running, so any test that starts it has to
  // shut it down again, as the banded test below does at its end.
  EXPECT_EQ(FindAdapter(&bmp), nullptr);
  kxStartup();
  EXPECT_EQ(FindAdapter(&bmp), &TqfKXBitmapAdapter::Instance);
  EXPECT_EQ(GetImageWidth(&bmp), 1);
  kxShutdown();
  EXPECT_EQ(FindAdapter(&bmp), nullptr);

  kxLumoraInitialize();
  EXPECT_EQ(FindAdapter(&bmp), &TqfKXBitmapAdapter::Instance);
  kxLumoraFinalize();
  EXPECT_EQ(FindAdapter(&bmp), nullptr);
  qfCoreFinalize();
}

// A banded run hands over, band by band and in any order, exactly the picture Apply makes:
// single and several passes, a padded input, a target, and an output of another size.
TEST(BandedRuns, GiveThePictureApplyMakes) {
  kxStartup();
  TkxBitmap input(37, 23), target(37, 23);
  for (int y = 0; y < 23; ++y)
    for (int x = 0; x < 37; ++x) {
      // Alpha is 255 everywhere, so whatever the colour channels hold, the pixel is valid
      // premultiplied.
      input.ScanLine(y)[x] = 0xFF000000u | static_cast<uint32_t>(x * 7) << 16 |
                             static_cast<uint32_t>(y * 11) << 8 | static_cast<uint32_t>(x * y);
      // The sum x + y reaches 36 + 22 = 58, so blue goes up to 16 + 58 = 74. That stays below
      // alpha 128 and never carries into green, which keeps each pixel validly premultiplied.
      target.ScanLine(y)[x] = 0x80402010u + static_cast<uint32_t>(x + y);
    }
  for (const char* name :
       {"Invert", "GaussianBlur", "PerspectiveTransform", "FadeTransition", "Crop"}) {
    SCOPED_TRACE(name);
    std::unique_ptr<TqfFilter> made = CreateFilterByName(name);
    auto* filter = dynamic_cast<TqfShaderFilter*>(made.get());
    ASSERT_NE(filter, nullptr);
    filter->SetBitmap("Input", &input);
    // The filters differ in their parameters, so a second picture and a progress are set only
    // where the filter lists them.
    auto has = [&](const char* param) {
      return std::any_of(filter->Values.begin(), filter->Values.end(),
                         [&](const TqfValueRec& rec) { return rec.Name == param; });
    };
    if (has("Target")) filter->SetBitmap("Target", &target);
    if (has("Progress")) filter->SetValue("Progress", 40.0);
    auto* applied = dynamic_cast<TkxBitmap*>(filter->GetBitmap("Output"));
    ASSERT_NE(applied, nullptr);
    // Taken away from the filter, so that the banded run cannot reach it.
    const std::unique_ptr<TkxBitmap> expected(applied);
    filter->Output = nullptr;

    std::unique_ptr<TqfBandRun> run = filter->ApplyInBands();
    ASSERT_NE(run, nullptr);
    EXPECT_EQ(filter->Output, nullptr);  // the result goes to the caller only
    const int w = run->Width();
    const int h = run->Height();
    ASSERT_EQ(w, expected->Width());
    ASSERT_EQ(h, expected->Height());
    std::vector<uint32_t> whole(static_cast<size_t>(w) * h);
    for (const int band : {1, 5, h}) {
      // Zeroed for each band height, so that a row the run fails to deliver cannot pass thanks to
      // the pixels of the round before.
      std::fill(whole.begin(), whole.end(), 0u);
      std::vector<uint32_t> rows(static_cast<size_t>(band) * w);
      // Goes from the last band up to the first, to show that the order does not matter. With 23
      // rows and bands of 5 it starts at 22 / 5 * 5 = 20, where only 3 rows are left, then takes
      // 15, 10, 5 and 0.
      for (int first = (h - 1) / band * band; first >= 0; first -= band) {
        const int count = std::min(band, h - first);
        run->Draw(first, count, rows.data());
        std::memcpy(&whole[static_cast<size_t>(first) * w], rows.data(),
                    static_cast<size_t>(count) * w * 4);
      }
      for (int y = 0; y < h; ++y)
        ASSERT_EQ(std::memcmp(expected->ScanLine(y), &whole[static_cast<size_t>(y) * w], w * 4u), 0)
            << "row " << y << " of bands of " << band;
    }
  }
  kxShutdown();
}

}  // namespace
