// Built-in resource table: lookup ignoring case, shadowing, and the picture resource loader.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tk/tk_resources.h"
#include "tk/tk_system.h"

namespace {

// Builds a width and a height of 4 bytes each, low byte first, followed by filler. The pixel byte
// count is a separate argument so that tests can make it disagree with the dimensions.
std::vector<uint8_t> picture_bytes(uint32_t w, uint32_t h, size_t pixel_bytes) {
  std::vector<uint8_t> out(8 + pixel_bytes);
  for (int i = 0; i < 4; ++i) {
    out[i] = static_cast<uint8_t>(w >> (8 * i));
    out[4 + i] = static_cast<uint8_t>(h >> (8 * i));
  }
  // Each byte holds the low 8 bits of its own offset, so pixels read from the wrong place differ.
  for (size_t i = 8; i < out.size(); ++i)
    out[i] = static_cast<uint8_t>(i);
  return out;
}

// Registers rows for one test and removes them afterwards.
class Resources : public ::testing::Test {
 protected:
  void Register(std::vector<TResource> rows) {
    // Stored before registering, so that the address registered is the one TearDown() passes back.
    // When rows_ grows, the inner vectors move but their buffers stay where they are.
    rows_.push_back(std::move(rows));
    RegisterResources(rows_.back().data(), rows_.back().size());
  }
  // Runs after a failed ASSERT too. It also passes tables a test has already unregistered, so
  // UnregisterResources must accept those.
  void TearDown() override {
    for (auto& rows : rows_)
      UnregisterResources(rows.data());
  }
  std::vector<std::vector<TResource>> rows_;
};

const uint8_t kA[] = {1, 2, 3};
const uint8_t kB[] = {4, 5};

TEST_F(Resources, FindIgnoresCaseAndLaterRowsShadowEarlierOnes) {
  Register({{"CLOUDS", kA, sizeof kA}, {"Other", kB, sizeof kB}});
  ASSERT_NE(FindResource("clouds"), nullptr);
  EXPECT_EQ(FindResource("clouds")->Data, kA);
  EXPECT_EQ(FindResource("cLoUdS")->Size, 3u);
  EXPECT_EQ(FindResource("OTHER")->Data, kB);
  // A mere prefix of a registered name must not match.
  EXPECT_EQ(FindResource("cloud"), nullptr);
  EXPECT_EQ(FindResource(""), nullptr);

  Register({{"clouds", kB, sizeof kB}});
  EXPECT_EQ(FindResource("CLOUDS")->Data, kB);
  // Removing the later table uncovers the earlier row again.
  UnregisterResources(rows_.back().data());
  EXPECT_EQ(FindResource("CLOUDS")->Data, kA);
}

TEST_F(Resources, LoadsAPictureResource) {
  // Static because TearDown() unregisters the rows after the test's locals are gone.
  static const std::vector<uint8_t> good = picture_bytes(3, 2, 3 * 2 * 4);
  Register({{"Pic", good.data(), good.size()}});
  const TPictureResource pic = LoadPictureResource("PIC");
  EXPECT_EQ(pic.Width, 3);
  EXPECT_EQ(pic.Height, 2);
  ASSERT_EQ(pic.Pixels.size(), 6u);
  uint32_t first;
  std::memcpy(&first, good.data() + 8, 4);
  EXPECT_EQ(pic.Pixels[0], first);
  // Pixel 5 covers bytes 20 to 23 of the pixel data, and on a little-endian machine its top byte
  // is the last of them.
  EXPECT_EQ(pic.Pixels[5] >> 24, good[8 + 23]);
}

TEST_F(Resources, MissingOrMalformedPictureResourcesRaiseNamingThem) {
  // In turn: 6 bytes where the header needs 8, 63 and 68 pixel bytes where 4 x 4 needs 64, a width
  // that is -1 as a signed number, and dimensions whose byte count is just under 2^64, beyond a
  // signed 64-bit integer.
  static const std::vector<uint8_t> short_header = {1, 0, 0, 0, 1, 0};
  static const std::vector<uint8_t> too_few = picture_bytes(4, 4, 4 * 4 * 4 - 1);
  static const std::vector<uint8_t> too_many = picture_bytes(4, 4, 4 * 4 * 4 + 4);
  static const std::vector<uint8_t> negative = picture_bytes(0xFFFFFFFFu, 1, 4);
  static const std::vector<uint8_t> huge = picture_bytes(0x7FFFFFFF, 0x7FFFFFFF, 16);
  Register({{"short", short_header.data(), short_header.size()},
            {"few", too_few.data(), too_few.size()},
            {"many", too_many.data(), too_many.size()},
            {"negative", negative.data(), negative.size()},
            {"huge", huge.data(), huge.size()}});
  // The first name is not registered at all, which covers the missing case.
  for (const char* name : {"nothere", "short", "few", "many", "negative", "huge"}) {
    SCOPED_TRACE(name);
    try {
      LoadPictureResource(name);
      ADD_FAILURE() << "no error";
    } catch (const EResNotFound& e) {
      EXPECT_NE(std::string(e.what()).find(name), std::string::npos) << e.what();
    }
  }
}

}  // namespace
