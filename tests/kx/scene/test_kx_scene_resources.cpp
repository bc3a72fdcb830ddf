// TkxResources: the root built from text, file and the "ResourcesBin" stream, the errors of a
// broken text or file (which change nothing), and the scenes that restyle when the root changes.
#include "kx/scene/kx_scene_resources.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "kx/scene/kx_scene_host.h"
#include "tests/kx/kx_test_styles.h"
#include "tk/tk_classes_errors.h"
#include "tk/tk_classes_filer.h"

namespace {

// Builds the smallest style a button can use: a background root with one rectangle named
// buttonstyle. The colour is spliced in as text with alpha first, so "#FFFF0000" reads back as
// 0xFFFF0000, and a different colour per step shows which text a control was styled from.
std::string button_style(const char* color) {
  return std::string(
             "object Root: TkxBackground\n"
             "  object TkxRectangle\n"
             "    ResourceName = 'buttonstyle'\n"
             "    HitTest = False\n"
             "    Fill.Color = '") +
         color + "'\n  end\nend\n";
}

// Reads the colour from the style object the control is using at the moment. Without a link, or
// with one that is not a rectangle, it gives 0, which equals none of the opaque colours the tests
// expect, so such a case shows up as a failed comparison and not as a crash.
TkxColor style_fill(const TkxControl& c) {
  auto* r = dynamic_cast<TkxRectangle*>(c.ResourceLink());
  return r ? r->Fill()->Color() : 0;
}

class ResourcesTest : public ::testing::Test {
 protected:
  void SetUp() override { StartStyleUnits(); }
};

}  // namespace

TEST_F(ResourcesTest, TextBuildsTheRootAndRestylesTheScenesLive) {
  // Declared before the scenes, so it is destroyed after them and each scene can still leave its
  // list.
  TkxResources res;
  res.Resource()->SetText(button_style("#FFFF0000"));
  ASSERT_NE(res.Root(), nullptr);
  EXPECT_NE(res.Root()->FindResource("buttonstyle"), nullptr);

  TkxScene one, two;
  auto* a = new TkxButton(one.Root());
  one.Root()->AddObject(a);
  auto* b = new TkxButton(two.Root());
  two.Root()->AddObject(b);
  // Setting the style enters the scene in the list that the resources walk when their root
  // changes, and restyles the controls already in the scene.
  one.SetStyle(&res);
  two.SetStyle(&res);
  EXPECT_EQ(res.Scenes().size(), 2u);
  EXPECT_EQ(style_fill(*a), 0xFFFF0000u);
  EXPECT_EQ(style_fill(*b), 0xFFFF0000u);

  // Nothing is called on the scenes here: the change of text alone must replace the style of the
  // button in both of them.
  res.Resource()->SetText(button_style("#FF00FF00"));
  EXPECT_EQ(style_fill(*a), 0xFF00FF00u);
  EXPECT_EQ(style_fill(*b), 0xFF00FF00u);

  // Leaving the style goes back to the default style's button.
  two.SetStyle(nullptr);
  EXPECT_EQ(res.Scenes().size(), 1u);
  EXPECT_NE(style_fill(*b), 0xFF00FF00u);
}

