// Test-only reference sampling: smooth seamless pictures, a double-precision bilinear sampler
// with the device's texel centres and repeat addressing, and a pixel-by-pixel comparison of a
// filter's output with a formula written out in the test.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "qf_test_support.h"

// A copyable picture (test pictures are objects and cannot be copied).
struct TSampledImage {
  TSampledImage() = default;
  TSampledImage(int w, int h) : width(w), height(h), pixels(static_cast<size_t>(w) * h, 0) {}
  explicit TSampledImage(const TestPicture& p)
      : width(p.width), height(p.height), pixels(p.pixels) {}
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;
};

// A test picture holding the image's pixels.
inline std::unique_ptr<TestPicture> ToPicture(const TSampledImage& image) {
  auto p = std::make_unique<TestPicture>(image.width, image.height);
  p->pixels = image.pixels;
  return p;
}

struct TColorD {
  double c[4] = {};  // r, g, b, a in [0, 1], premultiplied like the pictures
};

inline TColorD UnpackColor(uint32_t w) {
  return {{((w >> 16) & 0xFF) / 255.0, ((w >> 8) & 0xFF) / 255.0, (w & 0xFF) / 255.0,
           (w >> 24) / 255.0}};
}

inline TColorD Lerp(const TColorD& a, const TColorD& b, double k) {
  TColorD r;
  for (int i = 0; i < 4; ++i)
    r.c[i] = a.c[i] + k * (b.c[i] - a.c[i]);
  return r;
}

// An opaque picture whose channels are smooth periodic waves: seamless under repeat
// addressing, so a wrong sample position shows as a wrong colour everywhere, including near
// the edges. `phase` makes a second, different picture.
inline TSampledImage SmoothPicture(int w, int h, double phase = 0) {
  TSampledImage p(w, h);
  constexpr double k2Pi = 2 * std::numbers::pi;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const double u = (x + 0.5) / w;
      const double v = (y + 0.5) / h;
      const auto level = [](double s) {
        return static_cast<uint32_t>(std::lround(127.5 + 127 * s));
      };
      const uint32_t r = level(std::sin(k2Pi * u + phase));
      const uint32_t g = level(std::cos(k2Pi * v + 2 * phase));
      const uint32_t b = level(std::sin(k2Pi * (u + v) + 3 * phase));
      p.pixels[static_cast<size_t>(y) * w + x] = 0xFF000000u | r << 16 | g << 8 | b;
    }
  return p;
}

// The picture with a transparent one-pixel ring, as the device uploads a padded input.
inline TSampledImage PaddedPicture(const TSampledImage& in) {
  TSampledImage p(in.width + 2, in.height + 2);
  for (int y = 0; y < in.height; ++y)
    for (int x = 0; x < in.width; ++x)
      p.pixels[static_cast<size_t>(y + 1) * p.width + x + 1] =
          in.pixels[static_cast<size_t>(y) * in.width + x];
  return p;
}

// Bilinear sample at (u, v): texel centres at (i + 0.5) / size, repeat addressing.
inline TColorD Sample(const TSampledImage& p, double u, double v) {
  const auto tap = [](double t, int size, int& i0, int& i1, double& f) {
    const double x = (t - std::floor(t)) * size - 0.5;
    const double fl = std::floor(x);
    f = x - fl;
    i0 = static_cast<int>(fl);
    i0 = (i0 % size + size) % size;
    i1 = (i0 + 1) % size;
  };
  int x0, x1, y0, y1;
  double fx, fy;
  tap(u, p.width, x0, x1, fx);
  tap(v, p.height, y0, y1, fy);
  const auto at = [&](int x, int y) {
    return UnpackColor(p.pixels[static_cast<size_t>(y) * p.width + x]);
  };
  return Lerp(Lerp(at(x0, y0), at(x1, y0), fx), Lerp(at(x0, y1), at(x1, y1), fx), fy);
}

// The expected colour at texture coordinate (u, v) of an output pixel, or nothing where the
// formula sits on a discontinuity and either side is right.
using TReference = std::function<std::optional<TColorD>(double u, double v)>;

// Compares every pixel of `out` (w x h, texture coordinates ((x + bias) * sx, ...)) with the
// reference; channels may differ by `tolerance` levels. Reports the first few mismatches and
// returns how many pixels were compared.
inline int ExpectMatchesReference(const TSampledImage& out, const TReference& ref, int tolerance,
                                  double bias = 0.5, int pad = 0) {
  int compared = 0;
  int reported = 0;
  for (int y = 0; y < out.height; ++y)
    for (int x = 0; x < out.width; ++x) {
      const double u = (x + bias) / (out.width + 2 * pad);
      const double v = (y + bias) / (out.height + 2 * pad);
      const std::optional<TColorD> want = ref(u, v);
      if (!want) continue;
      ++compared;
      const TColorD got = UnpackColor(out.pixels[static_cast<size_t>(y) * out.width + x]);
      for (int k = 0; k < 4; ++k) {
        const double e = std::lround(std::clamp(want->c[k], 0.0, 1.0) * 255);
        const double g = std::lround(got.c[k] * 255);
        if (std::fabs(e - g) > tolerance && reported < 5) {
          ++reported;
          ADD_FAILURE() << "pixel (" << x << ", " << y << ") channel " << k << ": expected " << e
                        << ", got " << g;
        }
      }
    }
  return compared;
}

// Largest channel difference, in levels, between two pictures of the same size.
inline int MaxDifference(const TSampledImage& a, const TSampledImage& b) {
  EXPECT_EQ(a.width, b.width);
  EXPECT_EQ(a.height, b.height);
  return MaxChannelDifference(a.pixels, b.pixels);
}
