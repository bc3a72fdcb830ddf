// qfapply end to end on the source photograph: filters that make colour above alpha on purpose
// are written to a straight-alpha PNG file and compared with their formulas computed here, so
// that a channel that wraps instead of saturating shows as a difference of about 256 levels.
#include <png.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "tests/qf/qf_test_sampling.h"

namespace {

namespace fs = std::filesystem;

// A PNG file read with libpng itself (straight BGRA words), not with the codec under test.
TSampledImage read_straight_png(const fs::path& path) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  TSampledImage out;
  if (!png_image_begin_read_from_file(&image, path.c_str())) {
    ADD_FAILURE() << path << ": " << image.message;
    return out;
  }
  image.format = PNG_FORMAT_BGRA;
  out = TSampledImage(static_cast<int>(image.width), static_cast<int>(image.height));
  if (!png_image_finish_read(&image, nullptr, out.pixels.data(), 0, nullptr)) {
    ADD_FAILURE() << path << ": " << image.message;
    return {};
  }
  return out;
}

// The definition: trunc(channel * alpha / 255).
uint32_t premultiply(uint32_t c) {
  const uint32_t a = c >> 24;
  auto ch = [&](int s) { return (((c >> s) & 0xFF) * a / 255) << s; };
  return a << 24 | ch(16) | ch(8) | ch(0);
}

// The straight value a file must hold for a premultiplied level at alpha a: the smallest whose
// premultiplication gives the level back, saturated at 255.
int straight(double level, int a) {
  return std::min(255, static_cast<int>(std::ceil(std::clamp(level, 0.0, 255.0) * 255 / a)));
}

constexpr double kLuma[3] = {0.3, 0.59, 0.11};

// The red-channel Laplacian of the two sketches, `s` texture units away on both axes.
double red_laplacian(const TSampledImage& p, double u, double v, double s) {
  return Sample(p, u, v + s).c[0] + Sample(p, u + s, v).c[0] + Sample(p, u - s, v).c[0] +
         Sample(p, u, v - s).c[0] - 4 * Sample(p, u, v).c[0];
}

// A filter's formula over the premultiplied input at (u, v), before the store clamps it; nothing
// where it sits on a discontinuity and either side is right.
using TFormula = std::function<std::optional<TColorD>(const TSampledImage& in, double u, double v)>;

struct Case {
  const char* filter;
  std::vector<std::string> settings;
  TFormula formula;
};

const Case kCases[] = {
    {"MaskToAlpha",
     {},
     [](const TSampledImage& in, double u, double v) -> std::optional<TColorD> {
       const TColorD c = Sample(in, u, v);
       if (c.c[3] == 0) return std::nullopt;  // 0 times the reciprocal of 0
       return TColorD{{c.c[0] / c.c[3], c.c[1] / c.c[3], c.c[2] / c.c[3], c.c[0]}};
     }},
    {"Contrast",
     {},  // Brightness 0, Contrast 1.5
     [](const TSampledImage& in, double u, double v) -> std::optional<TColorD> {
       TColorD c = Sample(in, u, v);
       if (c.c[3] == 0) return std::nullopt;
       for (int k = 0; k < 3; ++k)
         c.c[k] = ((c.c[k] / c.c[3] - 0.5) * 1.5 + 0.5) * c.c[3];
       return c;
     }},
    {"Sharpen",
     {"Amount=2"},
     [](const TSampledImage& in, double u, double v) -> std::optional<TColorD> {
       TColorD c = Sample(in, u, v);
       const TColorD a = Sample(in, u - 0.003, v - 0.003);
       const TColorD b = Sample(in, u + 0.003, v + 0.003);
       for (int k = 0; k < 3; ++k)
         c.c[k] += 2 * (a.c[k] - b.c[k]);
       return c;
     }},
    {"PencilStroke",
     {},  // BrushSize 5
     [](const TSampledImage& in, double u, double v) -> std::optional<TColorD> {
       TColorD c = Sample(in, u, v);
       const double l = red_laplacian(in, u, v, 0.05);
       for (int k = 0; k < 3; ++k)
         c.c[k] = 1 - l;
       return c;
     }},
    {"PaperSketch",
     {},  // BrushSize 3: white where the Laplacian is negative
     [](const TSampledImage& in, double u, double v) -> std::optional<TColorD> {
       TColorD c = Sample(in, u, v);
       const double l = red_laplacian(in, u, v, 0.003);
       if (std::fabs(l) < 2.0 / 255) return std::nullopt;
       const double luma = kLuma[0] * c.c[0] + kLuma[1] * c.c[1] + kLuma[2] * c.c[2];
       for (int k = 0; k < 3; ++k)
         c.c[k] = l < 0 ? 1 : luma;
       return c;
     }},
    {"Bands",
     {"BandDensity=20", "BandIntensity=1"},
     [](const TSampledImage& in, double u, double v) -> std::optional<TColorD> {
       const double angle = u * 20;
       if (std::fabs(std::cos(angle)) < 0.02) return std::nullopt;
       TColorD c = Sample(in, u, v);
       for (int k = 0; k < 3; ++k)
         c.c[k] += 0.5 * std::tan(angle);
       return c;
     }},
};

