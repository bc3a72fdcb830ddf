// The CPU device's SIMD engine against the reference interpreter: random programs, random blur
// taps and fetches straight into the result, on every thread count and on small draws, and the
// work the planner keeps out of the block loop (taps kept per column, values of the column or the
// row alone, instructions of uniforms, fused taps with row coordinates).
#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "qf/arb/qf_arb_program_p.h"
#include "qf/qf_filter_rows.h"
#include "qf/qf_shader_cpu.h"
#include "qf_cpu_device_test.h"
#include "qf_test_support.h"

namespace {

// A filter of one pass running an ARB program text, whose float parameter "Offset" (0.37) is
// program.local[0]; the text and the row live as long as the filter.
struct OffsetProgram {
  OffsetProgram(const char* name, std::string text)
      : Text(std::move(text)),
        Row(name, name, "",
            {{"Offset", "", qvFloat, TVariant::Currency(0.37), TVariant::SmallInt(-5),
              TVariant::SmallInt(5)}},
            {Text.c_str()}),
        Filter(Row.Create()) {}
  TqfShaderHandle Shader() const { return static_cast<TqfShaderFilter*>(Filter.get())->Shaders[1]; }

  const std::string Text;
  const TqfFilterRow Row;
  const std::unique_ptr<TqfFilter> Filter;
};

// Random programs over four temporaries. The exact family uses only operations both executors
// compute bit for bit, including the discontinuous ones; the smooth family adds the
// transcendental functions, saturating every result so that small differences stay small.
std::string random_program(std::mt19937& rng, bool smooth) {
  static const char* const kExact[] = {"ADD", "SUB", "MUL", "MAD", "LRP", "MIN", "MAX", "CMP",
                                       "SGE", "SLT", "ABS", "FLR", "FRC", "DP3", "DP4", "DPH",
                                       "XPD", "DST", "MOV", "RCP", "RSQ", "TEX", "TXP"};
  static const char* const kSmooth[] = {"ADD", "SUB", "MUL", "MAD", "LRP", "MIN", "MAX",
                                        "ABS", "DP3", "MOV", "SIN", "COS", "EX2", "LG2",
                                        "POW", "RSQ", "SCS", "LIT", "TEX"};
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<uint32_t>(n)); };
  // Built by appending: gcc 12 at -O3 warns falsely (-Wrestrict, -Wstringop-overflow) about
  // "r" + std::string, depending on what it inlines where.
  auto temp = [&] {
    std::string name = "r";
    name += static_cast<char>('0' + pick(4));
    return name;
  };
  auto src = [&](bool scalar) {
    // The register is drawn before its sign (the order gcc gave "-" + temp()).
    const std::string reg = temp();
    std::string s = pick(4) == 0 ? "-" : "";
    s += reg;
    if (scalar) return s + "." + "xyzw"[pick(4)];
    if (pick(2)) {
      s += ".";
      for (int k = 0; k < 4; ++k)
        s += "xyzw"[pick(4)];
    }
    return s;
  };
  std::string text =
      "!!ARBfp1.0\nTEMP r0, r1, r2, r3;\n"
      "TEX r0, fragment.texcoord, texture[0], 2D;\n"
      "MAD r1, fragment.texcoord.xyxy, {3.7, -2.1, 0.6, 1.3}, program.local[0];\n"
      "TEX r2, r1, texture[0], 2D;\n"
      "MUL r3, r1.yxwz, {0.9, 1.7, -0.3, 2.5};\n";
  const int count = smooth ? 6 : 14;
  for (int i = 0; i < count; ++i) {
    const std::string op = smooth ? kSmooth[pick(19)] : kExact[pick(23)];
    std::string dst = temp();
    if (pick(3) == 0) dst += std::string(".") + (pick(2) ? "xz" : "yw");
    const std::string sat = smooth || pick(3) == 0 ? "_SAT" : "";
    TArbOpcode code;
    ArbFindOpcode(op, code);
    const TArbShape shape = ArbOpcodeInfo(code).Shape;
    text += op + sat + " " + dst;
    if (shape == TArbShape::TX) {
      text += ", " + src(false) + ", texture[0], 2D;\n";
      continue;
    }
    const int n = shape == TArbShape::V1 || shape == TArbShape::S1   ? 1
                  : shape == TArbShape::V2 || shape == TArbShape::S2 ? 2
                                                                     : 3;
    for (int k = 0; k < n; ++k)
      text += ", " + src(shape == TArbShape::S1 || shape == TArbShape::S2);
    text += ";\n";
  }
  if (!smooth && pick(2)) text += "KIL -r" + std::to_string(pick(4)) + ".x;\n";
  text += "MOV result.color, " + temp() + ";\nEND\n";
  return text;
}

