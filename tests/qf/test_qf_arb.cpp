// The ARB fragment program compiler and both executors: instruction semantics as a table run on
// the SIMD engine and the reference interpreter, operand modifiers, bindings, and diagnostics.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "qf/arb/qf_arb.h"
#include "qf/arb/qf_arb_exec_p.h"
#include "qf/arb/qf_arb_program_p.h"
#include "qf_arb_test_support.h"

namespace {

// A 2 x 2 texture: opaque red, green, blue and a half-transparent grey (premultiplied).
const uint32_t kTexels[4] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0x80404040u};

// What one run gives back. Error must be read first: when it is not empty the program did not
// compile, no pixel was evaluated, and Result holds nothing to judge.
struct TRun {
  TArbPixelResult Result;
  std::string Error;
};

// Runs `body` (between header and END) for pixel (x, y) of a 4 x 4 output.
TRun run(const std::string& body, bool reference, int x = 1, int y = 2,
         const std::vector<float>& locals = {}) {
  TRun r;
  const std::string text = "!!ARBfp1.0\n" + body + "\nEND\n";
  TArbProgramPtr program = ArbCompile(text, r.Error);
  // ArbCompile has already put its diagnostic into r.Error. The set-up below dereferences the
  // program, so it must not be reached with a null one.
  if (!program) return r;
  TArbTestDraw t;
  ArbSetUpTestDraw(t, *program, 4, 4, locals);
  // Texture 0 is the one this helper binds, and the table's case that samples texture[1] and
  // expects zeros depends on that. With two texels each way the centres lie at 0.25 and 0.75: red
  // is at (0.25, 0.25), green at (0.75, 0.25), blue at (0.25, 0.75) and grey at (0.75, 0.75).
  t.Draw.Textures[0] = {kTexels, 2, 2};
  // The same draw serves both executors; the flag alone picks the interpreter (true) or the SIMD
  // engine (false), so a difference between two runs comes from the executor and not from the
  // set-up.
  r.Result = ArbEvaluatePixel(t.Draw, x, y, reference);
  return r;
}

// One row of a table: a program body and the four components expected in result.color, in x, y, z,
// w order. The values are compared as floats before any packing to bytes, so they may be negative,
// above 1 or infinite.
struct TCase {
  const char* Body;
  float Expected[4];
};

constexpr float kInf = INFINITY;

// The tolerance is absolute up to magnitude 1 and relative above it: an expected 0.125 may be off
// by 2e-6, an expected 1024 by about 0.002.
void expect_near_rel(float expected, float actual, const char* what) {
  // Infinities need an exact comparison. The tolerance below would itself become infinite, and
  // then a finite result, or an infinity of the wrong sign, would pass as near.
  if (std::isinf(expected)) {
    EXPECT_EQ(expected, actual) << what;
    return;
  }
  EXPECT_NEAR(expected, actual, 2e-6f * std::max(1.0f, std::fabs(expected))) << what;
}

// Runs the whole table on the SIMD engine and then again on the reference interpreter, against the
// same expected numbers. A row therefore has to state a result that both produce within the
// tolerance of expect_near_rel.
void check_table(const std::vector<TCase>& cases) {
  for (bool reference : {false, true}) {
    for (const TCase& c : cases) {
      // Every row fails at the same source lines, so this trace is what tells which executor and
      // which program body a failure belongs to.
      SCOPED_TRACE(std::string(reference ? "reference: " : "simd: ") + c.Body);
      const TRun r = run(c.Body, reference);
      // A compile error leaves no colour to compare. ASSERT returns from this helper, so the rows
      // after the bad one, and the second executor if the first was running, are not tried; a
      // wrong value further down only records a failure and goes on.
      ASSERT_EQ(r.Error, "");
      EXPECT_FALSE(r.Result.Killed);
      static const char* const kComponent[4] = {"x", "y", "z", "w"};
      for (int k = 0; k < 4; ++k)
        expect_near_rel(c.Expected[k], r.Result.Color[k], kComponent[k]);
    }
  }
}

}  // namespace

