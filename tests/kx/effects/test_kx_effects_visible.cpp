// Effect images made only where they can show: the part made against the whole image, the
// cache when the view moves, huge objects in small scenes, and the pixel limit.
#include "kx/effects/kx_effects.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "kx/kx_startup.h"
#include "kx/picture/kx_scene_codec.h"
#include "kx/scene/kx_scene_visual.h"
#include "kx/shapes/kx_objects.h"
#include "tests/kx/effects/kx_test_effects.h"

namespace {

class EffectsVisibleTest : public ::testing::Test {
 protected:
  void SetUp() override { kxStartup(); }
  void TearDown() override {
    TkxFilter::SetMaxPixels(UINT64_MAX);
    kxShutdown();
  }
};

// Whether `part` shows what `whole` shows from (x, y) on, pixel for pixel.
::testing::AssertionResult SamePixels(const TkxBitmap& whole, const TkxBitmap& part, int x, int y) {
  for (int j = 0; j < part.Height(); ++j)
    for (int i = 0; i < part.Width(); ++i)
      if (part.ScanLine(j)[i] != whole.ScanLine(y + j)[x + i])
        return ::testing::AssertionFailure()
               << "at (" << x + i << ", " << y + j << "): " << std::hex << part.ScanLine(j)[i]
               << " instead of " << whole.ScanLine(y + j)[x + i];
  return ::testing::AssertionSuccess();
}

struct EffectRow {
  const char* name;
  std::function<TkxEffect*(TkxVisualObject*)> make;
  bool in_parts;  // made only where it can show
};

const EffectRow kEffects[] = {
    {"blur",
     [](TkxVisualObject* o) {
       auto* e = new TkxBlurEffect(o);
       e->SetSoftness(0.8f);
       return e;
     },
     true},
    {"shadow",
     [](TkxVisualObject* o) {
       auto* e = new TkxShadowEffect(o);
       e->SetDistance(9);
       e->SetSoftness(0.6f);
       return e;
     },
     true},
    {"glow", [](TkxVisualObject* o) { return new TkxGlowEffect(o); }, true},
    {"inner glow", [](TkxVisualObject* o) { return new TkxInnerGlowEffect(o); }, true},
    {"bevel", [](TkxVisualObject* o) { return new TkxBevelEffect(o); }, true},
    // Its fade runs over the whole image's height.
    {"reflection", [](TkxVisualObject* o) { return new TkxReflectionEffect(o); }, false},
};

}  // namespace

TEST_F(EffectsVisibleTest, ThePartThatCanShowIsWhatTheWholeImageShows) {
  for (const EffectRow& row : kEffects) {
    SCOPED_TRACE(row.name);
    TkxLayout root;
    root.SetBounds(0, 0, 400, 300);
    // A box with a pattern of its own, so that a shifted or mirrored part would show.
    TkxRectangle* box = AddBox(root, 40, 30, 300, 200, 0xFF2060A0);
    AddBox(*box, 20, 30, 90, 15, 0xFFE0C020);
    AddBox(*box, 150, 120, 40, 60, 0x80FF0000);
    box->AddObject(row.make(box));
    const auto whole = Render(root, 400, 300);
    ASSERT_NE(box->EffectBitmap(), nullptr);
    const int whole_width = box->EffectBitmap()->Width();

    // Windows onto the scene: each made afresh, then one after the other from the cache,
    // which is made again whenever the new window shows what it does not hold.
    struct View {
      int x, y, w, h;
    };
    const View views[] = {{150, 100, 60, 40},
                          {0, 0, 70, 50},
                          {300, 200, 100, 100},
                          {160, 110, 40, 20},
                          {0, 0, 400, 300}};
    for (bool fresh : {true, false}) {
      for (const View& v : views) {
        SCOPED_TRACE(std::to_string(v.x) + ", " + std::to_string(v.y) + (fresh ? "" : " cached"));
        if (fresh) box->InvalidateEffects();
        const auto part =
            Render(root, v.w, v.h,
                   TkxMatrix::Translation(static_cast<float>(-v.x), static_cast<float>(-v.y)));
        EXPECT_TRUE(SamePixels(*whole, *part, v.x, v.y));
        if (!fresh) continue;
        if (row.in_parts && v.w < 100) {
          EXPECT_LT(box->EffectBitmap()->Width(), whole_width);
        } else if (!row.in_parts) {
          EXPECT_EQ(box->EffectBitmap()->Width(), whole_width);
        }
      }
    }
  }
}

TEST_F(EffectsVisibleTest, AHugeObjectInASmallSceneMakesASmallImage) {
  TkxLayout root;
  root.SetBounds(0, 0, 200, 100);
  TkxRectangle* box = AddBox(root, -8000, -8000, 16000, 16000, 0xFF2060A0);
  auto* blur = new TkxBlurEffect(box);
  box->AddObject(blur);
  blur->SetSoftness(2);
  const auto picture = Render(root, 200, 100);
  ASSERT_NE(box->EffectBitmap(), nullptr);
  // The scene and the blur's reach around it (under a hundred pixels), not 16000 squared.
  EXPECT_LE(box->EffectBitmap()->Width(), 200 + 2 * 100);
  EXPECT_LE(box->EffectBitmap()->Height(), 100 + 2 * 100);
  // Deep inside the box the blur changes nothing.
  EXPECT_EQ(picture->ScanLine(50)[100], 0xFF2060A0u);
}

TEST_F(EffectsVisibleTest, ThePixelLimitCoversEffectImages) {
  TkxLayout root;
  root.SetBounds(0, 0, 200, 200);
  TkxRectangle* box = AddBox(root, 10, 10, 100, 100, 0xFF2060A0);
  box->AddObject(new TkxReflectionEffect(box));
  Render(root, 200, 200);
  ASSERT_NE(box->EffectBitmap(), nullptr);
  EXPECT_FALSE(box->EffectBitmap()->IsEmpty());
  // An image of 104 x 104 pixels is beyond a limit of 10000: none is made.
  TkxFilter::SetMaxPixels(10000);
  box->Fill()->SetColor(0xFF40A020);
  Render(root, 200, 200);
  EXPECT_TRUE(box->EffectBitmap()->IsEmpty());
}
