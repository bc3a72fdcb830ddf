// The SIMD engine's plans of a few catalogue programs against their checked-in dumps, so that a
// change to a planner pass shows up as a readable difference. QF_UPDATE_PLANS=1 rewrites them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "qf/arb/qf_arb.h"
#include "qf/qf_cat_blur.h"
#include "qf/qf_cat_distortion.h"
#include "qf/qf_cat_transition.h"
#include "qf/qf_filter_rows.h"

namespace {

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(ArbPlan, CataloguePlansMatchTheirDumps) {
  const struct {
    const TqfFilterRow* Row;
    int Pass;
    const char* Dump;
  } kCases[] = {
      {&qfGaussianBlurFilter, 1, "gaussian_blur_1.txt"},
      {&qfGaussianBlurFilter, 2, "gaussian_blur_2.txt"},
      {&qfSwirlFilter, 1, "swirl.txt"},
      {&qfBlurTransition, 1, "blur_transition.txt"},
  };
  const bool update = std::getenv("QF_UPDATE_PLANS") != nullptr;
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.Dump);
    std::string error;
    const TArbProgramPtr program =
        ArbCompile(c.Row->Passes()[static_cast<size_t>(c.Pass - 1)].ARBCode, error);
    ASSERT_NE(program, nullptr) << error;
    const std::string plan = ArbPrintPlan(*program);
    const std::string path = std::string(LUMORA_FIXTURES) + "/plans/" + c.Dump;
    if (update) std::ofstream(path, std::ios::binary) << plan;
    EXPECT_EQ(plan, read_file(path)) << "rewrite the dumps with QF_UPDATE_PLANS=1 if intended";
  }
}

}  // namespace
