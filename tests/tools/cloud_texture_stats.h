// Measures a cloud noise picture resource and checks it against the texture's targets; usable
// on the generator's output and on the bytes embedded in a program alike.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

// Neighbour distances at which the autocorrelation is measured.
constexpr std::array<int, 4> kCloudLags{1, 4, 16, 64};
// Fractions of the pixels whose upper value is reported.
constexpr std::array<double, 5> kCloudLevels{0.01, 0.10, 0.50, 0.90, 0.99};

struct CloudChannelStats {
  double mean = 0;
  double sd = 0;
  std::array<int, 5> percentiles{};  // value at each of kCloudLevels
  int min = 0;
  int max = 0;
  // Correlation with the pixel kCloudLags[i] to the right (x) and below (y), wrapping around.
  std::array<double, 4> corr_x{};
  std::array<double, 4> corr_y{};
  // RMS difference between the last and the first column (row), over the mean RMS difference
  // between the other neighbouring columns (rows): 1 when the picture continues across the wrap.
  double seam_x = 0;
  double seam_y = 0;
};

struct CloudTextureStats {
  int width = 0;
  int height = 0;
  bool opaque = false;
  std::array<CloudChannelStats, 3> channels{};  // red, green, blue
  std::array<double, 3> cross_corr{};           // red-green, red-blue, green-blue
};

// Reads the picture resource (32-bit little-endian width and height, then B, G, R, A bytes per
// pixel) and measures it. Throws std::invalid_argument when the bytes are not such a resource
// or the picture is too small to measure (2 x 2 at least).
CloudTextureStats MeasureCloudTexture(std::span<const uint8_t> resource);

// A readable table of the figures, for failure messages and reports.
std::string DescribeCloudTexture(const CloudTextureStats& stats);

// GoogleTest expectations: opaque; per channel the mean, spread, percentiles and full range of
// values, the autocorrelation profile and seamless wrap; channels uncorrelated. Correlations
// are checked only at lags shorter than a quarter of the picture's side.
void ExpectCloudTextureTargets(const CloudTextureStats& stats);
