// The planner: lowers a decoded program to one step per result row over plain rows (uniform
// operands as rows, the instructions that read only uniforms moved to a once-per-range
// prologue), then runs its passes over the steps.
#include "qf/arb/qf_arb_plan_p.h"

#include <map>
#include <utility>
#include <vector>

#include "qf/arb/qf_arb_plan_passes_p.h"

namespace {

// Spare rows after the program's own: a sink for texture channels outside the write mask, four
// rows that take an instruction's results while it still reads what they replace, and twelve
// for negated operands (three sources of four components).
constexpr int32_t kJunkRows = 1;
constexpr int32_t kHazardRows = 4;
constexpr int32_t kOperandRows = 12;

// A source of a step before its rows are final: a row of the block, or component `Result` of
// the instruction's own result (scalar results are copied from their first component).
struct TInput {
  int32_t Row = 0;
  int Result = -1;
};

// A step whose destination is still a result component (0 to 3) of its instruction.
struct TPending {
  TArbStep Step;
  int Component = 0;
  TInput In[8];
  int Inputs = 0;
};

// Lowers a decoded program to steps: one or more per instruction.
class TLowering {
 public:
  explicit TLowering(const TArbDecoded& p)
      : p_(p),
        junk_(p.Rows),
        hazard_(p.Rows + kJunkRows),
        operand_(p.Rows + kJunkRows + kHazardRows),
        next_row_(p.Rows + kJunkRows + kHazardRows + kOperandRows) {}

  // One or more steps per instruction, in program order.
  TArbPlan Run() {
    const std::vector<bool> hoisted = hoistable();
    // What each row's value depends on at this point of the program: bit 0 the pixel's column,
    // bit 1 its row. Rows read before any write are cleared per block and depend on nothing.
    axes_.assign(static_cast<size_t>(p_.Rows), 0);
    axes_[kArbRowTexcoordX] = axes_[kArbRowPositionX] = 1;
    axes_[kArbRowTexcoordY] = axes_[kArbRowPositionY] = 2;
    for (size_t i = 0; i < p_.Code.size(); ++i) {
      plan(p_.Code[i], hoisted[i] ? plan_.Prologue : plan_.Steps);
      track_axes(p_.Code[i]);
    }
    plan_.Rows = next_row_;
    return std::move(plan_);
  }

 private:
  uint8_t axes_of(const TArbSource& s, int c) const {
    return (s.UniformMask & (1u << c)) ? 0 : axes_[static_cast<size_t>(s.Index[c])];
  }

  // A component-wise result depends on the same component of its sources; any other result on
  // whatever the instruction read, and a texture read on both axes.
  void track_axes(const TArbInstruction& inst) {
    const TArbOpcodeInfo& info = ArbOpcodeInfo(inst.Op);
    if (info.Kind == TArbKind::Kill) return;
    const int sources = ArbSourceCount(info.Shape);
    const uint8_t reads = ArbComponentsRead(inst);
    uint8_t all = 0;
    for (int k = 0; k < sources; ++k)
      for (int c = 0; c < 4; ++c)
        if (reads & (1u << c)) all |= axes_of(inst.Src[k], c);
    if (info.Kind == TArbKind::Tex) all = 3;
    uint8_t axes[4] = {all, all, all, all};
    if (info.Kind == TArbKind::Comp)
      for (int c = 0; c < 4; ++c) {
        axes[c] = 0;
        for (int k = 0; k < sources; ++k)
          axes[c] |= axes_of(inst.Src[k], c);
      }
    // All sources are read before any result is written.
    for (int c = 0; c < 4; ++c)
      if (inst.Mask & (1u << c)) axes_[static_cast<size_t>(inst.Dest[c])] = axes[c];
  }

  // Calls f(row) for every block row (not uniform) that the instruction reads.
  template <class F>
  static void for_each_read(const TArbInstruction& inst, F f) {
    const TArbOpcodeInfo& info = ArbOpcodeInfo(inst.Op);
    const uint8_t reads = ArbComponentsRead(inst);
    for (int k = 0; k < ArbSourceCount(info.Shape); ++k)
      for (int c = 0; c < 4; ++c)
        if ((reads & (1u << c)) && !(inst.Src[k].UniformMask & (1u << c)))
          f(static_cast<size_t>(inst.Src[k].Index[c]));
  }

  template <class F>
  static void for_each_write(const TArbInstruction& inst, F f) {
    if (ArbOpcodeInfo(inst.Op).Kind == TArbKind::Kill) return;
    for (int c = 0; c < 4; ++c)
      if (inst.Mask & (1u << c)) f(static_cast<size_t>(inst.Dest[c]));
  }

