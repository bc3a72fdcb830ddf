// Statistics of a cloud noise picture resource and the expectations the texture must meet.
#include "tests/tools/cloud_texture_stats.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <vector>

namespace {

// A resource is checked against its header, split into one plane of doubles per colour, and each
// plane is measured for spread, autocorrelation and seam before the planes are correlated with
// each other. The resulting figures can be printed as a table or held against the targets below.
// Channels run red, green, blue throughout, and targets, names and results are matched by index
// alone. The percentile and correlation targets likewise follow the order of kCloudLevels and
// kCloudLags.
struct ChannelTarget {
  const char* name;
  double mean;
  double sd;
  std::array<int, 5> percentiles;
};
// Red's figures are the texture's stated spread; green and blue share its shape with a spread
// of 34 around 126 and 124.
constexpr std::array<ChannelTarget, 3> kTargets{{
    {"red", 126, 36, {39, 80, 126, 171, 208}},
    {"green", 126, 34, {44, 83, 126, 168, 203}},
    {"blue", 124, 34, {42, 81, 124, 166, 201}},
}};
// Tolerances are in channel levels of 0 to 255, so a red mean from 123 to 129 passes.
constexpr double kMeanTolerance = 3;
constexpr double kSdTolerance = 3;
constexpr int kPercentileTolerance = 4;

struct CorrelationTarget {
  double value;
  double tolerance;
};
// One entry per lag of 1, 4, 16 and 64 pixels: at 16 a correlation from 0.5 to 0.7 passes.
constexpr std::array<CorrelationTarget, kCloudLags.size()> kCorrelationTargets{{
    {0.995, 0.004},
    {0.95, 0.03},
    {0.6, 0.1},
    {0.0, 0.1},
}};
constexpr double kCrossCorrelationLimit = 0.1;
// A picture that does not wrap shows a jump at the seam many times the usual neighbour
// difference; a wrapping one sits within the spread of the interior pairs.
constexpr double kSeamLow = 0.75;
constexpr double kSeamHigh = 1.33;

// Building the value from bytes makes it independent of the host's byte order and alignment: 0, 2,
// 0, 0 gives 512. Each byte is widened to unsigned first, so that a high last byte does not shift
// into a sign bit. The caller must ensure that four bytes are there.
uint32_t read32(std::span<const uint8_t> bytes, size_t at) {
  return static_cast<uint32_t>(bytes[at]) | static_cast<uint32_t>(bytes[at + 1]) << 8 |
         static_cast<uint32_t>(bytes[at + 2]) << 16 | static_cast<uint32_t>(bytes[at + 3]) << 24;
}

// One channel as doubles, row by row.
struct Plane {
  int w;
  int h;
  std::vector<double> v;
  // The cast comes before the multiplication, so the index is computed in size_t. Coordinates are
  // not checked; callers wrap them first.
  double at(int x, int y) const { return v[static_cast<size_t>(y) * w + x]; }
};

// Pearson correlation in two passes, means first and then the centred products. Both vectors must
// have the same length, as the first one's size bounds the loops. For {0, 2} and {4, 8} the sums
// are 4, 2 and 8, giving 4 / sqrt(16) = 1.
double correlation(const std::vector<double>& a, const std::vector<double>& b) {
  const double n = static_cast<double>(a.size());
  double ma = 0, mb = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    ma += a[i];
    mb += b[i];
  }
  ma /= n;
  mb /= n;
  double sab = 0, saa = 0, sbb = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    sab += (a[i] - ma) * (b[i] - mb);
    saa += (a[i] - ma) * (a[i] - ma);
    sbb += (b[i] - mb) * (b[i] - mb);
  }
  // A flat channel has no variance; 0 is returned instead of dividing by zero.
  return saa > 0 && sbb > 0 ? sab / std::sqrt(saa * sbb) : 0;
}

// Correlation of the plane with itself shifted by (dx, dy) on the torus.
double wrapped_autocorrelation(const Plane& p, int dx, int dy) {
  std::vector<double> shifted(p.v.size());
  for (int y = 0; y < p.h; ++y) {
    for (int x = 0; x < p.w; ++x) {
      // At width 512, x = 510 with a shift of 4 reads column 2. Shifts must not be negative,
      // because % would keep the sign.
      shifted[static_cast<size_t>(y) * p.w + x] = p.at((x + dx) % p.w, (y + dy) % p.h);
    }
  }
  return correlation(p.v, shifted);
}

