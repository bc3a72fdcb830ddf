// The SIMD engine's plans: a few catalogue programs against their checked-in dumps, so that a
// change to a planner pass shows up as a readable difference (QF_UPDATE_PLANS=1 rewrites them),
// and every row a plan names lying inside the rows the engine reserves for it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "qf/arb/qf_arb.h"
#include "qf/arb/qf_arb_program_p.h"
#include "qf/qf_cat_blur.h"
#include "qf/qf_cat_distortion.h"
#include "qf/qf_cat_geometry.h"
#include "qf/qf_cat_transition.h"
#include "qf/qf_filter_rows.h"
#include "qf_crosscheck.h"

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
      {&qfCropFilter, 1, "crop.txt"},
  };
  const bool update = std::getenv("QF_UPDATE_PLANS") != nullptr;
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.Dump);
    std::string error;
    const TArbProgramPtr program =
        ArbCompile(c.Row->Passes()[static_cast<size_t>(c.Pass - 1)].ARBCode, error);
    ASSERT_NE(program, nullptr) << error;
    const std::string plan = ArbPrintPlan(*program);
    const std::string path = LUMORA_FIXTURES "/plans/" + std::string(c.Dump);
    if (update) std::ofstream(path, std::ios::binary) << plan;
    EXPECT_EQ(plan, read_file(path)) << "rewrite the dumps with QF_UPDATE_PLANS=1 if intended";
  }
}

// Every row a step reads or writes, as the kernel table counts them, and every uniform row and
// fused operand, lies below the plan's row count: the engine reserves exactly that many.
void expect_rows_inside(const TArbProgram& program) {
  const TArbPlan& plan = program.Plan;
  EXPECT_GE(plan.Rows, program.Decoded.Rows);
  auto inside = [&](int32_t row) { return row >= 0 && row < plan.Rows; };
  for (const TArbUniformRow& u : plan.UniformRows) {
    EXPECT_TRUE(inside(u.Row));
    EXPECT_LT(static_cast<size_t>(u.Uniform), program.Decoded.UniformFloats());
  }
  int taps = 0;
  for (const std::vector<TArbStep>* list : {&plan.Prologue, &plan.Steps}) {
    for (const TArbStep& s : *list) {
      const TArbKernelInfo& info = ArbKernelInfo(s.Kernel);
      for (int k = 0; k < info.Sources; ++k)
        EXPECT_TRUE(inside(s.Src[k])) << info.Name << " source " << k;
      for (int k = 0; k < info.Outputs; ++k)
        EXPECT_TRUE(inside(s.Dst[k])) << info.Name << " output " << k;
      if (info.Shape != TArbKernelShape::Fetch) continue;
      taps += s.Fetch.TapSlot != kArbNoTapSlot;
      if (s.Fetch.Fuse == TArbFuse::None) continue;
      for (int c = 0; c < 4; ++c)
        EXPECT_TRUE(inside(s.Fetch.Weight[c]) && inside(s.Fetch.Addend[c])) << info.Name;
    }
  }
  EXPECT_EQ(taps, plan.TapSlots);
}

TEST(ArbPlan, EveryRowOfAPlanIsOneTheEngineReserves) {
  std::mt19937 rng(21);
  for (int i = 0; i < 200; ++i) {
    const TqfCrossCheckJob job = RandomArbProgram(rng, 16, 9);
    std::string error;
    const TArbProgramPtr program = ArbCompile(job.Passes[0], error);
    ASSERT_NE(program, nullptr) << error << "\n" << job.Passes[0];
    SCOPED_TRACE(job.Passes[0]);
    expect_rows_inside(*program);
  }
  for (const TqfFilterRow* row : {&qfGaussianBlurFilter, &qfSwirlFilter, &qfBlurTransition}) {
    for (const TqfProgramPair& pass : row->Passes()) {
      std::string error;
      const TArbProgramPtr program = ArbCompile(pass.ARBCode, error);
      ASSERT_NE(program, nullptr) << error;
      expect_rows_inside(*program);
    }
  }
}

}  // namespace
