// Test support for the filter catalogue: a fixture with the effects library on the CPU device,
// pictures made in code, a bilinear reference sampler and per-channel comparisons.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "qf/arb/qf_arb.h"
#include "qf/qf_filter_rows.h"
#include "qf/qf_shader_cpu.h"
#include "qf_test_support.h"

inline uint32_t argb(int a, int r, int g, int b) {
  return static_cast<uint32_t>(a) << 24 | static_cast<uint32_t>(r) << 16 |
         static_cast<uint32_t>(g) << 8 | static_cast<uint32_t>(b);
}

// A colour with channels as reals, 0 to 1 for a stored pixel.
struct TRGBA {
  double R = 0, G = 0, B = 0, A = 0;
  TRGBA operator+(const TRGBA& o) const { return {R + o.R, G + o.G, B + o.B, A + o.A}; }
  TRGBA operator*(double k) const { return {R * k, G * k, B * k, A * k}; }
};

inline TRGBA rgba_of(uint32_t p) {
  return {((p >> 16) & 0xFF) / 255.0, ((p >> 8) & 0xFF) / 255.0, (p & 0xFF) / 255.0,
          (p >> 24) / 255.0};
}

// Stores a colour as the device does: each channel clamped to [0, 1], times 255, rounded.
inline uint32_t pack(const TRGBA& c) {
  auto q = [](double v) {
    return static_cast<int>(std::lround(std::clamp(std::isnan(v) ? 0.0 : v, 0.0, 1.0) * 255));
  };
  return argb(q(c.A), q(c.R), q(c.G), q(c.B));
}

inline std::string hex(uint32_t p) {
  char text[16];
  std::snprintf(text, sizeof text, "%08X", p);
  return text;
}

#define EXPECT_PIXEL_NEAR(actual, expected, tolerance)            \
  EXPECT_LE(ChannelDifference((actual), (expected)), (tolerance)) \
      << "actual " << hex(actual) << ", expected " << hex(expected)

// Pixels of a picture as plain values, for inputs made in code and copies of outputs.
struct TImage {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;
  uint32_t at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

inline TImage make_picture(int w, int h, const std::function<uint32_t(int, int)>& f) {
  TImage pic{w, h, std::vector<uint32_t>(static_cast<size_t>(w) * h)};
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      pic.pixels[static_cast<size_t>(y) * w + x] = f(x, y);
  return pic;
}

inline TImage uniform_picture(int w, int h, uint32_t colour) {
  return make_picture(w, h, [=](int, int) { return colour; });
}

// Random well-formed premultiplied pixels (colour at most alpha); opaque when asked.
inline TImage random_picture(int w, int h, uint32_t seed, bool opaque = true) {
  std::mt19937 rng(seed);
  return make_picture(w, h, [&](int, int) {
    const int a = opaque ? 255 : static_cast<int>(rng() % 256);
    auto c = [&] { return a == 0 ? 0 : static_cast<int>(rng() % (a + 1)); };
    const int r = c(), g = c(), b = c();
    return argb(a, r, g, b);
  });
}

// Bilinear sample with repeating addressing, texel centres at (i + 0.5) / size and weights in
// 1/256 steps, as texture units (and the CPU device) filter.
inline TRGBA sample(const TImage& pic, double u, double v) {
  auto taps = [](double t, int size, int& i0, int& i1, double& w) {
    const double f = t - std::floor(t);
    const double pos = std::nearbyint((f * size - 0.5) * 256) / 256;
    const double fl = std::floor(pos);
    w = pos - fl;
    i0 = ((static_cast<int>(fl) % size) + size) % size;
    i1 = (i0 + 1) % size;
  };
  int x0, x1, y0, y1;
  double wx, wy;
  taps(u, pic.width, x0, x1, wx);
  taps(v, pic.height, y0, y1, wy);
  return rgba_of(pic.at(x0, y0)) * ((1 - wx) * (1 - wy)) +
         rgba_of(pic.at(x1, y0)) * (wx * (1 - wy)) + rgba_of(pic.at(x0, y1)) * ((1 - wx) * wy) +
         rgba_of(pic.at(x1, y1)) * (wx * wy);
}

// Texture coordinate of the centre of pixel (x, y) of a w x h output.
inline double centre(int i, int size) {
  return (i + 0.5) / size;
}

// The filter catalogue on the CPU device: the fixture registers the test adapter, starts the
// effects library on the CPU device and takes everything down again.
class CatalogueTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterAdapter(&adapter);
    StartLibraryOnCPU();
  }
  void TearDown() override { qfShutdown(); }

  static std::unique_ptr<TqfFilter> create(const char* name) {
    std::unique_ptr<TqfFilter> filter = CreateFilterByName(name);
    EXPECT_NE(filter, nullptr) << name;
    return filter;
  }

  // Runs the filter on `input` (and `target`, when given) and returns a copy of its output;
  // an empty image when it produced none.
  static TImage run(TqfFilter& filter, const TImage& input, const TImage* target = nullptr) {
    TestPicture in(input.width, input.height);
    in.pixels = input.pixels;
    TestPicture tgt(target ? target->width : 0, target ? target->height : 0);
    if (target) {
      tgt.pixels = target->pixels;
      filter.SetBitmap("Target", &tgt);
    }
    filter.SetBitmap("Input", &in);
    auto* out = dynamic_cast<TestPicture*>(filter.GetBitmap("Output"));
    filter.SetBitmap("Input", nullptr);
    if (target) filter.SetBitmap("Target", nullptr);
    return out ? TImage{out->width, out->height, out->pixels} : TImage{};
  }

  TestPictureAdapter adapter;
};