// RMS difference between line i and line i + 1 (columns when across_x, rows otherwise), for
// every i; the last entry is the pair across the wrap.
std::vector<double> neighbour_line_rms(const Plane& p, bool across_x) {
  const int lines = across_x ? p.w : p.h;
  const int length = across_x ? p.h : p.w;
  std::vector<double> rms(static_cast<size_t>(lines));
  for (int i = 0; i < lines; ++i) {
    // For the last line this gives 0, which makes the final entry the seam.
    const int j = (i + 1) % lines;
    double sum = 0;
    for (int k = 0; k < length; ++k) {
      const double d = across_x ? p.at(i, k) - p.at(j, k) : p.at(k, i) - p.at(k, j);
      sum += d * d;
    }
    rms[static_cast<size_t>(i)] = std::sqrt(sum / length);
  }
  return rms;
}

// Needs at least two lines, or the division by the number of interior pairs would be by zero.
// MeasureCloudTexture refuses smaller pictures for that reason.
double seam_ratio(const Plane& p, bool across_x) {
  const std::vector<double> rms = neighbour_line_rms(p, across_x);
  double interior = 0;
  for (size_t i = 0; i + 1 < rms.size(); ++i)
    interior += rms[i];
  interior /= static_cast<double>(rms.size() - 1);
  // With a flat interior, a flat seam counts as perfect, and a jump gives infinity, which fails
  // the upper limit.
  if (interior == 0) return rms.back() == 0 ? 1 : INFINITY;
  return rms.back() / interior;
}

CloudChannelStats measure_channel(const Plane& p) {
  CloudChannelStats s;
  const double n = static_cast<double>(p.v.size());
  for (double v : p.v)
    s.mean += v;
  s.mean /= n;
  for (double v : p.v)
    s.sd += (v - s.mean) * (v - s.mean);
  s.sd = std::sqrt(s.sd / n);
  // Sorting works on a copy because the correlation and seam steps below need the pixels in their
  // places.
  std::vector<double> sorted = p.v;
  std::sort(sorted.begin(), sorted.end());
  for (size_t i = 0; i < kCloudLevels.size(); ++i) {
    // The position is rounded down: in 262144 pixels the 1 % level reads sorted entry 2621. The
    // clamp keeps a level of 1 inside the vector.
    const auto k = static_cast<size_t>(kCloudLevels[i] * n);
    s.percentiles[i] = static_cast<int>(sorted[std::min(k, sorted.size() - 1)]);
  }
  s.min = static_cast<int>(sorted.front());
  s.max = static_cast<int>(sorted.back());
  for (size_t i = 0; i < kCloudLags.size(); ++i) {
    // Lags wrap on small pictures: at width 4 a lag of 16 becomes 0 and compares the plane with
    // itself.
    s.corr_x[i] = wrapped_autocorrelation(p, kCloudLags[i] % p.w, 0);
    s.corr_y[i] = wrapped_autocorrelation(p, 0, kCloudLags[i] % p.h);
  }
  s.seam_x = seam_ratio(p, true);
  s.seam_y = seam_ratio(p, false);
  return s;
}

}  // namespace

CloudTextureStats MeasureCloudTexture(std::span<const uint8_t> resource) {
  if (resource.size() < 8) throw std::invalid_argument("picture resource shorter than its header");
  // Read as signed, so a size of 0xffffffff becomes -1 and the next check refuses it.
  const auto width = static_cast<int32_t>(read32(resource, 0));
  const auto height = static_cast<int32_t>(read32(resource, 4));
  if (width < 2 || height < 2) throw std::invalid_argument("picture too small to measure");
  const uint64_t pixels = static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
  // The remainder has its own test because the division drops it: 65 bytes would pass as 16
  // pixels. Both run before the planes are allocated, so a false header cannot ask for huge
  // buffers.
  if ((resource.size() - 8) / 4 != pixels || (resource.size() - 8) % 4 != 0) {
    throw std::invalid_argument("picture resource size does not match its width and height");
  }
  CloudTextureStats stats;
  stats.width = width;
  stats.height = height;
  stats.opaque = true;
  std::array<Plane, 3> planes;
  for (Plane& p : planes)
    p = Plane{width, height, std::vector<double>(pixels)};
  for (size_t i = 0; i < pixels; ++i) {
    const size_t at = 8 + 4 * i;
    // Byte order in the resource: blue, green, red, alpha.
    planes[2].v[i] = resource[at];
    planes[1].v[i] = resource[at + 1];
    planes[0].v[i] = resource[at + 2];
    // A single alpha other than 255 makes this false for good.
    stats.opaque = stats.opaque && resource[at + 3] == 255;
  }
  for (size_t c = 0; c < planes.size(); ++c)
    stats.channels[c] = measure_channel(planes[c]);
  stats.cross_corr = {correlation(planes[0].v, planes[1].v), correlation(planes[0].v, planes[2].v),
                      correlation(planes[1].v, planes[2].v)};
  return stats;
}

