// Scene effects headless: the shared blur against a direct evaluation of its formula, the
// built-in effects' properties and rectangles, painting with the effect image cache, triggers,
// the class registry and the filter wrappers with their run count.
#include "kx/effects/kx_effects.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "kx/core/kx_scene_hsl.h"
#include "kx/effects/kx_effects_blur_p.h"
#include "kx/effects/kx_effects_p.h"
#include "kx/kx_startup.h"
#include "kx/lumora/kx_lumora_effects.h"
#include "kx/scene/kx_scene.h"
#include "kx/scene/kx_scene_visual.h"
#include "kx/shapes/kx_objects.h"
#include "tests/kx/effects/kx_test_effects.h"

namespace {

// Each test that needs the class registry or paints a tree runs between its own startup and
// shutdown. The blur formula, the colour shift and the setters are tested without it.
class EffectsTest : public ::testing::Test {
 protected:
  void SetUp() override { kxStartup(); }
  void TearDown() override { kxShutdown(); }
};

// A host that keeps the tree in a scene and counts repaint requests.
class CountingHost : public TkxSceneHost {
 public:
  // `last` keeps just the most recent rectangle, so a test that reads it must do so right after
  // the change it is checking.
  void InvalidateRect(const TkxRectF& r) override {
    ++invalidations;
    last = r;
  }
  void ObjectRemoved(TkxVisualObject*) override {}
  int invalidations = 0;
  TkxRectF last;
};

// An effect that counts its runs, grows the object by 2 and leaves the pixels alone.
class CountingEffect : public TkxEffect {
 public:
  using TkxEffect::TkxEffect;
  // The rectangle and GetOffset have to agree: growing by 2 on each side turns a 20 x 10 object
  // into a 24 x 14 image, and the offset (2, 2) says where the object's own corner lies inside it.
  TkxRectF GetRect(const TkxRectF& r) override {
    return {r.Left - 2, r.Top - 2, r.Right + 2, r.Bottom + 2};
  }
  TkxPointF GetOffset() override { return {2, 2}; }
  // The pixels stay as they were painted, so a test can still look for the object's colour in the
  // effect image. The scale is kept to show what the painting code passed in.
  void ProcessEffect(TkxCanvas*, TkxBitmap&, float scale) override {
    ++runs;
    last_scale = scale;
  }
  int runs = 0;
  float last_scale = 0;
};

// The blur's formula evaluated directly: weights r + 1 - |k|, edges repeated, each pass
// divided by (r + 1)^2 with truncation.
std::vector<TkxColor> ReferenceBlur(const std::vector<TkxColor>& px, int w, int h, int r) {
  // The weights add up to (r + 1)^2, so a flat colour keeps its value: for r = 1 they are 1, 2, 1
  // and the divisor is 4.
  const int64_t d = int64_t{r + 1} * (r + 1);
  std::vector<int64_t> plane(px.size() * 4);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int c = 0; c < 4; ++c) {
        int64_t s = 0;
        for (int k = -r; k <= r; ++k) {
          // A sample beyond the edge takes the edge pixel, so the divisor is the same everywhere.
          // With w = 3, r = 1 and x = 0, pixel 0 counts 1 + 2 = 3 times and pixel 1 once.
          const int xx = std::clamp(x + k, 0, w - 1);
          s += (r + 1 - std::abs(k)) * int64_t((px[size_t(y * w + xx)] >> (8 * c)) & 0xFF);
        }
        // The horizontal result is truncated here, before the vertical pass reads it. Dividing
        // once at the end by d * d would keep the lost fractions and give other pixels.
        plane[size_t(y * w + x) * 4 + size_t(c)] = s / d;
      }
  std::vector<TkxColor> out(px.size());
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      TkxColor v = 0;
      for (int c = 0; c < 4; ++c) {
        int64_t s = 0;
        for (int k = -r; k <= r; ++k) {
          const int yy = std::clamp(y + k, 0, h - 1);
          // The vertical pass reads the truncated plane and not the source pixels, with the same
          // weights and the same repeated edges, now along y.
          s += (r + 1 - std::abs(k)) * plane[size_t(yy * w + x) * 4 + size_t(c)];
        }
        v |= static_cast<TkxColor>(s / d) << (8 * c);
      }
      out[size_t(y * w + x)] = v;
    }
  return out;
}

TEST(EffectBlur, ThreeByThreeWorkedExample) {
  TkxBitmap bmp(3, 3);
  // Index 4 is the centre of the 3 x 3 picture. The horizontal pass turns its 255 into 63, 127, 63
  // (255 / 4 and 510 / 4, truncated). The vertical pass then gives 63 / 4 = 15 in the corners, 126
  // / 4 = 31 and 127 / 4 = 31 at the sides, and 254 / 4 = 63 in the centre.
  bmp.Bits()[4] = 0xFFFFFFFF;
  kxBlurBitmap(bmp, 1);
  const TkxColor corner = 0x0F0F0F0F, side = 0x1F1F1F1F, centre = 0x3F3F3F3F;
  const TkxColor want[9] = {corner, side, corner, side, centre, side, corner, side, corner};
  for (int i = 0; i < 9; ++i)
    EXPECT_EQ(bmp.Bits()[i], want[i]) << "pixel " << i;
}

