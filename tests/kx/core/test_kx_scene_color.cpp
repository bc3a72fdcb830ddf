// Colour helpers: the fast integer forms against the floating-point definition, over every input.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "kx/core/kx_scene_color.h"

namespace {

// The definitions in exact arithmetic: trunc(channel * alpha / 255), and its inverse
// ceil(channel * 255 / alpha) capped at 255.
TkxColor premultiply_reference(TkxColor c) {
  const uint32_t a = c >> 24;
  auto ch = [&](int shift) { return (((c >> shift) & 0xFF) * a / 255) << shift; };
  return a << 24 | ch(16) | ch(8) | ch(0);
}

TkxColor unpremultiply_reference(TkxColor c) {
  const uint32_t a = c >> 24;
  if (a == 0) return 0;
  auto ch = [&](int shift) {
    return std::min((((c >> shift) & 0xFF) * 255 + a - 1) / a, 255u) << shift;
  };
  return a << 24 | ch(16) | ch(8) | ch(0);
}

TEST(Color, PremultiplyAndUnpremultiplyMatchTheirDefinitionForEveryChannelAndAlpha) {
  // Channel values in every position, so a carry between channels would show.
  for (uint32_t a = 0; a < 256; ++a) {
    for (uint32_t v = 0; v < 256; ++v) {
      const TkxColor c = a << 24 | v << 16 | (255 - v) << 8 | (v * 7 & 0xFF);
      ASSERT_EQ(PremultiplyColor(c), premultiply_reference(c)) << std::hex << c;
      ASSERT_EQ(UnpremultiplyColor(c), unpremultiply_reference(c)) << std::hex << c;
    }
  }
}

// Every valid premultiplied channel comes back unchanged from its straight form, so that
// pictures saved, loaded and saved again (or passed through identity filters) never drift; the
// straight value is the smallest that does, so straight values that survive a premultiplication
// survive the whole trip too.
TEST(Color, PremultipliedToStraightAndBackIsTheIdentityForEveryChannelAndAlpha) {
  for (uint32_t a = 1; a < 256; ++a) {
    for (uint32_t p = 0; p <= a; ++p) {
      const TkxColor c = a << 24 | p << 16 | (a - p) << 8 | p / 2;
      const TkxColor straight = UnpremultiplyColor(c);
      ASSERT_EQ(PremultiplyColor(straight), c) << std::hex << c << " -> " << straight;
      const uint32_t s = (straight >> 16) & 0xFF;
      if (s > 0) {
        ASSERT_NE(PremultiplyColor(a << 24 | (s - 1) << 16) >> 16 & 0xFF, p)
            << "a smaller straight value gives " << p << " at alpha " << a;
      }
    }
  }
  // The straight pixel of the report, at alpha 254: one save used to make it (199, 99, 16).
  const TkxColor once = UnpremultiplyColor(PremultiplyColor(0xFEC86411u));
  EXPECT_EQ(once, 0xFEC86411u);
}

TEST(Color, UnpremultiplyCapsColourAboveAlphaAtFullIntensity) {
  struct Case {
    TkxColor in, out;
    const char* why;
  } const cases[] = {
      // An opaque grey turned into alpha by a mask filter: 413 and 256 would wrap to 157 and 0.
      {0x72727272u, 0x72FFFFFFu, "colour above alpha"},
      {0xFEFFCE18u, 0xFEFFCF19u, "red 255 at alpha 254: 256 would wrap to 0"},
      {0x80FF0040u, 0x80FF0080u, "one channel far above alpha, the others untouched"},
      {0x80808080u, 0x80FFFFFFu, "colour equal to alpha is white"},
      {0x00FF00FFu, 0x00000000u, "alpha 0 gives transparent black"},
      {0xFF123456u, 0xFF123456u, "alpha 255 keeps the colour"},
      {0x01010001u, 0x01FF00FFu, "alpha 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(UnpremultiplyColor(c.in), c.out) << std::hex << UnpremultiplyColor(c.in);
    TkxColor block = c.in;
    UnpremultiplyPixels(&block, &block, 1);
    EXPECT_EQ(block, c.out);
  }
}

TEST(Color, BlockFormsEqualTheScalarOnes) {
  std::vector<TkxColor> src(1000), pre(1000), un(1000);
  uint32_t x = 12345;
  for (auto& c : src)
    c = x = x * 1664525u + 1013904223u;
  PremultiplyPixels(src.data(), pre.data(), src.size());
  UnpremultiplyPixels(src.data(), un.data(), src.size());
  for (size_t i = 0; i < src.size(); ++i) {
    ASSERT_EQ(pre[i], PremultiplyColor(src[i]));
    ASSERT_EQ(un[i], UnpremultiplyColor(src[i]));
  }
}

TEST(Color, MakeColor) {
  EXPECT_EQ(MakeColor(0x80112233u, 1.0f), 0x80112233u);
  EXPECT_EQ(MakeColor(0x80112233u, 2.0f), 0x80112233u);
  EXPECT_EQ(MakeColor(0xFF112233u, 0.5f), 0x7F112233u);  // 127.5 truncates
  EXPECT_EQ(MakeColor(0xFF112233u, 0.0f), 0x00112233u);
  EXPECT_EQ(MakeColor(0xFF112233u, -1.0f), 0x00112233u);
  EXPECT_EQ(MakeColor(0x11, 0x22, 0x33, 0x44), 0x44112233u);
  EXPECT_EQ(PremultiplyColor(0x80640000u), 0x80320000u);  // 100 * 128 / 255 = 50.2
}

}  // namespace
