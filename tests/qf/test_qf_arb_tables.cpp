// Byte tables of per-pixel programs: which programs have the form, that looked-up pixels are the
// reference interpreter's on every instruction set (vectors of one alpha, of mixed alpha, row
// tails), and when tables are kept, made or refused.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "qf/arb/qf_arb_program_p.h"
#include "qf/arb/qf_arb_tables_p.h"
#include "tests/qf/qf_arb_test_support.h"

namespace {

TArbProgramPtr compile(const std::string& text) {
  std::string error;
  TArbProgramPtr program = ArbCompile(text, error);
  EXPECT_TRUE(program) << error << "\n" << text;
  return program;
}

std::string program_of(const std::string& body) {
  return "!!ARBfp1.0\nTEMP c, t;\nTEX c, fragment.texcoord[0], texture[0], 2D;\n" + body + "END\n";
}

// Rows of different alpha layouts: random texels; opaque texels; one alpha per run of 64 texels
// (whole vectors of every width, wherever a range starts); and mostly one alpha with a stray
// texel here and there.
std::vector<uint32_t> picture(int width, int height, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<uint32_t> texels(static_cast<size_t>(width) * static_cast<size_t>(height));
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      uint32_t t = static_cast<uint32_t>(rng());
      const auto i = static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x);
      switch (y % 4) {
        case 1:
          t |= 0xFF000000u;
          break;
        case 2:
          t = (t & 0xFFFFFFu) | (static_cast<uint32_t>((i / 64) * 37 % 256) << 24);
          break;
        case 3:
          t = (t & 0xFFFFFFu) | (rng() % 23 == 0 ? t & 0xFF000000u : 0x80000000u);
          break;
        default:
          break;
      }
      texels[i] = t;
    }
  }
  return texels;
}

// Runs the program over the picture from tables (made whatever the size) and with the reference
// interpreter; the words must be the same.
void expect_tables_match_reference(const TArbProgram& program, int width, int height,
                                   const std::vector<float>& locals, uint32_t seed) {
  const std::vector<uint32_t> in = picture(width, height, seed);
  std::vector<uint32_t> expected(in.size()), actual(in.size(), 0xDEADBEEFu);
  TArbTestDraw t;
  ArbSetUpTestDraw(t, program, width, height, locals);
  t.Draw.Textures[0] = {in.data(), width, height};
  t.Draw.Output = expected.data();
  ArbRunRowsReference(t.Draw, 0, height);
  t.Draw.Output = actual.data();
  TArbTablesPtr tables = ArbNewTables();
  TArbScratchPtr scratch = ArbNewScratch();
  ASSERT_TRUE(ArbUseTables(t.Draw, *tables, *scratch, 0));
  // Two row ranges, as two workers would run them.
  ArbRunRows(t.Draw, 0, height / 2, *scratch);
  ArbRunRows(t.Draw, height / 2, height, *scratch);
  for (size_t i = 0; i < in.size(); ++i)
    ASSERT_EQ(actual[i], expected[i])
        << "pixel " << i % width << "," << i / width << " of texel " << std::hex << in[i];
}

// Random programs of the form: each result component from one colour channel of the texel, its
// alpha and uniforms, through the operations both executors compute bit for bit, with the
// channels swizzled and sometimes a kill that reads alpha alone.
std::string random_per_pixel(std::mt19937& rng) {
  static const char* const kOps[] = {"ADD", "SUB", "MUL", "MAD", "LRP", "MIN", "MAX", "CMP",
                                     "SGE", "SLT", "ABS", "FLR", "FRC", "MOV", "RCP"};
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<uint32_t>(n)); };
  const char* const kComponents = "xyzw";
  std::string text =
      "!!ARBfp1.0\nPARAM k = program.local[0];\nTEMP c, r, t;\n"
      "TEX c, fragment.texcoord[0], texture[0], 2D;\n";
  // Component i of r starts as channel key[i] of the texel, then only ever mixes with alpha.
  std::string key;
  for (int i = 0; i < 4; ++i)
    key += kComponents[pick(4)];
  text += "MOV r, c." + key + ";\n";
  auto operand = [&] {
    switch (pick(4)) {
      case 0:
        return std::string("c.w");
      case 1:
        return std::string("k");
      case 2:
        return std::string("-r");
      default:
        return std::string("r");
    }
  };
  for (int i = 0, steps = 2 + pick(6); i < steps; ++i) {
    const int op = pick(15);
    text += std::string(kOps[op]) + (pick(3) == 0 ? "_SAT" : "") + " r, ";
    if (op == 14)  // RCP is scalar: it would mix the components
      text = text.substr(0, text.size() - 2) + ".w, r.w;\n";
    else if (op >= 10)
      text += operand() + ";\n";
    else if (op == 3 || op == 4 || op == 7)
      text += operand() + ", " + operand() + ", " + operand() + ";\n";
    else
      text += operand() + ", " + operand() + ";\n";
  }
  if (pick(4) == 0) text += "SUB t, c.w, 0.3;\nKIL t;\n";
  return text + "MOV result.color, r;\nEND\n";
}

}  // namespace

