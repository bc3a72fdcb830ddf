// The SIMD engine compiled for Highway's target SSE4, when Highway compiles that target at all
// (see qf_arb_simd_engine_p.h); qf_arb_simd.cpp chooses among the targets at run time.
#include <hwy/detect_targets.h>

#if HWY_TARGETS & HWY_SSE4
#define QF_ARB_SIMD_TARGET HWY_SSE4
#include "qf/arb/qf_arb_simd_engine_p.h"
#endif
