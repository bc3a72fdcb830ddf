// The opcode table, program finishing (write masks, rows read before written), compiling a text
// into a program with its plan, and the uniforms of a draw.
#include "qf/arb/qf_arb_program_p.h"

#include <atomic>
#include <cstdint>
#include <cstring>

#include "qf/arb/qf_arb_scratch_p.h"

namespace {

constexpr TArbOpcodeInfo kOpcodes[] = {
#define ARB_OP(name, shape, kind, reads) \
  {#name, TArbShape::shape, TArbKind::kind, TArbReads::reads},
#include "qf/arb/qf_arb_opcodes.def"
#undef ARB_OP
};

constexpr size_t kOpcodeCount = 0
#define ARB_OP(name, shape, kind, reads) +1
#include "qf/arb/qf_arb_opcodes.def"
#undef ARB_OP
    ;
static_assert(sizeof(kOpcodes) / sizeof(kOpcodes[0]) == kOpcodeCount, "one table row per opcode");

}  // namespace

uint8_t ArbComponentsRead(const TArbInstruction& inst) {
  switch (ArbOpcodeInfo(inst.Op).Reads) {
    case TArbReads::Mask:
      return inst.Mask;
    case TArbReads::X:
      return 0x1;
    case TArbReads::XY:
      return 0x3;
    case TArbReads::XYW:
      return 0xB;
    case TArbReads::XYZW:
      return 0xF;
  }
  return 0xF;
}

int ArbSourceCount(TArbShape shape) {
  switch (shape) {
    case TArbShape::V1:
    case TArbShape::S1:
    case TArbShape::TX:
    case TArbShape::KL:
    case TArbShape::SZ:
      return 1;
    case TArbShape::V2:
    case TArbShape::S2:
      return 2;
    case TArbShape::V3:
      return 3;
  }
  return 0;
}

const TArbOpcodeInfo& ArbOpcodeInfo(TArbOpcode op) {
  return kOpcodes[static_cast<size_t>(op)];
}

bool ArbFindOpcode(std::string_view name, TArbOpcode& op) {
  for (size_t i = 0; i < kOpcodeCount; ++i) {
    if (name == kOpcodes[i].Name) {
      op = static_cast<TArbOpcode>(i);
      return true;
    }
  }
  return false;
}

namespace {

// Drops the components no later instruction reads from every write mask, and instructions left
// with none: programs often compute four components and use two (texture coordinates). The code
// has no branches, so one backward walk sees every use.
void drop_dead_writes(TArbDecoded& program) {
  std::vector<bool> live(static_cast<size_t>(program.Rows), false);
  for (int c = 0; c < 4; ++c)
    live[kArbRowColor + c] = true;
  std::vector<TArbInstruction> kept;
  for (auto it = program.Code.rbegin(); it != program.Code.rend(); ++it) {
    TArbInstruction inst = *it;
    const TArbOpcodeInfo& info = ArbOpcodeInfo(inst.Op);
    if (info.Kind != TArbKind::Kill) {
      uint8_t mask = 0;
      for (int c = 0; c < 4; ++c)
        if ((inst.Mask & (1u << c)) && live[static_cast<size_t>(inst.Dest[c])])
          mask |= static_cast<uint8_t>(1u << c);
      if (mask == 0) continue;
      inst.Mask = mask;
      for (int c = 0; c < 4; ++c)
        if (mask & (1u << c)) live[static_cast<size_t>(inst.Dest[c])] = false;
    }
    const uint8_t read = ArbComponentsRead(inst);
    for (int k = 0; k < ArbSourceCount(info.Shape); ++k)
      for (int c = 0; c < 4; ++c)
        if ((read & (1u << c)) && !(inst.Src[k].UniformMask & (1u << c)))
          live[static_cast<size_t>(inst.Src[k].Index[c])] = true;
    kept.push_back(inst);
  }
  program.Code.assign(kept.rbegin(), kept.rend());
}

}  // namespace

void ArbFinishProgram(TArbDecoded& program) {
  drop_dead_writes(program);
  std::vector<bool> written(static_cast<size_t>(program.Rows), false);
  std::vector<bool> zero(static_cast<size_t>(program.Rows), false);
  for (TArbInstruction& inst : program.Code) {
    const TArbOpcodeInfo& info = ArbOpcodeInfo(inst.Op);
    const uint8_t read = ArbComponentsRead(inst);
    for (int k = 0; k < ArbSourceCount(info.Shape); ++k) {
      const TArbSource& s = inst.Src[k];
      for (int c = 0; c < 4; ++c) {
        if (!(read & (1u << c)) || (s.UniformMask & (1u << c))) continue;
        const auto row = static_cast<size_t>(s.Index[c]);
        if (row >= kArbRowTemps && !written[row]) zero[row] = true;
      }
    }
    if (info.Kind == TArbKind::Kill) continue;
    for (int c = 0; c < 4; ++c)
      if (inst.Mask & (1u << c)) written[static_cast<size_t>(inst.Dest[c])] = true;
  }
  // Colour components no instruction writes read as 0.
  for (int c = 0; c < 4; ++c)
    if (!written[kArbRowColor + c]) zero[kArbRowColor + c] = true;
  program.ZeroRows.clear();
  for (size_t row = 0; row < zero.size(); ++row)
    if (zero[row]) program.ZeroRows.push_back(static_cast<int32_t>(row));
}

TArbProgramPtr ArbCompile(std::string_view text, std::string& error) {
  TArbProgramPtr program(new TArbProgram);
  if (!ArbParse(text, program->Decoded, error)) return nullptr;
  ArbFinishProgram(program->Decoded);
  program->Plan = ArbBuildPlan(program->Decoded);
  program->PixelForm = ArbPixelForm(program->Decoded);
  static std::atomic<uint64_t> last_id{0};
  program->Id = ++last_id;
  return program;
}

void TArbRelease::operator()(TArbProgram* program) const noexcept {
  delete program;
}

void TArbRelease::operator()(TArbScratch* scratch) const noexcept {
  delete scratch;
}

TArbScratchPtr ArbNewScratch() {
  return TArbScratchPtr(new TArbScratch);
}

int64_t ArbPixelCost(const TArbProgram& program) {
  // Packing result.color into a word takes about as long as four plain steps.
  constexpr int64_t kStoreSteps = 4;
  return static_cast<int64_t>(program.Plan.Steps.size()) + kStoreSteps;
}

std::string ArbPrintPlan(const TArbProgram& program) {
  return ArbFormatPlan(program.Decoded, program.Plan);
}

void ArbResolveUniforms(const TArbProgram& compiled, const float* locals, std::vector<float>& out) {
  const TArbDecoded& program = compiled.Decoded;
  out.resize(program.UniformFloats());
  out[kArbUniformZero] = 0;
  out[kArbUniformOne] = 1;
  float* u = out.data() + kArbUniformFirst;
  for (const TArbUniform& uniform : program.Uniforms) {
    switch (uniform.Source) {
      case TArbUniformSource::Literal:
        std::memcpy(u, uniform.Value, sizeof(uniform.Value));
        break;
      case TArbUniformSource::Local:
        std::memcpy(u, locals + static_cast<size_t>(uniform.Index) * 4, 4 * sizeof(float));
        break;
      case TArbUniformSource::Env:
        std::memset(u, 0, 4 * sizeof(float));  // nothing sets environment parameters
        break;
    }
    u += 4;
  }
}
