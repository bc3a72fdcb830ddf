// Registration of the transitions; their rows and programs live in the topic sources
// qf_cat_transition_blend.cpp, qf_cat_transition_cloud.cpp and qf_cat_transition_warp.cpp.
#include "qf/qf_cat_transition.h"

void qfCatTransitionInitialize() {
  for (const TqfFilterRow* row :
       {&qfBandedSwirlTransition,   &qfBlindTransition,     &qfBloodTransition,
        &qfCircleTransition,        &qfMagnifyTransition,   &qfCrumbleTransition,
        &qfDisolveTransition,       &qfDropTransition,      &qfFadeTransition,
        &qfBrightTransition,        &qfPixellateTransition, &qfBlurTransition,
        &qfWiggleTransition,        &qfShapeTransition,     &qfRippleTransition,
        &qfRotateCrumbleTransition, &qfSaturateTransition,  &qfSlideInTransition,
        &qfSwirlTransition,         &qfWaterTransition,     &qfWaveTransition,
        &qfLineTransition})
    RegisterFilter("Transition", row);
}