// Covers the arithmetic opcodes; the TEX family and KIL have their cases in the tests below. Rows
// with several components put a different situation in each. For CMP, a negative first operand
// picks the second one and zero counts as not negative, so {-1, 0, 1, -0.5} gives 1, 6, 7, 4. For
// LRP, the first component is 0.25 * 4 + 0.75 * 0 = 1. DPH adds the second operand's w to a
// three-component product: 5 + 12 + 21 + 8 = 46.
TEST(ArbInstructions, EachOpcodeComputesWhatTheFormatDefines) {
  // The LIT rows walk through its branches. {2, 4, 9, 0.5} gives y = 2 and z = 4^0.5 = 2; a
  // negative x makes both y and z 0; y = 0 with exponent 0 gives z = 1; a negative y is raised to
  // 0 first, so z = 0^2 = 0. Rows that begin with a MOV of 7 or 9 fill the output beforehand,
  // which shows which components the next instruction writes and which it leaves alone.
  check_table({
      {"ABS result.color, {-1, 2, -3, 0.5};", {1, 2, 3, 0.5f}},
      {"ADD result.color, {1, 2, 3, 4}, {0.5, -2, 1, 1};", {1.5f, 0, 4, 5}},
      {"CMP result.color, {-1, 0, 1, -0.5}, {1, 2, 3, 4}, {5, 6, 7, 8};", {1, 6, 7, 4}},
      {"COS result.color, 1;", {0.540302306f, 0.540302306f, 0.540302306f, 0.540302306f}},
      {"DP3 result.color, {1, 2, 3, 4}, {5, 6, 7, 8};", {38, 38, 38, 38}},
      {"DP4 result.color, {1, 2, 3, 4}, {5, 6, 7, 8};", {70, 70, 70, 70}},
      {"DPH result.color, {1, 2, 3, 4}, {5, 6, 7, 8};", {46, 46, 46, 46}},
      {"DST result.color, {9, 2, 3, 9}, {9, 5, 9, 7};", {1, 10, 3, 7}},
      {"EX2 result.color, 3.5;", {11.3137085f, 11.3137085f, 11.3137085f, 11.3137085f}},
      {"EX2 result.color, -3;", {0.125f, 0.125f, 0.125f, 0.125f}},
      {"EX2 result.color, 200;", {kInf, kInf, kInf, kInf}},
      {"EX2 result.color, -200;", {0, 0, 0, 0}},
      {"FLR result.color, {-1.5, 1.5, 2, -0.25};", {-2, 1, 2, -1}},
      {"FRC result.color, {-1.25, 1.5, 2, 0.75};", {0.75f, 0.5f, 0, 0.75f}},
      // LG2 takes the absolute value; log2(0) is -infinity.
      {"LG2 result.color, -8;", {3, 3, 3, 3}},
      {"LG2 result.color, 10;", {3.32192809f, 3.32192809f, 3.32192809f, 3.32192809f}},
      {"LG2 result.color, 0;", {-kInf, -kInf, -kInf, -kInf}},
      {"LIT result.color, {2, 4, 9, 0.5};", {1, 2, 2, 1}},
      {"LIT result.color, {-1, 4, 9, 2};", {1, 0, 0, 1}},
      {"LIT result.color, {1, 0, 9, 0};", {1, 1, 1, 1}},
      {"LIT result.color, {1, -3, 9, 2};", {1, 1, 0, 1}},
      {"LRP result.color, {0.25, 1, 0, 0.5}, {4, 4, 4, 4}, {0, 8, 8, 2};", {1, 4, 8, 3}},
      {"MAD result.color, {1, 2, 3, 4}, {2, 2, 2, 2}, {0.5, 0, -1, 1};", {2.5f, 4, 5, 9}},
      {"MAX result.color, {1, 5, -3, 4}, {2, 2, -2, 4};", {2, 5, -2, 4}},
      {"MIN result.color, {1, 5, -3, 4}, {2, 2, -2, 4};", {1, 2, -3, 4}},
      {"MOV result.color, {1, 2, 3, 4};", {1, 2, 3, 4}},
      {"MUL result.color, {1, 2, 3, 4}, {2, -1, 0.5, 0};", {2, -2, 1.5f, 0}},
      {"POW result.color, 2, 10;", {1024, 1024, 1024, 1024}},
      {"POW result.color, 0, 0;", {1, 1, 1, 1}},
      {"POW result.color, 9, 0.5;", {3, 3, 3, 3}},
      {"RCP result.color, -4;", {-0.25f, -0.25f, -0.25f, -0.25f}},
      {"RSQ result.color, -4;", {0.5f, 0.5f, 0.5f, 0.5f}},
      // SCS and XPD leave components undefined that Mesa's drivers set: SCS z = 0, w = 1, XPD
      // w = 1. The same values keep the two devices comparable.
      {"MOV result.color, 7; SCS result.color, 0.5;", {0.877582562f, 0.479425539f, 0, 1}},
      {"MOV result.color, 7; SCS result.color.xw, 0.5;", {0.877582562f, 7, 7, 1}},
      {"SGE result.color, {1, 2, 3, 4}, {1, 3, 2, 4};", {1, 0, 1, 1}},
      {"SIN result.color, 1;", {0.841470985f, 0.841470985f, 0.841470985f, 0.841470985f}},
      {"SIN result.color, 100;", {-0.506365641f, -0.506365641f, -0.506365641f, -0.506365641f}},
      // Far beyond the range the vector sines reduce well.
      {"SIN result.color, 1e6;", {-0.3499935f, -0.3499935f, -0.3499935f, -0.3499935f}},
      {"COS result.color, 4.9e28;", {-0.63820374f, -0.63820374f, -0.63820374f, -0.63820374f}},
      {"SCS result.color, -1e6;", {0.93675214f, 0.3499935f, 0, 1}},
      {"SLT result.color, {1, 2, 3, 4}, {1, 3, 2, 5};", {0, 1, 0, 1}},
      {"SUB result.color, {1, 2, 3, 4}, {4, 3, 2, 1};", {-3, -1, 1, 3}},
      {"SWZ result.color, {1, 2, 3, 4}, -w, 0, +1, x;", {-4, 0, 1, 1}},
      {"SWZ result.color, {1, 2, 3, 4}, b, -r, -0, a;", {3, -1, 0, 4}},
      {"MOV result.color, 9; XPD result.color, {1, 0, 0, 5}, {0, 1, 0, 6};", {0, 0, 1, 1}},
      {"XPD result.color.xyz, {1, 2, 3, 0}, {4, 5, 6, 0};", {-3, 6, -3, 0}},
  });
}