// Random blurs: taps at offsets along a row or a column (on texel centres, between them, beyond
// the edges) summed with random weights, as the engine fuses them with their sums and keeps
// their taps, with what stops a fusion mixed in: a saturated sum, a swizzled sum, a switch to
// another register, a tap of an empty texture, a row coordinate computed from the sum.
std::string random_taps(std::mt19937& rng, int width, int height) {
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<uint32_t>(n)); };
  auto offset = [&](int size) {
    const int texels = pick(15) - 7;
    switch (pick(4)) {
      case 0:
        return ArbNumber((texels + pick(256) / 256.0) / size);  // between texel centres
      case 1:
        return ArbNumber(texels * 0.37 + 0.003 * pick(9));  // far, wrapping
      default:
        return ArbNumber(static_cast<double>(texels) / size);  // on texel centres
    }
  };
  const bool vertical = pick(2) == 1;
  std::string text = "!!ARBfp1.0\nTEMP p, c, s, t;\nMOV s, 0.0625;\nMOV t, 0.125;\n";
  const int taps = 2 + pick(9);
  std::string sum = "s";
  for (int k = 0; k < taps; ++k) {
    std::string d = vertical ? "{0, " : "{";
    d += offset(vertical ? height : width);
    d += vertical ? ", 0, 0}" : ", 0, 0, 0}";
    text += pick(6) == 0
                ? "MAD p.y, s.x, 0.01, fragment.texcoord.y;\nMOV p.x, fragment.texcoord.x;\n"
                : "ADD p, fragment.texcoord, " + d + ";\n";
    text += "TEX c, p, texture[" + std::string(pick(8) == 0 ? "1" : "0") + "], 2D;\n";
    const std::string w = ArbNumber(pick(1200) / 1000.0 - 0.5);
    const int form = k == 0 ? pick(3) : pick(12);
    if (form == 0) {
      text += "MUL " + sum + ", c, " + w + ";\n";
    } else if (form == 1 || form >= 5) {
      text += "MAD " + sum + ", c, " + w + ", " + sum + ";\n";
    } else if (form == 2) {
      text += "ADD " + sum + ", " + sum + ", c;\n";
    } else if (form == 3) {
      text += "MAD_SAT " + sum + ", c, " + w + ", " + sum + ";\n";
    } else if (form == 4) {
      const std::string other = sum == "s" ? "t" : "s";
      text += "MAD " + other + ", c, " + w + ", " + sum + (pick(2) ? ".yxwz" : "") + ";\n";
      sum = other;
    }
  }
  text += pick(2) ? "MOV result.color, " + sum + ";\n" : "ADD result.color, s, t;\n";
  return text + "END\n";
}

}  // namespace

TEST_F(CpuDeviceTest, SimdEngineMatchesTheReferenceOnRandomBlurTaps) {
  std::mt19937 rng(20261216);
  TestPicture in(601, 53), target(601, 53);  // two blocks to a row
  randomize(in, 18);
  randomize(target, 19);
  TestPicture small(37, 11);
  randomize(small, 20);
  int fused = 0;
  for (int round = 0; round < 60; ++round) {
    TestPicture& pic = round % 3 == 2 ? small : in;
    const std::string text = random_taps(rng, pic.width, pic.height);
    SCOPED_TRACE(text);
    // Texture 1 is empty on every third program: its taps read transparent black.
    const TqfFilterRow row("Taps", "Taps", "",
                           {{"Target", "", qvObject, TVariant(), TVariant(), TVariant()}},
                           {text.c_str()});
    std::unique_ptr<TqfFilter> filter(row.Create());
    if (round % 3 != 1) filter->SetBitmap("Target", &target);
    const TqfShaderHandle shader = static_cast<TqfShaderFilter*>(filter.get())->Shaders[1];
    ASSERT_NE(shader, 0u) << device->LastError();
    for (const TArbStep& s : device->Program(shader)->Plan.Steps)
      fused += s.Fetch.Fuse != TArbFuse::None && s.Fetch.TapSlot != kArbNoTapSlot;
    expect_matches_reference(*filter, pic, {1, 2});
  }
  EXPECT_GT(fused, 100);  // the programs exercise fused, kept taps, not only what stops them
}

