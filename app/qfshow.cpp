// qfshow entry point. Until the window exists it lists the filter catalogue.
#include <cstdio>

#include "kx/kx_startup.h"
#include "qf/qf_core.h"

int main() {
  InitializeSystem();
  TStringList categories;
  GetFilterCategories(categories);
  for (const std::string& category : categories.Items()) {
    TStringList names;
    GetFiltersByCategory(category, names);
    for (const std::string& name : names.Items())
      std::printf("%s\t%s\n", category.c_str(), name.c_str());
  }
  std::printf("%d categories\n", categories.Count());
  FinalizeSystem();
  return 0;
}
