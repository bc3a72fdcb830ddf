// Generator filters: Fill and FillRGB, registered under "Generator".
#pragma once

#include "qf/qf_filter_rows.h"

extern const TqfFilterRow qfFillFilter;
extern const TqfFilterRow qfFillOpaqueFilter;  // "FillRGB"

// Unit initialisation: registers the two filters in their listing order.
void qfCatGeneratorInitialize();
