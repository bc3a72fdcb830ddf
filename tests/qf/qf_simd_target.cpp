// Pins the SIMD engine to the instruction set named by QF_SIMD_TARGET ("AVX2", "SSE4", ...), so
// that ctest runs the engine's tests on every target Highway compiled, not only this processor's
// best. The tests skip, with a line that says why, when this processor or build has no such
// target, or when it is the one the processor runs anyway (the plain run tests it).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "qf/arb/qf_arb.h"

namespace {

class TSimdTargetEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    const char* wanted = std::getenv("QF_SIMD_TARGET");
    if (!wanted || !*wanted) return;
    switch (ArbPinSimdTarget(wanted)) {
      case TArbSimdPin::Pinned:
        ASSERT_STREQ(ArbSimdTargetName(), wanted);
        return;
      case TArbSimdPin::Own:
        std::printf("QF_SIMD_TARGET skips: %s is this processor's own target\n", wanted);
        GTEST_SKIP();
      case TArbSimdPin::Missing:
        std::printf("QF_SIMD_TARGET skips: this processor or build has no %s target\n", wanted);
        GTEST_SKIP();
    }
  }
};

[[maybe_unused]] ::testing::Environment* const kSimdTarget =
    ::testing::AddGlobalTestEnvironment(new TSimdTargetEnvironment);

}  // namespace