TEST(EffectBlur, MatchesTheFormulaAtEveryThreadCount) {
  struct Case {
    int w, h, r;
  };
  // Widths that leave a tail beyond the last vector, radii beyond the picture, one radius on
  // the wide-sum path.
  const Case cases[] = {{1, 1, 3}, {5, 3, 1}, {17, 9, 4}, {33, 20, 35}, {70, 41, 7}, {9, 7, 300}};
  std::mt19937 rng(7);
  // The generator is not reseeded between the two settings, so each run blurs different pixels;
  // both are compared with the formula and not with each other.
  for (int threads : {1, 0}) {
    kxSetEffectThreadCount(threads);
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message()
                   << c.w << "x" << c.h << " r " << c.r << " threads " << threads);
      TkxBitmap bmp(c.w, c.h);
      std::vector<TkxColor> px(size_t(c.w * c.h));
      // Premultiplying random values leaves no colour channel above its alpha, which is the form
      // that bitmaps hold.
      for (TkxColor& p : px)
        p = PremultiplyColor(static_cast<TkxColor>(rng()));
      std::copy(px.begin(), px.end(), bmp.Bits());
      kxBlurBitmap(bmp, c.r);
      const auto want = ReferenceBlur(px, c.w, c.h, c.r);
      EXPECT_TRUE(std::equal(want.begin(), want.end(), bmp.Bits()));
    }
  }
  // The thread count outlives the test, so it is put back to 0 for those that follow. The checks
  // above are EXPECT and do not return early, so a mismatch does not skip this line.
  kxSetEffectThreadCount(0);
}

// A radius of zero or below is accepted and leaves both the coloured pixel and its empty neighbour
// as they were.
TEST(EffectBlur, RadiusZeroChangesNothing) {
  TkxBitmap bmp(4, 4);
  bmp.Bits()[5] = 0xFF102030;
  kxBlurBitmap(bmp, 0);
  kxBlurBitmap(bmp, -3);
  EXPECT_EQ(bmp.Bits()[5], 0xFF102030u);
  EXPECT_EQ(bmp.Bits()[6], 0u);
}

// The bevel's vector path computes what its scalar reference computes, pixel for pixel, over
// random colours, alphas (0 included), slopes and lights, and rows that end in a partial vector.
TEST(EffectBevel, VectorRowsMatchTheReference) {
  std::mt19937 rng(11);
  for (int round = 0; round < 40; ++round) {
    // Widths run from 1 to 70, so some rows are shorter than one vector and many end in a partial
    // one.
    const int w = 1 + static_cast<int>(rng() % 70);
    std::vector<TkxColor> row(static_cast<size_t>(w)), blurred(row.size()), below(row.size());
    for (size_t i = 0; i < row.size(); ++i) {
      TkxColor c = static_cast<TkxColor>(rng());
      // A random alpha is 0 or 255 only about once in 128 pixels, so both ends are forced often.
      // When both lines apply, the second wins and the pixel is opaque.
      if (rng() % 4 == 0) c &= 0x00FFFFFF;
      if (rng() % 4 == 0) c |= 0xFF000000;
      if (rng() % 8 == 0) c = (c & 0xFF000000) | 0x808080;  // grey
      // The row is premultiplied, so a pixel whose alpha was cleared becomes 0 in all channels.
      // The two blurred rows stay arbitrary, since they serve as input for the slope and are not
      // drawn.
      row[i] = PremultiplyColor(c);
      blurred[i] = static_cast<TkxColor>(rng());
      // In about a third of the columns the row below repeats the blurred row, so the difference
      // between them is exactly zero there, a case random values would rarely hit.
      below[i] = rng() % 3 == 0 ? blurred[i] : static_cast<TkxColor>(rng());
    }
    const float d = static_cast<float>(rng() % 360) * 3.14159265f / 180;
    // The light's direction is a unit vector at a whole degree from 0 to 359, and the last value
    // runs from 0 to 7.6 in steps of 0.4.
    const TkxBevelLight light{std::cos(d), std::sin(d), 1, 0.4f * static_cast<float>(rng() % 20)};
    // Both functions write into the row they are given, so each starts from its own copy.
    auto want = row, got = row;
    kxBevelRowReference(want.data(), blurred.data(), below.data(), w, light);
    kxBevelRow(got.data(), blurred.data(), below.data(), w, light);
    for (int j = 0; j < w; ++j)
      ASSERT_EQ(got[size_t(j)], want[size_t(j)]) << "round " << round << " column " << j;
  }
}

TEST(ChangeHSL, ShiftsLightnessAndKeepsAlpha) {
  EXPECT_EQ(ChangeHSL(0x80FF0000, 0, 0, 0), 0x80FF0000u);
  EXPECT_EQ(ChangeHSL(0xFF808080, 0, 0, 0.5f), 0xFFFFFFFFu);  // grey: lightness 0.5 + 0.5
  // Pure red has lightness 0.5. Taking away 0.25 leaves 0.25, where the largest channel is 2 *
  // 0.25 = 0.5, and 127.5 rounds up to 0x80.
  EXPECT_EQ(ChangeHSL(0xFFFF0000, 0, 0, -0.25f), 0xFF800000u);
  EXPECT_EQ(ChangeHSL(0xFFFF0000, 0, -1, 0), 0xFF808080u);  // no saturation: grey
  EXPECT_EQ(ChangeHSL(0x40000000, 0, 0, 2), 0x40FFFFFFu);   // limited to 1
}

