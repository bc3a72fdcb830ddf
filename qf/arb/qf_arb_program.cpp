// The opcode table, program finishing (write masks, rows read before written) and the per-thread
// scratch memory of the engine.
#include "qf/arb/qf_arb.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#include "qf/arb/qf_arb_program_p.h"

namespace {

constexpr TArbOpcodeInfo kOpcodes[] = {
#define ARB_OP(name, shape, kind) {#name, TArbShape::shape, TArbKind::kind},
#include "qf/arb/qf_arb_opcodes.def"
#undef ARB_OP
};

constexpr size_t kOpcodeCount = 0
#define ARB_OP(name, shape, kind) +1
#include "qf/arb/qf_arb_opcodes.def"
#undef ARB_OP
    ;
static_assert(sizeof(kOpcodes) / sizeof(kOpcodes[0]) == kOpcodeCount, "one table row per opcode");
static_assert(static_cast<size_t>(TArbOpcode::XPD) + 1 == kOpcodeCount,
              "the enum and the table come from the same list");

}  // namespace

uint8_t ArbComponentsRead(const TArbInstruction& inst) {
  switch (ArbOpcodeInfo(inst.Op).Kind) {
    case TArbKind::Comp:
      return inst.Mask;
    case TArbKind::Scal:
      return inst.Op == TArbOpcode::DP3 || inst.Op == TArbOpcode::DP4 || inst.Op == TArbOpcode::DPH
                 ? 0xF
                 : 0x1;
    case TArbKind::Tex:
      return inst.Op == TArbOpcode::TXP ? 0xB : 0x3;  // TXB's bias selects nothing here
    case TArbKind::Vec:
    case TArbKind::Kill:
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
void drop_dead_writes(TArbProgram& program) {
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
        if ((inst.Mask & (1u << c)) && live[static_cast<size_t>(inst.Dest[c] / kArbBlock)])
          mask |= static_cast<uint8_t>(1u << c);
      if (mask == 0) continue;
      inst.Mask = mask;
      for (int c = 0; c < 4; ++c)
        if (mask & (1u << c)) live[static_cast<size_t>(inst.Dest[c] / kArbBlock)] = false;
    }
    const uint8_t read = ArbComponentsRead(inst);
    for (int k = 0; k < ArbSourceCount(info.Shape); ++k)
      for (int c = 0; c < 4; ++c)
        if ((read & (1u << c)) && !(inst.Src[k].UniformMask & (1u << c)))
          live[static_cast<size_t>(inst.Src[k].Offset[c] / kArbBlock)] = true;
    kept.push_back(inst);
  }
  program.Code.assign(kept.rbegin(), kept.rend());
}

}  // namespace

void ArbFinishProgram(TArbProgram& program) {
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
        const auto row = static_cast<size_t>(s.Offset[c] / kArbBlock);
        if (row >= kArbRowTemps && !written[row]) zero[row] = true;
      }
    }
    if (info.Kind == TArbKind::Kill) continue;
    for (int c = 0; c < 4; ++c)
      if (inst.Mask & (1u << c)) written[static_cast<size_t>(inst.Dest[c] / kArbBlock)] = true;
  }
  // Colour components no instruction writes read as 0.
  for (int c = 0; c < 4; ++c)
    if (!written[kArbRowColor + c]) zero[kArbRowColor + c] = true;
  program.ZeroRows.clear();
  for (size_t row = 0; row < zero.size(); ++row)
    if (zero[row]) program.ZeroRows.push_back(static_cast<int32_t>(row));
  ArbBuildPlan(program);
}

void ArbResolveUniforms(const TArbProgram& program, const float* locals, std::vector<float>& out) {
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

TArbScratch::TArbScratch() = default;

TArbScratch::~TArbScratch() {
  std::free(rows_);
  std::free(kill_);
}

void TArbScratch::Reserve(int32_t rows) {
  if (rows <= capacity_) return;
  std::free(rows_);
  std::free(kill_);
  rows_ = nullptr;
  kill_ = nullptr;
  capacity_ = 0;
  // 64-byte alignment lets every vector width load rows with aligned loads.
  rows_ = static_cast<float*>(std::aligned_alloc(64, sizeof(float) * kArbBlock * rows));
  kill_ = static_cast<uint32_t*>(std::aligned_alloc(64, sizeof(uint32_t) * kArbBlock));
  if (!rows_ || !kill_) throw std::bad_alloc();
  std::memset(rows_, 0, sizeof(float) * kArbBlock * rows);
  capacity_ = rows;
}

namespace {

// Room for `count` 4-byte values in `store`, starting on a 64-byte boundary (aligned loads): 16
// more than asked, so that the start can move up to the boundary.
template <class T>
T* aligned_room(std::vector<T>& store, size_t count) {
  static_assert(sizeof(T) == 4);
  if (store.size() < count + 16) store.resize(count + 16);
  const auto address = reinterpret_cast<uintptr_t>(store.data());
  return store.data() + ((64 - address % 64) % 64) / sizeof(T);
}

}  // namespace

int32_t* TArbScratch::Taps(size_t count) {
  return aligned_room(taps_, count);
}

float* TArbScratch::TexelRows(size_t count) {
  return aligned_room(texel_rows_, count);
}

TArbRowTag* TArbScratch::EmptyRowTags(size_t count) {
  row_tags_.assign(count, TArbRowTag{});
  return row_tags_.data();
}