  // Instructions whose results are the same for all pixels and may be worked out once, before
  // the pixel loop, in program order: they read only uniforms and rows such instructions wrote
  // before them, every writer of each row they write is one of them, and no instruction of the
  // pixel loop reads such a row before its last write (it would see the final value instead of
  // the one of its moment). Removing candidates that break a rule can break it for others, so
  // the rules run until nothing changes. The result is bit for bit the same.
  std::vector<bool> hoistable() const {
    const size_t n = p_.Code.size();
    const size_t rows = static_cast<size_t>(p_.Rows);
    std::vector<bool> hoisted(n);
    std::vector<size_t> last_write(rows, 0);
    for (size_t i = 0; i < n; ++i) {
      const TArbKind kind = ArbOpcodeInfo(p_.Code[i].Op).Kind;
      hoisted[i] = kind != TArbKind::Tex && kind != TArbKind::Kill;
      for_each_write(p_.Code[i], [&](size_t row) { last_write[row] = i + 1; });
    }
    for (bool changed = true; changed;) {
      changed = false;
      auto drop = [&](size_t i) {
        if (!hoisted[i]) return;
        hoisted[i] = false;
        changed = true;
      };
      std::vector<bool> constant(rows, false);
      for (size_t i = 0; i < n; ++i) {
        if (hoisted[i])
          for_each_read(p_.Code[i], [&](size_t row) {
            if (!constant[row]) drop(i);
          });
        for_each_write(p_.Code[i], [&](size_t row) { constant[row] = hoisted[i]; });
      }
      std::vector<bool> row_ok(rows, true);
      for (size_t i = 0; i < n; ++i) {
        if (hoisted[i]) continue;
        for_each_write(p_.Code[i], [&](size_t row) { row_ok[row] = false; });
        for_each_read(p_.Code[i], [&](size_t row) {
          if (i + 1 < last_write[row]) row_ok[row] = false;
        });
      }
      for (size_t i = 0; i < n; ++i)
        if (hoisted[i])
          for_each_write(p_.Code[i], [&](size_t row) {
            if (!row_ok[row]) drop(i);
          });
    }
    return hoisted;
  }

  int32_t uniform_row(int32_t uniform, bool negate) {
    const auto key = std::make_pair(uniform, negate);
    auto it = uniform_rows_.find(key);
    if (it != uniform_rows_.end()) return it->second;
    const int32_t row = next_row_++;
    uniform_rows_.emplace(key, row);
    plan_.UniformRows.push_back({row, uniform, negate});
    return row;
  }

  // The row holding component c of source k as the instruction reads it; negating a varying
  // component costs a step into an operand row.
  int32_t source_row(const TArbInstruction& inst, int k, int c, std::vector<TArbStep>& out) {
    const TArbSource& s = inst.Src[k];
    const bool negate = s.Negate[c];
    if (s.UniformMask & (1u << c)) return uniform_row(s.Index[c], negate);
    if (!negate) return s.Index[c];
    const int32_t row = operand_ + 4 * k + c;
    TArbStep step;
    step.Kernel = TArbKernel::Neg;
    step.Dst[0] = row;
    step.Src[0] = s.Index[c];
    out.push_back(step);
    return row;
  }

