// The row copy. Coordinates are worked out in single precision with the engine's own operations
// in its order (this file is compiled without contraction, as the engine is), and mapped to texels
// by the taps rule both executors share, so "lands on a texel centre" is decided on the very
// values the steps would fetch with; the mask is evaluated on their exact range.
#include "qf/arb/qf_arb_row_copy_p.h"

#include <algorithm>
#include <cstring>

#include "qf/arb/qf_arb_exec_p.h"
#include "qf/arb/qf_arb_program_p.h"

namespace {

// Values of the rows that hold one value for every pixel, as the prologue leaves them; at most
// kMaxConstants of them are followed, a longer prologue gives no row copy.
constexpr int kMaxConstants = 32;
constexpr int kMaxTests = 32;

struct TRange {
  float Low = 0, High = 0;
};

class TConstants {
 public:
  TConstants(const TArbPlan& plan, const float* uniforms) : plan_(plan), uniforms_(uniforms) {}

  // Follows the prologue; false when it holds a step this copy does not follow or too many.
  bool Run() {
    for (const TArbStep& s : plan_.Prologue) {
      if (ArbKernelInfo(s.Kernel).Outputs != 1) continue;
      float a = 0, b = 0, c = 0;
      const int sources = ArbKernelInfo(s.Kernel).Sources;
      const bool known = sources <= 3 && (sources < 1 || Value(s.Src[0], a)) &&
                         (sources < 2 || Value(s.Src[1], b)) && (sources < 3 || Value(s.Src[2], c));
      float v = 0;
      bool ok = known;
      switch (s.Kernel) {
        case TArbKernel::Mov:
          v = a;
          break;
        case TArbKernel::Neg:
          v = -a;
          break;
        case TArbKernel::Add:
          v = a + b;
          break;
        case TArbKernel::Sub:
          v = a - b;
          break;
        case TArbKernel::Mul:
          v = a * b;
          break;
        case TArbKernel::Mad:
          v = a * b + c;
          break;
        default:
          ok = false;
          break;
      }
      if (ok && s.Saturate) v = ArbSaturate(v);
      if (!set(s.Dst[0], ok, v)) return false;
    }
    return true;
  }

  bool Value(int32_t row, float& out) const {
    for (int i = count_ - 1; i >= 0; --i)
      if (rows_[i] == row) {
        out = values_[i];
        return known_[i];
      }
    for (const TArbUniformRow& u : plan_.UniformRows)
      if (u.Row == row) {
        out = u.Negate ? -uniforms_[u.Uniform] : uniforms_[u.Uniform];
        return true;
      }
    return false;
  }

 private:
  bool set(int32_t row, bool known, float v) {
    if (count_ == kMaxConstants) return false;
    rows_[count_] = row;
    values_[count_] = v;
    known_[count_] = known;
    ++count_;
    return true;
  }

