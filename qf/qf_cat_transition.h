// Transition filters: 22 one-pass programs that carry the Input over into the Target as
// Progress runs from 0 to 100, registered under "Transition".
#pragma once

#include "qf/qf_filter_rows.h"

// Blends in place or through simple sampling patterns.
extern const TqfFilterRow qfFadeTransition;
extern const TqfFilterRow qfBlindTransition;
extern const TqfFilterRow qfCircleTransition;
extern const TqfFilterRow qfLineTransition;
extern const TqfFilterRow qfSaturateTransition;
extern const TqfFilterRow qfPixellateTransition;
extern const TqfFilterRow qfBlurTransition;
extern const TqfFilterRow qfBrightTransition;
// Driven by the cloud noise texture (resource "clouds" on sampler 2).
extern const TqfFilterRow qfBloodTransition;
extern const TqfFilterRow qfCrumbleTransition;
extern const TqfFilterRow qfDisolveTransition;
extern const TqfFilterRow qfDropTransition;
extern const TqfFilterRow qfWiggleTransition;
extern const TqfFilterRow qfShapeTransition;
extern const TqfFilterRow qfRotateCrumbleTransition;
extern const TqfFilterRow qfWaterTransition;
// Geometric warps.
extern const TqfFilterRow qfRippleTransition;
extern const TqfFilterRow qfBandedSwirlTransition;
extern const TqfFilterRow qfSwirlTransition;
extern const TqfFilterRow qfMagnifyTransition;
extern const TqfFilterRow qfSlideInTransition;
extern const TqfFilterRow qfWaveTransition;

// The name of the cloud noise picture resource the noise-driven transitions bind.
constexpr const char* kqfCloudTextureName = "clouds";

// Unit initialisation: registers the 22 transitions in their listing order.
void qfCatTransitionInitialize();
