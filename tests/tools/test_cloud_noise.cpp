// The cloud noise texture: the shipped resource's statistics and tiling, determinism, other
// seeds and sizes, and the picture resource encoding.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <vector>

#include "qf/qf_startup.h"
#include "tests/tools/cloud_texture_stats.h"
#include "tk/tk_resources.h"
#include "tools/cloudgen/cloud_noise.h"

namespace {

// Pictures are generated from a size and a seed, encoded as resource bytes and passed to the
// shared measuring code, so generator, encoder and measurement are exercised together. The same
// targets are applied to the file from the build step, to a picture made in this process and to
// the resource embedded in the program. Further tests vary the seed and size, compare repeated
// runs, and feed damaged input to the encoder and the measurement. A cropped picture serves as the
// counterexample that the seam measure has to notice.
std::vector<uint8_t> generate_resource(int size, uint64_t seed) {
  return EncodePictureResource(size, size, GenerateCloudNoise(size, seed));
}

// Generated on the first call and kept, so the tests that use it share one run.
const std::vector<uint8_t>& shipped_resource() {
  static const std::vector<uint8_t> bytes = generate_resource(kCloudTextureSize, kCloudTextureSeed);
  return bytes;
}

}  // namespace

// The build step runs the same generator as these tests, so its file is measured against the
// texture's targets rather than compared with a second run of that generator.
TEST(CloudTexture, BuildStepWroteATextureThatMeetsTheTargets) {
  std::ifstream file(LUMORA_CLOUDS_RESOURCE_PATH, std::ios::binary);
  // Stops here when the file cannot be opened; the empty bytes would otherwise make the
  // measurement throw.
  ASSERT_TRUE(file) << LUMORA_CLOUDS_RESOURCE_PATH;
  const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(file), {}};
  // An 8-byte header and four bytes per pixel make 1048584.
  EXPECT_EQ(bytes.size(), 8u + 512u * 512u * 4u);
  const CloudTextureStats stats = MeasureCloudTexture(bytes);
  EXPECT_EQ(stats.width, 512);
  EXPECT_EQ(stats.height, 512);
  ExpectCloudTextureTargets(stats);
}

TEST(CloudTexture, ShippedTextureMeetsTargets) {
  const CloudTextureStats stats = MeasureCloudTexture(shipped_resource());
  EXPECT_EQ(stats.width, 512);
  EXPECT_EQ(stats.height, 512);
  ExpectCloudTextureTargets(stats);
}

TEST(CloudTexture, SameSeedSameBytesOtherSeedOtherBytes) {
  // The left side is a fresh run and the right side the kept one, so two separate runs are
  // compared.
  EXPECT_TRUE(generate_resource(kCloudTextureSize, kCloudTextureSeed) == shipped_resource());
  EXPECT_FALSE(generate_resource(kCloudTextureSize, kCloudTextureSeed + 1) == shipped_resource());
}

// The spread is exact by construction for any seed; the autocorrelation of one picture scatters
// around the design, so it is checked on the average over several seeds, with half the
// tolerance a single picture gets.
TEST(CloudTexture, OtherSeedsKeepTheSpreadAndTheFeatureSize) {
  const std::vector<uint64_t> seeds{1, 2, 3, 4};
  std::array<std::array<double, kCloudLags.size()>, 3> mean_corr{};
  for (uint64_t seed : seeds) {
    SCOPED_TRACE(seed);
    const CloudTextureStats stats = MeasureCloudTexture(generate_resource(512, seed));
    EXPECT_TRUE(stats.opaque);
    for (size_t c = 0; c < 3; ++c) {
      const CloudChannelStats& s = stats.channels[c];
      SCOPED_TRACE(c);
      EXPECT_EQ(s.min, 0);
      EXPECT_EQ(s.max, 255);
      // Channel 0 is red, whose spread is wider than that of green and blue.
      EXPECT_NEAR(s.sd, c == 0 ? 36 : 34, 3);
      EXPECT_NEAR(s.seam_x, 1, 0.33);
      EXPECT_NEAR(s.seam_y, 1, 0.33);
      for (size_t i = 0; i < kCloudLags.size(); ++i) {
        // Four seeds with two directions give eight readings; each adds an eighth, so the sum ends
        // as their mean.
        mean_corr[c][i] += (s.corr_x[i] + s.corr_y[i]) / (2.0 * seeds.size());
      }
    }
  }
  constexpr std::array<double, kCloudLags.size()> kWant{0.995, 0.95, 0.6, 0.0};
  constexpr std::array<double, kCloudLags.size()> kTolerance{0.002, 0.015, 0.05, 0.05};
  for (size_t c = 0; c < 3; ++c) {
    for (size_t i = 0; i < kCloudLags.size(); ++i) {
      SCOPED_TRACE(testing::Message() << "channel " << c << " lag " << kCloudLags[i]);
      EXPECT_NEAR(mean_corr[c][i], kWant[i], kTolerance[i]);
    }
  }
}

