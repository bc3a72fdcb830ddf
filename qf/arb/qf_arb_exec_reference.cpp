// The scalar reference interpreter: one pixel at a time, plain floats and the C library's
// functions. It is the oracle the SIMD engine is tested against, so it favours obviousness.
#include "qf/arb/qf_arb_exec_p.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "qf/arb/qf_arb_program_p.h"

namespace {

// Interprets a decoded program pixel by pixel with no state shared between calls. Both entry
// points build a register file for the draw and hand it to run_pixel, which resets it for the
// pixel and then, instruction by instruction, fetches operands as four-float vectors, computes or
// samples, and stores the result back. The row loop packs the colour registers into the output
// word, while the single-pixel entry returns them unclamped. Neither consults the draw's byte
// tables, so the results come from the instructions themselves.
struct TVec {
  float v[4];
};

// Register storage of one pixel: one float per register row.
class TPixelFile {
 public:
  // Dereferences draw.Program, which must not be null, and fixes the size of the file at the
  // program's row count.
  explicit TPixelFile(const TArbDraw& draw)
      : draw_(draw), file_(static_cast<size_t>(draw.Program->Decoded.Rows), 0.0f) {}

  // Must run before the first instruction of each pixel. With width 4, bias 0.5 and scale 0.25,
  // pixel x = 1 gets texcoord 0.375, the centre of texel 1.
  void Start(int32_t x, int32_t y) {
    // Only the listed rows are cleared; the others still hold the previous pixel's values, which
    // is harmless as long as the program writes them before reading them.
    for (int32_t row : draw_.Program->Decoded.ZeroRows)
      file_[static_cast<size_t>(row)] = 0;
    file_[kArbRowTexcoordX] = (static_cast<float>(x) + draw_.TexcoordBias) * draw_.TexcoordScaleX;
    file_[kArbRowTexcoordY] = (static_cast<float>(y) + draw_.TexcoordBias) * draw_.TexcoordScaleY;
    file_[kArbRowPositionX] = static_cast<float>(x) + 0.5f;
    file_[kArbRowPositionY] = static_cast<float>(y) + 0.5f;
  }

  // Each component picks its own source, so one operand can mix registers and uniforms. Returning
  // a copy lets an instruction overwrite a register it also reads.
  TVec Fetch(const TArbSource& s) const {
    TVec r;
    for (int c = 0; c < 4; ++c) {
      float v = (s.UniformMask & (1u << c)) ? draw_.Uniforms[s.Index[c]]
                                            : file_[static_cast<size_t>(s.Index[c])];
      if (s.Negate[c]) v = -v;
      r.v[c] = v;
    }
    return r;
  }

  // Components outside the mask keep their old values.
  void Store(const TArbInstruction& inst, const TVec& value) {
    for (int c = 0; c < 4; ++c) {
      if (!(inst.Mask & (1u << c))) continue;
      float v = value.v[c];
      if (inst.Saturate) v = ArbSaturate(v);
      file_[static_cast<size_t>(inst.Dest[c])] = v;
    }
  }

  float Color(int c) const { return file_[static_cast<size_t>(kArbRowColor + c)]; }