TEST(BuiltInEffects, DefaultsAndRangesOfTheSetters) {
  TkxShadowEffect shadow;
  EXPECT_EQ(shadow.Distance(), 3);
  EXPECT_EQ(shadow.Direction(), 45);
  EXPECT_FLOAT_EQ(shadow.Softness(), 0.3f);
  EXPECT_FLOAT_EQ(shadow.Opacity(), 0.6f);
  EXPECT_EQ(shadow.ShadowColor(), "#FF000000");
  shadow.SetSoftness(5);
  // Out-of-range values are moved to the nearest limit and not refused, and the limit belongs to
  // the effect: softness stops at 3 for the shadow but at 9 for the blur.
  EXPECT_EQ(shadow.Softness(), 3);
  shadow.SetOpacity(-1);
  EXPECT_EQ(shadow.Opacity(), 0);
  shadow.SetShadowColor("red");
  EXPECT_EQ(shadow.ShadowColor(), "#FFFF0000");
  shadow.SetShadowColor("#80000000");
  EXPECT_EQ(shadow.ShadowColor(), "#80000000");
  // Text that is no colour replaces the old colour with transparent black; the setter does not
  // keep the previous value.
  shadow.SetShadowColor("no colour");
  EXPECT_EQ(shadow.ShadowColor(), "#00000000");

  TkxBlurEffect blur;
  // With DisablePaint the effect image stands in for the object's own drawing, so such an effect
  // has to bring the object's pixels with it.
  EXPECT_TRUE(blur.DisablePaint);
  blur.SetSoftness(12);
  EXPECT_EQ(blur.Softness(), 9);

  TkxGlowEffect glow;
  EXPECT_FLOAT_EQ(glow.Softness(), 0.4f);
  EXPECT_FLOAT_EQ(glow.Opacity(), 0.9f);
  EXPECT_EQ(glow.GlowColor(), "#FFFFD700");
  TkxInnerGlowEffect inner;
  EXPECT_TRUE(inner.AfterPaint);
  EXPECT_FALSE(inner.DisablePaint);

  TkxBevelEffect bevel;
  EXPECT_TRUE(bevel.DisablePaint);
  EXPECT_EQ(bevel.Size(), 10);

  TkxReflectionEffect reflection;
  reflection.SetLength(0);
  // The reflection's length has a lower limit as well, 0.1, so it cannot be set to nothing.
  EXPECT_FLOAT_EQ(reflection.Length(), 0.1f);
  reflection.SetLength(3);
  EXPECT_EQ(reflection.Length(), 1);
  reflection.SetOpacity(2);  // not limited
  EXPECT_EQ(reflection.Opacity(), 2);
}