  void plan(const TArbInstruction& inst, std::vector<TArbStep>& out) {
    std::vector<TPending> steps;
    auto src = [&](int k, int c) { return TInput{source_row(inst, k, c, out), -1}; };
    auto one = [&] { return TInput{uniform_row(kArbUniformOne, false), -1}; };
    auto zero = [&] { return TInput{uniform_row(kArbUniformZero, false), -1}; };
    auto add = [&](TArbKernel kernel, int component, std::initializer_list<TInput> in) {
      TPending p;
      p.Step.Kernel = kernel;
      p.Step.Saturate = inst.Saturate;
      p.Component = component;
      for (const TInput& i : in)
        p.In[p.Inputs++] = i;
      steps.push_back(p);
    };
    const uint8_t mask = inst.Mask;
    auto masked = [&](int c) { return (mask >> c) & 1; };
    // Scalar results: computed into the first component of the mask, copied to the others.
    auto scalar = [&](TArbKernel kernel, std::initializer_list<TInput> in) {
      int first = -1;
      for (int c = 0; c < 4; ++c) {
        if (!masked(c)) continue;
        if (first < 0) {
          add(kernel, c, in);
          first = c;
        } else {
          add(TArbKernel::Mov, c, {TInput{0, first}});
        }
      }
    };
    // Component-wise results: component c from component c of every source.
    auto component = [&](TArbKernel kernel) {
      const int n = ArbKernelInfo(kernel).Sources;
      for (int c = 0; c < 4; ++c) {
        if (!masked(c)) continue;
        if (n == 1) add(kernel, c, {src(0, c)});
        if (n == 2) add(kernel, c, {src(0, c), src(1, c)});
        if (n == 3) add(kernel, c, {src(0, c), src(1, c), src(2, c)});
      }
    };
    switch (inst.Op) {
      case TArbOpcode::ABS:
        component(TArbKernel::Abs);
        break;
      case TArbOpcode::ADD:
        component(TArbKernel::Add);
        break;
      case TArbOpcode::CMP:
        component(TArbKernel::Cmp);
        break;
      case TArbOpcode::FLR:
        component(TArbKernel::Flr);
        break;
      case TArbOpcode::FRC:
        component(TArbKernel::Frc);
        break;
      case TArbOpcode::LRP:
        component(TArbKernel::Lrp);
        break;
      case TArbOpcode::MAD:
        component(TArbKernel::Mad);
        break;
      case TArbOpcode::MAX:
        component(TArbKernel::Max);
        break;
      case TArbOpcode::MIN:
        component(TArbKernel::Min);
        break;
      case TArbOpcode::MOV:
      case TArbOpcode::SWZ:
        component(TArbKernel::Mov);
        break;
      case TArbOpcode::MUL:
        component(TArbKernel::Mul);
        break;
      case TArbOpcode::SGE:
        component(TArbKernel::Sge);
        break;
      case TArbOpcode::SLT:
        component(TArbKernel::Slt);
        break;
      case TArbOpcode::SUB:
        component(TArbKernel::Sub);
        break;
      case TArbOpcode::COS:
        scalar(TArbKernel::Cos, {src(0, 0)});
        break;
      case TArbOpcode::SIN:
        scalar(TArbKernel::Sin, {src(0, 0)});
        break;
      case TArbOpcode::EX2:
        scalar(TArbKernel::Ex2, {src(0, 0)});
        break;
      case TArbOpcode::LG2:
        scalar(TArbKernel::Lg2, {src(0, 0)});
        break;
      case TArbOpcode::RCP:
        scalar(TArbKernel::Rcp, {src(0, 0)});
        break;
      case TArbOpcode::RSQ:
        scalar(TArbKernel::Rsq, {src(0, 0)});
        break;
      case TArbOpcode::POW:
        scalar(TArbKernel::Pow, {src(0, 0), src(1, 0)});
        break;
      case TArbOpcode::DP3:
        scalar(TArbKernel::Dp3, {src(0, 0), src(0, 1), src(0, 2), src(1, 0), src(1, 1), src(1, 2)});
        break;
      case TArbOpcode::DP4:
        scalar(TArbKernel::Dp4, {src(0, 0), src(0, 1), src(0, 2), src(0, 3), src(1, 0), src(1, 1),
                                 src(1, 2), src(1, 3)});
        break;
      case TArbOpcode::DPH:
        scalar(TArbKernel::Dph,
               {src(0, 0), src(0, 1), src(0, 2), src(1, 0), src(1, 1), src(1, 2), src(1, 3)});
        break;
      case TArbOpcode::DST:
        if (masked(0)) add(TArbKernel::Mov, 0, {one()});
        if (masked(1)) add(TArbKernel::Mul, 1, {src(0, 1), src(1, 1)});
        if (masked(2)) add(TArbKernel::Mov, 2, {src(0, 2)});
        if (masked(3)) add(TArbKernel::Mov, 3, {src(1, 3)});
        break;
      case TArbOpcode::LIT:
        if (masked(0)) add(TArbKernel::Mov, 0, {one()});
        if (masked(1)) add(TArbKernel::Max, 1, {src(0, 0), zero()});
        if (masked(2)) add(TArbKernel::Lit, 2, {src(0, 0), src(0, 1), src(0, 3)});
        if (masked(3)) add(TArbKernel::Mov, 3, {one()});
        break;
      case TArbOpcode::SCS:
        if (masked(0)) add(TArbKernel::Cos, 0, {src(0, 0)});
        if (masked(1)) add(TArbKernel::Sin, 1, {src(0, 0)});
        if (masked(2)) add(TArbKernel::Mov, 2, {zero()});
        if (masked(3)) add(TArbKernel::Mov, 3, {one()});
        break;
      case TArbOpcode::XPD:
        if (masked(0)) add(TArbKernel::Xpd, 0, {src(0, 1), src(1, 2), src(0, 2), src(1, 1)});
        if (masked(1)) add(TArbKernel::Xpd, 1, {src(0, 2), src(1, 0), src(0, 0), src(1, 2)});
        if (masked(2)) add(TArbKernel::Xpd, 2, {src(0, 0), src(1, 1), src(0, 1), src(1, 0)});
        if (masked(3)) add(TArbKernel::Mov, 3, {one()});
        break;
      case TArbOpcode::TEX:
      case TArbOpcode::TXB:
      case TArbOpcode::TXP: {
        // One step reads its coordinates before it writes any channel: no hazard.
        TArbStep step;
        step.Kernel = inst.Op == TArbOpcode::TXP ? TArbKernel::Txp : TArbKernel::Tex;
        step.Saturate = inst.Saturate;
        step.Fetch.Unit = inst.TextureUnit;
        step.Src[0] = src(0, 0).Row;
        step.Src[1] = src(0, 1).Row;
        if (inst.Op == TArbOpcode::TXP) step.Src[2] = src(0, 3).Row;
        if (inst.Op != TArbOpcode::TXP && (axes_of(inst.Src[0], 0) & 2) == 0 &&
            (axes_of(inst.Src[0], 1) & 1) == 0)
          step.Fetch.TapSlot = static_cast<int16_t>(plan_.TapSlots++);
        for (int c = 0; c < 4; ++c)
          step.Dst[c] = masked(c) ? inst.Dest[c] : junk_;
        out.push_back(step);
        return;
      }
      case TArbOpcode::KIL: {
        TArbStep step;
        step.Kernel = TArbKernel::Kil;
        for (int c = 0; c < 4; ++c)
          step.Src[c] = src(0, c).Row;
        out.push_back(step);
        return;
      }
    }
    finish(inst, steps, out);
  }