// The order of the modifiers shows in the numbers. -{1, -2, 3, 4}.xxyy swizzles to 1, 1, -2, -2
// and is then negated once to -1, -1, 2, 2. In ADD r, r.yxwz, r the y component is 1 + 2 = 3; an
// executor that stored x before reading the sources for y would get 3 + 2 = 5. Saturation acts on
// the finished result: SUB_SAT of 0 and 1 computes -1 and stores 0.
TEST(ArbInstructions, OperandModifiersAreAppliedOnce) {
  check_table({
      {"MOV result.color, {1, 2, 3, 4}.wzyx;", {4, 3, 2, 1}},
      {"MOV result.color, {1, 2, 3, 4}.abgr;", {4, 3, 2, 1}},
      {"MOV result.color, {1, 2, 3, 4}.y;", {2, 2, 2, 2}},
      {"MOV result.color, -{1, -2, 3, 4}.xxyy;", {-1, -1, 2, 2}},
      {"MOV result.color, 5; MOV result.color.yw, 1;", {5, 1, 5, 1}},
      {"MOV result.color, 5; MOV result.color.ga, 1;", {5, 1, 5, 1}},
      {"MOV_SAT result.color, {-1, 0.5, 2, 1};", {0, 0.5f, 1, 1}},
      {"ADD_SAT result.color, {0.5, 0.5, 0.5, 0.5}, {0.25, 1, -1, 0};", {0.75f, 1, 0, 0.5f}},
      {"SUB_SAT result.color.x, 0, 1; MOV result.color.yzw, 2;", {0, 2, 2, 2}},
      // The destination is written after every source is read.
      {"TEMP r; MOV r, {1, 2, 3, 4}; ADD r, r.yxwz, r; MOV result.color, r;", {3, 3, 7, 7}},
      {"TEMP r; MOV r, {1, 2, 3, 4}; DP3 r.y, r, r; MOV result.color, r;", {1, 14, 3, 4}},
      // Bare scalars replicate; vectors with fewer components end in 0, 0, 1.
      {"MOV result.color, -0.5;", {-0.5f, -0.5f, -0.5f, -0.5f}},
      {"PARAM p = {7}; MOV result.color, p;", {7, 0, 0, 1}},
      {"PARAM p = {7, 8}; MOV result.color, p;", {7, 8, 0, 1}},
      {"PARAM p = 3e-1; MUL result.color, p, 10;", {3, 3, 3, 3}},
      {"MOV result.color, {.5, 1., 2E1, 1e+1};", {0.5f, 1, 20, 10}},
  });
}

