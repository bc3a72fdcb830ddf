// System start-up: every filter of the catalogue made by its name, the devices and adapters, what
// start-up leaves for later, and a clean shut-down that can start again.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "kx/canvas/kx_scene_canvas.h"
#include "kx/kx_startup.h"
#include "kx/lumora/kx_lumora.h"
#include "kx/scene/kx_scene.h"
#include "qf/qf_core.h"
#include "qf/qf_shader.h"
#include "tests/qf/qf_test_support.h"

namespace {

class StartupTest : public ::testing::Test {
 protected:
  void SetUp() override { kxStartup(); }
  void TearDown() override { kxShutdown(); }
};

}  // namespace

// The catalogue's names, classes and order are checked against the golden description of the
// tools (tests/fixtures/describe.json); here every filter the start-up registered is made by its
// name, whatever the case, and runs on a scene bitmap.
TEST_F(StartupTest, EveryRegisteredFilterIsMadeByItsNameAndRuns) {
  TStringList categories;
  GetFilterCategories(categories);
  EXPECT_EQ(categories.Count(), 10);
  size_t total = 0;
  for (const std::string& category : categories.Items()) {
    SCOPED_TRACE(category);
    TStringList names;
    GetFiltersByCategory(category, names);
    total += names.Items().size();
    for (const std::string& name : names.Items()) {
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

TEST_F(StartupTest, FilterNamesIgnoreCaseAndClassNamesAreNoFilterNames) {
  ASSERT_NE(FindFilterClass("GaussianBlur"), nullptr);
  EXPECT_EQ(FindFilterClass("gaussianblur"), FindFilterClass("GaussianBlur"));
  // SlideTransition's class is TqfSlideInTransition; the class's short name is no filter name.
  EXPECT_EQ(FindFilterClass("SlideInTransition"), nullptr);
  EXPECT_EQ(CreateFilterByName("SlideInTransition"), nullptr);
}

// The scene classes are offered under the framework's category texts (the filter wrappers add
// their own "QF ..." categories), the lists among the lists and their items among the items.
TEST_F(StartupTest, SceneClassesAreListedUnderTheFrameworksCategories) {
  const std::set<std::string> known = {"Shapes",     "Design",  "Animations", "Layout", "Controls",
                                       "Text Edits", "HUD",     "Lists",      "Items",  "Colors",
                                       "Trees",      "Windows", "Boxes",      "Effects"};
  TStringList categories;
  GetKXObjectCategories(categories);
  for (const std::string& category : categories.Items()) {
    if (category.rfind("QF ", 0) != 0) {
      EXPECT_EQ(known.count(category), 1u) << category;
    }
  }
  const struct {
    const char* Category;
    std::vector<std::string> Classes;
  } cases[] = {
      {"Lists", {"TkxListBox", "TkxStringListBox"}},
      {"Items", {"TkxListBoxItem"}},
      {"Layout", {"TkxLayout"}},
      {"Boxes", {"TkxScrollBox"}},
      {"Design", {"TkxSelectionPoint"}},
      {"Effects",
       {"TkxShadowEffect", "TkxBlurEffect", "TkxGlowEffect", "TkxInnerGlowEffect", "TkxBevelEffect",
        "TkxReflectionEffect"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Category);
    TStringList classes;
    GetKXObjectsByCategory(c.Category, classes);
    std::vector<std::string> got = classes.Items(), want = c.Classes;
    std::sort(got.begin(), got.end());
    std::sort(want.begin(), want.end());
    EXPECT_EQ(got, want);
  }
  TStringList shapes;
  GetKXObjectsByCategory("Shapes", shapes);
  EXPECT_NE(std::find(shapes.Items().begin(), shapes.Items().end(), "TkxText"),
            shapes.Items().end());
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

// Commands that list filters, or draw no text, pay neither for the GL driver nor for the font
// configuration: the one is loaded when the GL device is asked for, the other when text is
// first laid out or measured (fontconfig then maps its caches).
TEST(Startup, LoadsNoDriverAndSetsNoFontsUp) {
  if (MappedInThisProcess("libEGL") || MappedInThisProcess(".cache-"))
    GTEST_SKIP() << "an earlier test of this process loaded them";
  kxStartup();
  TStringList categories;
  GetFilterCategories(categories);
  EXPECT_EQ(categories.Count(), 10);
  EXPECT_NE(CreateFilterByName("Invert"), nullptr);
  EXPECT_FALSE(MappedInThisProcess("libEGL"));
  EXPECT_FALSE(MappedInThisProcess(".cache-"));

  TkxBitmap bitmap(40, 20);
  ASSERT_NE(bitmap.Canvas(), nullptr);
  const TkxRectF size = bitmap.Canvas()->MeasureText({0, 0, 40, 20}, "Tahoma", false);
  EXPECT_GT(size.Right - size.Left, 0);
  // Where fontconfig keeps caches (it does on every machine set up for this project), reading
  // them shows that the fonts were set up now.
  if (std::filesystem::exists("/var/cache/fontconfig")) {
    EXPECT_TRUE(MappedInThisProcess(".cache-"));
  }
  kxShutdown();
}

TEST(Startup, StartsAgainAfterShutDown) {
  for (int round = 0; round < 2; ++round) {
    kxStartup();
    kxStartup();  // once only
    TStringList categories;
    GetFilterCategories(categories);
    EXPECT_EQ(categories.Count(), 10);
    kxShutdown();
    GetFilterCategories(categories);
    EXPECT_EQ(categories.Count(), 0);
    EXPECT_EQ(ShaderDevice(), nullptr);
  }
}
