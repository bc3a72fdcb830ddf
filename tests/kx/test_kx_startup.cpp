// System start-up: the whole filter catalogue, registered by the filter units in their order,
// the adapters, and a clean shut-down that can start again.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "kx/kx_lumora.h"
#include "kx/kx_scene.h"
#include "kx/kx_startup.h"
#include "qf/qf_core.h"
#include "qf/qf_shader.h"

namespace {

const std::vector<std::pair<std::string, std::vector<std::string>>> kCatalogue = {
    {"Blur", {"GaussianBlur", "BoxBlur", "DirectionalBlur", "RadialBlur"}},
    {"Geometry", {"AffineTransform", "PerspectiveTransform", "Crop"}},
    {"Transition", {"BandedSwirlTransition",   "BlindTransition",     "BloodTransition",
                    "CircleTransition",        "MagnifyTransition",   "CrumbleTransition",
                    "DisolveTransition",       "DropTransition",      "FadeTransition",
                    "BrightTransition",        "PixellateTransition", "BlurTransition",
                    "WiggleTransition",        "ShapeTransition",     "RippleTransition",
                    "RotateCrumbleTransition", "SaturateTransition",  "SlideTransition",
                    "SwirlTransition",         "WaterTransition",     "WaveTransition",
                    "LineTransition"}},
    {"Color", {"Invert", "Monochrome", "ColorKeyAlpha", "MaskToAlpha"}},
    {"Color Adjust", {"HueAdjust", "Contrast", "Bloom", "Gloom"}},
    {"Composite", {"NormalBlend"}},
    {"Generator", {"Fill", "FillRGB"}},
    {"Style", {"Pixellate", "Emboss", "Sharpen", "Toon", "Sepia", "PaperSketch", "PencilStroke"}},
    {"Tiles", {"Tiler"}},
    {"Distortion",
     {"Ripple", "Swirl", "Magnify", "SmoothMagnify", "Bands", "Wave", "Wrap", "BandedSwirl",
      "Pinch"}},
};

class StartupTest : public ::testing::Test {
 protected:
  void SetUp() override { InitializeSystem(); }
  void TearDown() override { FinalizeSystem(); }
};

}  // namespace

TEST_F(StartupTest, TheWholeCatalogueInItsOrder) {
  TStringList categories;
  GetFilterCategories(categories);
  ASSERT_EQ(categories.Count(), 10);
  size_t total = 0;
  for (size_t i = 0; i < kCatalogue.size(); ++i) {
    SCOPED_TRACE(kCatalogue[i].first);
    EXPECT_EQ(categories[static_cast<int>(i)], kCatalogue[i].first);
    TStringList names;
    GetFiltersByCategory(kCatalogue[i].first, names);
    EXPECT_EQ(names.Items(), kCatalogue[i].second);
    total += names.Items().size();
    // Every filter is created by its name, whatever the case, and runs on a picture.
    for (const std::string& name : kCatalogue[i].second) {
      auto filter = CreateFilterByName(UpperCase(name));
      ASSERT_NE(filter, nullptr) << name;
      TkxBitmap input(8, 6);
      input.Clear(0xFF336699u);
      filter->SetBitmap("Input", &input);
      EXPECT_NE(filter->GetBitmap("Output"), nullptr) << name;
    }
  }
  EXPECT_EQ(total, 57u);
  TStringList lower;
  GetFiltersByCategory("blur", lower);  // categories match exactly
  EXPECT_EQ(lower.Count(), 0);
}

TEST_F(StartupTest, ClassNamesBehindTheFilterNames) {
  const std::pair<const char*, const char*> rows[] = {
      {"SlideTransition", "TqfSlideInTransition"}, {"BoxBlur", "TqfBlurFilter"},
      {"RadialBlur", "TqfZoomBlurFilter"},         {"FillRGB", "TqfFillOpaqueFilter"},
      {"AffineTransform", "TqfAffineFilter"},      {"gaussianblur", "TqfGaussianBlurFilter"},
  };
  for (const auto& [name, class_name] : rows) {
    SCOPED_TRACE(name);
    const TqfFilterClass* cls = FindFilterClass(name);
    ASSERT_NE(cls, nullptr);
    EXPECT_STREQ(cls->ClassName(), class_name);
  }
  EXPECT_EQ(FindFilterClass("SlideInTransition"), nullptr);
  EXPECT_EQ(CreateFilterByName("SlideInTransition"), nullptr);
}

TEST_F(StartupTest, DevicesAndAdapters) {
  ASSERT_NE(ShaderDevice(), nullptr);
  // A GL device on real hardware would be preferred; a software renderer never is.
  const TqfShaderDeviceClass* gl = FindShaderDeviceClass("gl");
  if (!gl || gl->Preference < 100) {
    EXPECT_STREQ(ShaderDevice()->DeviceName(), "cpu");
  }
  TkxBitmap bitmap(3, 2);
  EXPECT_EQ(FindAdapter(&bitmap), &TqfKXBitmapAdapter::Instance);
  EXPECT_EQ(GetImageWidth(&bitmap), 3);
}

TEST(Startup, StartsAgainAfterShutDown) {
  for (int round = 0; round < 2; ++round) {
    InitializeSystem();
    InitializeSystem();  // once only
    TStringList categories;
    GetFilterCategories(categories);
    EXPECT_EQ(categories.Count(), 10);
    FinalizeSystem();
    GetFilterCategories(categories);
    EXPECT_EQ(categories.Count(), 0);
    EXPECT_EQ(ShaderDevice(), nullptr);
  }
}
