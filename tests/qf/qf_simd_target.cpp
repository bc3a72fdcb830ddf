// Pins the SIMD engine to the instruction set named by QF_SIMD_TARGET ("AVX2", "SSE4", ...), so
// that ctest runs the engine's tests on every target Highway compiled, not only this processor's
// best; a target this processor cannot run skips them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string_view>

#include <hwy/targets.h>

#include "qf/arb/qf_arb.h"

namespace {

class TSimdTargetEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    const char* wanted = std::getenv("QF_SIMD_TARGET");
    if (!wanted || !*wanted) return;
    for (const int64_t target : hwy::SupportedAndGeneratedTargets()) {
      if (std::string_view(hwy::TargetName(target)) != wanted) continue;
      hwy::SetSupportedTargetsForTest(target);
      ASSERT_STREQ(ArbSimdTargetName(), wanted);
      return;
    }
    GTEST_SKIP() << "this processor or build has no " << wanted << " target";
  }
};

[[maybe_unused]] ::testing::Environment* const kSimdTarget =
    ::testing::AddGlobalTestEnvironment(new TSimdTargetEnvironment);

}  // namespace
