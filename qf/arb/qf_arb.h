// ARB fragment program 1.0 for the CPU shader device: the decoded program, its compiler and the
// two executors (SIMD engine and scalar reference) that run it over rows of pixels.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

enum class TArbOpcode : uint8_t {
#define ARB_OP(name, shape, kind) name,
#include "qf/arb/qf_arb_opcodes.def"
#undef ARB_OP
};
enum class TArbShape : uint8_t { V1, V2, V3, S1, S2, TX, KL, SZ };
enum class TArbKind : uint8_t { Comp, Scal, Vec, Tex, Kill };

struct TArbOpcodeInfo {
  const char* Name;
  TArbShape Shape;
  TArbKind Kind;
};
const TArbOpcodeInfo& ArbOpcodeInfo(TArbOpcode op);
// The opcode spelled `name` (upper case, no _SAT suffix); false when there is none.
bool ArbFindOpcode(std::string_view name, TArbOpcode& op);

// Pixels run as blocks of at most this many lanes (a row is cut into blocks of equal width);
// every register of a block is four rows of kArbBlock floats (structure of arrays). Up to 512
// lanes spread the fixed cost of each step over 32 vectors of the widest instruction set, and
// a picture 600 wide runs as one block per row, while the rows a filter touches still fit the
// L2 cache; it is a multiple of every vector width.
constexpr int kArbBlock = 512;
// Texture units a program may name; the device binds 0 (input), 1 (target) and 2 (resource).
constexpr int kArbTextureUnits = 16;
// program.local[n] and program.env[n] accept n below this.
constexpr int kArbMaxParameters = 256;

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

// One source operand, decoded: for each component either a block row (varying across pixels)
// or an index into the draw's uniform floats, and the component's sign bit (negation).
struct TArbSource {
  int32_t Offset[4] = {};   // floats from the block base (row * kArbBlock), or uniform index
  uint8_t UniformMask = 0;  // bit c: component c is a uniform
  uint32_t Sign[4] = {};    // 0x80000000 where component c is negated
};

struct TArbInstruction {
  TArbOpcode Op = TArbOpcode::MOV;
  bool Saturate = false;
  uint8_t Mask = 0;         // components written, bit 0 = x
  uint8_t TextureUnit = 0;  // TEX, TXB, TXP
  int32_t Dest[4] = {};     // floats from the block base of each destination component
  TArbSource Src[3];
  uint32_t Line = 0;  // source line, for diagnostics
};

// The SIMD engine's form of an instruction: steps that each compute one result row (or, for
// a texture fetch, four) from plain rows, so that its inner loops need no per-component decisions.
// Uniform operands become rows filled once per row range, negated operands get a step of their
// own, and instructions that overwrite a register they still read go through spare rows.
enum class TArbKernel : uint8_t {
  Abs,
  Add,
  Cmp,
  Flr,
  Frc,
  Lrp,
  Mad,
  Max,
  Min,
  Mov,
  Mul,
  Neg,
  Sge,
  Slt,
  Sub,  // per component
  Cos,
  Sin,
  Ex2,
  Lg2,
  Rcp,
  Rsq,
  Pow,
  Dp3,
  Dp4,
  Dph,
  Xpd,
  Lit,  // one value from whole vectors
  Tex,
  Txp,
  Kil,
};

// What a texture fetch does with its four channels: store them, or hand channel c straight to
// the multiply (MUL), multiply-add (MAD) or sum (ADD) that consumes it, when nothing else reads
// them.
enum class TArbFuse : uint8_t { None, Mul, Mad, Add };

struct TArbStep {
  TArbKernel Kernel = TArbKernel::Mov;
  bool Saturate = false;
  uint8_t TextureUnit = 0;
  // Tex whose u depends on the pixel's column only and v on its row only (blur taps and most
  // other offsets of fragment.texcoord): the slot where the engine keeps the column taps, which
  // are then the same on every row; -1 for other fetches.
  int16_t TapSlot = -1;
  // Needed on the first row of a range only: everything it computes ends in the column taps
  // that the fetches keep (texture coordinates that follow the column).
  bool FirstRowOnly = false;
  // Needed in the first vector of lanes only: everything it computes ends in the row coordinate
  // of fetches that keep column taps, which read it from the first lane.
  bool FirstVectorOnly = false;
  int32_t Dst[4] = {};  // floats from the block base; Tex and Txp write four rows
  int32_t Src[8] = {};  // floats from the block base, in the kernel's order
  // A fused fetch writes Dst[c] = channel c * Weight[c] (+ Addend[c] for Mad), or channel c +
  // Addend[c] for Add, each product and sum rounded as the separate instructions round them,
  // saturated when FuseSaturate.
  TArbFuse Fuse = TArbFuse::None;
  bool FuseSaturate = false;
  bool UniformWeights = false;  // every Weight row holds one value in all lanes (blur weights)
  int32_t Weight[4] = {};
  int32_t Addend[4] = {};
};

// A row of the engine's block that holds uniform float `Uniform` (negated or not) in every lane.
struct TArbUniformRow {
  int32_t Offset = 0;
  int32_t Uniform = 0;
  bool Negate = false;
};

// Block rows with fixed roles; temporaries follow.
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

