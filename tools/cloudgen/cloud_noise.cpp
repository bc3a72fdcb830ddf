// Cloud noise as a sum of periodically blurred white noises, remapped to fixed percentiles.
#include "tools/cloudgen/cloud_noise.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <stdexcept>
#include <string>

namespace {

// One octave of the field: white noise blurred by a Gaussian of the given width (pixels),
// carrying the given share of the field's variance. Independent octaves add their
// autocorrelations, each exp(-d^2 / (4 sigma^2)), so these shares give a correlation of about
// 0.995 at 1 pixel, 0.95 at 4, 0.6 at 16 and 0 at 64: nearly all variance in blobs a few dozen
// pixels wide, with a little fine grain on top.
struct Octave {
  double sigma;
  double share;
};
constexpr std::array<Octave, 3> kOctaves{{
    {1.25, 0.0205},
    {5.25, 0.0305},
    {11.75, 0.949},
}};

// Where each channel's values fall: the value below which 1, 10, 50, 90 and 99 % of the pixels
// lie. The lowest pixel becomes 0 and the highest 255, so every channel spans the full range.
// Red's points give a mean of about 126 and a spread of about 36; green and blue are red's shape
// narrowed to a spread of 34, green around 126 and blue around 124.
constexpr std::array<double, 5> kLevels{0.01, 0.10, 0.50, 0.90, 0.99};
struct ChannelSpread {
  std::array<double, 5> values;
};
constexpr std::array<ChannelSpread, 3> kChannels{{
    {{39, 80, 126, 171, 208}},  // red
    {{44, 83, 126, 168, 203}},  // green
    {{42, 81, 124, 166, 201}},  // blue
}};
constexpr std::array<int, 3> kChannelShift{16, 8, 0};

// splitmix64: tiny, fast and fully specified, so the texture never depends on a standard
// library's random engines or distributions.
class SplitMix64 {
 public:
  explicit SplitMix64(uint64_t state) : state_(state) {}
  uint64_t Next() {
    uint64_t z = (state_ += 0x9e3779b97f4a7c15ull);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
  }
  // Uniform in [-1, 1) on a grid of 2^-23: exact in a float.
  float NextSigned() { return static_cast<float>(Next() >> 40) * 0x1p-23f - 1.0f; }

 private:
  uint64_t state_;
};

// A Gaussian folded onto a circle of n pixels, kept as the offsets (0..n-1) that carry weight.
// Folding makes the blur periodic, which is what lets the picture tile; for small n the tails
// wrap around more than once and still add up correctly.
struct PeriodicKernel {
  std::vector<int> offsets;
  std::vector<float> weights;
  double sum_of_squares = 0;  // the variance gain of one blur pass on white noise
};

PeriodicKernel MakePeriodicKernel(double sigma, int n) {
  const int radius = static_cast<int>(std::ceil(4 * sigma));
  std::vector<double> folded(static_cast<size_t>(n), 0.0);
  double total = 0;
  for (int k = -radius; k <= radius; ++k) {
    const double w = std::exp(-0.5 * k * k / (sigma * sigma));
    folded[static_cast<size_t>(((k % n) + n) % n)] += w;
    total += w;
  }
  PeriodicKernel kernel;
  for (int i = 0; i < n; ++i) {
    const double w = folded[static_cast<size_t>(i)] / total;
    if (w == 0) continue;
    kernel.offsets.push_back(i);
    kernel.weights.push_back(static_cast<float>(w));
    kernel.sum_of_squares += w * w;
  }
  return kernel;
}

// Planes and rows reused by every octave and channel of one picture.
struct Workspace {
  explicit Workspace(int n)
      : n(n),
        noise(static_cast<size_t>(n) * n),
        blurred(static_cast<size_t>(n) * n),
        row(2 * static_cast<size_t>(n)) {}
  int n;
  std::vector<float> noise;    // white noise, then its horizontal blur
  std::vector<float> blurred;  // the fully blurred octave
  std::vector<float> row;      // one row written twice, so wrapped reads are contiguous
};

// Circular convolution of ws.noise with the kernel along rows, in place, then along columns
// into ws.blurred. The inner loops run over contiguous pixels so the compiler vectorises them.
void BlurPeriodic(Workspace& ws, const PeriodicKernel& kernel) {
  const size_t n = static_cast<size_t>(ws.n);
  const size_t taps = kernel.offsets.size();
  for (size_t y = 0; y < n; ++y) {
    float* line = ws.noise.data() + y * n;
    std::copy(line, line + n, ws.row.data());
    std::copy(line, line + n, ws.row.data() + n);
    std::fill(line, line + n, 0.0f);
    for (size_t t = 0; t < taps; ++t) {
      const float w = kernel.weights[t];
      const float* src = ws.row.data() + kernel.offsets[t];
      for (size_t x = 0; x < n; ++x)
        line[x] += w * src[x];
    }
  }
  std::fill(ws.blurred.begin(), ws.blurred.end(), 0.0f);
  for (size_t y = 0; y < n; ++y) {
    float* out = ws.blurred.data() + y * n;
    for (size_t t = 0; t < taps; ++t) {
      const float w = kernel.weights[t];
      const float* src = ws.noise.data() + ((y + static_cast<size_t>(kernel.offsets[t])) % n) * n;
      for (size_t x = 0; x < n; ++x)
        out[x] += w * src[x];
    }
  }
}

// Each channel and octave draws from its own stream, so changing one never shifts another.
uint64_t StreamSeed(uint64_t seed, size_t channel, size_t octave) {
  return SplitMix64(seed ^ (0x100 * (channel + 1) + octave)).Next();
}

// The field value at a fraction of the way through the sorted pixels: the pixels below the
// returned value are that fraction of all pixels.
float FieldQuantile(std::vector<float>& scratch, double fraction) {
  const size_t last = scratch.size() - 1;
  const size_t k = std::min(last, static_cast<size_t>(std::llround(fraction * scratch.size())));
  std::nth_element(scratch.begin(), scratch.begin() + static_cast<std::ptrdiff_t>(k),
                   scratch.end());
  return scratch[k];
}

// Monotone piecewise-linear remap through the field's own quantiles: exact percentiles, and
// neighbouring pixels stay neighbouring values, so the smoothness survives.
void RemapToChannel(const std::vector<float>& field, std::vector<float>& scratch,
                    const ChannelSpread& spread, int shift, std::vector<uint32_t>& pixels) {
  constexpr size_t kKnots = kLevels.size() + 2;
  std::array<double, kKnots> from{};
  std::array<double, kKnots> to{};
  scratch = field;
  const auto [lo, hi] = std::minmax_element(scratch.begin(), scratch.end());
  from.front() = *lo;
  from.back() = *hi;
  to.front() = 0;
  to.back() = 255;
  for (size_t i = 0; i < kLevels.size(); ++i) {
    from[i + 1] = FieldQuantile(scratch, kLevels[i]);
    to[i + 1] = spread.values[i];
  }
  for (size_t p = 0; p < field.size(); ++p) {
    const double v = field[p];
    // The extremes first: in a tiny picture the outer quantiles may coincide with them.
    if (v <= from.front() || v >= from.back()) {
      pixels[p] |= (v <= from.front() ? 0u : 255u) << shift;
      continue;
    }
    size_t seg = 0;
    while (seg + 2 < kKnots && v > from[seg + 1])
      ++seg;
    const double span = from[seg + 1] - from[seg];
    // Equal knots happen only in tiny pictures; their pixels take the knot's value.
    const double t = span > 0 ? std::clamp((v - from[seg]) / span, 0.0, 1.0) : 0.0;
    const double out = to[seg] + t * (to[seg + 1] - to[seg]);
    const auto level = static_cast<uint32_t>(std::clamp(std::lround(out), 0L, 255L));
    pixels[p] |= level << shift;
  }
}

}  // namespace

