// Finishing a parsed ARB program: effective write masks and the rows each block must clear.
#pragma once

#include "qf/qf_arb.h"

// Drops writes no later instruction reads and lists the rows read before any instruction
// writes them, so that every block starts them at 0.
void ArbFinishProgram(TArbProgram& program);
