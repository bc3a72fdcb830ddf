// Colour adjustment filters: HueAdjust, Contrast, Bloom and Gloom, registered under
// "Color Adjust".
#pragma once

#include "qf/qf_filter_rows.h"

extern const TqfFilterRow qfHueAdjustFilter;
extern const TqfFilterRow qfContrastFilter;
extern const TqfFilterRow qfBloomFilter;
extern const TqfFilterRow qfGloomFilter;

// Unit initialisation: registers the four filters in their listing order.
void qfCatColorAdjustInitialize();
