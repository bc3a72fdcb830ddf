// The cairo back end as the rest of the scene framework reaches it: one entry point that gives
// its canvas class and what its unit does on shut-down. The shared library loads the back end
// as a module of its own and finds this entry point by name, so that programs that never draw
// (qfapply, qfbench) never map cairo, pango and fontconfig.
#pragma once

#include "kx/canvas/kx_scene_canvas.h"

struct TkxCairoBackEnd {
  TkxCanvasClass Create;
  // Forgets the text layouts kept for long texts (fonts are about to go).
  void (*ForgetTextLayouts)();
};

// The name the module loader looks up.
#define KX_CAIRO_BACK_END_ENTRY "kxCairoBackEnd"
extern "C" const TkxCairoBackEnd* kxCairoBackEnd();