TEST_F(CpuDeviceTest, SimdEngineMatchesTheReferenceOnRandomPrograms) {
  std::mt19937 rng(20261215);
  TestPicture in(37, 11);
  randomize(in, 10);  // widths that leave partial vectors and blocks
  TestPicture wide(133, 3);
  randomize(wide, 11);
  for (int round = 0; round < 120; ++round) {
    const bool smooth = round % 2 == 1;
    const std::string text = random_program(rng, smooth);
    SCOPED_TRACE(text);
    const OffsetProgram program("Random", text);
    TqfFilter& filter = *program.Filter;
    ASSERT_NE(program.Shader(), 0u) << device->LastError();
    for (TestPicture* pic : {&in, &wide}) {
      device->SetReferencePath(true);
      filter.Modified = true;
      const std::vector<uint32_t> expected = run(filter, *pic).pixels;
      device->SetReferencePath(false);
      filter.Modified = true;
      const std::vector<uint32_t> actual = run(filter, *pic).pixels;
      if (smooth)
        EXPECT_LE(MaxChannelDifference(expected, actual), 1);
      else
        EXPECT_EQ(expected, actual);
    }
  }
}

namespace {

// Random fetches straight into result.color, which the engine packs into result words without
// channels: coordinates along rows and columns (kept taps, on texel centres, between them and at
// other scales), mixed across both (per-lane samples, gathers), projected, from an empty texture,
// saturated, after a kill.
std::string random_result_fetch(std::mt19937& rng) {
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<uint32_t>(n)); };
  const double scales[] = {1, 1, 0.5, 2, 1.37, -0.8, 3.0 / 7, 3, 3.7};
  std::string text = "!!ARBfp1.0\nTEMP p, q;\n";
  text += "MAD p, fragment.texcoord, {" + ArbNumber(scales[pick(9)]) + ", " +
          ArbNumber(scales[pick(9)]) + ", 0, 1}, {" +
          ArbNumber(pick(3) == 0 ? 0 : pick(400) / 331.0) + ", " +
          ArbNumber(pick(3) == 0 ? 0 : pick(400) / 157.0) + ", 0, 0};\n";
  if (pick(3) == 0) text += "MAD p.x, p.y, 0.21, p.x;\n";  // u depends on the row too
  if (pick(4) == 0) text += "MOV p.w, " + ArbNumber(0.5 + pick(100) / 40.0) + ";\n";
  if (pick(5) == 0) text += "SUB q, p.x, 0.6;\nKIL q;\n";
  const char* op = pick(4) == 0 ? "TXP" : "TEX";
  text += std::string(op) + (pick(4) == 0 ? "_SAT" : "") + " result.color, p, texture[" +
          (pick(6) == 0 ? "1" : "0") + "], 2D;\nEND\n";
  return text;
}

}  // namespace

TEST_F(CpuDeviceTest, FetchesStraightIntoTheResultMatchTheReference) {
  std::mt19937 rng(20261217);
  TestPicture in(601, 31), small(37, 11);
  randomize(in, 21);
  randomize(small, 22);
  int words = 0;
  for (int round = 0; round < 90; ++round) {
    TestPicture& pic = round % 3 == 2 ? small : in;
    const std::string text = random_result_fetch(rng);
    SCOPED_TRACE(text);
    const TqfFilterRow row("Fetch", "Fetch", "", {}, {text.c_str()});
    std::unique_ptr<TqfFilter> filter(row.Create());
    const TqfShaderHandle shader = static_cast<TqfShaderFilter*>(filter.get())->Shaders[1];
    ASSERT_NE(shader, 0u) << device->LastError();
    words += device->Program(shader)->Plan.ResultWords;
    expect_matches_reference(*filter, pic, {1, 2});
  }
  EXPECT_GT(words, 80);
}

