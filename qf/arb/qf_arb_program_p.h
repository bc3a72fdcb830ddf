// A compiled program: what the parser decoded and what the planner made of it.
#pragma once

#include <cstdint>

#include "qf/arb/qf_arb.h"
#include "qf/arb/qf_arb_decoded_p.h"
#include "qf/arb/qf_arb_pixel_form_p.h"
#include "qf/arb/qf_arb_plan_p.h"

struct TArbProgram {
  TArbDecoded Decoded;
  TArbPlan Plan;
  TArbPixelForm PixelForm;
  uint64_t Id = 0;  // unique for the process's lifetime, unlike the program's address
};
