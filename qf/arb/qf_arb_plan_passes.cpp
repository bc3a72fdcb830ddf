// The planner's passes over lowered steps, in the order ArbBuildPlan runs them: which steps a
// block can skip, rows of their own for per-row values, fetches fused with their consumers, and
// whether texture rows are kept.
#include "qf/arb/qf_arb_plan_passes_p.h"

#include <map>
#include <vector>

namespace {

int sources_of(const TArbStep& s) {
  return ArbKernelInfo(s.Kernel).Sources;
}
int outputs_of(const TArbStep& s) {
  return ArbKernelInfo(s.Kernel).Outputs;
}
bool keeps_taps(const TArbStep& s) {
  return s.Fetch.TapSlot != kArbNoTapSlot;
}

bool is_uniform_row(const TArbPlan& plan, int32_t r) {
  for (const TArbUniformRow& u : plan.UniformRows)
    if (u.Row == r) return true;
  return false;
}

bool is_colour_row(int32_t r) {
  return r >= kArbRowColor && r < kArbRowColor + 4;
}
bool writes_colour(const TArbStep& s) {
  for (int k = 0; k < outputs_of(s); ++k)
    if (is_colour_row(s.Dst[k])) return true;
  return false;
}

// Lane steps of every block that write no colour and whose values depend on none of the axes in
// `varying` (bit 0 the pixel's column, bit 1 its row), as the steps run. A block starts with the
// coordinates, uniform rows and rows cleared to 0.
std::vector<bool> steps_without(const TArbPlan& plan, uint8_t varying) {
  std::vector<uint8_t> axes(static_cast<size_t>(plan.Rows), 0);
  axes[kArbRowTexcoordX] = axes[kArbRowPositionX] = 1;
  axes[kArbRowTexcoordY] = axes[kArbRowPositionY] = 2;
  std::vector<bool> found(plan.Steps.size(), false);
  for (size_t i = 0; i < plan.Steps.size(); ++i) {
    const TArbStep& s = plan.Steps[i];
    const bool lane = ArbKernelInfo(s.Kernel).Shape == TArbKernelShape::Lane;
    uint8_t a = lane ? 0 : 3;
    for (int k = 0; k < sources_of(s); ++k)
      a |= axes[static_cast<size_t>(s.Src[k])];
    for (int k = 0; k < outputs_of(s); ++k)
      axes[static_cast<size_t>(s.Dst[k])] = a;
    found[i] = lane && s.Runs == TArbRuns::EveryBlock && (a & varying) == 0 && !writes_colour(s);
  }
  return found;
}

// Gives the results of the chosen steps rows of their own after the plan's rows, which no other
// step overwrites; readers follow them until their row is written again. False, changing
// nothing, when there are none or more than `most`.
bool rename_results(TArbPlan& plan, const std::vector<bool>& chosen, int32_t most) {
  int32_t added = 0;
  for (size_t i = 0; i < plan.Steps.size(); ++i)
    added += chosen[i] ? outputs_of(plan.Steps[i]) : 0;
  if (added == 0 || added > most) return false;
  std::map<int32_t, int32_t> renamed;  // row as written -> its own row
  for (size_t i = 0; i < plan.Steps.size(); ++i) {
    TArbStep& s = plan.Steps[i];
    for (int k = 0; k < sources_of(s); ++k) {
      const auto it = renamed.find(s.Src[k]);
      if (it != renamed.end()) s.Src[k] = it->second;
    }
    for (int k = 0; k < outputs_of(s); ++k) {
      if (chosen[i]) {
        const int32_t own = plan.Rows++;
        renamed[s.Dst[k]] = own;
        s.Dst[k] = own;
      } else {
        renamed.erase(s.Dst[k]);
      }
    }
  }
  return true;
}

bool fuse_at(const TArbPlan& plan, size_t i, TArbStep& fused) {
  const std::vector<TArbStep>& steps = plan.Steps;
  const TArbStep& t = steps[i];
  if (ArbKernelInfo(t.Kernel).Shape != TArbKernelShape::Fetch || t.Runs != TArbRuns::EveryBlock ||
      i + 4 >= steps.size())
    return false;
  auto fetched = [&](int32_t offset) {
    for (int32_t d : t.Dst)
      if (d == offset) return true;
    return false;
  };
  const TArbKernel kernel = steps[i + 1].Kernel;
  if (kernel != TArbKernel::Mul && kernel != TArbKernel::Mad && kernel != TArbKernel::Add)
    return false;
  fused = t;
  fused.Fetch.Fuse = kernel == TArbKernel::Mul   ? TArbFuse::Mul
                     : kernel == TArbKernel::Mad ? TArbFuse::Mad
                                                 : TArbFuse::Add;
  fused.Fetch.FuseSaturate = steps[i + 1].Saturate;
  fused.Fetch.UniformWeights = true;
  for (int c = 0; c < 4; ++c) {
    const TArbStep& m = steps[i + 1 + static_cast<size_t>(c)];
    if (m.Kernel != kernel || m.Runs != TArbRuns::EveryBlock ||
        m.Saturate != fused.Fetch.FuseSaturate)
      return false;
    // Channel c as one multiplicand (one term of a sum); the other operands and the result
    // must be other rows, since the fetched channels are never stored.
    int32_t other;
    if (m.Src[0] == t.Dst[c])
      other = m.Src[1];
    else if (m.Src[1] == t.Dst[c])
      other = m.Src[0];
    else
      return false;
    const int32_t weight = kernel == TArbKernel::Add ? 0 : other;
    const int32_t addend = kernel == TArbKernel::Mad   ? m.Src[2]
                           : kernel == TArbKernel::Add ? other
                                                       : 0;
    if (fetched(weight) || fetched(m.Dst[0]) || (kernel != TArbKernel::Mul && fetched(addend)))
      return false;
    fused.Dst[c] = m.Dst[0];
    fused.Fetch.Weight[c] = weight;
    fused.Fetch.UniformWeights =
        fused.Fetch.UniformWeights && kernel != TArbKernel::Add && is_uniform_row(plan, weight);
    fused.Fetch.Addend[c] = addend;
  }
  // Nothing after the four may read a fetched row before writing it; the colour rows are read
  // after the last step.
  std::vector<int32_t> pending(t.Dst, t.Dst + 4);
  for (int32_t d : pending)
    if (is_colour_row(d)) return false;
  for (size_t j = i + 5; j < steps.size() && !pending.empty(); ++j) {
    const TArbStep& s = steps[j];
    for (int k = 0; k < sources_of(s); ++k)
      for (int32_t d : pending)
        if (s.Src[k] == d) return false;
    const int outputs = outputs_of(s);
    for (int k = 0; k < outputs; ++k)
      std::erase(pending, s.Dst[k]);
  }
  return true;
}

}  // namespace