 private:
  // Held by reference: the draw must outlive this object.
  const TArbDraw& draw_;
  std::vector<float> file_;
};

float ex2(float x) {
  return static_cast<float>(std::exp2(static_cast<double>(x)));
}
float lg2(float x) {
  return static_cast<float>(std::log2(std::fabs(static_cast<double>(x))));
}
// The test for b = 0 is needed because lg2(0) is -inf, and 0 * -inf would give NaN instead of 1.
// The sign of a is lost in lg2, so power(-2, 2) is 4.
float power(float a, float b) {
  return b == 0 ? 1.0f : ex2(b * lg2(a));
}
// With a NaN on either side the comparison fails and b is returned, unlike std::fmax, which would
// return the number.
float fmax_(float a, float b) {
  return a > b ? a : b;
}
float fmin_(float a, float b) {
  return a < b ? a : b;
}

// One opcode's arithmetic on whole vectors.
TVec compute(TArbOpcode op, const TVec& a, const TVec& b, const TVec& c) {
  // Starts at zero, which is also what the opcodes handled by the caller would return.
  TVec r{};
  auto each = [&](auto f) {
    for (int k = 0; k < 4; ++k)
      r.v[k] = f(a.v[k], b.v[k], c.v[k]);
  };
  auto all = [&](float s) { std::fill(r.v, r.v + 4, s); };
  switch (op) {
    case TArbOpcode::ABS:
      each([](float x, float, float) { return std::fabs(x); });
      break;
    case TArbOpcode::ADD:
      each([](float x, float y, float) { return x + y; });
      break;
    case TArbOpcode::CMP:
      // Negative zero and NaN are not below 0, so both select z.
      each([](float x, float y, float z) { return x < 0 ? y : z; });
      break;
    case TArbOpcode::COS:
      all(static_cast<float>(std::cos(static_cast<double>(a.v[0]))));
      break;
    case TArbOpcode::DP3:
      all(a.v[0] * b.v[0] + a.v[1] * b.v[1] + a.v[2] * b.v[2]);
      break;
    case TArbOpcode::DP4:
      all(a.v[0] * b.v[0] + a.v[1] * b.v[1] + a.v[2] * b.v[2] + a.v[3] * b.v[3]);
      break;
    case TArbOpcode::DPH:
      // The fourth component of a counts as 1, so b's is added unmultiplied.
      all(a.v[0] * b.v[0] + a.v[1] * b.v[1] + a.v[2] * b.v[2] + b.v[3]);
      break;
    case TArbOpcode::DST:
      r = {{1.0f, a.v[1] * b.v[1], a.v[2], b.v[3]}};
      break;
    case TArbOpcode::EX2:
      all(ex2(a.v[0]));
      break;
    case TArbOpcode::FLR:
      each([](float x, float, float) { return std::floor(x); });
      break;
    case TArbOpcode::FRC:
      // The result is measured from the floor, so -0.25 gives 0.75.
      each([](float x, float, float) { return x - std::floor(x); });
      break;
    case TArbOpcode::LG2:
      all(lg2(a.v[0]));
      break;
    case TArbOpcode::LIT: {
      const float x = std::max(a.v[0], 0.0f);
      const float y = std::max(a.v[1], 0.0f);
      const float w = std::clamp(a.v[3], -128.0f, 128.0f);
      // For x = 0.5, y = 0.5, w = 2 this gives (1, 0.5, 0.25, 1); with x at 0 or below the third
      // component is 0 whatever the power.
      r = {{1.0f, x, x > 0 ? power(y, w) : 0.0f, 1.0f}};
      break;
    }
    case TArbOpcode::LRP:
      // Same order of operations as the SIMD kernel; rearranging it would change the rounding. For
      // x = 0.25, y = 8, z = 4 the result is 5.
      each([](float x, float y, float z) { return x * (y - z) + z; });
      break;
    case TArbOpcode::MAD:
      each([](float x, float y, float z) { return x * y + z; });
      break;
    case TArbOpcode::MAX:
      each([](float x, float y, float) { return fmax_(x, y); });
      break;
    case TArbOpcode::MIN:
      each([](float x, float y, float) { return fmin_(x, y); });
      break;
    case TArbOpcode::MOV:
    case TArbOpcode::SWZ:
      r = a;
      break;
    case TArbOpcode::MUL:
      each([](float x, float y, float) { return x * y; });
      break;
    case TArbOpcode::POW:
      all(power(a.v[0], b.v[0]));
      break;
    case TArbOpcode::RCP:
      all(1.0f / a.v[0]);
      break;
    case TArbOpcode::RSQ:
      // The sign is dropped, so -4 gives 0.5, and 0 gives infinity.
      all(static_cast<float>(1.0 / std::sqrt(std::fabs(static_cast<double>(a.v[0])))));
      break;
    case TArbOpcode::SCS:
      r = {{static_cast<float>(std::cos(static_cast<double>(a.v[0]))),
            static_cast<float>(std::sin(static_cast<double>(a.v[0]))), 0, 1}};
      break;
    case TArbOpcode::SGE:
      each([](float x, float y, float) { return x >= y ? 1.0f : 0.0f; });
      break;
    case TArbOpcode::SIN:
      all(static_cast<float>(std::sin(static_cast<double>(a.v[0]))));
      break;
    case TArbOpcode::SLT:
      each([](float x, float y, float) { return x < y ? 1.0f : 0.0f; });
      break;
    case TArbOpcode::SUB:
      each([](float x, float y, float) { return x - y; });
      break;
    case TArbOpcode::XPD:
      r = {{a.v[1] * b.v[2] - a.v[2] * b.v[1], a.v[2] * b.v[0] - a.v[0] * b.v[2],
            a.v[0] * b.v[1] - a.v[1] * b.v[0], 1}};
      break;
    case TArbOpcode::KIL:
    case TArbOpcode::TEX:
    case TArbOpcode::TXB:
    case TArbOpcode::TXP:
      break;  // handled by the caller
  }
  return r;
}

TVec sample(const TArbTexture& tex, float u, float v) {
  TVec r{};
  if (tex.Width <= 0 || tex.Height <= 0 || !tex.Texels) return r;
  // Taps wrap around the edges: at width 4, u = 0 gives texels 3 and 0 with weight 128, an even
  // blend of the last and first columns.
  const TArbTap tx = ArbTapOf(u, tex.Width);
  const TArbTap ty = ArbTapOf(v, tex.Height);
  const uint32_t* row0 = tex.Texels + static_cast<size_t>(ty.I0) * static_cast<size_t>(tex.Width);
  const uint32_t* row1 = tex.Texels + static_cast<size_t>(ty.I1) * static_cast<size_t>(tex.Width);
  const uint32_t t00 = row0[tx.I0], t10 = row0[tx.I1], t01 = row1[tx.I0], t11 = row1[tx.I1];
  const float wx = static_cast<float>(tx.Frac) * (1.0f / 256);
  const float wy = static_cast<float>(ty.Frac) * (1.0f / 256);
  // Channel k of the result is byte (2 - k) of the word for r, g, b and byte 3 for alpha.
  static constexpr int kShift[4] = {16, 8, 0, 24};
  for (int k = 0; k < 4; ++k) {
    auto ch = [&](uint32_t t) { return static_cast<float>((t >> kShift[k]) & 0xFF); };
    const float top = ch(t00) + (ch(t10) - ch(t00)) * wx;
    const float bottom = ch(t01) + (ch(t11) - ch(t01)) * wx;
    // Eight channel bits plus eight fraction bits per axis fit a float's 24-bit significand, so
    // only the division by 255 rounds. Dividing earlier would lose the bit-for-bit match with the
    // SIMD engine.
    r.v[k] = (top + (bottom - top) * wy) / 255.0f;
  }
  return r;
}

// Runs the program for one pixel; false when KIL discarded it.
bool run_pixel(const TArbDraw& draw, TPixelFile& file, int32_t x, int32_t y) {
  file.Start(x, y);
  for (const TArbInstruction& inst : draw.Program->Decoded.Code) {
    const TArbOpcodeInfo& info = ArbOpcodeInfo(inst.Op);
    const TVec a = file.Fetch(inst.Src[0]);
    switch (info.Kind) {
      case TArbKind::Kill:
        // One negative component is enough; NaN does not discard. Leaving here skips all later
        // instructions.
        if (a.v[0] < 0 || a.v[1] < 0 || a.v[2] < 0 || a.v[3] < 0) return false;
        break;
      case TArbKind::Tex: {
        float u = a.v[0], v = a.v[1];
        // TXB takes the plain path too: its bias would choose a mipmap level, and a texture here
        // has just one.
        if (inst.Op == TArbOpcode::TXP) {
          u /= a.v[3];
          v /= a.v[3];
        }
        file.Store(inst, sample(draw.Textures[inst.TextureUnit], u, v));
        break;
      }
      case TArbKind::Comp:
      case TArbKind::Scal:
      case TArbKind::Vec:
        // All three operands are fetched whatever the opcode; compute ignores those it has no use
        // for.
        file.Store(inst, compute(inst.Op, a, file.Fetch(inst.Src[1]), file.Fetch(inst.Src[2])));
        break;
    }
  }
  return true;
}

}  // namespace

void ArbRunRowsReference(const TArbDraw& draw, int32_t y0, int32_t y1) {
  TPixelFile file(draw);
  for (int32_t y = y0; y < y1; ++y) {
    // y counts from the top of the whole output, not from y0, so calls on disjoint row ranges
    // write disjoint memory.
    uint32_t* out = draw.Output + static_cast<size_t>(y) * static_cast<size_t>(draw.Width);
    for (int32_t x = 0; x < draw.Width; ++x) {
      if (!run_pixel(draw, file, x, y)) {
        out[x] = 0;  // a discarded pixel keeps the cleared target
        continue;
      }
      out[x] = ArbPackColor(file.Color(0), file.Color(1), file.Color(2), file.Color(3));
    }
  }
}

TArbPixelResult ArbEvaluatePixelReference(const TArbDraw& draw, int32_t x, int32_t y) {
  TPixelFile file(draw);
  TArbPixelResult r;
  // After a discard the colour rows hold whatever was written before the KIL, so callers should
  // look at Killed first.
  r.Killed = !run_pixel(draw, file, x, y);
  for (int c = 0; c < 4; ++c)
    r.Color[c] = file.Color(c);
  return r;
}