std::vector<uint32_t> GenerateCloudNoise(int size, uint64_t seed) {
  if (size < 1 || size > kCloudNoiseMaxSize) {
    throw std::invalid_argument("cloud noise size " + std::to_string(size) + " is outside 1.." +
                                std::to_string(kCloudNoiseMaxSize));
  }
  const size_t count = static_cast<size_t>(size) * size;
  std::vector<uint32_t> pixels(count, 0xff000000u);
  Workspace ws(size);
  std::vector<float> field(count);
  std::vector<float> scratch;
  std::array<PeriodicKernel, kOctaves.size()> kernels;
  for (size_t o = 0; o < kOctaves.size(); ++o)
    kernels[o] = MakePeriodicKernel(kOctaves[o].sigma, size);

  for (size_t c = 0; c < kChannels.size(); ++c) {
    std::fill(field.begin(), field.end(), 0.0f);
    for (size_t o = 0; o < kOctaves.size(); ++o) {
      SplitMix64 rng(StreamSeed(seed, c, o));
      for (float& v : ws.noise)
        v = rng.NextSigned();
      BlurPeriodic(ws, kernels[o]);
      // Uniform noise on [-1, 1) has variance 1/3; the two blur passes multiply it by the
      // kernel's sum of squares each. Scaling by the expected (not the measured) variance keeps
      // the octaves' shares fixed whatever the seed.
      const double variance = kernels[o].sum_of_squares * kernels[o].sum_of_squares / 3.0;
      const auto gain = static_cast<float>(std::sqrt(kOctaves[o].share / variance));
      for (size_t p = 0; p < count; ++p)
        field[p] += gain * ws.blurred[p];
    }
    RemapToChannel(field, scratch, kChannels[c], kChannelShift[c], pixels);
  }
  return pixels;
}

std::vector<uint8_t> EncodePictureResource(int width, int height,
                                           const std::vector<uint32_t>& pixels) {
  if (width < 0 || height < 0 ||
      static_cast<uint64_t>(width) * static_cast<uint64_t>(height) != pixels.size()) {
    throw std::invalid_argument("picture of " + std::to_string(width) + " x " +
                                std::to_string(height) + " does not hold " +
                                std::to_string(pixels.size()) + " pixels");
  }
  std::vector<uint8_t> bytes;
  bytes.reserve(8 + 4 * pixels.size());
  const auto put32 = [&bytes](uint32_t v) {
    for (int i = 0; i < 4; ++i)
      bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  put32(static_cast<uint32_t>(width));
  put32(static_cast<uint32_t>(height));
  for (uint32_t p : pixels)
    put32(p);
  return bytes;
}