TEST_F(CpuDeviceTest, ResultsDoNotDependOnTheThreadCount) {
  // A swirl: trigonometry and bilinear reads all over the picture.
  const TqfFilterRow swirl(
      "Swirl", "Swirl", "", {},
      {"!!ARBfp1.0\nTEMP d, a, s;\nSUB d, fragment.texcoord, 0.5;\nDP3 a.x, d, d;\n"
       "MUL a.x, a.x, 12;\nSCS s.xy, a.x;\nMUL a, d.xyxy, s.xyyx;\nSUB a.x, a.x, a.w;\n"
       "ADD a.y, a.y, a.z;\nADD a, a, 0.5;\nTEX result.color, a, texture[0], 2D;\nEND"});
  std::unique_ptr<TqfFilter> filter(swirl.Create());
  TestPicture in(301, 97);
  randomize(in, 12);
  device->SetThreadCount(1);
  const std::vector<uint32_t> one = run(*filter, in).pixels;
  for (int threads : {2, 3, 5}) {
    device->SetThreadCount(threads);
    EXPECT_EQ(device->ThreadCount(), threads);
    filter->Modified = true;
    EXPECT_EQ(run(*filter, in).pixels, one) << threads << " threads";
  }
}

TEST_F(CpuDeviceTest, SmallDrawsOnOneThreadMatchTheReference) {
  // A two-pass blur with kept taps and kept texel rows, and a per-pixel program: whether a draw
  // runs on the calling thread alone (bounds above its work) or over the threads (bound 0),
  // each pass gives what the reference computes, on sizes below and above the default bound.
  const TqfFilterRow blur(
      "Blur", "Blur", "", {},
      {"!!ARBfp1.0\nTEMP p, c, s;\nADD p, fragment.texcoord, {0.01, 0, -0.02, 0};\n"
       "TEX s, p, texture[0], 2D;\nTEX c, p.zwzw, texture[0], 2D;\nADD s, s, c;\n"
       "TEX c, fragment.texcoord, texture[0], 2D;\nMAD result.color, s, 0.25, c;\nEND",
       "!!ARBfp1.0\nTEMP c;\nTEX c, fragment.texcoord, texture[0], 2D;\n"
       "SUB result.color.rgb, c.a, c;\nMOV result.color.a, c.a;\nEND"});
  std::unique_ptr<TqfFilter> filter(blur.Create());
  for (const auto& [w, h] : {std::pair{5, 3}, {150, 150}, {640, 480}}) {
    TestPicture in(w, h);
    randomize(in, static_cast<uint32_t>(w));
    for (const int64_t bound : {int64_t{0}, TqfShaderDeviceCPU::kDefaultOneThreadWork,
                                std::numeric_limits<int64_t>::max()}) {
      SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h) + ", bound " +
                   std::to_string(bound));
      device->SetOneThreadWork(bound);
      expect_matches_reference(*filter, in, {1, 2, 3});
    }
  }
}

TEST_F(CpuDeviceTest, TapsKeptPerColumnMatchTheReferenceOnEveryRow) {
  // Fetches whose u follows the column only and v the row only reuse their column taps from
  // row to row of a range; rows of every range, any thread count and block columns past the
  // first must give what the reference computes pixel by pixel.
  const char* const kPrograms[] = {
      // Blur taps between texels, one of them far beyond the edge (it repeats).
      "TEMP p, c, s;\nADD p, fragment.texcoord, {0.0123, 0, -1.37, 0.0041};\n"
      "TEX s, p, texture[0], 2D;\nTEX c, p.zwzw, texture[0], 2D;\nLRP result.color, 0.3, s, c;",
      // Column and row offsets made from the pixel position and a uniform, clamped at the edges.
      "TEMP p, c;\nMAD_SAT p.x, fragment.position.x, 0.0031, program.local[0].x;\n"
      "MUL p.y, fragment.texcoord.y, 0.77;\nTEX c, p, texture[0], 2D;\n"
      "TEX result.color, p.yxzw, texture[0], 2D;\nMOV result.color.x, c.y;",
      // Zoomed in and out about the centre: the taps of a vector spread over a few more or
      // fewer texels than it has lanes, up to the edges.
      "TEMP d, p, c;\nSUB d, fragment.texcoord, 0.5;\nMAD p, d, 0.93, 0.5;\n"
      "TEX c, p, texture[0], 2D;\nMAD p, d, 1.07, 0.5;\nTEX p, p, texture[0], 2D;\n"
      "LRP result.color, 0.5, c, p;",
      // On texel centres of the input shifted by whole texels, and a negated column offset.
      "TEMP p;\nADD p, fragment.texcoord, {0.0016638935, -0.0103092784, 0, 0};\n"
      "MOV p.x, -p.x;\nTEX result.color, p, texture[0], 2D;",
  };
  TestPicture in(601, 97);  // two blocks to a row
  randomize(in, 14);
  for (const char* body : kPrograms) {
    const std::string text = std::string("!!ARBfp1.0\n") + body + "\nEND\n";
    SCOPED_TRACE(text);
    const OffsetProgram program("Taps", text);
    TqfFilter& filter = *program.Filter;
    const TqfShaderHandle shader = program.Shader();
    ASSERT_NE(shader, 0u) << device->LastError();
    EXPECT_GT(device->Program(shader)->Plan.TapSlots, 0);  // the path under test
    expect_matches_reference(filter, in, {1, 3});
  }
}

