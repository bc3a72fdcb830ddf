// Finishing a parsed ARB program: effective write masks and the rows each block must clear.
#pragma once

#include "qf/qf_arb.h"

// Narrows write masks to the components an opcode defines (SCS: x and y, XPD: x, y and z) and
// lists the rows read before any instruction writes them, so that every block starts them at 0.
void ArbFinishProgram(TArbProgram& program);
