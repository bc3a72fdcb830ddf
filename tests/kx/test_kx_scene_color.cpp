// Colour helpers: the fast integer forms against the floating-point definition, over every input.
#include <gtest/gtest.h>

#include <vector>

#include "kx/kx_scene_color.h"

namespace {

// The definitions in exact arithmetic: with k = alpha / 255, trunc(channel * k) and
// trunc(channel / k), the latter kept to 8 bits.
TkxColor premultiply_reference(TkxColor c) {
  const uint32_t a = c >> 24;
  auto ch = [&](int shift) { return (((c >> shift) & 0xFF) * a / 255) << shift; };
  return a << 24 | ch(16) | ch(8) | ch(0);
}

TkxColor unpremultiply_reference(TkxColor c) {
  const uint32_t a = c >> 24;
  if (a == 0) return 0;
  auto ch = [&](int shift) { return ((((c >> shift) & 0xFF) * 255 / a) & 0xFF) << shift; };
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
