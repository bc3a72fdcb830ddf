// The SIMD engine compiled for Highway's target SCALAR, when Highway compiles that target at all
// (see qf_arb_simd_engine_p.h); qf_arb_simd.cpp chooses among the targets at run time.
#include <hwy/detect_targets.h>

#if HWY_TARGETS & HWY_SCALAR
#define QF_ARB_SIMD_TARGET HWY_SCALAR
#include "qf/arb/qf_arb_simd_engine_p.h"
#endif
