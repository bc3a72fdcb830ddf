// The SIMD engine compiled for Highway's target SSSE3, when Highway compiles that target at all
// (see qf_arb_simd_engine_p.h); qf_arb_simd.cpp chooses among the targets at run time.
#include <hwy/detect_targets.h>

#if HWY_TARGETS & HWY_SSSE3
#define QF_ARB_SIMD_TARGET HWY_SSSE3
#include "qf/arb/qf_arb_simd_engine_p.h"
#endif