class QfapplyStraight : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("qfapply_straight_" + std::to_string(getpid()));
    fs::create_directories(dir_);
    ASSERT_EQ(run({"--resource", "source", "in.png"}), 0);
  }
  void TearDown() override { fs::remove_all(dir_); }

  int run(const std::vector<std::string>& args) const {
    std::string cmd = "cd '" + dir_.string() + "' && '" QFAPPLY_PATH "'";
    for (const std::string& a : args)
      cmd += " '" + a + "'";
    return std::system(cmd.c_str());
  }

  fs::path dir_;
};

TEST_F(QfapplyStraight, ColourAboveAlphaSaturatesInTheFile) {
  TSampledImage in = read_straight_png(dir_ / "in.png");
  ASSERT_GT(in.width, 0);
  for (uint32_t& p : in.pixels)
    p = premultiply(p);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.filter);
    std::vector<std::string> args{c.filter, "in.png", "out.png", "--device", "cpu"};
    for (const std::string& s : c.settings)
      args.insert(args.end(), {"--set", s});
    ASSERT_EQ(run(args), 0);
    const TSampledImage out = read_straight_png(dir_ / "out.png");
    ASSERT_EQ(out.width, in.width);
    ASSERT_EQ(out.height, in.height);
    // The device stores 8-bit premultiplied levels, within 2 of the formula; a file level is
    // then within what those 2 levels un-premultiply to at the written alpha.
    constexpr double kLevels = 2;
    int compared = 0, wrong = 0, above_alpha = 0;
    for (int y = 0; y < out.height; ++y)
      for (int x = 0; x < out.width; ++x) {
        const std::optional<TColorD> want =
            c.formula(in, (x + 0.5) / out.width, (y + 0.5) / out.height);
        if (!want) continue;
        ++compared;
        const uint32_t got = out.pixels[static_cast<size_t>(y) * out.width + x];
        const int a = static_cast<int>(got >> 24);
        const double want_a = std::clamp(want->c[3], 0.0, 1.0) * 255;
        bool ok = std::fabs(a - want_a) <= kLevels + 0.5;
        for (int k = 0; k < 3 && ok && a > 0; ++k) {
          const double e = std::clamp(want->c[k], 0.0, 1.0) * 255;
          above_alpha += e > want_a + kLevels;
          const int g = static_cast<int>((got >> (16 - 8 * k)) & 0xFF);
          ok = g >= straight(e - kLevels - 0.5, a) && g <= straight(e + kLevels + 0.5, a);
        }
        if (!ok && ++wrong <= 3)
          ADD_FAILURE() << "pixel (" << x << ", " << y << "): got " << std::hex << got;
      }
    // PaperSketch leaves out a sixth of the pixels, which sit near its threshold.
    EXPECT_GT(compared, out.width * out.height * 3 / 4);
    EXPECT_GT(above_alpha, 0) << "no pixel of the run makes colour above alpha";
    EXPECT_EQ(wrong, 0) << "of " << compared << " pixels";
  }
}

// Every straight (value, alpha) pair through ten passes of a whole-picture Crop, from PNG file to
// PNG file: the first pass keeps every premultiplied level (it may only lower a straight value
// that premultiplication cannot tell from a smaller one), and no later pass changes a byte.
TEST_F(QfapplyStraight, PassesOfAnIdentityFilterChangeNothingAfterTheFirst) {
  TSampledImage pairs(256, 256);
  for (uint32_t a = 0; a < 256; ++a)
    for (uint32_t v = 0; v < 256; ++v)
      pairs.pixels[a * 256 + v] = a << 24 | v << 16 | (255 - v) << 8 | v / 2;
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = 256;
  image.height = 256;
  image.format = PNG_FORMAT_BGRA;
  ASSERT_TRUE(png_image_write_to_file(&image, (dir_ / "pass0.png").c_str(), 0, pairs.pixels.data(),
                                      0, nullptr))
      << image.message;
  for (int pass = 1; pass <= 10; ++pass)
    ASSERT_EQ(run({"Crop", "pass" + std::to_string(pass - 1) + ".png",
                   "pass" + std::to_string(pass) + ".png", "--set", "RightBottom=256,256"}),
              0);
  const TSampledImage once = read_straight_png(dir_ / "pass1.png");
  ASSERT_EQ(once.pixels.size(), pairs.pixels.size());
  for (size_t i = 0; i < once.pixels.size(); ++i) {
    ASSERT_EQ(premultiply(once.pixels[i]), premultiply(pairs.pixels[i]))
        << "value " << i % 256 << " at alpha " << i / 256 << std::hex << ": " << pairs.pixels[i]
        << " became " << once.pixels[i];
    if (i >= 255 * 256) {
      ASSERT_EQ(once.pixels[i], pairs.pixels[i]) << "opaque value " << i % 256;
    }
  }
  auto bytes = [&](const char* name) {
    std::ifstream in(dir_ / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  EXPECT_EQ(bytes("pass10.png"), bytes("pass1.png"));
}

}  // namespace
