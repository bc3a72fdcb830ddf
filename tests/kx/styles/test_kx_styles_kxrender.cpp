// kxrender draws descriptions with the default style's look, with a style of the description's
// own instead, and the gallery of every default style in its five states (kept in the build
// folder as an artefact for people to look at; not compared byte for byte).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "kx/picture/kx_scene_bitmap.h"
#include "tests/kx/kx_test_styles.h"

namespace {

const std::string kScenes = std::string(LUMORA_FIXTURES) + "/scenes/";

// Renders `scene` to `out` with kxrender; returns its exit status.
int kxrender(const std::string& scene, const std::string& out, const std::string& options = "") {
  const std::string cmd = std::string("\"") + LUMORA_KXRENDER + "\" \"" + scene + "\" \"" + out +
                          "\" " + options + " >/dev/null 2>&1";
  return std::system(cmd.c_str());
}

TkxColor fill_of(std::string_view style, std::string_view part) {
  TkxObject* s = DefaultStyleRoot()->FindResource(style);
  TkxObject* p = s ? (part.empty() ? s : s->FindResource(part)) : nullptr;
  auto* shape = dynamic_cast<TkxShape*>(p);
  return shape ? shape->Fill()->Color() : 0;
}

class KxrenderStyles : public ::testing::Test {
 protected:
  void SetUp() override {
    StartStyleUnits();
    ResetDefaultStyle();
    std::filesystem::create_directories(kArtifacts);
  }
  const std::string kArtifacts = LUMORA_ARTIFACTS;
};

}  // namespace

TEST_F(KxrenderStyles, ControlsWithoutAStyleOfTheirOwnShowTheDefaultStyle) {
  const std::string plain = kArtifacts + "/controls.png";
  const std::string styled = kArtifacts + "/controls_styled.png";
  ASSERT_EQ(kxrender(kScenes + "controls.kxt", plain), 0);
  ASSERT_EQ(kxrender(kScenes + "controls_styled.kxt", styled), 0);
  TkxBitmap a, b;
  a.LoadFromFile(plain);
  b.LoadFromFile(styled);
  ASSERT_EQ(a.Width(), 300);
  ASSERT_EQ(b.Width(), 300);
  auto px = [](const TkxBitmap& bmp, int x, int y) { return bmp.ScanLine(y)[x]; };

  // The button (at 20,20 in the scene), the panel around it and the list's selected row.
  const TkxColor button = fill_of("buttonstyle", "background");
  const TkxColor panel = fill_of("panelstyle", "");
  const TkxColor selection = fill_of("listboxstyle", "selection");
  EXPECT_EQ(px(a, 25, 25), button);
  EXPECT_EQ(px(a, 15, 140), panel);
  EXPECT_EQ(px(a, 176, 10 + 2 + 19 + 4), selection);
  // The label's text is drawn in the label style's light colour somewhere on its row.
  bool light = false;
  for (int x = 20; x < 80; ++x)
    for (int y = 54; y < 70; ++y)
      light |= (px(a, x, y) & 0xFF) > 0xC0;
  EXPECT_TRUE(light);

  // The description's own "buttonstyle" wins over the default's; the rest stays.
  EXPECT_EQ(px(b, 25, 25), 0xFFC03020u);
  EXPECT_EQ(px(b, 15, 140), panel);
  // The button whose Resource names its own ResourceName has no style: the panel shows through.
  EXPECT_EQ(px(a, 25, 85), panel);
  EXPECT_EQ(px(b, 25, 85), panel);
}

TEST_F(KxrenderStyles, TheGalleryShowsEveryDefaultStyle) {
  // Every style object of the default style has its row in the gallery description.
  std::ifstream in(kScenes + "style_gallery.kxt");
  const std::string gallery((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::set<std::string> shown;
  const std::string key = "Resource = '";
  for (size_t at = gallery.find(key); at != std::string::npos; at = gallery.find(key, at)) {
    at += key.size();
    shown.insert(gallery.substr(at, gallery.find('\'', at) - at));
  }
  TkxObject* defaults = DefaultStyleRoot();
  ASSERT_NE(defaults, nullptr);
  ASSERT_GT(defaults->ChildrenCount(), 40);
  for (TkxObject* style : defaults->ChildList()) {
    SCOPED_TRACE(style->ResourceName());
    EXPECT_EQ(shown.count(style->ResourceName()), 1u);
  }

  const std::string out = kArtifacts + "/style_gallery.png";
  std::filesystem::remove(out);
  ASSERT_EQ(kxrender(kScenes + "style_gallery.kxt", out, "--states"), 0);
  TkxBitmap picture;
  picture.LoadFromFile(out);
  EXPECT_GT(picture.Width(), 1000);
  EXPECT_GT(picture.Height(), 600);
}
