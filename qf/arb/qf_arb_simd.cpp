// The SIMD engine's dispatch: the engine is compiled once per x86 instruction set Highway knows,
// each in a file of its own (qf_arb_simd_<target>.cpp, through qf_arb_simd_engine_p.h), and runs
// on the best one this processor has, chosen once at run time by Highway's dispatch table, which
// also follows hwy::SetSupportedTargetsForTest (how the tests pin a lesser target).
#include "qf/arb/qf_arb.h"

#include <hwy/highway.h>
#include <hwy/targets.h>

#include <cstdint>
#include <vector>

#include "qf/arb/qf_arb_exec_p.h"
#include "qf/arb/qf_arb_row_copy_p.h"
#include "qf/arb/qf_arb_scratch_p.h"
#include "qf/arb/qf_arb_simd_targets_p.h"
#include "qf/arb/qf_arb_tables_p.h"

static_assert((HWY_TARGETS & ~(HWY_SCALAR | HWY_EMU128 | HWY_SSSE3 | HWY_SSE4 | HWY_AVX2 |
                               HWY_AVX3 | HWY_AVX3_DL)) == 0,
              "Highway compiles a target that has no qf/arb/qf_arb_simd_<target>.cpp");

namespace qf_arb {
HWY_EXPORT(RunRows);
HWY_EXPORT(EvaluatePixel);
HWY_EXPORT(TargetName);
}  // namespace qf_arb

void ArbRunRows(const TArbDraw& draw, int32_t y0, int32_t y1, TArbScratch& scratch) {
  if (ArbRowCopyRows(draw, y0, y1)) return;
  HWY_DYNAMIC_DISPATCH(qf_arb::RunRows)(draw, y0, y1, scratch);
}

TArbPixelResult ArbEvaluatePixelSimd(const TArbDraw& draw, int32_t x, int32_t y) {
  return HWY_DYNAMIC_DISPATCH(qf_arb::EvaluatePixel)(draw, x, y);
}

TArbPixelResult ArbEvaluatePixel(const TArbDraw& draw, int32_t x, int32_t y, bool reference) {
  return reference ? ArbEvaluatePixelReference(draw, x, y) : ArbEvaluatePixelSimd(draw, x, y);
}

const char* ArbSimdTargetName() {
  return HWY_DYNAMIC_DISPATCH(qf_arb::TargetName)();
}

TArbSimdPin ArbPinSimdTarget(std::string_view name) {
  hwy::SetSupportedTargetsForTest(0);
  ArbAllowTableRowsVbmi(true);
  if (name.empty()) return TArbSimdPin::Own;
  // Best first. Highway's AVX3 has no VBMI: the AVX3 engine runs the VBMI table loop where the
  // processor has it, and leaves it out pinned (lesser targets never run it).
  const std::vector<int64_t> targets = hwy::SupportedAndGeneratedTargets();
  for (const int64_t target : targets) {
    if (name != hwy::TargetName(target)) continue;
    if (target == targets.front() && !(target == HWY_AVX3 && ArbTableRowsVbmiSupported()))
      return TArbSimdPin::Own;
    hwy::SetSupportedTargetsForTest(target);
    ArbAllowTableRowsVbmi(target <= HWY_AVX3_DL);
    return TArbSimdPin::Pinned;
  }
  return TArbSimdPin::Missing;
}