// Texture coordinates are the pixel centre over the output size: (1.5 / 4, 2.5 / 4) = (0.375,
// 0.625). Sampling at (0.5, 0.5) weighs all four texels equally, so red is (255 + 0 + 0 + 64) / 4
// = 79.75 and alpha (3 * 255 + 128) / 4 = 223.25. TXP divides by w first: {0.5, 1.5, 0, 2} becomes
// (0.25, 0.75), the blue texel. Under repeat addressing 1.25 and -0.75 both come down to 0.25, the
// red one.
TEST(ArbInstructions, BindingsAndDeclarations) {
  check_table({
      // Pixel (1, 2) of a 4 x 4 output.
      {"MOV result.color, fragment.texcoord[0];", {0.375f, 0.625f, 0, 1}},
      {"MOV result.color, fragment.texcoord;", {0.375f, 0.625f, 0, 1}},
      {"ATTRIB p = fragment.position; MOV result.color, p;", {1.5f, 2.5f, 0, 1}},
      {"MOV result.color, fragment.color;", {1, 1, 1, 1}},
      {"MOV result.color, fragment.color.primary;", {1, 1, 1, 1}},
      {"MOV result.color, program.env[3];", {0, 0, 0, 0}},
      {"OUTPUT out = result.color; MOV out, 3;", {3, 3, 3, 3}},
      {"TEMP r; ALIAS s = r; MOV s, 2; MOV result.color, r;", {2, 2, 2, 2}},
      {"PARAM a[3] = {1, {1, 2, 3, 4}, 5}; MOV result.color, a[1];", {1, 2, 3, 4}},
      {"PARAM a[] = {{1, 2, 3, 4}, {5, 6, 7, 8}}; ADD result.color, a[0], a[1];", {6, 8, 10, 12}},
      // A temporary read before any write reads 0 in every pixel.
      {"TEMP r; ADD result.color, r, 1;", {1, 1, 1, 1}},
      {"MOV result.color.x, 1;", {1, 0, 0, 0}},
      {"OPTION ARB_precision_hint_fastest; MOV result.color, 1;", {1, 1, 1, 1}},
      {"OPTION ARB_precision_hint_nicest; # comment\nMOV result.color, 1; # more", {1, 1, 1, 1}},
      {"MOV result.depth, 5; MOV result.color, 1;", {1, 1, 1, 1}},
      // Texel centres sample exact texels; pixel (1, 2) of 4 x 4 sits at (0.375, 0.625).
      {"TEX result.color, {0.25, 0.25, 0, 1}, texture[0], 2D;", {1, 0, 0, 1}},
      {"TEX result.color, {0.75, 0.75, 0, 1}, texture, 2D;",
       {64 / 255.0f, 64 / 255.0f, 64 / 255.0f, 128 / 255.0f}},
      {"TEX result.color, {1.25, -0.75, 0, 1}, texture[0], 2D;", {1, 0, 0, 1}},  // repeat
      {"TEX result.color, {0.5, 0.25, 0, 1}, texture[0], 2D;", {0.5f, 0.5f, 0, 1}},
      {"TEX result.color, {0.5, 0.5, 0, 1}, texture[0], 2D;",
       {79.75f / 255, 79.75f / 255, 79.75f / 255, 223.25f / 255}},
      {"TXP result.color, {0.5, 1.5, 0, 2}, texture[0], 2D;", {0, 0, 1, 1}},
      {"TXB result.color, {0.75, 0.25, 0, 5}, texture[0], 2D;", {0, 1, 0, 1}},
      {"TEX result.color, {0.25, 0.25, 0, 1}, texture[1], 2D;", {0, 0, 0, 0}},  // unbound
      // Infinite and NaN coordinates fetch as coordinate 0: halfway between the last and the
      // first texel both ways.
      {"TEMP r; RCP r, 0; TEX result.color, r, texture[0], 2D;",
       {79.75f / 255, 79.75f / 255, 79.75f / 255, 223.25f / 255}},
      {"TEMP r; RCP r, -0; TEX result.color, r, texture[0], 2D;",
       {79.75f / 255, 79.75f / 255, 79.75f / 255, 223.25f / 255}},
      {"TEMP r; RCP r, 0; MUL r, r, 0; TEX result.color, r, texture[0], 2D;",
       {79.75f / 255, 79.75f / 255, 79.75f / 255, 223.25f / 255}},
  });
}