TEST(ArbTables, FormsOfPrograms) {
  struct Case {
    const char* name;
    std::string text;
    TArbPixelKind kind;
  };
  const Case cases[] = {
      {"invert", program_of("SUB result.color.rgb, c.a, c;\nMOV result.color.a, c.a;\n"),
       TArbPixelKind::Tables},
      {"channels swapped", program_of("MOV result.color, c.bgra;\n"), TArbPixelKind::Tables},
      {"kill on alpha", program_of("SUB t, c.a, 0.5;\nKIL t.x;\nMOV result.color, c;\n"),
       TArbPixelKind::Tables},
      {"fill", "!!ARBfp1.0\nMOV result.color, program.local[0];\nEND\n", TArbPixelKind::Constant},
      {"luma", program_of("DP3 result.color, c, {0.3, 0.6, 0.1};\n"), TArbPixelKind::Engine},
      {"kill on a colour", program_of("KIL c.r;\nMOV result.color, c;\n"), TArbPixelKind::Engine},
      {"position", program_of("MUL result.color, c, fragment.position.x;\n"),
       TArbPixelKind::Engine},
      {"coordinate as a value", program_of("MUL result.color, c, fragment.texcoord.y;\n"),
       TArbPixelKind::Engine},
      {"neighbour",
       program_of("ADD t, fragment.texcoord, 0.01;\nTEX result.color, t, "
                  "texture[0], 2D;\n"),
       TArbPixelKind::Engine},
      {"projected", program_of("TXP result.color, fragment.texcoord, texture[0], 2D;\n"),
       TArbPixelKind::Engine},
      {"other texture", program_of("TEX result.color, fragment.texcoord, texture[1], 2D;\n"),
       TArbPixelKind::Engine},
  };
  for (const Case& c : cases) {
    TArbProgramPtr program = compile(c.text);
    ASSERT_TRUE(program);
    EXPECT_EQ(program->PixelForm.Kind, c.kind) << c.name;
  }
  // Result red (byte 2) reads the texel's blue (byte 0), and so on round the swizzle.
  TArbProgramPtr swapped = compile(cases[1].text);
  const TArbPixelForm& form = swapped->PixelForm;
  EXPECT_EQ(form.Key[2], 0);
  EXPECT_EQ(form.Key[0], 2);
  EXPECT_EQ(form.Key[1], 1);
  EXPECT_FALSE(form.ReadsAlpha);
}

TEST(ArbTables, LookedUpPixelsAreTheReferences) {
  std::mt19937 rng(20261216);
  const std::vector<float> locals = {0.37f, -0.6f, 1.9f, 0.25f};
  int tables = 0;
  for (int round = 0; round < 80; ++round) {
    const std::string text = random_per_pixel(rng);
    SCOPED_TRACE(text);
    TArbProgramPtr program = compile(text);
    ASSERT_TRUE(program);
    if (program->PixelForm.Kind == TArbPixelKind::Engine) continue;
    tables += program->PixelForm.Kind == TArbPixelKind::Tables;
    // Widths that end rows in partial vectors; rows that run as one range of pixels.
    expect_tables_match_reference(*program, round % 2 ? 601 : 37, 12, locals,
                                  static_cast<uint32_t>(round));
  }
  EXPECT_GT(tables, 60);
  // The catalogue's kind of programs, and a constant with a kill that always discards.
  for (const std::string& text :
       {program_of("SUB result.color.rgb, c.a, c;\nMOV result.color.a, c.a;\n"),
        program_of("RCP t.w, c.a;\nMUL t.xyz, c, t.w;\nMAD t.xyz, t, 1.5, -0.2;\n"
                   "MUL result.color.xyz, t, c.a;\nMOV result.color.w, c.a;\n"),
        std::string("!!ARBfp1.0\nMOV result.color, program.local[0];\nEND\n"),
        std::string("!!ARBfp1.0\nKIL -program.local[0];\nMOV result.color, 1;\nEND\n")}) {
    SCOPED_TRACE(text);
    TArbProgramPtr program = compile(text);
    ASSERT_NE(program->PixelForm.Kind, TArbPixelKind::Engine);
    expect_tables_match_reference(*program, 203, 9, locals, 7);
  }
}

