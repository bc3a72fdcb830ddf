// The decoded program: the opcode table and the instruction list over register rows and uniform
// floats, as the parser builds it and before any engine plans it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

enum class TArbOpcode : uint8_t {
#define ARB_OP(name, shape, kind, reads) name,
#include "qf/arb/qf_arb_opcodes.def"
#undef ARB_OP
};
enum class TArbShape : uint8_t { V1, V2, V3, S1, S2, TX, KL, SZ };
enum class TArbKind : uint8_t { Comp, Scal, Vec, Tex, Kill };
enum class TArbReads : uint8_t { Mask, X, XY, XYW, XYZW };

struct TArbOpcodeInfo {
  const char* Name;
  TArbShape Shape;
  TArbKind Kind;
  TArbReads Reads;
};
const TArbOpcodeInfo& ArbOpcodeInfo(TArbOpcode op);
// The opcode spelled `name` (upper case, no _SAT suffix); false when there is none.
bool ArbFindOpcode(std::string_view name, TArbOpcode& op);
// Source operands of an instruction shape.
int ArbSourceCount(TArbShape shape);

// Register rows with fixed roles; temporaries follow, four rows each. A row holds one component
// of a register for every pixel.
enum : int32_t {
  kArbRowTexcoordX = 0,
  kArbRowTexcoordY = 1,
  kArbRowPositionX = 2,
  kArbRowPositionY = 3,
  kArbRowColor = 4,  // result.color r, g, b, a in rows 4 to 7
  kArbRowSink = 8,   // result.depth and other written-but-unused outputs, rows 8 to 11
  kArbRowTemps = 12,
};
// Uniform floats with fixed roles: constant 0 and 1 (extended swizzles, fixed attribute
// components), then four floats per TArbUniform.
enum : int32_t { kArbUniformZero = 0, kArbUniformOne = 1, kArbUniformFirst = 2 };

// Where a uniform (per-draw constant) value comes from.
enum class TArbUniformSource : uint8_t {
  Literal,  // Value holds it
  Local,    // program.local[Index], set with SetShaderConstant
  Env,      // program.env[Index]; nothing sets these, so they read as 0
};

struct TArbUniform {
  TArbUniformSource Source = TArbUniformSource::Literal;
  uint16_t Index = 0;
  float Value[4] = {};
};

// One source operand, decoded: for each component either a register row (varying across
// pixels) or a uniform float, and whether the component is negated.
struct TArbSource {
  int32_t Index[4] = {};    // register row, or uniform float where UniformMask says so
  uint8_t UniformMask = 0;  // bit c: component c is a uniform
  bool Negate[4] = {};
};

struct TArbInstruction {
  TArbOpcode Op = TArbOpcode::MOV;
  bool Saturate = false;
  uint8_t Mask = 0;         // components written, bit 0 = x
  uint8_t TextureUnit = 0;  // TEX, TXB, TXP
  int32_t Dest[4] = {};     // register row of each destination component
  TArbSource Src[3];
  uint32_t Line = 0;  // source line, for diagnostics
};

// Components of its sources that an instruction reads (bit c: component c).
uint8_t ArbComponentsRead(const TArbInstruction& inst);

// A program decoded once: the instruction list over register rows and uniforms, and what a draw
// must prepare for it.
struct TArbDecoded {
  std::vector<TArbInstruction> Code;
  std::vector<TArbUniform> Uniforms;
  int32_t Rows = kArbRowTemps;    // register rows in use
  std::vector<int32_t> ZeroRows;  // rows read before written: cleared for every pixel
  bool UsesTexcoord = false;
  bool UsesPosition = false;
  bool HasKill = false;
  uint16_t TextureUnits = 0;  // bit n: texture[n] is sampled

  size_t UniformFloats() const { return kArbUniformFirst + 4 * Uniforms.size(); }
};

// Parses ARB program text into `program`. On failure returns false and sets `error` to
// "LINE:COL: message" (both counted from 1), and `limit` (when given) to whether the text went
// beyond a limit rather than being malformed.
bool ArbParse(std::string_view text, TArbDecoded& program, std::string& error,
              bool* limit = nullptr);
// Drops writes no later instruction reads and lists the rows read before any instruction
// writes them, so that every pixel starts them at 0.
void ArbFinishProgram(TArbDecoded& program);