  // Gives the steps their rows. When a step would read a register row that an earlier step of
  // the same instruction already replaced (MOV r.xy, r.yx), every result goes to a spare row
  // first and is copied after the last read.
  void finish(const TArbInstruction& inst, const std::vector<TPending>& steps,
              std::vector<TArbStep>& out) {
    bool hazard = false;
    std::vector<int32_t> written;
    for (const TPending& p : steps) {
      for (int k = 0; k < p.Inputs; ++k)
        for (int32_t row : written)
          if (p.In[k].Result < 0 && p.In[k].Row == row) hazard = true;
      written.push_back(inst.Dest[p.Component]);
    }
    auto result_row = [&](int c) { return hazard ? hazard_ + c : inst.Dest[c]; };
    for (const TPending& p : steps) {
      TArbStep step = p.Step;
      step.Dst[0] = result_row(p.Component);
      for (int k = 0; k < p.Inputs; ++k)
        step.Src[k] = p.In[k].Result < 0 ? p.In[k].Row : result_row(p.In[k].Result);
      // A copy of an already saturated result needs no second clamp.
      if (p.In[0].Result >= 0) step.Saturate = false;
      out.push_back(step);
    }
    if (!hazard) return;
    for (const TPending& p : steps) {
      TArbStep copy;
      copy.Kernel = TArbKernel::Mov;
      copy.Dst[0] = inst.Dest[p.Component];
      copy.Src[0] = hazard_ + p.Component;
      out.push_back(copy);
    }
  }

  const TArbDecoded& p_;
  TArbPlan plan_;
  const int32_t junk_;
  const int32_t hazard_;
  const int32_t operand_;
  int32_t next_row_;
  std::vector<uint8_t> axes_;
  std::map<std::pair<int32_t, bool>, int32_t> uniform_rows_;
};

}  // namespace

TArbPlan ArbBuildPlan(const TArbDecoded& program) {
  TArbPlan plan = TLowering(program).Run();
  // The passes over the lowered steps, in their order: each reads what the ones before it left.
  static constexpr void (*kPasses[])(TArbPlan&) = {
      mark_first_row_only, mark_first_vector_only, rename_first_vector_rows, keep_row_values,
      keep_column_values,  fuse_fetches,           keep_texel_rows,          fetch_result_words,
      find_tap_sum,        find_row_copy,
  };
  for (const auto pass : kPasses)
    pass(plan);
  return plan;
}
