// The planner's passes over the lowered steps of a plan; each reads what the ones before it left.
#pragma once

#include "qf/arb/qf_arb_plan_p.h"

// Steps that compute only the column coordinates of fetches keeping column taps run on the first
// row of a range only.
void mark_first_row_only(TArbPlan& plan);
// Steps that compute only the row coordinates of such fetches run on one vector of lanes.
void mark_first_vector_only(TArbPlan& plan);
// Gives the results of those steps rows of their own, so they run once per pixel row.
void rename_first_vector_rows(TArbPlan& plan);
// Steps that compute values of the pixel's column alone run on the first row of a range only,
// into rows the engine keeps per block column.
void keep_column_values(TArbPlan& plan);
// Steps that compute values of the pixel's row alone run on one vector of lanes, copied across
// the block, once per row.
void keep_row_values(TArbPlan& plan);
// Merges fetches into the multiplies, multiply-adds or sums that consume their four channels.
void fuse_fetches(TArbPlan& plan);
// Keeps texture rows as floats when several fetches keep column taps.
void keep_texel_rows(TArbPlan& plan);
// A last step that fetches straight into result.color writes the result words itself.
void fetch_result_words(TArbPlan& plan);
// Recognises a weighted sum of kept-tap fetches for the tap-sum kernel (qf_arb_plan_tap_sum.cpp).
void find_tap_sum(TArbPlan& plan);
// Recognises a fetch on kept taps that is the result as it stands or masked by tests of its own
// coordinates, which may run as a copy per row (qf_arb_plan_row_copy.cpp).
void find_row_copy(TArbPlan& plan);
