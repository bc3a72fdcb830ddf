// The cairo canvas unit where the back end is linked into the program: its canvas class is the
// default from start-up on.
#include "kx/kx_units_p.h"

#include "kx/canvas/kx_canvas_cairo_back_end_p.h"

void kxCanvasCairoInitialize() {
  SetDefaultCanvasClass(kxCairoBackEnd()->Create);
}

void kxCanvasCairoFinalize() {
  if (DefaultCanvasClass() == kxCairoBackEnd()->Create) SetDefaultCanvasClass(nullptr);
  kxCairoBackEnd()->ForgetTextLayouts();
}