TEST(ArbInstructions, ProgramLocalsAndRanges) {
  // Sixteen floats make four registers of four. Each float holds its own index, so component c of
  // program.local[n] reads 4 * n + c and a wrong register or component shows in the value.
  std::vector<float> locals(16);
  for (size_t i = 0; i < locals.size(); ++i)
    locals[i] = static_cast<float>(i);
  for (bool reference : {false, true}) {
    SCOPED_TRACE(reference ? "reference" : "simd");
    // The range 1..3 fills a[0] to a[2] and the literal 9 becomes a[3]. So a[2] is
    // program.local[3], which holds 12, 13, 14, 15.
    TRun r = run("PARAM a[] = {program.local[1..3], 9}; MOV result.color, a[2];", reference, 0, 0,
                 locals);
    ASSERT_EQ(r.Error, "");
    EXPECT_EQ(r.Result.Color[0], 12);
    EXPECT_EQ(r.Result.Color[3], 15);
    // A scalar swizzle of one register is added to a whole other register: program.local[0].w is
    // 3, so x is 4 + 3 = 7 and w is 7 + 3 = 10.
    r = run("ADD result.color, program.local[1], program.local[0].w;", reference, 0, 0, locals);
    EXPECT_EQ(r.Result.Color[0], 7);
    EXPECT_EQ(r.Result.Color[3], 10);
  }
}

// The test is strictly below zero: an operand of all zeros keeps the pixel, and a single component
// of -0.001 is enough to discard it. The texcoord row is killed because x is 0.375 at the default
// pixel (1, 2), hence -0.375 after the negation.
TEST(ArbInstructions, KillDiscardsWhenAnyComponentIsNegative) {
  const struct {
    const char* Body;
    bool Killed;
  } cases[] = {
      {"KIL {0, 0, 0, 0}; MOV result.color, 1;", false},
      {"KIL {1, 1, 1, -0.001}; MOV result.color, 1;", true},
      {"KIL -fragment.texcoord.x; MOV result.color, 1;", true},
      {"TEMP r; MOV r, 1; KIL r; MOV result.color, 1;", false},
  };
  for (bool reference : {false, true}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(c.Body);
      const TRun r = run(c.Body, reference);
      // Killed means something only if a program ran, so a body that fails to compile must stop
      // the test here and not be taken for a kill decision.
      ASSERT_EQ(r.Error, "");
      EXPECT_EQ(r.Result.Killed, c.Killed);
    }
  }
}

