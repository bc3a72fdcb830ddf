// System start-up: the filter units register their categories in the documented unit order.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kx/kx_startup.h"
#include "qf/qf_core.h"

TEST(Startup, FilterCategoriesFollowTheUnitOrder) {
  InitializeSystem();
  TStringList list;
  GetFilterCategories(list);
  std::vector<std::string> categories;
  for (int i = 0; i < list.Count(); ++i)
    categories.push_back(list[i]);
  FinalizeSystem();

  // The categories of the units built so far, in the order of the ten: Transition (after
  // Geometry) and Distortion (last) come with their own units.
  const std::vector<std::string> order = {"Blur",         "Geometry",  "Transition", "Color",
                                          "Color Adjust", "Composite", "Generator",  "Style",
                                          "Tiles",        "Distortion"};
  std::vector<std::string> expected;
  for (const std::string& c : order)
    if (c != "Transition" && c != "Distortion") expected.push_back(c);
  std::vector<std::string> present;
  for (const std::string& c : categories)
    if (c != "Transition" && c != "Distortion") present.push_back(c);
  EXPECT_EQ(present, expected);
  // Whatever else is registered keeps its place in the order.
  size_t at = 0;
  for (const std::string& c : categories) {
    while (at < order.size() && order[at] != c)
      ++at;
    EXPECT_LT(at, order.size()) << c << " is out of order or unknown";
  }
}
