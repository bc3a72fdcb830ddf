// Style filters: Pixellate, Emboss, Sharpen, Toon, Sepia, PaperSketch and PencilStroke,
// registered under "Style".
#pragma once

#include "qf/qf_filter_rows.h"

extern const TqfFilterRow qfPixellateFilter;
extern const TqfFilterRow qfEmbossFilter;
extern const TqfFilterRow qfToonFilter;
extern const TqfFilterRow qfSharpenFilter;
extern const TqfFilterRow qfSepiaFilter;
extern const TqfFilterRow qfPaperSketchFilter;
extern const TqfFilterRow qfPencilStrokeFilter;

// Unit initialisation: registers the seven filters in their listing order.
void qfCatStyleInitialize();