TEST_F(ResourcesTest, ABrokenTextNamesItsLineAndChangesNothing) {
  TkxResources res;
  TkxScene scene;
  auto* b = new TkxButton(scene.Root());
  scene.Root()->AddObject(b);
  scene.SetStyle(&res);
  const std::string good = button_style("#FF0000FF");
  res.Resource()->SetText(good);
  // The old root and the button's style object are kept as pointers. Comparing addresses
  // afterwards shows that a failed text did not even rebuild them with equal content.
  TkxObject* root = res.Root();
  TkxVisualObject* copy = b->ResourceLink();

  struct Row {
    const char* what;
    std::string text;
    int line;  // 0: a read error, not a parse error
  };
  const Row rows[] = {
      {"a value left out",
       "object Root: TkxBackground\n  object TkxRectangle\n    Width = \n  end\nend\n", 4},
      {"no end", "object Root: TkxBackground\n  object TkxRectangle\n", 3},
      {"an unknown class", "object Root: TkxBackground\n  object TNoSuchThing\n  end\nend\n", 0},
      {"an unknown property", "object Root: TkxBackground\n  Colour = 3\nend\n", 0},
      {"a root that is no scene object", "object Root: TTimer\nend\n", 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    try {
      res.Resource()->SetText(row.text);
      ADD_FAILURE() << "no error";
    } catch (const EParserError& e) {
      // A parse error in a row marked 0 fails here, since it has a real line. The other handler
      // does the reverse and rejects a read error in a row that expects a line.
      EXPECT_EQ(e.Line(), row.line);
      EXPECT_NE(std::string(e.what()).find("line " + std::to_string(row.line)), std::string::npos);
    } catch (const EReadError& e) {
      EXPECT_EQ(row.line, 0) << e.what();
    }
    // These checks run after each row, so every broken text is tried against the same good state,
    // which also shows that one failure leaves nothing behind for the next.
    EXPECT_EQ(res.Resource()->Text(), good);
    EXPECT_EQ(res.Root(), root);
    EXPECT_EQ(b->ResourceLink(), copy);
    EXPECT_EQ(style_fill(*b), 0xFF0000FFu);
  }
  scene.SetStyle(nullptr);
}

TEST_F(ResourcesTest, ResourcesBinRoundTripsAndIsWrittenOnlyWithARoot) {
  TkxResources empty;
  // Without a root there is nothing to store, so the property must be absent and not written
  // empty.
  EXPECT_EQ(ObjectBinaryToText(WriteComponentToStream(empty)).find("ResourcesBin"),
            std::string::npos);

  TkxResources res;
  res.Resource()->SetText(button_style("#FF336699"));
  const std::vector<uint8_t> stream = WriteComponentToStream(res);
  const std::string text = ObjectBinaryToText(stream);
  EXPECT_NE(text.find("ResourcesBin"), std::string::npos);
  // The text is not stored: its binary form is.
  EXPECT_EQ(text.find("Resource.Strings"), std::string::npos);

  std::unique_ptr<TComponent> back(ReadComponentFromStream(stream, nullptr));
  auto* copy = dynamic_cast<TkxResources*>(back.get());
  ASSERT_NE(copy, nullptr);
  ASSERT_NE(copy->Root(), nullptr);
  // The copy never saw the text, so the rectangle and its colour can only come from the binary
  // form.
  auto* style = dynamic_cast<TkxRectangle*>(copy->Root()->FindResource("buttonstyle"));
  ASSERT_NE(style, nullptr);
  EXPECT_EQ(style->Fill()->Color(), 0xFF336699u);
  // Style objects are templates.
  EXPECT_TRUE(style->IsDesigning());
}

TEST_F(ResourcesTest, FileNameReadsTheTextOfAFile) {
  const std::filesystem::path path =
      std::filesystem::temp_directory_path() / ("kx_style_" + std::to_string(::getpid()) + ".kxt");
  {
    // The inner block closes the stream, which flushes the text to disk before SetFileName reads
    // it.
    std::ofstream out(path);
    out << button_style("#FF445566");
  }
  TkxResources res;
  res.SetFileName("/nonexistent/folder/style.kxt");  // a missing file changes nothing
  EXPECT_EQ(res.Root(), nullptr);
  res.SetFileName(path.string());
  ASSERT_NE(res.Root(), nullptr);
  EXPECT_NE(res.Root()->FindResource("buttonstyle"), nullptr);
  // Read at the end of loading, too.
  const std::string desc = "object Res: TkxResources\n  FileName = '" + path.string() + "'\nend\n";
  // Here the file name arrives as a property in a stream, not through a direct call, and the root
  // must exist once the read returns.
  std::unique_ptr<TComponent> loaded(ReadComponentFromStream(ObjectTextToBinary(desc), nullptr));
  auto* res2 = dynamic_cast<TkxResources*>(loaded.get());
  ASSERT_NE(res2, nullptr);
  EXPECT_NE(res2->Root(), nullptr);
  std::filesystem::remove(path);
}

TEST_F(ResourcesTest, FreeingTheResourcesLeavesTheSceneWithoutAStyle) {
  TkxScene scene;
  auto res = std::make_unique<TkxResources>();
  scene.SetStyle(res.get());
  res.reset();
  // The scene must drop its pointer when the resources are freed, or it would go on using a dead
  // object.
  EXPECT_EQ(scene.Style(), nullptr);
  // And a scene freed first leaves the list.
  TkxResources kept;
  {
    // The opposite order: the scene's destructor has to take it out of the list, or the next
    // change of root would restyle a freed scene.
    TkxScene gone;
    gone.SetStyle(&kept);
    EXPECT_EQ(kept.Scenes().size(), 1u);
  }
  EXPECT_TRUE(kept.Scenes().empty());
}

TEST_F(ResourcesTest, TheDefaultStyleHasTheFrameworksStyles) {
  ResetDefaultStyle();
  TkxObject* root = DefaultStyleRoot();
  ASSERT_NE(root, nullptr);
  for (const char* name : {"backgroundstyle",      "panelstyle",           "buttonstyle",
                           "labelstyle",           "valuelabelstyle",      "listboxstyle",
                           "listboxitemstyle",     "trackbarstyle",        "trackstyle",
                           "hthumbstyle",          "vthumbstyle",          "scrollbarstyle",
                           "scrollbarhtrackstyle", "scrollbarvtrackstyle", "scrollbarleftbutton",
                           "scrollbarrightbutton", "scrollbartopbutton",   "scrollbarbottombutton",
                           "thumbbarstyle",        "smallscrollbarstyle",  "scrollboxstyle",
                           "framedscrollboxstyle", "splitterstyle",        "comboboxstyle",
                           "combopopupstyle",      "sizegripstyle",        "messagepopupstyle"}) {
    SCOPED_TRACE(name);
    // The cast of a null pointer is null, so this one check covers both a missing name and a
    // resource that is not a visual object.
    EXPECT_NE(dynamic_cast<TkxVisualObject*>(root->FindResource(name)), nullptr);
  }
  // The parts the controls look up.
  EXPECT_NE(root->FindResource("listboxstyle")->FindResource("selection"), nullptr);
  // The search starts at the trackbar's own style, so a part of the same name elsewhere under the
  // root does not count.
  EXPECT_NE(root->FindResource("trackbarstyle")->FindResource("track"), nullptr);
  EXPECT_NE(dynamic_cast<TkxThumb*>(root->FindResource("trackbarstyle")->FindResource("thumb")),
            nullptr);
  // Read once: the same root on every need.
  EXPECT_EQ(DefaultStyleRoot(), root);
}

namespace {

// A folder of style files for one test, removed afterwards.
class StyleFolder {
 public:
  // The process id keeps parallel runs apart and the counter keeps folders within one run apart:
  // with process id 4711 the first ends in 4711_1 and the next in 4711_2.
  StyleFolder()
      : path_(std::filesystem::temp_directory_path() /
              ("kx_styles_" + std::to_string(::getpid()) + "_" + std::to_string(++count_))) {
    std::filesystem::create_directories(path_);
  }
  // Both calls report through an error code and do not throw, which matters in a destructor. In a
  // folder without locked.kxt the first one merely sets the code, and the removal goes on.
  ~StyleFolder() {
    std::error_code ec;
    std::filesystem::permissions(path_ / "locked.kxt", std::filesystem::perms::owner_all, ec);
    std::filesystem::remove_all(path_, ec);
  }
  std::string File(const std::string& name) const { return (path_ / name).string(); }
  // A style file whose root holds resources that read `next` (none when empty).
  std::string Write(const std::string& name, const std::string& next) const {
    std::ofstream out(File(name));
    if (next.empty()) {
      out << button_style("#FF00AA00");
    } else {
      // Reading this file builds an inner TkxResources whose file name makes it read the next file
      // in turn. That is how chains form. The next file need not exist yet when this one is
      // written, so a file can name itself or one written later.
      out << "object Root: TkxBackground\n  object Inner: TkxResources\n    FileName = '"
          << File(next) << "'\n  end\nend\n";
    }
    return File(name);
  }

 private:
  static inline int count_ = 0;
  std::filesystem::path path_;
};

}  // namespace

TEST_F(ResourcesTest, StyleFilesThatLoadEachOtherAreAnErrorNamingTheChain) {
  StyleFolder dir;
  dir.Write("self.kxt", "self.kxt");
  dir.Write("a.kxt", "b.kxt");
  dir.Write("b.kxt", "a.kxt");
  for (int i = 0; i < 12; ++i)
    dir.Write("deep" + std::to_string(i) + ".kxt", "deep" + std::to_string(i + 1) + ".kxt");
  // Thirteen files in a row, deep0 to deep12, of which only the last holds a plain style and so
  // ends the chain.
  dir.Write("deep12.kxt", "");

  struct Row {
    const char* first;
    std::vector<std::string> chain;  // the names the message lists, in order
  };
  // The first two rows are real loops, and the message ends with the file that came round again.
  // The chain from deep0 has no loop, but it is refused for its length, while the seven files from
  // deep6 on are accepted below.
  const Row rows[] = {
      {"self.kxt", {"self.kxt -> ", "self.kxt"}},
      {"a.kxt", {"a.kxt -> ", "b.kxt -> ", "a.kxt"}},
      {"deep0.kxt", {"deep0.kxt", "deep1.kxt", "deep8.kxt"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.first);
    TkxResources res;
    res.Resource()->SetText(button_style("#FF123456"));
    TkxObject* root = res.Root();
    try {
      res.SetFileName(dir.File(row.first));
      ADD_FAILURE() << "no error";
    } catch (const EReadError& e) {
      const std::string message = e.what();
      size_t at = 0;
      for (const std::string& name : row.chain) {
        at = message.find(name, at);
        ASSERT_NE(at, std::string::npos) << name << " in " << message;
        // Searching on from behind the last match enforces the order, and makes the second
        // "self.kxt" a second occurrence and not the first one found again.
        at += name.size();
      }
    }
    // The load failed several files deep, yet the outer object keeps its root and text, and its
    // file name stays empty.
    EXPECT_EQ(res.Root(), root);
    EXPECT_EQ(res.Resource()->Text(), button_style("#FF123456"));
    EXPECT_EQ(res.FileName(), "");
  }

  // A chain that ends reads as one style: the outer root holds the resources that hold it.
  TkxResources res;
  res.SetFileName(dir.File("deep6.kxt"));
  ASSERT_NE(res.Root(), nullptr);
}

TEST_F(ResourcesTest, AFileNameThatCannotBeReadOrParsedIsAnError) {
  StyleFolder dir;
  // Opening a pipe that has no writer would block, so the name has to be refused without waiting
  // on it.
  const std::string fifo = dir.File("pipe.kxt");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string locked = dir.Write("locked.kxt", "");
  std::filesystem::permissions(locked, std::filesystem::perms::none);
  const std::string broken = dir.File("broken.kxt");
  std::ofstream(broken) << "object Root: TkxBackground\n  Width = \nend\n";
  // A text that does not parse names the file, not the description that named it.
  std::vector<std::string> names = {std::filesystem::temp_directory_path().string(), "/dev/zero",
                                    fifo, broken + ":3:1"};
  // Permissions do not stop the superuser.
  if (::access(locked.c_str(), R_OK) != 0) names.push_back(locked);
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    TkxResources res;
    res.Resource()->SetText(button_style("#FF123456"));
    TkxObject* root = res.Root();
    try {
      // Each entry is both the name to load and the text the message must contain. Cutting at the
      // colon turns "broken.kxt:3:1" into the bare path; an entry without a colon is used whole,
      // since find then gives npos.
      res.SetFileName(name.substr(0, name.find(':')));
      ADD_FAILURE() << "no error";
    } catch (const EStreamError& e) {
      EXPECT_NE(std::string(e.what()).find(name), std::string::npos) << e.what();
    }
    EXPECT_EQ(res.Root(), root);
    // The rejected name is not kept either, so the object does not claim a file that its root did
    // not come from.
    EXPECT_EQ(res.FileName(), "");
  }
}
