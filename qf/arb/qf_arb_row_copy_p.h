// The row copy: a draw whose plan found a fetch that is the result as it stands, or masked by
// tests of its own coordinates, and whose every pixel lands on a texel centre in a run of texels
// along the row and with the mask 1 everywhere, copies texture rows (see TArbRowCopy).
#pragma once

#include <cstdint>

#include "qf/arb/qf_arb.h"

// Runs rows [y0, y1) of the draw as copies of texture rows and returns true when its program and
// coordinates have that form; false, with nothing written, otherwise. The bytes are those the
// steps would give.
bool ArbRowCopyRows(const TArbDraw& draw, int32_t y0, int32_t y1);