std::string DescribeCloudTexture(const CloudTextureStats& stats) {
  std::string out;
  char line[256];
  std::snprintf(line, sizeof line, "%d x %d, %s; cross correlation rg %.3f rb %.3f gb %.3f\n",
                stats.width, stats.height, stats.opaque ? "opaque" : "NOT opaque",
                stats.cross_corr[0], stats.cross_corr[1], stats.cross_corr[2]);
  out += line;
  for (size_t c = 0; c < stats.channels.size(); ++c) {
    const CloudChannelStats& s = stats.channels[c];
    // The format spells out five percentiles and four lags, so it must grow along with
    // kCloudLevels or kCloudLags.
    std::snprintf(line, sizeof line,
                  "%-5s mean %.2f sd %.2f p1/10/50/90/99 %d %d %d %d %d range %d..%d\n"
                  "      corr x %.4f %.4f %.4f %.4f  y %.4f %.4f %.4f %.4f  seam x %.3f y %.3f\n",
                  kTargets[c].name, s.mean, s.sd, s.percentiles[0], s.percentiles[1],
                  s.percentiles[2], s.percentiles[3], s.percentiles[4], s.min, s.max, s.corr_x[0],
                  s.corr_x[1], s.corr_x[2], s.corr_x[3], s.corr_y[0], s.corr_y[1], s.corr_y[2],
                  s.corr_y[3], s.seam_x, s.seam_y);
    out += line;
  }
  return out;
}

void ExpectCloudTextureTargets(const CloudTextureStats& stats) {
  // Attaches the whole table of figures to every failure reported below.
  SCOPED_TRACE(DescribeCloudTexture(stats));
  EXPECT_TRUE(stats.opaque);
  for (size_t c = 0; c < kTargets.size(); ++c) {
    const ChannelTarget& target = kTargets[c];
    const CloudChannelStats& s = stats.channels[c];
    SCOPED_TRACE(target.name);
    EXPECT_NEAR(s.mean, target.mean, kMeanTolerance);
    EXPECT_NEAR(s.sd, target.sd, kSdTolerance);
    for (size_t i = 0; i < kCloudLevels.size(); ++i) {
      EXPECT_NEAR(s.percentiles[i], target.percentiles[i], kPercentileTolerance)
          << "at " << kCloudLevels[i] * 100 << " %";
    }
    EXPECT_EQ(s.min, 0);
    EXPECT_EQ(s.max, 255);
    for (size_t i = 0; i < kCloudLags.size(); ++i) {
      const CorrelationTarget& want = kCorrelationTargets[i];
      // At 512 pixels lag 64 is checked (256 < 512), at 256 it is not. On a side of 100 a shift of
      // 64 is really a distance of 36 the other way round.
      if (4 * kCloudLags[i] < stats.width) {
        EXPECT_NEAR(s.corr_x[i], want.value, want.tolerance) << "x lag " << kCloudLags[i];
      }
      if (4 * kCloudLags[i] < stats.height) {
        EXPECT_NEAR(s.corr_y[i], want.value, want.tolerance) << "y lag " << kCloudLags[i];
      }
    }
    EXPECT_GT(s.seam_x, kSeamLow);
    EXPECT_LT(s.seam_x, kSeamHigh);
    EXPECT_GT(s.seam_y, kSeamLow);
    EXPECT_LT(s.seam_y, kSeamHigh);
  }
  // Correlation of either sign counts against the limit.
  for (double r : stats.cross_corr)
    EXPECT_LT(std::abs(r), kCrossCorrelationLimit);
}
