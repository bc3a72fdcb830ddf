// A compiled program: what the parser decoded and what the planner made of it.
#pragma once

#include "qf/arb/qf_arb.h"
#include "qf/arb/qf_arb_decoded_p.h"
#include "qf/arb/qf_arb_plan_p.h"

struct TArbProgram {
  TArbDecoded Decoded;
  TArbPlan Plan;
};