TEST(ArbTables, RowsThatFlipOrSetBitsRunWithoutLookups) {
  // A row of the tables (one per alpha when they read it) where every byte is its texel byte
  // with bits flipped, or a constant, becomes an and and an xor of whole words.
  struct Case {
    const char* name;
    std::string text;
    uint32_t row;
    bool bitwise;
    uint32_t and_mask, xor_mask;
  };
  const std::string premultiplied =
      program_of("SUB result.color.rgb, c.a, c;\nMOV result.color.a, c.a;\n");
  const Case cases[] = {
      {"inverted, opaque", premultiplied, 255, true, 0x00FFFFFFu, 0xFFFFFFFFu},
      {"inverted, half transparent", premultiplied, 128, false, 0, 0},
      {"inverted, alpha kept",
       program_of("SUB result.color.rgb, 1, c;\nMOV result.color.a, c.a;\n"), 0, true, 0xFFFFFFFFu,
       0x00FFFFFFu},
      {"alpha set", program_of("MOV result.color.rgb, c;\nMOV result.color.a, 1;\n"), 0, true,
       0x00FFFFFFu, 0xFF000000u},
      {"channels swapped", program_of("MOV result.color, c.bgra;\n"), 0, false, 0, 0},
      {"halved", program_of("MUL result.color, c, 0.5;\n"), 0, false, 0, 0},
  };
  const std::vector<uint32_t> in = picture(64, 4, 3);
  std::vector<uint32_t> out(in.size());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TArbProgramPtr program = compile(c.text);
    ASSERT_TRUE(program);
    TArbTestDraw t;
    ArbSetUpTestDraw(t, *program, 64, 4, {});
    t.Draw.Textures[0] = {in.data(), 64, 4};
    t.Draw.Output = out.data();
    TArbTablesPtr tables = ArbNewTables();
    TArbScratchPtr scratch = ArbNewScratch();
    ASSERT_TRUE(ArbUseTables(t.Draw, *tables, *scratch, 0));
    EXPECT_EQ(tables->BitRow[c.row], c.bitwise);
    if (c.bitwise) {
      EXPECT_EQ(tables->BitAnd[c.row], c.and_mask);
      EXPECT_EQ(tables->BitXor[c.row], c.xor_mask);
    }
    // Opaque rows, runs of one alpha and mixed ones, through every instruction set's loop.
    expect_tables_match_reference(*program, 601, 12, {}, 11);
  }
}

// The VBMI loop runs where the processor has VBMI and the engine its own AVX-512 target; pinned
// to a lesser one (QF_SIMD_TARGET: AVX3, which has no VBMI, AVX2 and below) it never runs.
TEST(ArbTables, TheVbmiLoopRunsOnTheProcessorsOwnTargetOnly) {
  TArbProgramPtr invert =
      compile(program_of("SUB result.color.rgb, c.a, c;\nMOV result.color.a, c.a;\n"));
  ASSERT_TRUE(invert);
  const uint64_t before = ArbTableRowsVbmiRuns();
  expect_tables_match_reference(*invert, 601, 12, {}, 5);
  const char* pinned = std::getenv("QF_SIMD_TARGET");
  const std::string target = ArbSimdTargetName();
  const bool own_avx512 = !(pinned && *pinned) && (target == "AVX3" || target == "AVX3_DL");
  EXPECT_EQ(ArbTableRowsVbmiRuns() > before, own_avx512 && ArbTableRowsVbmiSupported())
      << "on " << target;
}

TEST(ArbTables, KeptForTheSameProgramAndUniformsOnly) {
  TArbProgramPtr invert =
      compile(program_of("SUB result.color.rgb, c.a, c;\nMOV result.color.a, c.a;\n"));
  TArbProgramPtr scaled = compile(program_of("MUL result.color, c, program.local[0];\n"));
  const std::vector<uint32_t> in = picture(64, 4, 1);
  std::vector<uint32_t> out(in.size());
  TArbTablesPtr tables = ArbNewTables();
  TArbScratchPtr scratch = ArbNewScratch();
  auto use = [&](const TArbProgram& program, float k, int64_t min_pixels, int width = 64,
                 float bias = 0.5f) {
    TArbTestDraw t;
    ArbSetUpTestDraw(t, program, width, 4, {k, k, k, k});
    t.Draw.Textures[0] = {in.data(), 64, 4};
    t.Draw.Output = out.data();
    t.Draw.TexcoordBias = bias;
    return ArbUseTables(t.Draw, *tables, *scratch, min_pixels);
  };
  EXPECT_FALSE(use(*invert, 0, 1000)) << "too small a draw to repay making tables";
  EXPECT_TRUE(use(*invert, 0, 0));
  EXPECT_TRUE(use(*invert, 0, 1000)) << "made already";
  EXPECT_FALSE(use(*scaled, 0.5f, 1000)) << "another program's tables";
  EXPECT_TRUE(use(*scaled, 0.5f, 0));
  EXPECT_TRUE(use(*scaled, 0.5f, 1000));
  EXPECT_FALSE(use(*scaled, 0.75f, 1000)) << "made for other uniforms";
  // Texture 0 must lie texel for texel under the output.
  EXPECT_FALSE(use(*scaled, 0.5f, 0, 32));
  EXPECT_FALSE(use(*scaled, 0.5f, 0, 64, 1.5f));
}
