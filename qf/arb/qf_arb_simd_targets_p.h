// The SIMD engine's entry points, one set per instruction set in namespace qf_arb::N_<TARGET>
// (Highway's namespace of the target): each is defined by qf_arb_simd_<target>.cpp through
// qf_arb_simd_engine_p.h when Highway compiles that target, and qf_arb_simd.cpp puts them in
// Highway's dispatch table.
#pragma once

#include <cstdint>

#include "qf/arb/qf_arb.h"
#include "qf/arb/qf_arb_scratch_p.h"

#define QF_ARB_SIMD_ENTRY_POINTS                                                    \
  void RunRows(const TArbDraw& draw, int32_t y0, int32_t y1, TArbScratch& scratch); \
  TArbPixelResult EvaluatePixel(const TArbDraw& draw, int32_t x, int32_t y);        \
  const char* TargetName();

// Every x86 target Highway may compile: a target missing here (and from qf/arb/CMakeLists.txt)
// fails to link, and qf_arb_simd.cpp says which.
namespace qf_arb {
namespace N_SCALAR {
QF_ARB_SIMD_ENTRY_POINTS
}
namespace N_EMU128 {
QF_ARB_SIMD_ENTRY_POINTS
}
namespace N_SSSE3 {
QF_ARB_SIMD_ENTRY_POINTS
}
namespace N_SSE4 {
QF_ARB_SIMD_ENTRY_POINTS
}
namespace N_AVX2 {
QF_ARB_SIMD_ENTRY_POINTS
}
namespace N_AVX3 {
QF_ARB_SIMD_ENTRY_POINTS
}
namespace N_AVX3_DL {
QF_ARB_SIMD_ENTRY_POINTS
}
}  // namespace qf_arb
