// The planner: lowers a decoded program to one step per result row over plain rows (uniform
// operands as rows, the instructions that read only uniforms moved to a once-per-range
// prologue), then runs its named passes over the steps.
#include <map>
#include <utility>
#include <vector>

#include "qf/arb/qf_arb.h"
#include "qf/arb/qf_arb_program_p.h"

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

class TPlanner {
 public:
  explicit TPlanner(const TArbDecoded& p)
      : p_(p),
        junk_(p.Rows),
        hazard_(p.Rows + kJunkRows),
        operand_(p.Rows + kJunkRows + kHazardRows),
        next_row_(p.Rows + kJunkRows + kHazardRows + kOperandRows) {}

  TArbPlan Run() {
    // The passes in their order; each reads what the ones before it left.
    using TPass = void (TPlanner::*)();
    static constexpr struct {
      const char* Name;
      TPass Run;
    } kPasses[] = {
        {"lower", &TPlanner::lower},
        {"mark first-row steps", &TPlanner::mark_first_row_only},
        {"mark first-vector steps", &TPlanner::mark_first_vector_only},
        {"give row values rows of their own", &TPlanner::rename_first_vector_rows},
        {"fuse fetches", &TPlanner::fuse_fetches},
        {"keep texel rows", &TPlanner::keep_texel_rows},
    };
    for (const auto& pass : kPasses)
      (this->*pass.Run)();
    return std::move(plan_);
  }

 private:
  static int sources_of(const TArbStep& s) { return ArbKernelInfo(s.Kernel).Sources; }
  static int outputs_of(const TArbStep& s) { return ArbKernelInfo(s.Kernel).Outputs; }
  static bool keeps_taps(const TArbStep& s) { return s.Fetch.TapSlot != kArbNoTapSlot; }

  // One or more steps per instruction, in program order.
  void lower() {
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
  }

  // Texture rows are kept as floats when several fetches keep column taps.
  void keep_texel_rows() { plan_.KeepTexelRows = plan_.TapSlots >= 3; }

  // Rows after the first of a range need what ends in the colour or a kill, except the column
  // coordinate of fetches that keep their column taps: one backward walk over the steps.
  void mark_first_row_only() {
    std::vector<bool> live(static_cast<size_t>(next_row_), false);
    for (int c = 0; c < 4; ++c)
      live[kArbRowColor + c] = true;
    for (auto it = plan_.Steps.rbegin(); it != plan_.Steps.rend(); ++it) {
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
  void mark_first_vector_only() {
    const auto rows = static_cast<size_t>(next_row_);
    std::vector<bool> wide(rows, false), first(rows, false);
    for (int c = 0; c < 4; ++c)
      wide[kArbRowColor + c] = true;
    for (auto it = plan_.Steps.rbegin(); it != plan_.Steps.rend(); ++it) {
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
  void rename_first_vector_rows() {
    constexpr int32_t kMostRows = 256;
    int32_t added = 0;
    for (const TArbStep& s : plan_.Steps)
      if (s.Runs == TArbRuns::FirstVector) added += outputs_of(s);
    if (added == 0 || added > kMostRows) return;
    std::map<int32_t, int32_t> renamed;  // row as written -> its own row
    for (TArbStep& s : plan_.Steps) {
      for (int k = 0; k < sources_of(s); ++k) {
        const auto it = renamed.find(s.Src[k]);
        if (it != renamed.end()) s.Src[k] = it->second;
      }
      for (int k = 0; k < outputs_of(s); ++k) {
        if (s.Runs == TArbRuns::FirstVector) {
          const int32_t own = next_row_++;
          renamed[s.Dst[k]] = own;
          s.Dst[k] = own;
        } else {
          renamed.erase(s.Dst[k]);
        }
      }
    }
    plan_.Rows = next_row_;
    plan_.FirstVectorOncePerRow = true;
  }

  // Merges every fetch whose four channels feed, one each, a multiplicand (or a term) of the four
  // steps right after it (MUL, MAD or ADD of one instruction: the taps of a blur) and are read by
  // nothing else into one step, so the fetched values never go through memory.
  void fuse_fetches() {
    std::vector<TArbStep>& steps = plan_.Steps;
    std::vector<TArbStep> out;
    out.reserve(steps.size());
    for (size_t i = 0; i < steps.size(); ++i) {
      TArbStep fused;
      if (fuse_at(i, fused)) {
        out.push_back(fused);
        i += 4;
      } else {
        out.push_back(steps[i]);
      }
    }
    steps = std::move(out);
  }

  bool is_uniform_row(int32_t r) const {
    for (const auto& [key, row] : uniform_rows_)
      if (row == r) return true;
    return false;
  }

  bool fuse_at(size_t i, TArbStep& fused) const {
    const std::vector<TArbStep>& steps = plan_.Steps;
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
          fused.Fetch.UniformWeights && kernel != TArbKernel::Add && is_uniform_row(weight);
      fused.Fetch.Addend[c] = addend;
    }
    // Nothing after the four may read a fetched row before writing it; the colour rows are read
    // after the last step.
    std::vector<int32_t> pending(t.Dst, t.Dst + 4);
    for (int32_t d : pending)
      if (d >= kArbRowColor && d < kArbRowColor + 4) return false;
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
  return TPlanner(program).Run();
}