// Cropping a wrapping picture breaks its wrap: the seam measure must see the jump, or its
// passing on the real texture would mean nothing.
TEST(CloudTexture, SeamMeasureSeesACroppedPicture) {
  const std::vector<uint32_t> full = GenerateCloudNoise(kCloudTextureSize, kCloudTextureSeed);
  constexpr int kCrop = 384;
  std::vector<uint32_t> crop;
  for (int y = 0; y < kCrop; ++y) {
    // Rows are still a full picture width apart in the source, so row 1 starts at pixel 512, not
    // 384.
    const auto row = full.begin() + static_cast<std::ptrdiff_t>(y) * kCloudTextureSize;
    crop.insert(crop.end(), row, row + kCrop);
  }
  const CloudTextureStats stats = MeasureCloudTexture(EncodePictureResource(kCrop, kCrop, crop));
  for (const CloudChannelStats& s : stats.channels) {
    // Well beyond the 1.33 at which the target check fails, so a broken wrap cannot pass for
    // scatter.
    EXPECT_GT(s.seam_x, 3);
    EXPECT_GT(s.seam_y, 3);
  }
}

TEST(CloudNoise, SmallAndOddSizesGiveValidPictures) {
  for (int size : {1, 2, 3, 17, 100}) {
    SCOPED_TRACE(size);
    const std::vector<uint32_t> pixels = GenerateCloudNoise(size, 7);
    ASSERT_EQ(pixels.size(), static_cast<size_t>(size) * size);
    EXPECT_TRUE(pixels == GenerateCloudNoise(size, 7));
    // These shifts pick red, green and blue; alpha sits in the top byte and is checked per pixel.
    for (int shift : {16, 8, 0}) {
      uint32_t lo = 255, hi = 0;
      for (uint32_t p : pixels) {
        EXPECT_EQ(p >> 24, 255u);
        lo = std::min(lo, (p >> shift) & 0xff);
        hi = std::max(hi, (p >> shift) & 0xff);
      }
      // A single pixel cannot hold both 0 and 255, so size 1 is left out of the range check.
      if (size > 1) {
        EXPECT_EQ(lo, 0u) << "shift " << shift;
        EXPECT_EQ(hi, 255u) << "shift " << shift;
      }
    }
  }
}

TEST(CloudNoise, RejectsSizesOutOfRange) {
  for (int size : {0, -1, -512, kCloudNoiseMaxSize + 1}) {
    SCOPED_TRACE(size);
    EXPECT_THROW(GenerateCloudNoise(size, 1), std::invalid_argument);
  }
}

TEST(PictureResource, WritesSizesThenBlueGreenRedAlpha) {
  // 0x80112233 has alpha 80, red 11, green 22 and blue 33, and is written as 33 22 11 80. The two
  // sizes come first, low byte first.
  const std::vector<uint8_t> bytes = EncodePictureResource(2, 1, {0x80112233u, 0xff445566u});
  const std::vector<uint8_t> want{2,    0,    0,    0,    1,    0,    0,    0,
                                  0x33, 0x22, 0x11, 0x80, 0x66, 0x55, 0x44, 0xff};
  EXPECT_EQ(bytes, want);
  // An empty picture is allowed and consists of the header alone.
  EXPECT_EQ(EncodePictureResource(0, 0, {}).size(), 8u);
}

TEST(PictureResource, RejectsPixelCountMismatch) {
  EXPECT_THROW(EncodePictureResource(2, 2, {1, 2, 3}), std::invalid_argument);
  // The product of -1 and -1 is 1, which matches the pixel count, so the sign has to be checked as
  // well.
  EXPECT_THROW(EncodePictureResource(-1, -1, {1}), std::invalid_argument);
}

TEST(CloudTextureStats, RejectsBytesThatAreNoPicture) {
  // A 4 x 4 picture takes 72 bytes; the damaged rows below are made from it by removing or adding
  // bytes.
  const std::vector<uint8_t> good = generate_resource(4, 1);
  struct Row {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  // The last two rows are bare headers. The huge one claims 2147483647 pixels each way, and must
  // be refused by comparing sizes, not by trying to allocate.
  std::vector<Row> rows{
      {"short header", {4, 0, 0}},
      {"missing pixel", std::vector<uint8_t>(good.begin(), good.end() - 4)},
      {"stray byte",
       [&] {
         auto b = good;
         b.push_back(0);
         return b;
       }()},
      {"too small", EncodePictureResource(1, 1, {0xff000000u})},
      {"negative size", {0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff}},
      {"huge size", {0xff, 0xff, 0xff, 0x7f, 0xff, 0xff, 0xff, 0x7f}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_THROW(MeasureCloudTexture(row.bytes), std::invalid_argument);
  }
  // The undamaged bytes pass, so the refusals above come from the damage.
  EXPECT_NO_THROW(MeasureCloudTexture(good));
}

TEST(CloudTexture, TheEmbeddedResourceMeetsTheTargets) {
  qfStartup();
  const TResource* resource = FindResource("clouds");  // the filters ask in lower case
  // The lines below dereference the pointer, so a missing resource has to end the test here.
  ASSERT_NE(resource, nullptr);
  const std::span<const uint8_t> bytes(resource->Data, resource->Size);
  ExpectCloudTextureTargets(MeasureCloudTexture(bytes));
  // Asked for in capitals this time: both spellings must find the resource.
  const TPictureResource picture = LoadPictureResource("CLOUDS");
  EXPECT_EQ(picture.Width, 512);
  EXPECT_EQ(picture.Height, 512);
  qfShutdown();
}