TEST(BuiltInEffects, RectanglesAndOffsets) {
  const TkxRectF obj{0, 0, 100, 50};
  TkxShadowEffect shadow;
  shadow.SetSoftness(3);  // margin 60
  shadow.SetDistance(10);
  shadow.SetDirection(90);  // straight down
  // The margin of 60 applies on all sides and the distance then moves the rectangle down by 10:
  // the top is 0 - 60 + 10 = -50 and the bottom 50 + 60 + 10 = 120. The sine and cosine of 90
  // degrees are not exact in floating point, hence the tolerance.
  TkxRectF r = shadow.GetRect(obj);
  EXPECT_NEAR(r.Left, -60, 1e-4);
  EXPECT_NEAR(r.Top, -50, 1e-4);
  EXPECT_NEAR(r.Right, 160, 1e-4);
  EXPECT_NEAR(r.Bottom, 120, 1e-4);
  // The offset holds the margin alone. The shadow's distance moves the shadow and not the object,
  // so it does not appear here.
  EXPECT_EQ(shadow.GetOffset(), (TkxPointF{60, 60}));

  struct Row {
    const char* name;
    TkxEffect* effect;
    TkxRectF rect;
    TkxPointF offset;
  };
  TkxBlurEffect blur;        // 0.3 * 20 = 6
  TkxGlowEffect glow;        // trunc(0.4 * 23) + 4 = 13
  TkxInnerGlowEffect inner;  // 0.4 * 20 = 8
  TkxBevelEffect bevel;
  TkxReflectionEffect reflection;
  // The reflection's rectangle lies under the object and does not cover it: the top is 50 + 3 less
  // a margin of 2, giving 51, and the bottom is 53 + 50 + 2 = 105. It spans the object's full
  // height whatever the length is.
  reflection.SetOffset(3);
  const Row rows[] = {
      {"blur", &blur, {-6, -6, 106, 56}, {6, 6}},
      {"glow", &glow, {-13, -13, 113, 63}, {13, 13}},
      {"inner glow", &inner, {-8, -8, 108, 58}, {8, 8}},
      {"bevel", &bevel, {-5, -5, 105, 55}, {5, 5}},
      {"reflection", &reflection, {-2, 51, 102, 105}, {2, 2}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(row.effect->GetRect(obj), row.rect);
    EXPECT_EQ(row.effect->GetOffset(), row.offset);
  }
}

TEST_F(EffectsTest, RegisteredUnderEffectsInOrder) {
  TStringList names;
  GetKXObjectsByCategory("Effects", names);
  // The comparison includes the order, so registering the same classes in another sequence fails
  // here.
  EXPECT_EQ(names.Items(), (std::vector<std::string>{"TkxShadowEffect", "TkxBlurEffect",
                                                     "TkxGlowEffect", "TkxInnerGlowEffect",
                                                     "TkxBevelEffect", "TkxReflectionEffect"}));
  const TClassInfo* cls = GetClass("TkxGlowEffect");
  ASSERT_NE(cls, nullptr);
  // The create function receives the class record it was found in, and the caller owns the object
  // it returns.
  std::unique_ptr<TPersistent> made(cls->Create(*cls, nullptr));
  EXPECT_NE(dynamic_cast<TkxGlowEffect*>(made.get()), nullptr);
}

bool SamePixels(const TkxBitmap& a, const TkxBitmap& b) {
  // The sizes are compared first because the pixel comparison takes its count from `a` alone and
  // would read past the end of a smaller `b`.
  return a.Width() == b.Width() && a.Height() == b.Height() &&
         std::equal(a.Bits(), a.Bits() + size_t(a.Width() * a.Height()), b.Bits());
}

TEST_F(EffectsTest, DisabledEffectPaintsAsWithout) {
  TkxLayout plain, with;
  for (TkxLayout* root : {&plain, &with}) {
    root->SetBounds(0, 0, 40, 30);
    AddBox(*root, 5, 5, 20, 10, 0xFF2060A0);
  }
  auto* box = static_cast<TkxVisualObject*>(with.Children(0));
  auto* shadow = new TkxShadowEffect(box);
  box->AddObject(shadow);
  EXPECT_TRUE(box->HasEffect());
  // The shadow must be seen to change the picture first; otherwise equal pictures after switching
  // it off would prove nothing.
  EXPECT_FALSE(SamePixels(*Render(plain, 40, 30), *Render(with, 40, 30)));
  shadow->SetEnabled(false);
  EXPECT_FALSE(box->HasEffect());
  EXPECT_TRUE(SamePixels(*Render(plain, 40, 30), *Render(with, 40, 30)));
}

TEST_F(EffectsTest, BlurReplacesTheDrawingUntilSwitchedOff) {
  TkxLayout plain, with;
  for (TkxLayout* root : {&plain, &with}) {
    root->SetBounds(0, 0, 40, 30);
    AddBox(*root, 5, 5, 20, 10, 0xFF2060A0);
  }
  auto* box = static_cast<TkxVisualObject*>(with.Children(0));
  auto* blur = new TkxBlurEffect(box);
  box->AddObject(blur);
  // Softness 0 blurs nothing, yet the drawing is the effect image: the same pixels.
  blur->SetSoftness(0);
  EXPECT_TRUE(SamePixels(*Render(plain, 40, 30), *Render(with, 40, 30)));
  blur->SetSoftness(0.3f);
  auto blurred = Render(with, 40, 30);
  // The box covers columns 5 to 24 and rows 5 to 14. Pixel (5, 5) is its corner and mixes with the
  // empty surroundings. Row 3 is two rows above it, within the margin of 6 that softness 0.3
  // gives.
  EXPECT_NE(blurred->ScanLine(5)[5], 0xFF2060A0u);  // the corner is soft
  EXPECT_NE(blurred->ScanLine(3)[15], 0u);          // and spreads beyond the edge
  blur->SetEnabled(false);
  EXPECT_TRUE(SamePixels(*Render(plain, 40, 30), *Render(with, 40, 30)));
}

// The image is drawn with the object's opacity; the object renders into it opaque, or a
// translucent object would fade twice.
TEST_F(EffectsTest, OpacityAppliesOnce) {
  TkxLayout plain, with;
  for (TkxLayout* root : {&plain, &with}) {
    root->SetBounds(0, 0, 40, 30);
    // The two opacities multiply to 0.8 * 0.5 = 0.4, so the test covers an inherited opacity as
    // well as the box's own.
    root->SetOpacity(0.8f);
    TkxRectangle* box = AddBox(*root, 5, 5, 20, 10, 0xFF2060A0);
    box->SetOpacity(0.5f);
  }
  auto* box = static_cast<TkxVisualObject*>(with.Children(0));
  auto* blur = new TkxBlurEffect(box);
  box->AddObject(blur);
  blur->SetSoftness(0);
  auto want = Render(plain, 40, 30), got = Render(with, 40, 30);
  // Drawn once at 0.4 directly or as an opaque image at 0.4: the same but for rounding.
  const TkxColor a = got->ScanLine(10)[15], b = want->ScanLine(10)[15];
  // The channels are compared one at a time, since a difference of 1 in the whole number would
  // only allow for the lowest channel. The box's opacity counted twice would give an alpha near 51
  // and not 102, far outside the tolerance.
  for (int shift : {0, 8, 16, 24})
    EXPECT_NEAR(int((a >> shift) & 0xFF), int((b >> shift) & 0xFF), 1) << std::hex << a << " " << b;
  EXPECT_EQ(b >> 24, 0x66u);  // 0.4 * 255
  // This is read after painting: rendering the box opaque into its image must leave its real
  // opacity in place.
  EXPECT_EQ(box->AbsoluteOpacity(), 0.4f);
}

// An object far larger than any picture gets no effect image instead of an allocation the
// process cannot make.
TEST_F(EffectsTest, AHugeObjectDrawsNoImage) {
  TkxLayout root;
  root.SetBounds(0, 0, 20, 20);
  TkxRectangle* box = AddBox(root, 0, 0, 1e9f, 10, 0xFF2060A0);
  auto* glow = new TkxGlowEffect(box);
  box->AddObject(glow);
  Render(root, 20, 20);
  ASSERT_NE(box->EffectBitmap(), nullptr);
  // The bitmap object exists but has no pixels, so code that uses it has to test IsEmpty as well
  // as null.
  EXPECT_TRUE(box->EffectBitmap()->IsEmpty());
  // Comparisons with a NaN are false, so a check that only asks whether the width is too large
  // would let it through.
  box->SetWidth(std::nanf(""));
  Render(root, 20, 20);
  EXPECT_TRUE(box->EffectBitmap()->IsEmpty());
}

TEST_F(EffectsTest, TheImageIsComputedOnlyWhenSomethingInsideChanged) {
  // The host is declared before the tree and so destroyed after it; the tree keeps a pointer to it
  // until its own end.
  CountingHost host;
  TkxLayout root;
  root.SetBounds(0, 0, 60, 40);
  root.SetSceneHost(&host);
  TkxRectangle* box = AddBox(root, 5, 5, 20, 10, 0xFF2060A0);
  TkxRectangle* inner = AddBox(*box, 2, 2, 5, 5, 0xFFFF0000);
  auto* picture = new TkxImage(box);
  box->AddObject(picture);
  picture->SetBounds(10, 2, 4, 4);
  auto* effect = new CountingEffect(box);
  box->AddObject(effect);
  struct Step {
    const char* what;
    std::function<void()> change;
    int runs;
  };
  // The counts are running totals, so the steps depend on their order. Moving the box or changing
  // the root's opacity alters only how the finished image is drawn and keeps the total at 1. A
  // change to the effect, to the box's look or to something inside the box makes the image stale
  // and adds one run.
  const Step steps[] = {
      {"first paint", [] {}, 1},
      {"nothing changed", [] {}, 1},
      {"the object moved", [&] { box->Position()->SetX(9); }, 1},
      {"another object changed", [&] { root.SetOpacity(0.9f); }, 1},
      {"the effect changed", [&] { effect->UpdateParentEffects(); }, 2},
      {"the object's look changed", [&] { box->Fill()->SetColor(0xFF00FF00); }, 3},
      {"a child's look changed", [&] { inner->Fill()->SetColor(0xFF0000FF); }, 4},
      {"a child moved", [&] { inner->Position()->SetY(3); }, 5},
      {"a child image's bitmap changed", [&] { picture->Bitmap()->SetSize(2, 2); }, 6},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.change();
    Render(root, 60, 40);
    EXPECT_EQ(effect->runs, step.runs);
    // Painting has to clear the mark that the image is stale, or the next paint would run the
    // effect again with nothing changed.
    EXPECT_FALSE(box->UpdateEffects());
  }
}

TEST_F(EffectsTest, ImageRenderedAtTheAbsoluteScale) {
  TkxLayout root;
  root.SetBounds(0, 0, 100, 100);
  root.Scale()->SetPoint({2, 1.5f});
  TkxRectangle* box = AddBox(root, 5, 5, 20, 10, 0xFF2060A0);
  // The factors along the tree multiply: 2 * 1.5 across and 1.5 * 2 down, both 3. Using just one
  // level would show at once, as the width would be 48 or 36 and not 72.
  box->Scale()->SetPoint({1.5f, 2});
  auto* effect = new CountingEffect(box);
  box->AddObject(effect);
  Render(root, 100, 100);
  ASSERT_NE(box->EffectBitmap(), nullptr);
  EXPECT_EQ(box->EffectBitmap()->Width(), 72);   // (20 + 4) * 3
  EXPECT_EQ(box->EffectBitmap()->Height(), 42);  // (10 + 4) * 3
  EXPECT_EQ(effect->last_scale, 3);
  // The object lands in the bitmap at the offset, scaled: (2, 2) * 3.
  EXPECT_EQ(box->EffectBitmap()->ScanLine(6)[6], 0xFF2060A0u);
  // The margin of 2 becomes 6 pixels at scale 3, so pixels 0 to 5 stay empty and the object begins
  // at 6.
  EXPECT_EQ(box->EffectBitmap()->ScanLine(5)[5], 0u);
}

TEST_F(EffectsTest, HasEffectFollowsAddedAndRemovedEffects) {
  CountingHost host;
  TkxLayout root;
  root.SetBounds(0, 0, 60, 40);
  root.SetSceneHost(&host);
  TkxRectangle* box = AddBox(root, 5, 5, 20, 10, 0xFF2060A0);
  auto* off = new TkxGlowEffect(box);
  off->SetEnabled(false);
  // A disabled effect can be part of the tree without counting, so HasEffect must look at each
  // effect's state and not just at its presence.
  box->AddObject(off);
  EXPECT_FALSE(box->HasEffect());
  auto* on = new TkxGlowEffect(box);
  box->AddObject(on);
  EXPECT_TRUE(box->HasEffect());
  // Removing repaints the area the glow covered: 13 around the box at (5, 5).
  host.invalidations = 0;
  box->RemoveObject(on);
  EXPECT_FALSE(box->HasEffect());
  EXPECT_GT(host.invalidations, 0);
  // The box spans (5, 5) to (25, 15), and 13 more on each side gives (-8, -8, 38, 28). Repainting
  // the box alone would leave the rim of the glow on the screen.
  EXPECT_EQ(host.last, (TkxRectF{-8, -8, 38, 28}));
  // Once removed, the effect belongs to the caller, who must delete it.
  delete on;
  auto* freed = new TkxShadowEffect(box);
  box->AddObject(freed);
  EXPECT_TRUE(box->HasEffect());
  // Deleting an effect that is still in the tree has to detach it and update the box's state
  // without a call to RemoveObject.
  delete freed;
  EXPECT_FALSE(box->HasEffect());
  // Switching off repaints with the effect counted as enabled.
  off->SetEnabled(true);
  host.invalidations = 0;
  off->SetEnabled(false);
  // The rectangle has to be taken while the glow still counts. Taken afterwards it would be the
  // box alone, (5, 5, 25, 15).
  EXPECT_EQ(host.last, (TkxRectF{-8, -8, 38, 28}));
}

TEST_F(EffectsTest, AnObjectSmallerThanAPixelDrawsNoImage) {
  TkxLayout root;
  root.SetBounds(0, 0, 20, 20);
  TkxRectangle* box = AddBox(root, 5, 5, 0.5f, 0.5f, 0xFF2060A0);
  auto* effect = new CountingEffect(box);
  box->AddObject(effect);
  box->RemoveObject(effect);
  delete effect;
  auto* blur = new TkxBlurEffect(box);
  box->AddObject(blur);
  // Softness 0 gives the blur no margin, so the image would be half a pixel wide and high, which
  // leaves no whole pixel.
  blur->SetSoftness(0);
  auto bmp = Render(root, 20, 20);
  ASSERT_NE(box->EffectBitmap(), nullptr);
  EXPECT_TRUE(box->EffectBitmap()->IsEmpty());
  // The picture is 20 x 20, hence 400 pixels. The blur also suppresses the box's normal drawing,
  // so with no image nothing appears at all.
  EXPECT_TRUE(std::all_of(bmp->Bits(), bmp->Bits() + 400, [](TkxColor c) { return c == 0; }));
}

TEST_F(EffectsTest, TriggersSwitchEnabled) {
  TkxLayout root;
  TkxRectangle* box = AddBox(root, 0, 0, 20, 10, 0xFF2060A0);
  // A style part: locked and not hit-testing, its effects answer the control's triggers.
  TkxRectangle* part = AddBox(*box, 0, 0, 20, 10, 0xFF2060A0);
  part->SetLocked(true);
  part->SetHitTest(false);
  auto* glow = new TkxGlowEffect(part);
  part->AddObject(glow);
  glow->SetEnabled(false);
  glow->SetTrigger("IsMouseOver=true");
  // The pointer enters the box and not the part, so the trigger has to travel from the control
  // down to the effects of its style part.
  box->MouseEnter();
  EXPECT_TRUE(glow->Enabled());
  EXPECT_TRUE(part->HasEffect());
  box->MouseLeave();
  EXPECT_FALSE(glow->Enabled());

  struct Row {
    const char* trigger;
    bool mouse_over, focused;
    const char* raised;
    bool before, after;
  };
  // A trigger is a list of conditions separated by semicolons. If the raised property is not named
  // in it, Enabled stays as it was; otherwise the conditions are tested against the target and the
  // last one tested decides. In the fourth row the pointer condition holds but the focus condition
  // after it fails, so the effect ends disabled. Names and values ignore case.
  const Row rows[] = {
      {"IsMouseOver=true", true, false, "ismouseover", false, true},
      {"IsMouseOver=true", true, false, "IsFocused", false, false},  // not named: unchanged
      {"IsFocused=true", false, true, "IsFocused", false, true},
      {"IsMouseOver=true;IsFocused=true", true, false, "IsMouseOver", true, false},  // last decides
      {"IsFocused=true;IsMouseOver=True", true, false, "IsMouseOver", false, true},
      {"Width=20;IsMouseOver", true, false, "IsMouseOver", true, false},  // none tested: false
      {"", true, false, "IsMouseOver", true, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.trigger);
    // A new target for each row keeps the pointer and focus state of one row out of the next.
    TkxRectangle target;
    if (row.mouse_over) target.MouseEnter();
    if (row.focused) target.EnterFocus();
    TkxGlowEffect effect;
    effect.SetEnabled(row.before);
    effect.SetTrigger(row.trigger);
    // The trigger is applied directly, so the raised name can differ from the state that was set,
    // as in the second row.
    effect.ApplyTrigger(&target, row.raised);
    EXPECT_EQ(effect.Enabled(), row.after);
  }
}

// ---- filter wrappers ----

const std::vector<std::pair<std::string, std::vector<std::string>>> kWrapperCategories = {
    {"QF Distortion",
     {"TkxRippleEffect", "TkxSwirlEffect", "TkxMagnifyEffect", "TkxSmoothMagnifyEffect",
      "TkxBandsEffect", "TkxWaveEffect", "TkxWrapEffect", "TkxBandedSwirlEffect",
      "TkxPinchEffect"}},
    {"QF Tiles", {"TkxTilerEffect"}},
    {"QF Style",
     {"TkxPixellateEffect", "TkxEmbossEffect", "TkxSharpenEffect", "TkxToonEffect",
      "TkxSepiaEffect", "TkxPaperSketchEffect", "TkxPencilStrokeEffect"}},
    {"QF Generator", {"TkxFillEffect", "TkxFillRGBEffect"}},
    {"QF Composite", {"TkxNormalBlendEffect"}},
    {"QF Color Adjust",
     {"TkxHueAdjustEffect", "TkxContrastEffect", "TkxBloomEffect", "TkxGloomEffect"}},
    {"QF Color",
     {"TkxInvertEffect", "TkxMonochromeEffect", "TkxColorKeyAlphaEffect", "TkxMaskToAlphaEffect"}},
    {"QF Transition", {"TkxBandedSwirlTransitionEffect", "TkxBlindTransitionEffect",
                       "TkxBloodTransitionEffect",       "TkxCircleTransitionEffect",
                       "TkxMagnifyTransitionEffect",     "TkxCrumbleTransitionEffect",
                       "TkxDisolveTransitionEffect",     "TkxDropTransitionEffect",
                       "TkxFadeTransitionEffect",        "TkxBrightTransitionEffect",
                       "TkxPixellateTransitionEffect",   "TkxBlurTransitionEffect",
                       "TkxWiggleTransitionEffect",      "TkxShapeTransitionEffect",
                       "TkxRippleTransitionEffect",      "TkxRotateCrumbleTransitionEffect",
                       "TkxSaturateTransitionEffect",    "TkxSlideTransitionEffect",
                       "TkxSwirlTransitionEffect",       "TkxWaterTransitionEffect",
                       "TkxWaveTransitionEffect",        "TkxLineTransitionEffect"}},
    {"QF Geometry", {"TkxAffineTransformEffect", "TkxPerspectiveTransformEffect", "TkxCropEffect"}},
    {"QF Blur",
     {"TkxGaussianBlurEffect", "TkxBoxBlurEffect", "TkxDirectionalBlurEffect",
      "TkxRadialBlurEffect"}},
};

std::unique_ptr<TkxLumoraEffect> MakeWrapper(const char* class_name) {
  const TClassInfo* cls = GetClass(class_name);
  // An unknown name, or a class that cannot be created from its record, gives null, and so does a
  // class that is not a filter wrapper, through the cast below.
  if (!cls || !cls->Create) return nullptr;
  return std::unique_ptr<TkxLumoraEffect>(
      dynamic_cast<TkxLumoraEffect*>(cls->Create(*cls, nullptr)));
}

std::vector<std::string> PublishedNames(const TkxLumoraEffect& e) {
  std::vector<std::string> names;
  // The names come out in the order of the class's property table, so comparing the result checks
  // the order too.
  for (const TPropInfo& p : e.ClassType().Properties->Rows)
    names.push_back(p.Name);
  return names;
}

TEST_F(EffectsTest, OneWrapperPerFilterInItsCategory) {
  // The lists above add up to the same number: 9 + 1 + 7 + 2 + 1 + 4 + 4 + 22 + 3 + 4 = 57. A new
  // wrapper needs an entry there as well as a new count here, and the last index moves with it.
  EXPECT_EQ(kxLumoraEffectClassCount(), 57);
  // Registration runs from the last filter category to the first.
  EXPECT_STREQ(kxLumoraEffectClass(0).ClassName, "TkxRippleEffect");
  EXPECT_STREQ(kxLumoraEffectClass(56).ClassName, "TkxRadialBlurEffect");
  for (const auto& [category, classes] : kWrapperCategories) {
    SCOPED_TRACE(category);
    TStringList names;
    GetKXObjectsByCategory(category, names);
    EXPECT_EQ(names.Items(), classes);
    for (const std::string& name : classes) {
      auto wrapper = MakeWrapper(name.c_str());
      ASSERT_NE(wrapper, nullptr) << name;
      EXPECT_STREQ(wrapper->ClassType().ClassName, name.c_str());
      // A wrapper can be created even when its filter is not found, so the filter is checked
      // separately from the object.
      ASSERT_NE(wrapper->Filter(), nullptr) << name;
      EXPECT_TRUE(wrapper->DisablePaint);
      EXPECT_TRUE(wrapper->ClassType().InheritsFrom(TkxEffect::Class));
    }
  }
}

TEST_F(EffectsTest, WrappersPublishTheFiltersNumbers) {
  const std::pair<const char*, std::vector<std::string>> rows[] = {
      {"TkxRippleEffect", {"Amplitude", "Frequency", "Phase", "AspectRatio"}},
      {"TkxWrapEffect",
       {"LeftStart", "LeftControl1", "LeftControl2", "LeftEnd", "RightStart", "RightControl1",
        "RightControl2", "RightEnd"}},
      {"TkxEmbossEffect", {"Amount", "Width"}},
      {"TkxFillEffect", {"Color"}},
      {"TkxNormalBlendEffect", {}},
      {"TkxLineTransitionEffect", {"Progress", "FuzzyAmount"}},
      {"TkxSlideTransitionEffect", {"Progress"}},
      {"TkxPerspectiveTransformEffect", {}},
      {"TkxCropEffect", {}},
      {"TkxDirectionalBlurEffect", {"Angle", "BlurAmount"}},
  };
  for (const auto& [name, published] : rows) {
    SCOPED_TRACE(name);
    auto wrapper = MakeWrapper(name);
    ASSERT_NE(wrapper, nullptr);
    // An empty list means that the wrapper adds no properties of its own, and the test fails if
    // one appears.
    EXPECT_EQ(PublishedNames(*wrapper), published);
  }
  auto ripple = MakeWrapper("TkxRippleEffect");
  const TPropInfo* amplitude = FindPropInfo(*ripple, "Amplitude");
  const TPropInfo* frequency = FindPropInfo(*ripple, "Frequency");
  ASSERT_TRUE(amplitude && frequency);
  EXPECT_FLOAT_EQ(static_cast<float>(amplitude->GetFloat(*ripple)), 0.1f);
  EXPECT_EQ(frequency->GetFloat(*ripple), 70);
  // 150 is above the filter's maximum of 100. Reading the value through both the property and the
  // filter shows that the limited number is what gets stored, not a limit applied when reading.
  frequency->SetFloat(*ripple, 150);
  EXPECT_EQ(frequency->GetFloat(*ripple), 100);
  EXPECT_EQ(ripple->Filter()->GetValue("Frequency").AsDouble(), 100);

  auto fill = MakeWrapper("TkxFillEffect");
  const TPropInfo* color = FindPropInfo(*fill, "Color");
  ASSERT_NE(color, nullptr);
  EXPECT_EQ(color->Kind, TPropKind::Integer);
  // The colour reads back as a positive 64-bit number. If it were widened from a signed 32-bit
  // value, an alpha of 0x80 or more would make it negative and the comparison would fail.
  EXPECT_EQ(color->GetOrd(*fill), int64_t{0xFF203040});
  color->SetOrd(*fill, int64_t{0x80FF8000});
  EXPECT_EQ(color->GetOrd(*fill), int64_t{0x80FF8000});
}

// Each published property of every wrapper reads and writes its own parameter of the filter and
// no other (the properties hold the parameter's index, not its name).
TEST_F(EffectsTest, EveryPublishedPropertyReachesItsOwnParameter) {
  // With no classes registered the loop below would check nothing and the test would still pass.
  ASSERT_GT(kxLumoraEffectClassCount(), 0);
  for (int c = 0; c < kxLumoraEffectClassCount(); ++c) {
    const TClassInfo& cls = kxLumoraEffectClass(c);
    SCOPED_TRACE(cls.ClassName);
    auto wrapper = MakeWrapper(cls.ClassName);
    ASSERT_NE(wrapper, nullptr);
    TqfFilter& filter = *wrapper->Filter();
    // A copy of all parameters serves as the expected state. Each write updates one entry, so
    // earlier writes stay in the comparison and a later property that overwrites them is noticed.
    std::vector<TVariant> values;
    for (const TqfValueRec& rec : filter.Values)
      values.push_back(rec.Value);
    for (const TPropInfo& p : cls.Properties->Rows) {
      SCOPED_TRACE(p.Name);
      const int index = filter.IndexOf(p.Name);
      ASSERT_GE(index, 0);
      const TqfValueRec& rec = filter.Values[static_cast<size_t>(index)];
      TVariant expected;
      if (p.Kind == TPropKind::Float) {
        // A value strictly inside the range, unlike any default.
        const auto v = static_cast<float>(rec.Min.AsDouble() +
                                          (rec.Max.AsDouble() - rec.Min.AsDouble()) * 0.3125);
        p.SetFloat(*wrapper, v);
        EXPECT_EQ(static_cast<float>(p.GetFloat(*wrapper)), v);
        // The property takes a float while the filter holds a double, so the expected value is the
        // float widened and not the original double, which may differ in its last digits.
        expected = TVariant(static_cast<double>(v));
      } else {
        // The parameter's index is added so that two colours of one filter get different values;
        // with equal ones a swapped index would go unnoticed.
        const uint32_t v = 0x80123456u + static_cast<uint32_t>(index);
        p.SetOrd(*wrapper, int64_t{v});
        EXPECT_EQ(p.GetOrd(*wrapper), int64_t{v});
        // The filter keeps the colour as a signed 32-bit integer, so this expected value is
        // negative although the property above reads it as positive.
        expected = TVariant(static_cast<int>(v));
      }
      values[static_cast<size_t>(index)] = expected;
      // The whole list is compared after each write, since reading back through the same property
      // would also succeed if its setter and getter shared a wrong index.
      for (size_t i = 0; i < values.size(); ++i)
        EXPECT_EQ(filter.Values[i].Value, values[i]) << filter.Values[i].Name;
    }
  }
}

TEST_F(EffectsTest, AWrapperWithoutItsFilterDoesNothing) {
  // The class record is static so that it outlives the effect, which is built from it. Its name
  // leads to no registered filter.
  static const TClassInfo missing{"TkxNoSuchFilterEffect", &TkxLumoraEffect::Class,
                                  &TkxLumoraEffect::Properties, nullptr, nullptr};
  TkxLumoraEffect effect(nullptr, missing);
  EXPECT_EQ(effect.Filter(), nullptr);
  EXPECT_EQ(effect.GetFloatValue("Amplitude"), 0);
  effect.SetFloatValue("Amplitude", 1);
  TkxBitmap bmp(2, 2);
  bmp.Bits()[0] = 0xFF112233;
  // Reading gives 0, writing is ignored and processing leaves the bitmap as it is, so a wrapper
  // with a null filter can stay in a tree and be painted.
  effect.ProcessEffect(bmp.Canvas(), bmp, 1);
  EXPECT_EQ(bmp.Bits()[0], 0xFF112233u);
}

TEST_F(EffectsTest, FiltersRunOnlyWhenTheirObjectOrEffectChanged) {
  CountingHost host;
  TkxLayout root;
  root.SetBounds(0, 0, 80, 40);
  root.SetSceneHost(&host);
  TkxRectangle* left = AddBox(root, 0, 0, 30, 30, 0xFF2060A0);
  TkxRectangle* right = AddBox(root, 40, 0, 30, 30, 0xFFA06020);
  auto invert = MakeWrapper("TkxInvertEffect");
  auto ripple = MakeWrapper("TkxRippleEffect");
  left->AddObject(invert.get());
  right->AddObject(ripple.get());
  // The run count is shared by all wrappers and keeps growing across tests, so only differences
  // from this starting value mean anything.
  const int64_t start = TkxLumoraEffect::FilterRuns();
  auto first = Render(root, 80, 40);
  EXPECT_EQ(TkxLumoraEffect::FilterRuns() - start, 2);
  // The inverted box shows inverted: 0xFF2060A0 becomes 0xFFDF9F5F.
  EXPECT_EQ(first->ScanLine(15)[15], 0xFFDF9F5Fu);

  auto again = Render(root, 80, 40);
  EXPECT_EQ(TkxLumoraEffect::FilterRuns() - start, 2);
  EXPECT_TRUE(SamePixels(*first, *again));

  // Only the ripple's parameter changes, so the total rises by one to 3; a rise to 4 would mean
  // that the inverted box was processed again too.
  FindPropInfo(*ripple, "Amplitude")->SetFloat(*ripple, 0.5);
  Render(root, 80, 40);
  EXPECT_EQ(TkxLumoraEffect::FilterRuns() - start, 3);

  ripple->SetEnabled(false);
  auto plain = Render(root, 80, 40);
  EXPECT_EQ(TkxLumoraEffect::FilterRuns() - start, 3);
  // Column 55 lies in the right box, which spans 40 to 69. A disabled effect leaves the box to its
  // normal drawing, so its colour returns without a filter run.
  EXPECT_EQ(plain->ScanLine(15)[55], 0xFFA06020u);  // unprocessed again
  // The unique_ptrs own both effects, so they are taken out of the tree before they are destroyed.
  left->RemoveObject(invert.get());
  right->RemoveObject(ripple.get());
}

}  // namespace
