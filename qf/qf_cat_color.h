// Colour filters: Invert, Monochrome, ColorKeyAlpha and MaskToAlpha, registered under "Color".
#pragma once

#include "qf/qf_filter_rows.h"

extern const TqfFilterRow qfInvertFilter;
extern const TqfFilterRow qfMonochromeFilter;
extern const TqfFilterRow qfColorKeyAlphaFilter;
extern const TqfFilterRow qfMaskToAlphaFilter;

// Unit initialisation: registers the four filters in their listing order.
void qfCatColorInitialize();