TEST_F(CpuDeviceTest, ValuesOfTheColumnOrTheRowAloneAreWorkedOutOnce) {
  // Instructions that read only the column (and uniforms) run on a range's first row into rows
  // kept per block column; those that read only the row run on one vector, copied across the
  // first block of each row. Every later reader, on every row, range and block column, must see
  // what it would have computed itself.
  struct TCase {
    const char* Body;
    bool Columns;  // some value must be kept per column
    bool Rows;     // some value must be worked out once per row
  };
  const TCase kCases[] = {
      // A distance from a centre, squared per axis, mixed.
      {"TEMP d, a;\nSUB d, fragment.texcoord, program.local[0];\nMUL a.x, d.x, d.x;\n"
       "MAD a.x, d.y, d.y, a.x;\nRSQ a.y, a.x;\nMUL result.color, a.y, 0.05;",
       true, true},
      // Registers rewritten with a value of the other axis, then read: each reader must see the
      // value of its moment.
      {"TEMP a, b;\nMUL a.x, fragment.texcoord.x, 3;\nADD b, a.x, 0.1;\n"
       "MOV a.x, fragment.texcoord.y;\nMAD b, a.x, b, -0.2;\nMUL a.x, fragment.texcoord.x, 0.5;\n"
       "ADD result.color, a.x, b;",
       true, true},
      // Swizzled copies within one instruction, kills on either axis, the pixel position.
      {"TEMP a, b;\nMUL a.xy, fragment.position.x, {0.001, 0.002, 0, 0};\nMOV a.xy, a.yxzw;\n"
       "MUL a.z, fragment.position.y, 0.01;\nSUB b.x, a.x, 0.4;\nSUB b.y, a.z, 0.03;\n"
       "KIL b.xyxy;\nADD result.color, a.xyxy, a.z;",
       true, true},
      // A fetch at a column coordinate weighted by a column value, fused with its multiply.
      {"TEMP p, w, c;\nMAD p.x, fragment.texcoord.x, 0.9, 0.05;\nMOV p.y, fragment.texcoord.y;\n"
       "FRC w, p.x;\nTEX c, p, texture[0], 2D;\nMUL result.color, c, w;",
       true, false},
      // A row coordinate of kept taps that is also read in every lane.
      {"TEMP p, c;\nADD p.y, fragment.texcoord.y, 0.013;\nMOV p.x, fragment.texcoord.x;\n"
       "TEX c, p, texture[0], 2D;\nMUL result.color, c, p.y;",
       false, true},
      // Written straight into the colour: the colour rows are the block's own.
      {"MOV result.color, fragment.texcoord.xxxy;", false, false},
  };
  TestPicture in(1100, 9);  // three blocks to a row
  randomize(in, 21);
  for (const TCase& c : kCases) {
    const std::string text = std::string("!!ARBfp1.0\n") + c.Body + "\nEND\n";
    SCOPED_TRACE(text);
    const OffsetProgram program("Axes", text);
    TqfFilter& filter = *program.Filter;
    const TqfShaderHandle shader = program.Shader();
    ASSERT_NE(shader, 0u) << device->LastError();
    const TArbPlan& plan = device->Program(shader)->Plan;
    EXPECT_EQ(plan.ColumnRowStart != kArbNoColumnRows, c.Columns);
    bool rows = false;
    for (const TArbStep& s : plan.Steps)
      rows = rows || s.Splat;
    EXPECT_EQ(rows, c.Rows);
    expect_matches_reference(filter, in, {1, 2, 3});
  }
}