TEST(ArbCompiler, BadTextsGiveLineColumnAndReason) {
  const struct {
    const char* Text;
    const char* Where;    // "LINE:COL"
    const char* Message;  // part of the message
  } cases[] = {
      {"", "1:1", "!!ARBfp1.0"},
      {"!!ARBvp1.0\nEND", "1:1", "!!ARBfp1.0"},
      {"!!ARBfp1.0\nMOV result.color, 1;\n", "3:1", "missing END"},
      {"!!ARBfp1.0\nFOO result.color, 1;\nEND", "2:1", "unknown instruction 'FOO'"},
      {"!!ARBfp1.0\nMOV result.color, r0;\nEND", "2:19", "undefined name 'r0'"},
      {"!!ARBfp1.0\nMOV result.color, 1\nEND", "3:1", "expected ';'"},
      {"!!ARBfp1.0\nMOV result.color, {1, 2}.xy;\nEND", "2:26", "one or four"},
      {"!!ARBfp1.0\nMOV result.color, {1, 2}.xyzq;\nEND", "2:26", "invalid swizzle"},
      {"!!ARBfp1.0\nMOV result.color, {1, 2}.xyba;\nEND", "2:26", "invalid swizzle"},
      {"!!ARBfp1.0\nMOV result.color.yx, 1;\nEND", "2:18", "invalid write mask"},
      {"!!ARBfp1.0\nOPTION ARB_fog_linear;\nEND", "2:8", "fog"},
      {"!!ARBfp1.0\nOPTION NV_fragment_program;\nEND", "2:8", "unknown option"},
      {"!!ARBfp1.0\nTEX result.color, fragment.texcoord, texture[0], 3D;\nEND", "2:50",
       "not supported"},
      {"!!ARBfp1.0\nTEX result.color, fragment.texcoord, texture[16], 2D;\nEND", "2:46",
       "out of range"},
      {"!!ARBfp1.0\nMOV result.color, program.local[256];\nEND", "2:33", "out of range"},
      {"!!ARBfp1.0\nPARAM a[2] = {1, 2};\nMOV result.color, a[2];\nEND", "3:21", "outside array"},
      {"!!ARBfp1.0\nPARAM a[3] = {1, 2};\nEND", "2:14", "initialised with 2"},
      {"!!ARBfp1.0\nPARAM p = 1;\nMOV p, 2;\nEND", "3:5", "cannot be written"},
      {"!!ARBfp1.0\nTEMP r;\nMOV r, result.color;\nEND", "3:8", "cannot be read"},
      {"!!ARBfp1.0\nTEMP r, r;\nEND", "2:9", "already declared"},
      {"!!ARBfp1.0\nTEMP MOV;\nEND", "2:6", "instruction name"},
      {"!!ARBfp1.0\nRCP result.color, {1, 2}.xyzw;\nEND", "2:26", "one component"},
      {"!!ARBfp1.0\nMOV result.color, @;\nEND", "2:19", "unexpected character '@'"},
      {"!!ARBfp1.0\nMOV result.color, fragment.texcoord[1];\nEND", "2:37", "set 0"},
      {"!!ARBfp1.0\nMOV result.color, state.material.diffuse;\nEND", "2:19", "state"},
      {"!!ARBfp1.0\nMOV result.color, {1, 2, 3, 4, 5};\nEND", "2:32", "at most four"},
      {"!!ARBfp1.0\nKIL_SAT {1, 1, 1, 1};\nEND", "2:1", "KIL"},
      {"!!ARBfp1.0\nMOV result.color, 1e99;\nEND", "2:19", "out of range"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Text);
    std::string error;
    EXPECT_EQ(ArbCompile(c.Text, error), nullptr);
    // Cuts the position off in front of the first colon that is followed by a space. The colon
    // between line and column has no space after it, so "2:19: undefined name" yields "2:19".
    EXPECT_EQ(error.substr(0, error.find(": ")), c.Where) << error;
    EXPECT_NE(error.find(c.Message), std::string::npos) << error;
  }
}

// Element lists as "1, 1, ..." or "program.local[0..255], ..." of `count` items.
static std::string repeated(const std::string& item, int count) {
  std::string out;
  // The separator goes in front of every item but the first, so the list has no trailing comma:
  // three times "1" gives "1, 1, 1".
  for (int i = 0; i < count; ++i)
    out += (i ? ", " : "") + item;
  return out;
}

// The limit is 1024 elements, counted after ranges are expanded. program.local[0..255] stands for
// 256, so four of them fit exactly and five make 1280. Four ranges and a literal make 1025, which
// checks that both ways of writing elements go into the same count.
TEST(ArbCompiler, ArraysMeetTheSizeLimitHoweverTheyAreWritten) {
  const struct {
    std::string Elements;
    bool Fits;
  } cases[] = {
      {repeated("1", 1024), true},
      {repeated("1", 1025), false},
      {repeated("program.local[0..255]", 4), true},
      {repeated("program.local[0..255]", 5), false},
      {repeated("program.local[0..255]", 4) + ", 2", false},
  };
  for (const auto& c : cases) {
    // The longer lists run to thousands of characters, so the trace carries only their beginning.
    SCOPED_TRACE(c.Elements.substr(0, 40));
    const std::string text =
        "!!ARBfp1.0\nPARAM a[] = {" + c.Elements + "};\nMOV result.color, a[0];\nEND\n";
    std::string error;
    // Compares success with Fits in both directions, so a limit that is one too strict fails the
    // test just as one that is too loose does.
    EXPECT_EQ(ArbCompile(text, error) != nullptr, c.Fits) << error;
    if (!c.Fits) {
      EXPECT_NE(error.find("more than 1024 elements"), std::string::npos) << error;
    }
  }
}