  const TArbPlan& plan_;
  const float* uniforms_;
  int count_ = 0;
  int32_t rows_[kMaxConstants] = {};
  float values_[kMaxConstants] = {};
  bool known_[kMaxConstants] = {};
};

// The coordinate of one axis at pixel column or row `i`, as the steps compute it.
struct TAxis {
  float Bias = 0, Step = 0, Scale = 1, Offset = 0;
  bool Scaled = false, Offsetted = false;
  float At(int32_t i) const {
    float t = (static_cast<float>(i) + Bias) * Step;
    if (Scaled) t = t * Scale;
    if (Offsetted) t = t + Offset;
    return t;
  }
};

bool axis_of(const TArbRowCopy& rc, const TConstants& k, const TArbDraw& draw, int axis,
             TAxis& out) {
  out.Bias = draw.TexcoordBias;
  out.Step = axis == 0 ? draw.TexcoordScaleX : draw.TexcoordScaleY;
  out.Scaled = rc.Scale[axis] != kArbNoWeight;
  out.Offsetted = rc.Offset[axis] != kArbNoWeight;
  return (!out.Scaled || k.Value(rc.Scale[axis], out.Scale)) &&
         (!out.Offsetted || k.Value(rc.Offset[axis], out.Offset));
}

// Whether every test of the mask, and so the mask, is 1 over coordinate ranges `u` and `v`.
bool mask_is_one(const TArbDraw& draw, const TArbRowCopy& rc, const TConstants& k, TRange u,
                 TRange v) {
  const TArbPlan& plan = draw.Program->Plan;
  if (rc.MaskSteps.size() > static_cast<size_t>(kMaxTests)) return false;
  int32_t rows[kMaxTests];
  int tests = 0;
  auto range = [&](int32_t row, TRange& r) {
    if (row == rc.Coord[0]) {
      r = u;
      return true;
    }
    if (row == rc.Coord[1]) {
      r = v;
      return true;
    }
    float c = 0;
    if (!k.Value(row, c)) return false;
    r = {c, c};
    return true;
  };
  for (const int32_t index : rc.MaskSteps) {
    const TArbStep& s = plan.Steps[static_cast<size_t>(index)];
    bool one = true;
    if (s.Kernel == TArbKernel::Mul) {
      // Both factors are tests, each already known to be 1.
      for (int j = 0; j < 2; ++j)
        one = one && std::find(rows, rows + tests, s.Src[j]) != rows + tests;
    } else {
      TRange a, b;
      if (!range(s.Src[0], a) || !range(s.Src[1], b)) return false;
      one = s.Kernel == TArbKernel::Sge ? a.Low >= b.High : a.High < b.Low;
    }
    if (one) rows[tests++] = s.Dst[0];
  }
  return std::find(rows, rows + tests, rc.Mask) != rows + tests;
}

}  // namespace

bool ArbRowCopyRows(const TArbDraw& draw, int32_t y0, int32_t y1) {
  const TArbRowCopy& rc = draw.Program->Plan.RowCopy;
  if (!rc.Found || y0 >= y1 || draw.Width <= 0) return false;
  const TArbTexture& tex = draw.Textures[rc.Unit];
  if (!tex.Texels || tex.Width <= 0 || tex.Height <= 0 || draw.Width > tex.Width) return false;
  TConstants constants(draw.Program->Plan, draw.Uniforms);
  TAxis ax, ay;
  if (!constants.Run() || !axis_of(rc, constants, draw, 0, ax) ||
      !axis_of(rc, constants, draw, 1, ay))
    return false;
  // Columns: texel centres, one after another, without wrapping round.
  const int32_t first = ArbTapOf(ax.At(0), tex.Width).I0;
  if (first + draw.Width > tex.Width) return false;
  TRange u{ax.At(0), ax.At(0)};
  for (int32_t x = 0; x < draw.Width; ++x) {
    const float c = ax.At(x);
    const TArbTap t = ArbTapOf(c, tex.Width);
    if (t.Frac != 0 || t.I0 != first + x) return false;
    u = {std::min(u.Low, c), std::max(u.High, c)};
  }
  TRange v{ay.At(y0), ay.At(y0)};
  for (int32_t y = y0; y < y1; ++y) {
    const float c = ay.At(y);
    if (ArbTapOf(c, tex.Height).Frac != 0) return false;
    v = {std::min(v.Low, c), std::max(v.High, c)};
  }
  if (rc.Mask != kArbNoWeight && !mask_is_one(draw, rc, constants, u, v)) return false;
  const auto width = static_cast<size_t>(draw.Width);
  for (int32_t y = y0; y < y1; ++y) {
    const int32_t row = ArbTapOf(ay.At(y), tex.Height).I0;
    std::memcpy(draw.Output + static_cast<size_t>(y) * width,
                tex.Texels + static_cast<size_t>(row) * static_cast<size_t>(tex.Width) + first,
                width * sizeof(uint32_t));
  }
  return true;
}