// Rows after the first of a range need what ends in the colour or a kill, except the column
// coordinate of fetches that keep their column taps: one backward walk over the steps.
void mark_first_row_only(TArbPlan& plan) {
  std::vector<bool> live(static_cast<size_t>(plan.Rows), false);
  for (int c = 0; c < 4; ++c)
    live[kArbRowColor + c] = true;
  for (auto it = plan.Steps.rbegin(); it != plan.Steps.rend(); ++it) {
    TArbStep& s = *it;
    const int outputs = outputs_of(s);
    bool needed = ArbKernelInfo(s.Kernel).Shape == TArbKernelShape::Kill;
    for (int k = 0; k < outputs; ++k)
      if (live[static_cast<size_t>(s.Dst[k])]) needed = true;
    if (!needed) {
      s.Runs = TArbRuns::FirstRow;
      continue;
    }
    for (int k = 0; k < outputs; ++k)
      live[static_cast<size_t>(s.Dst[k])] = false;
    for (int k = keeps_taps(s) ? 1 : 0; k < sources_of(s); ++k)
      live[static_cast<size_t>(s.Src[k])] = true;
  }
}

// Steps whose results only reach the row coordinates of fetches that keep column taps (the
// same in every lane of a block, read from the first) compute one vector of lanes: one
// backward walk that tracks which rows are read in every lane and which in the first only.
void mark_first_vector_only(TArbPlan& plan) {
  const auto rows = static_cast<size_t>(plan.Rows);
  std::vector<bool> wide(rows, false), first(rows, false);
  for (int c = 0; c < 4; ++c)
    wide[kArbRowColor + c] = true;
  for (auto it = plan.Steps.rbegin(); it != plan.Steps.rend(); ++it) {
    TArbStep& s = *it;
    const int outputs = outputs_of(s);
    bool needs_wide =
        ArbKernelInfo(s.Kernel).Shape == TArbKernelShape::Kill || s.Runs == TArbRuns::FirstRow;
    bool needed = needs_wide;
    for (int k = 0; k < outputs; ++k) {
      const auto r = static_cast<size_t>(s.Dst[k]);
      needs_wide = needs_wide || wide[r];
      needed = needed || wide[r] || first[r];
    }
    if (!needed) continue;  // read by nothing at all
    if (!needs_wide) s.Runs = TArbRuns::FirstVector;
    for (int k = 0; k < outputs; ++k)
      wide[static_cast<size_t>(s.Dst[k])] = first[static_cast<size_t>(s.Dst[k])] = false;
    for (int k = 0; k < sources_of(s); ++k) {
      const auto r = static_cast<size_t>(s.Src[k]);
      if (needs_wide && !(keeps_taps(s) && k == 1))
        wide[r] = true;
      else
        first[r] = true;
    }
  }
}

