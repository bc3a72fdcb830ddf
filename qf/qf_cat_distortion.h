// Distortion filters: Ripple, Swirl, Magnify, SmoothMagnify, Bands, Wave, Wrap, BandedSwirl and
// Pinch, registered under "Distortion".
#pragma once

#include "qf/qf_filter_rows.h"

extern const TqfFilterRow qfRippleFilter;
extern const TqfFilterRow qfSwirlFilter;
extern const TqfFilterRow qfMagnifyFilter;
extern const TqfFilterRow qfSmoothMagnifyFilter;
extern const TqfFilterRow qfBandsFilter;
extern const TqfFilterRow qfWaveFilter;
extern const TqfFilterRow qfWrapFilter;
extern const TqfFilterRow qfBandedSwirlFilter;
extern const TqfFilterRow qfPinchFilter;

// Unit initialisation: registers the nine filters in their listing order.
void qfCatDistortionInitialize();
