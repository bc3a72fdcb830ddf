// Finishing a parsed ARB program: effective write masks, the rows each block must clear and the
// SIMD engine's plan.
#pragma once

#include "qf/arb/qf_arb.h"

// Drops writes no later instruction reads and lists the rows read before any instruction
// writes them, so that every block starts them at 0.
void ArbFinishProgram(TArbProgram& program);

// Components of its sources that an instruction reads (bit c: component c).
uint8_t ArbComponentsRead(const TArbInstruction& inst);
// Source operands of an instruction shape.
int ArbSourceCount(TArbShape shape);
// Builds the SIMD engine's steps of a finished program (qf_arb_plan.cpp).
void ArbBuildPlan(TArbProgram& program);
