// Composite filter: NormalBlend, registered under "Composite".
#pragma once

#include "qf/qf_filter_rows.h"

extern const TqfFilterRow qfNormalBlendFilter;

// Unit initialisation: registers the filter.
void qfCatCompositeInitialize();
