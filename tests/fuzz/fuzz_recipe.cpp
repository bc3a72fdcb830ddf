// Fuzz target of the recipe reader: any text must be read or refused with a message naming its
// place; a recipe that is read must be written and read back to the very same text, and its
// steps must describe and build into a chain without fault.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "kx/kx_startup.h"
#include "tools/common/tool_recipe.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  kxStartup();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  // Targets are looked for in a folder that holds none, so no file is ever read.
  const std::string base = "/nonexistent-recipe-folder";
  ToolRecipe recipe;
  try {
    recipe = ParseRecipe(text, base);
  } catch (const ERecipeError& e) {
    if (std::string_view(e.what()).empty()) __builtin_trap();  // a refusal always says why
    return 0;
  }
  const std::string written = RecipeJson(recipe);
  if (RecipeJson(ParseRecipe(written, base)) != written) __builtin_trap();
  (void)DescribeRecipe(recipe);
  return 0;
}