TEST_F(CpuDeviceTest, InstructionsOfUniformsRunOnceAndKeepEveryReaderRight) {
  // Instructions that read only uniforms run once per row range; rows written several times,
  // or read by the pixel loop between writes or before the first, must still be seen by every
  // reader as they are at its moment.
  struct TCase {
    const char* Body;
    bool Hoists;  // some instruction must run once per range
  };
  const TCase kCases[] = {
      // A uniform chain over one row written three times, feeding coordinates.
      {"TEMP a;\nMAD a.x, program.local[0].x, 2, 0.1;\nMUL a.x, a.x, a.x;\nSUB a.x, a.x, 0.5;\n"
       "MAD a.yz, fragment.texcoord.xyxy, a.x, 0.25;\nTEX result.color, a.yzzz, texture[0], 2D;",
       true},
      // Read by the pixel loop between two uniform writes.
      {"TEMP a, b;\nMOV a, program.local[0];\nADD b, a, fragment.texcoord;\nMUL a, a, 3;\n"
       "ADD result.color, a, b;",
       false},
      // Read (as 0) before the first write.
      {"TEMP a, b;\nADD b, a, fragment.texcoord;\nMOV a, 0.25;\nADD result.color, a, b;", false},
      // Trigonometry and powers of uniforms, then bilinear taps.
      {"TEMP a, b, c;\nMOV a.x, 0.7;\nSCS b.xy, a.x;\nPOW b.z, 1.7, program.local[0].x;\n"
       "MAD c, b.xyxy, {0.1, 0.1, -0.2, -0.2}, fragment.texcoord.xyxy;\n"
       "TEX a, c, texture[0], 2D;\nTEX c, c.zwzw, texture[0], 2D;\nLRP result.color, b.z, a, c;",
       true},
  };
  TestPicture in(301, 13);
  randomize(in, 15);
  for (const TCase& c : kCases) {
    const std::string text = std::string("!!ARBfp1.0\n") + c.Body + "\nEND\n";
    SCOPED_TRACE(text);
    const OffsetProgram program("Uniforms", text);
    TqfFilter& filter = *program.Filter;
    const TqfShaderHandle shader = program.Shader();
    ASSERT_NE(shader, 0u) << device->LastError();
    EXPECT_EQ(!device->Program(shader)->Plan.Prologue.empty(), c.Hoists);
    expect_matches_reference(filter, in);
  }
}