// What the FirstVector steps compute ends in row coordinates, so it depends on the pixel's
// row alone and is the same in every block of a row. Each of their results gets a row of its
// own (readers follow it), which no other step overwrites, so they need to run on the first
// block of a row only. Programs with very many such results keep running them per block.
void rename_first_vector_rows(TArbPlan& plan) {
  std::vector<bool> chosen(plan.Steps.size());
  for (size_t i = 0; i < plan.Steps.size(); ++i)
    chosen[i] = plan.Steps[i].Runs == TArbRuns::FirstVector;
  if (!rename_results(plan, chosen, 256)) return;
  plan.FirstVectorOncePerRow = true;
}

// Lane steps whose values depend on the column alone are the same on every row of a range: they
// run on its first row only, into rows of their own, which the engine keeps per block column.
// Steps that write the colour stay: the colour rows are read after the last step.
void keep_column_values(TArbPlan& plan) {
  const std::vector<bool> chosen = steps_without(plan, 2);
  const int32_t start = plan.Rows;
  if (!rename_results(plan, chosen, 64)) return;
  plan.ColumnRowStart = start;
  for (size_t i = 0; i < plan.Steps.size(); ++i)
    if (chosen[i]) plan.Steps[i].Runs = TArbRuns::FirstRow;
}

// Lane steps whose values depend on the row alone are the same in every lane: they compute one
// vector, copied across the block, into rows of their own, and so run on the first block of a
// pixel row only, as FirstVector steps do. Left as they are when the FirstVector steps already
// there run on every block.
void keep_row_values(TArbPlan& plan) {
  bool first_vector = false;
  for (const TArbStep& s : plan.Steps)
    first_vector = first_vector || s.Runs == TArbRuns::FirstVector;
  if (first_vector && !plan.FirstVectorOncePerRow) return;
  const std::vector<bool> chosen = steps_without(plan, 1);
  if (!rename_results(plan, chosen, 64)) return;
  for (size_t i = 0; i < plan.Steps.size(); ++i) {
    if (!chosen[i]) continue;
    plan.Steps[i].Runs = TArbRuns::FirstVector;
    plan.Steps[i].Splat = true;
  }
  plan.FirstVectorOncePerRow = true;
}

// Merges every fetch whose four channels feed, one each, a multiplicand (or a term) of the four
// steps right after it (MUL, MAD or ADD of one instruction: the taps of a blur) and are read by
// nothing else into one step, so the fetched values never go through memory.
void fuse_fetches(TArbPlan& plan) {
  std::vector<TArbStep>& steps = plan.Steps;
  std::vector<TArbStep> out;
  out.reserve(steps.size());
  for (size_t i = 0; i < steps.size(); ++i) {
    TArbStep fused;
    if (fuse_at(plan, i, fused)) {
      out.push_back(fused);
      i += 4;
    } else {
      out.push_back(steps[i]);
    }
  }
  steps = std::move(out);
}

// Texture rows are kept as floats when several fetches keep column taps.
void keep_texel_rows(TArbPlan& plan) {
  plan.KeepTexelRows = plan.TapSlots >= 3;
}

// Channels of a fetch lie in [0, 1], so a saturated fetch stores the same words as a plain one.
void fetch_result_words(TArbPlan& plan) {
  if (plan.Steps.empty()) return;
  TArbStep& s = plan.Steps.back();
  if (ArbKernelInfo(s.Kernel).Shape != TArbKernelShape::Fetch || s.Fetch.Fuse != TArbFuse::None ||
      s.Runs != TArbRuns::EveryBlock)
    return;
  for (int c = 0; c < 4; ++c)
    if (s.Dst[c] != kArbRowColor + c) return;
  s.Fetch.Words = true;
  plan.ResultWords = true;
}
