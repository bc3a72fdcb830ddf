// The planner's pass after the tap sums: recognises a program whose result is one fetch on kept
// taps, as it stands or masked by tests of its own coordinates (a crop), which the draw may run as
// a copy per row.
#include <algorithm>
#include <vector>

#include "qf/arb/qf_arb_plan_passes_p.h"

namespace {

bool is_constant(const TArbPlan& plan, int32_t r) {
  for (const TArbUniformRow& u : plan.UniformRows)
    if (u.Row == r) return true;
  for (const TArbStep& s : plan.Prologue)
    if (ArbKernelInfo(s.Kernel).Outputs == 1 && s.Dst[0] == r) return true;
  return false;
}

// How many steps write row `r`.
int writers(const TArbPlan& plan, int32_t r) {
  int n = 0;
  for (const TArbStep& s : plan.Steps)
    for (int k = 0; k < ArbKernelInfo(s.Kernel).Outputs; ++k)
      n += s.Dst[k] == r;
  return n;
}

// The step computing coordinate row `row` of `axis` from fragment.texcoord: a * t + b, t * a,
// t + b or a + t with constant a and b. Sets `used` to its index, or -1 when the row is
// fragment.texcoord itself.
bool as_coordinate(const TArbPlan& plan, int axis, int32_t row, TArbRowCopy& copy, int& used) {
  const int32_t texcoord = axis == 0 ? kArbRowTexcoordX : kArbRowTexcoordY;
  copy.Coord[axis] = row;
  used = -1;
  if (row == texcoord) return true;
  if (writers(plan, row) != 1 || is_constant(plan, row)) return false;
  for (size_t i = 0; i < plan.Steps.size(); ++i) {
    const TArbStep& s = plan.Steps[i];
    if (ArbKernelInfo(s.Kernel).Outputs != 1 || s.Dst[0] != row) continue;
    used = static_cast<int>(i);
    if (s.Saturate) return false;
    const int32_t* src = s.Src;
    switch (s.Kernel) {
      case TArbKernel::Mad:
        if (src[0] != texcoord || !is_constant(plan, src[1]) || !is_constant(plan, src[2]))
          return false;
        copy.Scale[axis] = src[1];
        copy.Offset[axis] = src[2];
        return true;
      case TArbKernel::Mul:
      case TArbKernel::Add: {
        const int k = src[0] == texcoord ? 1 : (src[1] == texcoord ? 0 : -1);
        if (k < 0 || !is_constant(plan, src[k])) return false;
        (s.Kernel == TArbKernel::Mul ? copy.Scale : copy.Offset)[axis] = src[k];
        return true;
      }
      default:
        return false;
    }
  }
  return false;
}

}  // namespace

void find_row_copy(TArbPlan& plan) {
  TArbRowCopy found;
  int fetch = -1;
  for (size_t i = 0; i < plan.Steps.size(); ++i) {
    const TArbStep& s = plan.Steps[i];
    if (ArbKernelInfo(s.Kernel).Shape == TArbKernelShape::Lane) continue;
    if (s.Kernel != TArbKernel::Tex || fetch >= 0) return;
    fetch = static_cast<int>(i);
  }
  if (fetch < 0) return;
  const TArbStep& tex = plan.Steps[static_cast<size_t>(fetch)];
  const TArbFetch& f = tex.Fetch;
  if (f.TapSlot == kArbNoTapSlot || f.Fuse != TArbFuse::None || f.FuseSaturate || tex.Saturate)
    return;
  found.Unit = f.Unit;
  std::vector<bool> used(plan.Steps.size(), false);
  used[static_cast<size_t>(fetch)] = true;
  for (int axis = 0; axis < 2; ++axis) {
    int step = -1;
    if (!as_coordinate(plan, axis, tex.Src[axis], found, step)) return;
    if (step >= 0) used[static_cast<size_t>(step)] = true;
  }
  if (f.Words) {
    if (std::find(used.begin(), used.end(), false) != used.end()) return;
    found.Found = true;
    plan.RowCopy = std::move(found);
    return;
  }
  // The last four steps multiply each channel of the fetch by one mask row into result.color.
  const size_t n = plan.Steps.size();
  if (n < 5) return;
  for (int c = 0; c < 4; ++c) {
    const TArbStep& s = plan.Steps[n - 4 + static_cast<size_t>(c)];
    if (s.Kernel != TArbKernel::Mul || s.Saturate || s.Dst[0] != kArbRowColor + c) return;
    const int k = s.Src[0] == tex.Dst[c] ? 1 : (s.Src[1] == tex.Dst[c] ? 0 : -1);
    if (k < 0 || (c > 0 && s.Src[k] != found.Mask)) return;
    found.Mask = s.Src[k];
    used[n - 4 + static_cast<size_t>(c)] = true;
  }
  for (int c = 0; c < 4; ++c)
    if (writers(plan, tex.Dst[c]) != 1 || writers(plan, kArbRowColor + c) != 1) return;
  // Every other step is a test of a coordinate against a constant, or a product of tests; each
  // writes a row of its own.
  std::vector<int32_t> tests;
  for (size_t i = 0; i < n; ++i) {
    if (used[i]) continue;
    const TArbStep& s = plan.Steps[i];
    if ((s.Kernel != TArbKernel::Sge && s.Kernel != TArbKernel::Slt &&
         s.Kernel != TArbKernel::Mul) ||
        s.Saturate || writers(plan, s.Dst[0]) != 1)
      return;
    for (int k = 0; k < 2; ++k) {
      const int32_t r = s.Src[k];
      const bool test = std::find(tests.begin(), tests.end(), r) != tests.end();
      const bool operand = r == found.Coord[0] || r == found.Coord[1] || is_constant(plan, r);
      if (s.Kernel == TArbKernel::Mul ? !test : !operand) return;
    }
    tests.push_back(s.Dst[0]);
    found.MaskSteps.push_back(static_cast<int32_t>(i));
  }
  if (std::find(tests.begin(), tests.end(), found.Mask) == tests.end()) return;
  found.Found = true;
  plan.RowCopy = std::move(found);
}
