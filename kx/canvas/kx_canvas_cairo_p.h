// Text of the cairo canvas over pango: layouts with the canvas's fixed font options, long texts
// laid out in pieces (once per change) and drawn only where they can show.
#pragma once

#include <cairo.h>

#include <string_view>

#include "kx/canvas/kx_scene_canvas.h"

// A text to lay out and how: what decides its layout, whatever rectangle it is drawn in.
struct TkxTextRequest {
  const TkxFontData& Font;
  std::string_view Text;
  float Width;  // the rectangle's width; 0 or less: none
  bool WordWrap;
  TkxTextAlign Horz;
  TkxTextTrimming Trimming;
};

// Where alignment `a` puts a block of `size` in `space`.
float kxAlignOffset(TkxTextAlign a, float space, float size);

// Draws the text with cr's source at the top of `r` aligned by `vert` (the caller clips).
void kxCairoShowText(cairo_t* cr, const TkxTextRequest& t, const TkxRectF& r, TkxTextAlign vert);
// The rectangle the text covers when drawn in `r`.
TkxRectF kxCairoMeasureText(cairo_t* cr, const TkxTextRequest& t, const TkxRectF& r,
                            TkxTextAlign vert);
// Forgets the layouts kept for long texts (fonts are about to go).
void kxCairoForgetTextLayouts();