TEST_F(CpuDeviceTest, FusedTapsAndRowCoordinatesMatchTheReference) {
  // Fetches handed straight to the multiply-add that consumes them, row coordinates computed in
  // one vector of lanes, and texture rows kept as floats: each shortcut must leave every pixel
  // as the reference computes it, including where an operand or a later reader makes it unsafe.
  struct TCase {
    const char* Body;
    bool Taps;         // followed by three taps summed into s, which becomes the colour
    bool Fuses;        // some fetch merges with its multiply-add
    bool FirstVector;  // some step computes one vector only, read in its first lane
  };
  const char* const kTaps =
      "TEX c, p, texture[0], 2D;\nMUL s, c, 0.25;\n"
      "TEX c, p.zwzw, texture[0], 2D;\nMAD s, c, 0.375, s;\n"
      "TEX c, p.xyxy, texture[1], 2D;\nMAD s, c, 0.125, s;\nMOV result.color, s;";
  const TCase kCases[] = {
      // Horizontal taps on texel centres and between them; rows kept as floats.
      {"TEMP p, c, s;\nADD p, fragment.texcoord.xyxy, {0.0016638935, 0, -0.003327787, 0};", true,
       true, true},
      // Vertical taps with clamped row coordinates from the pixel position.
      {"TEMP p, c, s, q;\nMAD_SAT q.y, fragment.position.y, 0.0102, -0.05;\n"
       "MAD_SAT q.w, fragment.position.y, 0.0099, 0.021;\n"
       "MOV p.xz, fragment.texcoord.x;\nMOV p.yw, q;",
       true, true, true},
      // One row coordinate register rewritten between taps: each tap must see its own value
      // in every block of the row.
      {"TEMP p, c, s;\nMOV p.x, fragment.texcoord.x;\nADD p.y, fragment.texcoord.y, 0.013;\n"
       "TEX c, p, texture[0], 2D;\nMUL s, c, 0.5;\nADD p.y, fragment.texcoord.y, -0.021;\n"
       "TEX c, p, texture[0], 2D;\nMAD result.color, c, 0.5, s;",
       false, true, true},
      // Summed taps whose last one writes another register, the sum before it read afterwards;
      // rows of the picture's edge and beyond it in between.
      {"TEMP p, c, s, t;\nMOV p.x, fragment.texcoord.x;\nADD p.y, fragment.texcoord.y, 0.013;\n"
       "TEX c, p, texture[0], 2D;\nMUL s, c, 0.25;\nADD p.y, fragment.texcoord.y, -0.5;\n"
       "TEX c, p, texture[0], 2D;\nMAD s, c, 0.25, s;\nADD p.y, fragment.texcoord.y, 0.0189;\n"
       "TEX c, p, texture[1], 2D;\nMAD t, c, 0.5, s;\nMAD result.color, s, -0.5, t;",
       false, true, true},
      // Sums of taps (the fetch on either side of the addition), the second one saturated.
      {"TEMP p, c, s;\nMOV s, 0.25;\nMAD p, {0.01, 0, -0.02, 0.013}, 1, fragment.texcoord.xyxy;\n"
       "TEX c, p, texture[0], 2D;\nADD s, s, c;\nTEX c, p.zwzw, texture[1], 2D;\n"
       "ADD_SAT s, c, s;\nMOV result.color, s;",
       false, true, true},
      // The accumulator read swizzled: the planner routes the results through spare rows.
      {"TEMP p, c, s;\nMOV s, 0.1;\nADD p, fragment.texcoord, {0.01, 0.02, 0, 0};\n"
       "TEX c, p, texture[0], 2D;\nMAD s, c, 0.5, s.yxwz;\nMOV result.color, s;",
       false, true, true},
      // The fetched value is read again later: no merge.
      {"TEMP p, c, s;\nADD p, fragment.texcoord, {0.01, 0.02, 0, 0};\n"
       "TEX c, p, texture[0], 2D;\nMAD s, c, 0.5, 0.1;\nADD result.color, s, c;",
       false, false, true},
      // Weights that vary per pixel, a saturated multiply-add, a saturated fetch; the second
      // fetch reads the row coordinate as its u, so that is needed in every lane.
      {"TEMP p, c, s;\nADD p, fragment.texcoord, {0.013, -0.021, 0, 0};\n"
       "TEX_SAT c, p, texture[0], 2D;\nMAD_SAT s, c, fragment.texcoord.xxyy, 0.4;\n"
       "TEX c, p.yxzw, texture[1], 2D;\nMAD s, fragment.texcoord.yyxx, c, s;\n"
       "MOV result.color, s;",
       false, true, false},
      // A projected fetch (no kept taps) merged with its multiply.
      {"TEMP p, c;\nMAD p, fragment.texcoord.xyxy, {1, 1, 0, 0}, {0, 0, 0, 1.5};\n"
       "TXP c, p, texture[0], 2D;\nMUL result.color, c, {2, 0.5, 1, 1};",
       false, true, false},
  };
  TestPicture in(601, 53), target(601, 53);  // two blocks to a row
  randomize(in, 16);
  randomize(target, 17);
  for (const TCase& c : kCases) {
    std::string text = "!!ARBfp1.0\n";
    text += c.Body;
    text += "\n";
    if (c.Taps) text += kTaps;
    text += "\nEND\n";
    SCOPED_TRACE(text);
    const TqfFilterRow row("Fused", "Fused", "",
                           {{"Target", "", qvObject, TVariant(), TVariant(), TVariant()}},
                           {text.c_str()});
    std::unique_ptr<TqfFilter> filter(row.Create());
    filter->SetBitmap("Target", &target);
    const TqfShaderHandle shader = static_cast<TqfShaderFilter*>(filter.get())->Shaders[1];
    ASSERT_NE(shader, 0u) << device->LastError();
    const TArbProgram& program = *device->Program(shader);
    bool fuses = false, first_vector = false;
    for (const TArbStep& s : program.Plan.Steps) {
      fuses = fuses || s.Fetch.Fuse != TArbFuse::None;
      first_vector = first_vector || (s.Runs == TArbRuns::FirstVector && !s.Splat);
    }
    EXPECT_EQ(fuses, c.Fuses);
    EXPECT_EQ(first_vector, c.FirstVector);
    expect_matches_reference(*filter, in, {1, 3});
  }
}
