// ARB fragment program 1.0 on the processor: compile a program text once, then run draws of it
// over rows of pixels with the SIMD engine or the scalar reference interpreter.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// Texture units a program may name; the device binds 0 (input), 1 (target) and 2 (resource).
constexpr int kArbTextureUnits = 16;
// program.local[n] and program.env[n] accept n below this.
constexpr int kArbMaxParameters = 256;

// A compiled program (its decoded instructions and the SIMD engine's plan of them), and the
// per-thread working memory of the engine; both opaque here.
struct TArbProgram;
class TArbScratch;
struct TArbTables;
struct TArbRelease {
  void operator()(TArbProgram* program) const noexcept;
  void operator()(TArbScratch* scratch) const noexcept;
  void operator()(TArbTables* tables) const noexcept;
};
using TArbProgramPtr = std::unique_ptr<TArbProgram, TArbRelease>;
using TArbScratchPtr = std::unique_ptr<TArbScratch, TArbRelease>;
using TArbTablesPtr = std::unique_ptr<TArbTables, TArbRelease>;

// Parses, decodes and plans ARB program text. On failure returns null and sets `error` to
// "LINE:COL: message" (both counted from 1).
TArbProgramPtr ArbCompile(std::string_view text, std::string& error);

// Checks the text against the limits every device holds a program to (instructions,
// temporaries, constants, array elements), so that a program runs on every device or on none,
// refused with the same message. False with `error` ("LINE:COL: too many instructions") when the
// text goes beyond one; true for a text within them, and for one that is malformed before it
// reaches a limit, which the device's own compiler then describes.
bool ArbCheckLimits(std::string_view text, std::string& error);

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
  const float* Uniforms = nullptr;  // as ArbResolveUniforms fills them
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
  // Set by ArbUseTables: the draw's pixels are looked up in these instead of computed.
  const TArbTables* Tables = nullptr;
};

// Working memory for one thread, kept by its owner from draw to draw; it grows when a program
// needs more and is never shared by two threads at once.
TArbScratchPtr ArbNewScratch();

// Byte tables of a program whose every pixel is a function of the texel under it (each byte of
// the result of the texel's alpha and at most one other of its bytes), or the same word for
// every pixel; kept by their owner from draw to draw, one thread at a time.
TArbTablesPtr ArbNewTables();

// Lets the draw run from `tables` when its program has such a form and its texture 0 lies texel
// for texel under the output: made for the draw's uniforms by one draw of 256 x 256 pixels, every
// texel value once, through the engine, so the looked-up bytes are those the engine computes.
// Tables made for the same program and uniforms are used again; new ones are only made for a
// draw of at least `min_pixels` pixels. Sets draw.Tables and returns true when it does.
bool ArbUseTables(TArbDraw& draw, TArbTables& tables, TArbScratch& scratch, int64_t min_pixels);

// Runs the draw over output rows [y0, y1) with the SIMD engine (best instruction set of this
// processor, chosen at run time).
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

// A rough cost of one pixel of a draw of the program, in the SIMD engine's steps (storing the
// pixel counted as a few): what the device weighs against waking its threads.
int64_t ArbPixelCost(const TArbProgram& program);

// The SIMD engine's plan of a program as readable text, one step a line.
std::string ArbPrintPlan(const TArbProgram& program);
// Name of the instruction set the SIMD engine dispatches to on this processor ("AVX3", ...).
const char* ArbSimdTargetName();

// Pins the SIMD engine to one of the instruction sets it is compiled for, by the name
// ArbSimdTargetName gives it, as a processor whose best that set is would run it (Highway's AVX3
// runs no VBMI, which the processor's own AVX3 may): how the tests run the engine on every
// lesser set (QF_SIMD_TARGET). Every call starts from the processor's own choice, which an empty
// name keeps; one thread, before any draw.
enum class TArbSimdPin {
  Pinned,
  Own,      // the set is what the processor runs anyway: nothing changes
  Missing,  // this processor or build has no such set: nothing changes
};
TArbSimdPin ArbPinSimdTarget(std::string_view name);
