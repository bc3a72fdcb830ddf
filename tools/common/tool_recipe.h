// Recipes: chains of effects kept as JSON files, read with every mistake named by its JSON path,
// written back, described with defaults filled in, and built into a chain filter.
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kx/scene/kx_scene.h"
#include "qf/qf_chain.h"

// The only recipe version there is; a recipe of a later one is refused.
constexpr int kRecipeVersion = 1;

// A recipe that cannot be read or run: the message starts with the JSON path of the mistake
// ("steps[1].set.Strenght: no such parameter; did you mean Strength?").
class ERecipeError : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};
// A step whose settings give an empty output picture (a crop of no pixels): no usage mistake of
// the recipe's form, but no picture either.
class ERecipeNoPicture : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

struct ToolRecipeSetting {
  std::string Name;  // as the filter spells it
  uint8_t Kind = 0;  // the parameter's TqfValueType
  std::string Text;  // the value as --set takes it
};

struct ToolRecipeStep {
  std::string Filter;  // as the registry spells it
  std::vector<ToolRecipeSetting> Settings;
  std::string Target;      // the picture file as the recipe names it; empty for none
  std::string TargetPath;  // that file relative to the recipe's folder
};

struct ToolRecipe {
  std::vector<ToolRecipeStep> Steps;
};

// Checks a step and adds it to the recipe: the filter and parameter names (any case), each value
// text as --set reads it, and the target, whose file is looked for in `base_dir`. ERecipeError
// names the mistake by its path in the recipe ("steps[N].set.NAME").
void AddRecipeStep(ToolRecipe& recipe, const std::string& filter,
                   const std::vector<std::pair<std::string, std::string>>& settings,
                   const std::string& target, const std::string& base_dir);

// A recipe from its JSON text; target files are relative to `base_dir`.
ToolRecipe ParseRecipe(std::string_view json, const std::string& base_dir);
// A recipe file; its targets are relative to its folder. A file that cannot be read raises as
// ReadFileText does.
ToolRecipe ReadRecipeFile(const std::string& path);
// The recipe as JSON, in the form ParseRecipe reads: numbers, [x, y] points, colour texts.
std::string RecipeJson(const ToolRecipe& recipe);

// The recipe as the text of a file at `path`: each target named relative to the file's folder,
// so that the recipe reads back wherever the folder goes.
std::string RecipeFileText(const ToolRecipe& recipe, const std::string& path);
// Writes RecipeFileText to `path` through the safe file writer.
void SaveRecipeFile(const ToolRecipe& recipe, const std::string& path);

// The pictures the steps blend into, loaded once: one per step, null for a step without one.
// ERecipeError naming the step's target when a file cannot be read.
using ToolRecipeTargets = std::vector<std::unique_ptr<TkxBitmap>>;
ToolRecipeTargets LoadRecipeTargets(const ToolRecipe& recipe);

// The chain of the recipe's steps on the current device with their settings and targets (which
// must outlive it). A number out of its range is clamped, and `notes`, when given, gets a line
// saying so ("steps[0].set.BlurAmount=50 is out of range [0.01, 10]; clamped to 10"). The chain
// checks each step's output size before it runs: too large raises ERecipeError, empty
// ERecipeNoPicture, each naming the step.
std::unique_ptr<TqfChainFilter> MakeRecipeChain(const ToolRecipe& recipe,
                                                const ToolRecipeTargets& targets,
                                                std::vector<std::string>* notes = nullptr);

// The steps as they will run, every parameter with the value it will have (defaults filled
// in, out-of-range numbers clamped): a recipe of the same form, which RecipeJson writes.
ToolRecipe FilledRecipe(const ToolRecipe& recipe);
// The same as text: "steps[N]: FILTER" (and "  target FILE"), then "  PARAM=VALUE" per
// parameter, marked "(default)" where the recipe does not set it.
std::string DescribeRecipe(const ToolRecipe& recipe);
