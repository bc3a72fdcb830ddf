// The plan printer: a plan as text, rows named after the registers they hold, so that a change to
// a planner pass shows up as a readable difference.
#include "qf/arb/qf_arb_plan_p.h"

#include <cctype>
#include <cstdio>
#include <string>

namespace {

constexpr char kComponent[] = "xyzw";

// The parts one after the other. (Appending rather than adding strings: GCC 12 misreads some
// "literal" + std::string as an overlapping copy.)
template <class... T>
std::string cat(const T&... parts) {
  std::string text;
  (text += ... += parts);
  return text;
}

std::string number(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.9g", v);
  return text;
}

class TPrinter {
 public:
  TPrinter(const TArbDecoded& program, const TArbPlan& plan) : p_(program), plan_(plan) {}

  std::string Run() {
    header();
    out_ += "uniform rows:\n";
    for (const TArbUniformRow& u : plan_.UniformRows)
      out_ += cat("  ", row(u.Row), " = ", u.Negate ? "-" : "", uniform(u.Uniform), "\n");
    steps("prologue", plan_.Prologue);
    steps("steps", plan_.Steps);
    return std::move(out_);
  }

 private:
  void header() {
    out_ += cat("program: ", std::to_string(p_.Code.size()), " instructions, ",
                std::to_string((p_.Rows - kArbRowTemps) / 4), " temporaries, ",
                std::to_string(p_.Uniforms.size()), " constants");
    for (int unit = 0; unit < 16; ++unit)
      if (p_.TextureUnits & (1u << unit)) out_ += cat(", texture[", std::to_string(unit), "]");
    if (p_.HasKill) out_ += ", kill";
    out_ += "\n";
    for (size_t k = 0; k < p_.Uniforms.size(); ++k) {
      const TArbUniform& u = p_.Uniforms[k];
      out_ += cat("  c", std::to_string(k), " = ");
      switch (u.Source) {
        case TArbUniformSource::Literal:
          out_ += cat("{", number(u.Value[0]), ", ", number(u.Value[1]), ", ", number(u.Value[2]),
                      ", ", number(u.Value[3]), "}");
          break;
        case TArbUniformSource::Local:
          out_ += cat("program.local[", std::to_string(u.Index), "]");
          break;
        case TArbUniformSource::Env:
          out_ += cat("program.env[", std::to_string(u.Index), "]");
          break;
      }
      out_ += "\n";
    }
    if (!p_.ZeroRows.empty()) {
      out_ += "  cleared:";
      for (int32_t r : p_.ZeroRows)
        out_ += cat(" ", row(r));
      out_ += "\n";
    }
    out_ += cat("plan: ", std::to_string(plan_.Rows - p_.Rows), " engine rows, ",
                std::to_string(plan_.TapSlots), " tap slots");
    if (plan_.KeepTexelRows) out_ += ", texel rows kept";
    if (plan_.FirstVectorOncePerRow) out_ += ", row values once per row";
    if (!plan_.TapSum.Taps.empty())
      out_ += cat(", tap-sum kernel (", std::to_string(plan_.TapSum.Taps.size()), " taps)");
    if (plan_.RowCopy.Found) out_ += ", row copy where it lands on texels";
    out_ += "\n";
  }

  // Register rows by register and component; the engine's own rows as e0, e1, ...
  std::string row(int32_t r) const {
    if (r >= p_.Rows) return cat("e", std::to_string(r - p_.Rows));
    if (r >= kArbRowTemps) {
      const int32_t t = r - kArbRowTemps;
      return cat("t", std::to_string(t / 4), ".", kComponent[t % 4]);
    }
    static const char* const kFixed[kArbRowTemps] = {
        "texcoord.x", "texcoord.y", "position.x", "position.y", "color.r", "color.g",
        "color.b",    "color.a",    "sink.x",     "sink.y",     "sink.z",  "sink.w"};
    return kFixed[r];
  }

  static std::string uniform(int32_t u) {
    if (u == kArbUniformZero) return "0";
    if (u == kArbUniformOne) return "1";
    const int32_t k = u - kArbUniformFirst;
    return cat("c", std::to_string(k / 4), ".", kComponent[k % 4]);
  }

  static std::string kernel_name(TArbKernel kernel) {
    std::string name = ArbKernelInfo(kernel).Name;
    for (char& ch : name)
      ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return name;
  }

  std::string rows(const int32_t* list, int count) const {
    std::string text;
    for (int k = 0; k < count; ++k)
      text += cat(k ? ", " : "", row(list[k]));
    return text;
  }

  void steps(const char* title, const std::vector<TArbStep>& list) {
    out_ += cat(title, ":\n");
    for (const TArbStep& s : list) {
      const TArbKernelInfo& info = ArbKernelInfo(s.Kernel);
      std::string line = cat("  ", kernel_name(s.Kernel), s.Saturate ? ".sat" : "");
      if (info.Outputs > 0) line += cat(" ", rows(s.Dst, info.Outputs), " <-");
      line += cat(" ", rows(s.Src, info.Sources));
      if (info.Shape == TArbKernelShape::Fetch) line += fetch(s);
      switch (s.Runs) {
        case TArbRuns::EveryBlock:
          break;
        case TArbRuns::FirstRow:
          line += "  [first row]";
          break;
        case TArbRuns::FirstVector:
          line += s.Splat ? "  [first vector, copied across]" : "  [first vector]";
          break;
      }
      out_ += cat(line, "\n");
    }
  }

  std::string fetch(const TArbStep& s) const {
    const TArbFetch& f = s.Fetch;
    std::string text = cat("  texture[", std::to_string(f.Unit), "]");
    if (f.TapSlot != kArbNoTapSlot) text += cat(" taps#", std::to_string(f.TapSlot));
    if (f.Words) text += " to words";
    switch (f.Fuse) {
      case TArbFuse::None:
        return text;
      case TArbFuse::Mul:
        text += " fused mul";
        break;
      case TArbFuse::Mad:
        text += " fused mad";
        break;
      case TArbFuse::Add:
        text += " fused add";
        break;
    }
    if (f.FuseSaturate) text += ".sat";
    if (f.Fuse != TArbFuse::Add)
      text += cat(" by ", rows(f.Weight, 4), f.UniformWeights ? " (uniform)" : "");
    if (f.Fuse != TArbFuse::Mul) text += cat(" plus ", rows(f.Addend, 4));
    return text;
  }

  const TArbDecoded& p_;
  const TArbPlan& plan_;
  std::string out_;
};

}  // namespace

std::string ArbFormatPlan(const TArbDecoded& program, const TArbPlan& plan) {
  return TPrinter(program, plan).Run();
}
