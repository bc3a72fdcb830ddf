// The main window's kept steps: Apply, undo and redo, the list of steps, recipes exported from
// them and recipes dropped on the window.
#include <filesystem>
#include <fstream>

#include "tests/app/main_window_fixture.h"
#include "tk/tk_keys.h"
#include "tools/common/tool_recipe.h"

namespace {

namespace fs = std::filesystem;

class MainStepsTest : public MainWindowFilesTest {
 protected:
  // An opaque picture with detail everywhere, so that every effect changes it, opened as the
  // source; a copy of it.
  std::unique_ptr<TkxBitmap> open_pattern() {
    TkxBitmap b(96, 64);
    for (int y = 0; y < b.Height(); ++y)
      for (int x = 0; x < b.Width(); ++x)
        b.Bits()[y * b.Width() + x] = 0xFF000000u | static_cast<uint32_t>((x * 9) % 256) << 16 |
                                      static_cast<uint32_t>((y * 13) % 256) << 8 |
                                      static_cast<uint32_t>(((x ^ y) * 5) % 256);
    const std::string path = (dir / "photo.png").string();
    b.SaveToFile(path);
    window->OpenPicture(path);
    return copy_of(*window->Source->Bitmap());
  }
  // The recipe run by the chain filter over `input`, as qfapply runs it.
  static std::unique_ptr<TkxBitmap> run_recipe(const ToolRecipe& recipe, const TkxBitmap& input) {
    const ToolRecipeTargets targets = LoadRecipeTargets(recipe);
    std::unique_ptr<TqfChainFilter> chain = MakeRecipeChain(recipe, targets);
    chain->SetBitmap("Input", &input);
    return copy_of(*dynamic_cast<TkxBitmap*>(chain->GetBitmap("Output")));
  }
  void set(const std::string& param, double value) {
    window->CurrentFilter->SetValue(param, value);
    window->UpdateOutput();
  }
  bool showing(const TkxBitmap& picture) const {
    return same_pixels(*window->Source->Bitmap(), picture) &&
           same_pixels(*window->Dest->Bitmap(), picture);
  }
  std::string note() const { return window->Note() ? window->Note()->Text() : std::string(); }
  std::string write(const std::string& name, const std::string& text) {
    std::ofstream(dir / name) << text;
    return (dir / name).string();
  }
};

TEST_F(MainStepsTest, AppliedStepsUndoRedoAndExportAsTheRecipeOfWhatShows) {
  const std::unique_ptr<TkxBitmap> original = open_pattern();
  // A transition first: its second picture is the built-in one, which the export writes out.
  const std::string transition = choose_first_transition();
  // Values without an exact binary form: the recipe must carry them to the last bit.
  set("Progress", 37.3);
  const std::unique_ptr<TkxBitmap> after1 = copy_of(*window->Dest->Bitmap());
  post_key(tk_key::kReturn, ssCtrl);
  pump();
  // The result is the source now, and the effect is put down: the picture stays as it was.
  EXPECT_EQ(window->CurrentFilter, nullptr);
  EXPECT_EQ(window->listQF->ItemIndex(), -1);
  EXPECT_FALSE(window->panelTransition->Visible());
  EXPECT_TRUE(showing(*after1));
  EXPECT_EQ(note(), "Applied " + transition);

  choose("Blur", "GaussianBlur");
  set("BlurAmount", 2.37);
  EXPECT_FALSE(same_pixels(*window->Dest->Bitmap(), *after1));
  const std::unique_ptr<TkxBitmap> after2 = copy_of(*window->Dest->Bitmap());
  post_click(centre(*window->btnApply));
  pump();
  EXPECT_TRUE(showing(*after2));

  choose("Distortion", "Swirl");
  const std::unique_ptr<TkxBitmap> after3 = copy_of(*window->Dest->Bitmap());
  window->ApplyStep();
  EXPECT_TRUE(showing(*after3));
  EXPECT_EQ(window->KeptStepCount(), 3u);

  post_key('z', ssCtrl);
  pump();
  EXPECT_TRUE(showing(*after2));
  EXPECT_EQ(window->AppliedSteps().Steps.size(), 2u);
  // The list names every step and marks the undone one.
  const std::string dump = window->DumpScene();
  for (const std::string& line :
       {"1. " + transition, std::string("2. GaussianBlur"), std::string("3. Swirl  (undone)")})
    EXPECT_NE(dump.find("Text=\"" + line + "\""), std::string::npos) << line << "\n" << dump;

  post_key('e', ssCtrl);
  pump();
  const fs::path exported = dir / "photo-recipe.json";
  ASSERT_TRUE(fs::exists(exported)) << note();
  EXPECT_TRUE(fs::exists(dir / "photo-target.png"));
  const ToolRecipe recipe = ReadRecipeFile(exported.string());
  ASSERT_EQ(recipe.Steps.size(), 2u);
  EXPECT_EQ(recipe.Steps[0].Target, "photo-target.png");
  EXPECT_EQ(recipe.Steps[1].Filter, "GaussianBlur");
  // The recipe over the opened picture gives the very picture on screen.
  EXPECT_TRUE(showing(*run_recipe(recipe, *original)));

  // Redo brings the undone step back (Ctrl+Y as Ctrl+Shift+Z); undo goes all the way back.
  post_key('y', ssCtrl);
  pump();
  EXPECT_TRUE(showing(*after3));
  for (int i = 0; i < 3; ++i)
    post_key('z', ssCtrl);
  pump();
  EXPECT_TRUE(showing(*original));
  post_key('z', ssCtrl | ssShift);
  pump();
  EXPECT_TRUE(showing(*after1));
  // A new step replaces the undone ones.
  choose("Blur", "GaussianBlur");
  window->ApplyStep();
  EXPECT_EQ(window->KeptStepCount(), 2u);
  window->RedoStep();
  EXPECT_EQ(note(), "Nothing to redo");
  EXPECT_EQ(window->AppliedSteps().Steps.size(), 2u);
}

TEST_F(MainStepsTest, PicturesLeftOutOfMemoryAreMadeAgainByUndoAndRedo) {
  // No room at all: only the opened picture and the one shown are kept.
  window->KeptPictureBytes = 0;
  std::vector<std::unique_ptr<TkxBitmap>> pictures;
  pictures.push_back(open_pattern());
  const auto apply = [&](const std::string& category, const std::string& effect) {
    choose(category, effect);
    pictures.push_back(copy_of(*window->Dest->Bitmap()));
    window->ApplyStep();
  };
  apply("Blur", "GaussianBlur");
  choose_first_transition();
  set("Progress", 61.7);
  pictures.push_back(copy_of(*window->Dest->Bitmap()));
  window->ApplyStep();
  apply("Distortion", "Swirl");
  for (size_t i = pictures.size() - 1; i-- > 0;) {
    SCOPED_TRACE("undone to " + std::to_string(i));
    window->UndoStep();
    EXPECT_TRUE(showing(*pictures[i]));
  }
  for (size_t i = 1; i < pictures.size(); ++i) {
    SCOPED_TRACE("redone to " + std::to_string(i));
    window->RedoStep();
    EXPECT_TRUE(showing(*pictures[i]));
  }
}

TEST_F(MainStepsTest, WithoutAnEffectOrStepsTheKeysChangeNothing) {
  const std::unique_ptr<TkxBitmap> original = open_pattern();
  post_key(tk_key::kReturn, ssCtrl);
  post_click(centre(*window->btnApply));
  post_key('z', ssCtrl);
  post_key('y', ssCtrl);
  post_key('e', ssCtrl);
  pump();
  EXPECT_EQ(window->KeptStepCount(), 0u);
  EXPECT_TRUE(showing(*original));
  EXPECT_FALSE(window->MessagePopup() && window->MessagePopup()->Visible());
  // Nothing was exported: photo.png is alone in its folder.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
  // Steps belong to their picture: opening another forgets them.
  choose("Blur", "GaussianBlur");
  window->ApplyStep();
  EXPECT_EQ(window->KeptStepCount(), 1u);
  window->OpenPicture(picture("other.png", 20, 10, 0xFF204060));
  EXPECT_EQ(window->KeptStepCount(), 0u);
  window->UndoStep();
  EXPECT_EQ(window->Source->Bitmap()->Width(), 20);
}

TEST_F(MainStepsTest, ADroppedRecipeRunsAsStepsAndAFaultyOneChangesNothing) {
  const std::unique_ptr<TkxBitmap> original = open_pattern();
  struct Case {
    const char* name;
    const char* json;
    const char* says;
  };
  for (const Case& c : {
           Case{"syntax.json", "{\"lumora_recipe\": 1, \"steps\": [", "not a JSON text"},
           Case{"filter.json", R"({"lumora_recipe": 1, "steps": [{"filter": "GaussianBlurr"}]})",
                "steps[0].filter"},
           Case{"param.json",
                R"({"lumora_recipe": 1, "steps": [{"filter": "Swirl", "set": {"Strenght": 3}}]})",
                "did you mean Strength?"},
           Case{"version.json", R"({"lumora_recipe": 2, "steps": [{"filter": "Swirl"}]})",
                "version 2"},
           Case{"target.json",
                R"({"lumora_recipe": 1, "steps": [{"filter": "Swirl"},
                    {"filter": "NormalBlend", "target": "gone.png"}]})",
                "steps[1].target"},
       }) {
    SCOPED_TRACE(c.name);
    TApplication::Instance().PostDropFile(*window, write(c.name, c.json));
    pump();
    ASSERT_NE(window->MessagePopup(), nullptr);
    EXPECT_TRUE(window->MessagePopup()->Visible());
    const std::string message = dynamic_cast<TkxLabel&>(*window->MessagePopup()).Text();
    EXPECT_NE(message.find(c.says), std::string::npos) << message;
    EXPECT_NE(message.find(c.name), std::string::npos) << message;
    EXPECT_EQ(window->KeptStepCount(), 0u);
    EXPECT_TRUE(showing(*original));
    post_key(tk_key::kEscape);
    pump();
  }

  const std::string good = write("look.JSON", R"({"lumora_recipe": 1, "steps": [
      {"filter": "GaussianBlur", "set": {"BlurAmount": 2}},
      {"filter": "Swirl", "set": {"Strength": 3, "Center": [40, 30]}}]})");
  TApplication::Instance().PostDropFile(*window, good);
  pump();
  EXPECT_FALSE(window->MessagePopup()->Visible());
  const ToolRecipe recipe = ReadRecipeFile(good);
  EXPECT_TRUE(showing(*run_recipe(recipe, *original)));
  EXPECT_EQ(window->KeptStepCount(), 2u);
  // The picture between the steps was never kept: undo makes it again.
  window->UndoStep();
  ToolRecipe first = recipe;
  first.Steps.pop_back();
  EXPECT_TRUE(showing(*run_recipe(first, *original)));
  window->UndoStep();
  EXPECT_TRUE(showing(*original));
}

}  // namespace