TEST(ArbCompiler, EqualLiteralsShareOneConstant) {
  // Far more instructions with literals than there are constants: the repeats cost nothing.
  std::string body = "TEMP r;\nMOV r, 0;\n";
  // The two lines bring in 0.25, {1, 1, 1, 1} and -0.25. With the 0 from the opening MOV that
  // makes four different values, however many times the loop repeats them.
  for (int i = 0; i < 3000; ++i)
    body += i % 2 ? "ADD r, r, 0.25;\n" : "MAD r, r, {1, 1, 1, 1}, -0.25;\n";
  std::string error;
  auto program = ArbCompile("!!ARBfp1.0\n" + body + "MOV result.color, r;\nEND\n", error);
  ASSERT_NE(program, nullptr) << error;
  // An upper bound and not an exact count: the four values may take at most four entries, and a
  // compiler that needs fewer is still right.
  EXPECT_LE(program->Decoded.Uniforms.size(), 4u);
  // Shared or not, each literal keeps its own value; 0 and -0 are not merged.
  const TRun r =
      run("PARAM z = 0;\nPARAM p = -0;\nTEMP t;\nADD t, 0.5, 0.25;\nADD t, t, 0.5;\nRCP t.w, p.x;"
          "\nMOV result.color, t;",
          true);
  // The sums 0.5 + 0.25 + 0.5 are exact in binary, so 1.25 is compared without a tolerance. The w
  // component tells the zeros apart: the reciprocal of -0 is -infinity, while p sharing the
  // constant of z, which is declared before it, would give +infinity.
  ASSERT_EQ(r.Error, "");
  EXPECT_EQ(r.Result.Color[0], 1.25f);
  EXPECT_EQ(r.Result.Color[3], -INFINITY);
}

TEST(ArbCompiler, ANulByteIsReportedWhereItStands) {
  // The explicit length is what keeps the NUL byte in the string, since building it from the bare
  // pointer would stop there. The space after \0 is needed as well: followed directly by the
  // digit, the escape would read as \01, a different byte.
  const std::string text("!!ARBfp1.0\nMOV result.color,\0 1;\nEND\n", 35);
  std::string error;
  EXPECT_EQ(ArbCompile(text, error), nullptr);
  // "MOV result.color," is 17 characters long, so the NUL stands at column 18.
  EXPECT_EQ(error, "2:18: unexpected byte 0");
}

// Looks each name up and reads it back from the opcode's table entry, so a lookup that lands on
// the wrong entry is caught. The list is kept by hand: an opcode added to the compiler is tested
// here only once its name is added too.
TEST(ArbCompiler, OpcodeTableListsEveryInstruction) {
  const char* names[] = {"ABS", "ADD", "CMP", "COS", "DP3", "DP4", "DPH", "DST", "EX2",
                         "FLR", "FRC", "KIL", "LG2", "LIT", "LRP", "MAD", "MAX", "MIN",
                         "MOV", "MUL", "POW", "RCP", "RSQ", "SCS", "SGE", "SIN", "SLT",
                         "SUB", "SWZ", "TEX", "TXB", "TXP", "XPD"};
  for (const char* name : names) {
    TArbOpcode op;
    // op has no value until the lookup succeeds, so a failed one has to end the test before op is
    // used to read the table.
    ASSERT_TRUE(ArbFindOpcode(name, op)) << name;
    EXPECT_STREQ(ArbOpcodeInfo(op).Name, name);
  }
  TArbOpcode op;
  // Names are matched with case: the lower-case spelling of a listed instruction is not found.
  EXPECT_FALSE(ArbFindOpcode("mov", op));
}

// The text mixes a CRLF line end, a comment that starts right after a comma with no space, and
// bytes after END. The @ is an error in a program body, as the table of bad texts shows, so
// accepting it here means that the compiler stops reading at END.
TEST(ArbCompiler, TextAfterEndIsIgnoredAndCommentsAnywhere) {
  std::string error;
  EXPECT_NE(
      ArbCompile("!!ARBfp1.0 # header comment\r\nMOV result.color,#x\n1;END garbage @ \x01", error),
      nullptr)
      << error;
}

