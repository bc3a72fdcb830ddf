// Tile filter: Tiler, registered under "Tiles".
#pragma once

#include "qf/qf_filter_rows.h"

extern const TqfFilterRow qfTilerFilter;

// Unit initialisation: registers the filter.
void qfCatTilesInitialize();
