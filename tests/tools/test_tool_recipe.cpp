// Recipes: every mistake named by its place with a useful message, values read as --set reads
// them, files written and read back with their targets, steps described as they will run.
#include "tools/common/tool_recipe.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "kx/kx_startup.h"
#include "kx/picture/kx_scene_bitmap.h"
#include "tools/common/tool_pictures.h"

namespace {

namespace fs = std::filesystem;

// The recipe of the README: a blur, a swirl about a point and a translucent fill.
const char kExample[] = R"({"lumora_recipe": 1,
 "steps": [{"filter": "GaussianBlur", "set": {"BlurAmount": 2}},
           {"filter": "Swirl", "set": {"Strength": 30, "Center": [150, 150]}},
           {"filter": "FillRGB", "set": {"Color": "#80FF8000"}}]})";

// Gives each test a running kx library and a scratch folder holding pictures/b.png, a 4 by 4
// picture. Tests pass the folder to ParseRecipe, so a relative target such as pictures/b.png is
// found from there.
class RecipeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kxStartup();
    // The process id keeps test programs that run at the same time out of each other's folder.
    // Tests within one process reuse the name, which works because TearDown removes the folder
    // after each of them.
    folder = fs::temp_directory_path() / ("recipe_test_" + std::to_string(getpid()));
    fs::create_directories(folder / "pictures");
    // The bitmap is local to SetUp, so it is gone well before TearDown calls kxShutdown.
    TkxBitmap picture;
    picture.SetSize(4, 4);
    SavePicture(picture, (folder / "pictures" / "b.png").string());
  }
  void TearDown() override {
    fs::remove_all(folder);
    kxShutdown();
  }

  fs::path folder;
};

}  // namespace