// A program decoded once: the instruction list over block rows and uniforms, and what a draw
// must prepare for it.
struct TArbProgram {
  std::vector<TArbInstruction> Code;
  std::vector<TArbUniform> Uniforms;
  int32_t Rows = kArbRowTemps;    // block rows in use
  std::vector<int32_t> ZeroRows;  // rows read before written: cleared for every block
  bool UsesTexcoord = false;
  bool UsesPosition = false;
  bool HasKill = false;
  uint16_t TextureUnits = 0;  // bit n: texture[n] is sampled
  // The SIMD engine's plan: steps whose results are the same for every pixel (they read only
  // uniforms) run once per row range as the prologue, the rest for every block.
  std::vector<TArbStep> Prologue;
  std::vector<TArbStep> Steps;
  std::vector<TArbUniformRow> UniformRows;
  int32_t EngineRows = kArbRowTemps;  // block rows the SIMD engine uses: Rows and its own
  int32_t TapSlots = 0;               // Tex steps with a TapSlot
  // Several fetches keep column taps, so texture rows are likely read more than once: fetches on
  // texel centres read them from rows kept as floats instead of converting texels every time.
  bool KeepTexelRows = false;
  // The FirstVectorOnly steps write rows of their own that no other step overwrites: their values
  // belong to the pixel's row alone, so they run on the first block of each row only.
  bool FirstVectorOncePerRow = false;

  size_t UniformFloats() const { return kArbUniformFirst + 4 * Uniforms.size(); }
};

// Parses and decodes ARB program text. On failure returns null and sets `error` to
// "LINE:COL: message" (both counted from 1).
std::unique_ptr<TArbProgram> ArbCompile(std::string_view text, std::string& error);

// Fills the uniform floats of a draw: 0, 1, then each uniform's four values, program.local[n]
// from `locals` (four floats per n, kArbMaxParameters of them).
void ArbResolveUniforms(const TArbProgram& program, const float* locals, std::vector<float>& out);

// A texture as the samplers see it: Width x Height 0xAARRGGBB texels, rows without padding.
// An empty texture (no texels) samples as transparent black.
struct TArbTexture {
  const uint32_t* Texels = nullptr;
  int32_t Width = 0;
  int32_t Height = 0;
};

// Everything one draw of a program needs; built once per pass, read by every worker.
struct TArbDraw {
  const TArbProgram* Program = nullptr;
  const float* Uniforms = nullptr;  // Program->UniformFloats() values
  TArbTexture Textures[kArbTextureUnits];
  int32_t Width = 0;  // output size
  int32_t Height = 0;
  // fragment.texcoord of pixel (x, y) is ((x + TexcoordBias) * TexcoordScaleX,
  // (y + TexcoordBias) * TexcoordScaleY): 0.5 and 1/W, 1/H for the plain quad; the padded quad
  // reaches one pixel past every edge, giving 1.5 and 1/(W+2), 1/(H+2).
  float TexcoordBias = 0.5f;
  float TexcoordScaleX = 0;
  float TexcoordScaleY = 0;
  uint32_t* Output = nullptr;  // Width x Height result, rows without padding
  // Tells draws apart for the workers' kept state: a worker that runs several row ranges of one
  // draw works out its column taps and converts its texture rows once. 0: a draw of its own.
  uint64_t Serial = 0;
};

// Which row of which texture a slot of the engine's kept texture rows holds.
struct TArbRowTag {
  const uint32_t* Texels = nullptr;
  int32_t Row = -1;
};

// Per-thread working memory of the SIMD engine: one block of rows plus the kill mask. Kept by
// its owner from draw to draw; Reserve only allocates when a program needs more rows.
class TArbScratch {
 public:
  TArbScratch();
  ~TArbScratch();
  TArbScratch(const TArbScratch&) = delete;
  TArbScratch& operator=(const TArbScratch&) = delete;
  void Reserve(int32_t rows);
  float* Rows() { return rows_; }
  uint32_t* Kill() { return kill_; }
  // Room for `count` int32 values of cached texture taps.
  int32_t* Taps(size_t count);
  // Room for `count` floats of kept texture rows, 64-byte aligned.
  float* TexelRows(size_t count);
  // `count` row tags, all empty.
  TArbRowTag* EmptyRowTags(size_t count);
  TArbRowTag* RowTags() { return row_tags_.data(); }
  // The draw whose column taps and texture rows the scratch holds (TArbDraw::Serial), 0 if none.
  uint64_t KeptDraw = 0;

 private:
  float* rows_ = nullptr;
  uint32_t* kill_ = nullptr;
  int32_t capacity_ = 0;
  std::vector<int32_t> taps_;
  std::vector<float> texel_rows_;
  std::vector<TArbRowTag> row_tags_;
};

// Runs the draw over output rows [y0, y1) with the SIMD engine (best instruction set of this
// processor, chosen at run time). `scratch` grows to Program->EngineRows rows when needed.
void ArbRunRows(const TArbDraw& draw, int32_t y0, int32_t y1, TArbScratch& scratch);
// The same with the scalar reference interpreter, one pixel at a time: the oracle of the tests.
void ArbRunRowsReference(const TArbDraw& draw, int32_t y0, int32_t y1);

// result.color of pixel (x, y) before clamping, for tests of instruction semantics; `killed`
// tells whether KIL discarded the pixel.
struct TArbPixelResult {
  float Color[4] = {};
  bool Killed = false;
};
TArbPixelResult ArbEvaluatePixel(const TArbDraw& draw, int32_t x, int32_t y, bool reference);

// Name of the instruction set the SIMD engine dispatches to on this processor ("AVX3", ...).
const char* ArbSimdTargetName();
