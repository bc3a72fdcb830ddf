// The planner's last pass: recognises a program whose result is a weighted sum of fetches on kept
// taps (blurs, sharpening, embossing), which the tap-sum kernel runs in fixed point.
#include <vector>

#include "qf/arb/qf_arb_plan_passes_p.h"

namespace {

// Rows that hold one value for every pixel: uniform rows and the prologue's results.
bool is_constant_row(const TArbPlan& plan, int32_t r) {
  for (const TArbUniformRow& u : plan.UniformRows)
    if (u.Row == r) return true;
  for (const TArbStep& s : plan.Prologue)
    if (ArbKernelInfo(s.Kernel).Outputs == 1 && s.Dst[0] == r) return true;
  return false;
}

bool writes_rows(const TArbStep& s, const int32_t* rows) {
  for (int c = 0; c < 4; ++c)
    if (s.Dst[c] != rows[c]) return false;
  return true;
}

// The fetch as a tap of the sum: its weights, when it adds to `sum` (null for the first).
bool as_tap(const TArbPlan& plan, const TArbStep& s, const int32_t* sum, TArbTapSum::TTap& tap) {
  if (s.Kernel != TArbKernel::Tex || s.Fetch.TapSlot == kArbNoTapSlot || s.Fetch.Words ||
      s.Fetch.FuseSaturate || s.Saturate)
    return false;
  const TArbFetch& f = s.Fetch;
  const bool first = sum == nullptr;
  switch (f.Fuse) {
    case TArbFuse::None:
    case TArbFuse::Mul:
      if (!first) return false;
      break;
    case TArbFuse::Mad:
    case TArbFuse::Add:
      if (first) return false;
      for (int c = 0; c < 4; ++c)
        if (f.Addend[c] != sum[c]) return false;
      break;
  }
  const bool weighted = f.Fuse == TArbFuse::Mul || f.Fuse == TArbFuse::Mad;
  for (int c = 0; c < 4; ++c) {
    tap.Weight[c] = weighted ? f.Weight[c] : kArbNoWeight;
    if (weighted && !is_constant_row(plan, f.Weight[c])) return false;
  }
  return true;
}

}  // namespace

void find_tap_sum(TArbPlan& plan) {
  TArbTapSum found;
  const int32_t* sum = nullptr;
  size_t i = 0;
  for (; i < plan.Steps.size(); ++i) {
    const TArbStep& s = plan.Steps[i];
    if (s.Runs != TArbRuns::EveryBlock) continue;
    if (s.Kernel != TArbKernel::Tex) break;
    TArbTapSum::TTap tap;
    tap.Step = static_cast<int32_t>(i);
    if (!as_tap(plan, s, sum, tap)) return;
    if (!found.Taps.empty() && s.Fetch.Unit != found.Unit) return;
    found.Unit = s.Fetch.Unit;
    found.Taps.push_back(tap);
    sum = s.Dst;
  }
  if (found.Taps.empty()) return;
  static constexpr int32_t kColour[4] = {kArbRowColor, kArbRowColor + 1, kArbRowColor + 2,
                                         kArbRowColor + 3};
  for (int32_t& s : found.Scale)
    s = kArbNoWeight;
  if (i == plan.Steps.size()) {
    if (!writes_rows(plan.Steps[static_cast<size_t>(found.Taps.back().Step)], kColour)) return;
  } else {
    // Then only a MUL of each channel of the sum by a constant into result.color.
    for (; i < plan.Steps.size(); ++i) {
      const TArbStep& s = plan.Steps[i];
      if (s.Kernel != TArbKernel::Mul || s.Runs != TArbRuns::EveryBlock) return;
      const int c = s.Dst[0] - kArbRowColor;
      if (c < 0 || c > 3 || found.Scale[c] != kArbNoWeight) return;
      const int k = s.Src[0] == sum[c] ? 1 : (s.Src[1] == sum[c] ? 0 : -1);
      if (k < 0 || !is_constant_row(plan, s.Src[k])) return;
      found.Scale[c] = s.Src[k];
    }
    for (int32_t s : found.Scale)
      if (s == kArbNoWeight) return;
  }
  plan.TapSum = std::move(found);
}