// Each case is a recipe with one mistake. The error must be an ERecipeError whose text starts with
// the place of the mistake, written as a path such as steps[1].set.Strenght, counting steps from
// 0.
TEST_F(RecipeTest, MistakesAreNamedByTheirPlace) {
  struct Case {
    const char* json;
    const char* message;
  };
  // Messages are given only as far as they are fixed: the missing picture case stops before the
  // file path, which differs from run to run. In the cut-off text case the JSON is 31 characters
  // long, so the parser reports its end at column 32.
  const Case cases[] = {
      // unknown filters, parameters and keys, with the name meant where one is close
      {R"({"lumora_recipe": 1, "steps": [{"filter": "GausianBlur"}]})",
       "steps[0].filter: unknown filter 'GausianBlur'; did you mean GaussianBlur"},
      {R"({"lumora_recipe": 1, "steps": [{"filter": "Invert"},
          {"filter": "Swirl", "set": {"Strenght": 30}}]})",
       "steps[1].set.Strenght: no such parameter; did you mean Strength?"},
      {R"({"lumora_recipe": 1, "steps": [{"filter": "GaussianBlur", "set": {"Radius": 3}}]})",
       "steps[0].set.Radius: no such parameter; the parameters of GaussianBlur: BlurAmount"},
      {R"({"lumora_recipe": 1, "stepz": []})", "stepz: unknown key; did you mean steps?"},
      {R"({"lumora_recipe": 1, "steps": [{"filter": "Invert", "sett": {}}]})",
       "steps[0].sett: unknown key; did you mean set?"},
      {R"({"lumora_recipe": 1, "steps": [{"filter": "Swirl", "set": {"Target": "b.png"}}]})",
       "steps[0].set.Target: pictures are not set"},
      // values --set would refuse, and values of no --set form
      {R"({"lumora_recipe": 1, "steps": [{"filter": "Swirl", "set": {"Strength": "much"}}]})",
       "steps[0].set.Strength: 'much' is not a number"},
      {R"({"lumora_recipe": 1, "steps": [{"filter": "Swirl", "set": {"Center": 150}}]})",
       "steps[0].set.Center: '150' is not a point; write x,y in input pixels"},
      {R"({"lumora_recipe": 1, "steps": [{"filter": "Swirl", "set": {"Strength": true}}]})",
       "steps[0].set.Strength: takes a number, an [x, y] point or a text, not true"},
      {R"({"lumora_recipe": 1, "steps": [{"filter": "FillRGB", "set": {"Color": -1}}]})",
       "steps[0].set.Color: -1 is no colour"},
      {R"({"lumora_recipe": 1, "steps": [{"filter": "FillRGB", "set": {"Color": "#12"}}]})",
       "steps[0].set.Color: '#12' is not a colour"},
      // versions
      {R"({"lumora_recipe": 2, "steps": [{"filter": "Invert"}]})",
       "lumora_recipe: version 2 is newer than this program reads (up to 1)"},
      {R"({"lumora_recipe": "1", "steps": [{"filter": "Invert"}]})",
       "lumora_recipe: takes the recipe version, the whole number 1, not \"1\""},
      {R"({"steps": [{"filter": "Invert"}]})", "lumora_recipe: missing"},
      // target pictures
      {R"({"lumora_recipe": 1, "steps": [{"filter": "FadeTransition", "target": "nope.png"}]})",
       "steps[0].target: no such picture file: "},
      {R"({"lumora_recipe": 1, "steps": [{"filter": "FadeTransition"}]})",
       "steps[0]: FadeTransition blends the input into a second picture"},
      {R"({"lumora_recipe": 1, "steps": [{"filter": "Swirl", "target": "pictures/b.png"}]})",
       "steps[0].target: Swirl takes no target picture"},
      // the shape of the whole
      {R"({"lumora_recipe": 1, "steps": []})", "steps: takes a list of one step or more"},
      {R"({"lumora_recipe": 1, "steps": [["Invert"]]})", "steps[0]: a step is an object"},
      {R"([1])", "(top): a recipe is a JSON object"},
      {R"({"lumora_recipe": 1, "steps": [)", "not a JSON text: parse error at line 1, column 32"},
      {R"({"lumora_recipe": 1, "steps": [{"filter": "Swirl", "set": {"Strength": 1e999}}]})",
       "not a JSON text: number overflow"},
  };
  for (const Case& c : cases) {
    // All cases share one loop, so the trace is what tells which recipe a failure belongs to.
    SCOPED_TRACE(c.json);
    try {
      ParseRecipe(c.json, folder.string());
      // Records the failure without leaving the loop, so the remaining cases still run. An
      // exception of another type is not caught here and ends the whole test.
      ADD_FAILURE() << "read without complaint";
    } catch (const ERecipeError& e) {
      // rfind with start position 0 can only match at the very beginning, so this is a "starts
      // with" check; the full message is printed when it fails.
      EXPECT_EQ(std::string(e.what()).rfind(c.message, 0), 0u) << e.what();
    }
  }
}

TEST_F(RecipeTest, ValuesAreReadAsSetReadsThem) {
  // The recipe mixes letter case, JSON numbers, pairs and quoted values. All of them must end up
  // as the texts that --set takes.
  const ToolRecipe recipe = ParseRecipe(
      R"({"lumora_recipe": 1, "steps": [
          {"filter": "swirl", "set": {"strength": 12.5, "CENTER": [1.5, -2], "AspectRatio": "2"}},
          {"filter": "FillRGB", "set": {"Color": 2164228096}},
          {"filter": "FillRGB", "set": {"Color": "0x80ff8000"}},
          {"filter": "FillRGB", "set": {"Color": "cornflowerblue"}},
          {"filter": "FadeTransition", "target": "pictures/b.png"}]})",
      folder.string());
  // An ASSERT rather than an EXPECT, because the lines below index the steps and must not run on a
  // shorter list.
  ASSERT_EQ(recipe.Steps.size(), 5u);
  // Names take the registry's spelling.
  EXPECT_EQ(recipe.Steps[0].Filter, "Swirl");
  const auto& swirl = recipe.Steps[0].Settings;
  ASSERT_EQ(swirl.size(), 3u);
  // Settings keep the order of the JSON object, and "strength" comes back in the parameter's own
  // spelling, as "CENTER" does below.
  EXPECT_EQ(swirl[0].Name, "Strength");
  EXPECT_EQ(swirl[0].Text, "12.5");
  EXPECT_EQ(swirl[1].Name, "Center");
  // The pair [1.5, -2] becomes one text, joined by a comma without a space.
  EXPECT_EQ(swirl[1].Text, "1.5,-2");
  EXPECT_EQ(swirl[2].Text, "2");
  // The decimal 2164228096 is 0x80FF8000, so a colour given as a number is turned into "#" and
  // eight upper-case digits.
  EXPECT_EQ(recipe.Steps[1].Settings[0].Text, "#80FF8000");
  // A 0x prefix is replaced by "#" while the digits keep the case they were written in.
  EXPECT_EQ(recipe.Steps[2].Settings[0].Text, "#80ff8000");
  EXPECT_EQ(recipe.Steps[3].Settings[0].Text, "cornflowerblue");
  EXPECT_EQ(recipe.Steps[4].TargetPath, (folder / "pictures" / "b.png").string());
}