// No expected colour is worked out by hand: the interpreter's result is the yardstick for the
// engine's. Most instructions feed r or s into later ones, so a difference in one tends to carry
// through to the output. KIL comes straight after FRC, which does not give negative fractions, so
// the instructions behind it still count. Keep that order when adding lines.
TEST(ArbInstructions, EveryDeclarationAndOpcodeInOneProgramAgreeOnBothPaths) {
  const std::string body =
      "OPTION ARB_precision_hint_fastest;\n"
      "ATTRIB tc = fragment.texcoord;\n"
      "ATTRIB pos = fragment.position;\n"
      "PARAM a[] = { {1, 2, 3, 4}, program.local[0..2], -0.5 };\n"
      "PARAM e = program.env[1];\n"
      "TEMP r, s;\n"
      "OUTPUT o = result.color;\n"
      "ALIAS q = s;\n"
      "MOV r, tc;\n"
      "ABS s, -r.yxzw;\n"
      "ADD r, r, a[1];\n"
      "CMP r, r, s, a[0];\n"
      "COS s.x, r.x;\n"
      "DP3 s.y, r, a[2];\n"
      "DP4 s.z, r, s;\n"
      "DPH s.w, r, e;\n"
      "DST r, r, s;\n"
      "EX2 r.x, s.y;\n"
      "FLR s, r;\n"
      "FRC r, s;\n"
      "KIL r;\n"
      "LG2 s.x, r.w;\n"
      "LIT r, s;\n"
      "LRP s, r, s, a[3];\n"
      "MAD r, r, s, pos;\n"
      "MAX r, r, s;\n"
      "MIN s, r, s;\n"
      "POW r.x, s.x, r.y;\n"
      "RCP r.y, r.x;\n"
      "RSQ r.z, r.y;\n"
      "SCS s.xy, r.z;\n"
      "SGE r, r, s;\n"
      "SIN s.w, r.x;\n"
      "SLT r, s, r;\n"
      "SUB_SAT r, r, s;\n"
      "SWZ s, r, -x, 0, 1, w;\n"
      "TEX r, s, texture[1], 2D;\n"
      "TXB r, r, texture[2], 2D;\n"
      "TXP q, r, texture[0], 2D;\n"
      "XPD r.xyz, r, q;\n"
      "MOV o, r;\n";
  const TRun simd = run(body, false, 3, 1);
  // The second run compiles the same text, so checking the diagnostic once is enough for both.
  ASSERT_EQ(simd.Error, "");
  const TRun reference = run(body, true, 3, 1);
  EXPECT_EQ(simd.Result.Killed, reference.Result.Killed);
  // The tolerance is five times that of the tables, for a chain of dependent instructions and not
  // one or two. It scales in the same way: absolute up to magnitude 1, relative above.
  for (int c = 0; c < 4; ++c)
    EXPECT_NEAR(simd.Result.Color[c], reference.Result.Color[c],
                1e-5f * std::max(1.0f, std::fabs(reference.Result.Color[c])));
}

TEST(ArbInstructions, BlendedChannelsStoreAsTheirRoundedFixedPointValue) {
  // A bilinear channel is S / 65536 for an integer S from 0 to 255 * 65536; fetched straight into
  // result.color, the engine stores it as (S + 32768) >> 16 without going through floats. That
  // must be the byte the reference's store gives for the channel, and the byte of the store with
  // one rounding (a fused multiply-add), for every S.
  int wrong = 0;
  // The bound is inclusive, so full intensity, 255 * 65536 = 16711680, is tested as well. That is
  // below 2^24, so every s converts to float exactly.
  for (int32_t s = 0; s <= 255 * 65536; ++s) {
    // Dividing by 65536 only changes the exponent and is exact too; the division by 255 is the one
    // step here that rounds.
    const float channel = (static_cast<float>(s) / 65536.0f) / 255.0f;
    // Adding half a unit before the shift rounds to the nearest byte, with halves going up: S =
    // 32767 gives 0 and S = 32768 gives 1. The values at a half are the delicate ones, because
    // channel is then a rounded 0.5 / 255 and scaling it back must still reach the upper byte.
    const auto expected = static_cast<uint32_t>((s + 32768) >> 16);
    // The third argument lands in the lowest byte of the packed word, so the mask isolates the
    // channel under test from the other three.
    const uint32_t stored = ArbPackColor(0, 0, channel, 0) & 0xFF;
    const auto fused = static_cast<uint32_t>(std::floor(std::fma(channel, 255.0f, 0.5f)));
    // Adds at most one per value of S, even if both stores disagree. Counting, with a single check
    // after the loop, avoids an assertion in each of almost 17 million rounds and a flood of
    // messages if something breaks.
    wrong += stored != expected || fused != expected;
  }
  EXPECT_EQ(wrong, 0);
}