// Follows a recipe from text to file and back, with the file saved in another folder than the one
// its targets were first read from.
TEST_F(RecipeTest, WrittenRecipesReadBackWithTheirTargets) {
  ToolRecipe recipe = ParseRecipe(kExample, folder.string());
  // The example has three steps, so the added one is steps[3] below.
  AddRecipeStep(recipe, "FadeTransition", {{"Progress", "40"}},
                (folder / "pictures" / "b.png").string(), "");
  // The file goes into "kept", a sibling of "pictures", so the path to the picture has to climb
  // out with "../".
  const std::string saved = (folder / "kept" / "r.json").string();
  fs::create_directories(folder / "kept");
  SaveRecipeFile(recipe, saved);

  const ToolRecipe back = ReadRecipeFile(saved);
  // The target is named from the recipe's own folder, so the folders can move together.
  EXPECT_NE(RecipeJson(back).find(R"("target":"../pictures/b.png")"), std::string::npos)
      << RecipeJson(back);
  // Both sides are made canonical because a path built from the recipe's folder may still contain
  // "..", and would then differ as text while naming the same file.
  EXPECT_EQ(fs::canonical(back.Steps[3].TargetPath), fs::canonical(folder / "pictures" / "b.png"));
  // Parsing the written text again and writing it once more must change nothing, which catches any
  // value that drifts on each round.
  EXPECT_EQ(RecipeJson(ParseRecipe(RecipeJson(back), (folder / "kept").string())),
            RecipeJson(back));
  // Whole numbers stay whole, points are pairs, colours texts.
  EXPECT_NE(RecipeJson(back).find(R"({"Strength":30,"Center":[150,150]})"), std::string::npos);
  EXPECT_NE(RecipeJson(back).find(R"({"Color":"#80FF8000"})"), std::string::npos);
}

TEST_F(RecipeTest, StepsAreDescribedAsTheyWillRun) {
  const ToolRecipe recipe = ParseRecipe(
      R"({"lumora_recipe": 1, "steps": [{"filter": "GaussianBlur", "set": {"BlurAmount": 50}},
          {"filter": "Swirl", "set": {"Strength": 30}}]})",
      folder.string());
  // Parameters the recipe leaves out are listed with their defaults and marked so. BlurAmount
  // appears as 10, not the 50 that was asked for, since the description shows the value after
  // clamping.
  EXPECT_EQ(DescribeRecipe(recipe),
            "steps[0]: GaussianBlur\n"
            "  BlurAmount=10\n"
            "steps[1]: Swirl\n"
            "  Center=150,150  (default)\n"
            "  Strength=30\n"
            "  AspectRatio=1.5  (default)\n");
  std::vector<std::string> notes;
  // Only the notes matter here, so the chain itself is dropped. BlurAmount leaves the one note,
  // because 50 lies above its upper limit of 10; Strength=30 leaves none.
  MakeRecipeChain(recipe, {}, &notes);
  EXPECT_EQ(notes, (std::vector<std::string>{
                       "steps[0].set.BlurAmount=50 is out of range [0.01, 10]; clamped to 10"}));
}
