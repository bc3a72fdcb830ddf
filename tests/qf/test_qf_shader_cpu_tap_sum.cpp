// The tap-sum kernel (fixed-point weighted sums of fetches on kept taps) against the reference
// interpreter: within 1 level on random row and column sums, symmetric or not, with negative
// weights, between texel centres and across repeated or clamped edges; the same bytes on every
// thread count and on every instruction set the engine is compiled for.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "qf/arb/qf_arb.h"
#include "qf/arb/qf_arb_program_p.h"
#include "qf/qf_filter_rows.h"
#include "qf/qf_shader_cpu.h"
#include "qf_cpu_device_test.h"
#include "qf_test_support.h"

namespace {

// A weighted sum of fetches along a row or a column of the pixel, as the blurs write it: a MUL,
// then MADs into the sum, the last one into the result or a final MUL by a scale. Taps come in
// mirrored pairs of one weight on most programs (what the kernel folds); offsets on texel
// centres, between them, or far enough to repeat; coordinates clamped on some programs.
std::string random_tap_sum(std::mt19937& rng, int width, int height) {
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<uint32_t>(n)); };
  const bool vertical = pick(2) == 1;
  const int size = vertical ? height : width;
  const bool mirrored = pick(3) != 0;
  const bool clamped = pick(3) == 0;
  const bool scaled = pick(3) == 0;
  const bool negative = pick(3) == 0;
  struct TTap {
    double Offset, Weight;
  };
  std::vector<TTap> taps;
  const int count = 1 + pick(mirrored ? 8 : 16);
  for (int k = 0; k < count; ++k) {
    double texels = pick(12) - (mirrored ? 0 : 6);
    if (pick(4) == 0) texels += pick(256) / 256.0;      // between texel centres
    if (pick(10) == 0) texels += size * (1 + pick(2));  // a whole picture away: repeats
    double w = (1 + pick(1000)) / (mirrored ? 2.0 : 1.0) / 1000.0 / count;
    if (negative && pick(3) == 0) w = -w;
    taps.push_back({texels / size, w});
    if (mirrored && texels != 0) taps.push_back({-texels / size, w});
  }
  std::string text = "!!ARBfp1.0\nTEMP p, c, s;\n";
  for (size_t k = 0; k < taps.size(); ++k) {
    const std::string d = ArbNumber(taps[k].Offset);
    text += std::string(clamped ? "ADD_SAT" : "ADD") + " p, fragment.texcoord, " +
            (vertical ? "{0, " + d + ", 0, 0}" : "{" + d + ", 0, 0, 0}") + ";\n";
    text += "TEX c, p, texture[0], 2D;\n";
    const std::string w = ArbNumber(taps[k].Weight);
    const bool last = k + 1 == taps.size();
    const std::string dst = last && !scaled ? "result.color" : "s";
    text += k == 0 && !last ? "MUL s, c, " + w + ";\n"
            : k == 0        ? "MUL " + dst + ", c, " + w + ";\n"
                            : "MAD " + dst + ", c, " + w + ", s;\n";
  }
  if (scaled) text += "MUL result.color, s, " + ArbNumber(0.5 + pick(100) / 100.0) + ";\n";
  return text + "END\n";
}

class TapSumTest : public CpuDeviceTest {
 protected:
  // Pins the engine back to what the run asked for (QF_SIMD_TARGET), whatever a test pinned.
  void TearDown() override {
    const char* wanted = std::getenv("QF_SIMD_TARGET");
    ArbPinSimdTarget(wanted ? wanted : "");
    CpuDeviceTest::TearDown();
  }
};

TEST_F(TapSumTest, RandomSumsStayWithinOneLevelOnEveryThreadCount) {
  std::mt19937 rng(20261218);
  TestPicture in(601, 43), small(37, 11), tall(5, 70);
  randomize(in, 31);
  randomize(small, 32);
  randomize(tall, 33);
  int kernels = 0;
  for (int round = 0; round < 60; ++round) {
    TestPicture& pic = round % 3 == 0 ? in : round % 3 == 1 ? small : tall;
    const std::string text = random_tap_sum(rng, pic.width, pic.height);
    SCOPED_TRACE(text);
    const TqfFilterRow row("Sum", "Sum", "", {}, {text.c_str()});
    std::unique_ptr<TqfFilter> filter(row.Create());
    const TqfShaderHandle shader = static_cast<TqfShaderFilter*>(filter.get())->Shaders[1];
    ASSERT_NE(shader, 0u) << device->LastError();
    kernels += !device->Program(shader)->Plan.TapSum.Taps.empty();
    expect_matches_reference(*filter, pic, {1, 2, 3});
  }
  EXPECT_GE(kernels, 55);  // the planner recognises the sums: the kernel is what runs
}

TEST_F(TapSumTest, OnlySumsTheKernelCanRunAreTakenFromTheSteps) {
  // Two tap sums and their near misses (each fetch followed by its term, as the planner fuses
  // them): the planner must leave each miss to the steps, which match the reference exactly.
#define QF_FIRST "TEX c, p, texture[0], 2D;\n"
#define QF_SECOND "TEX c, p.zwzw, texture[0], 2D;\n"
  const char* const kHead =
      "!!ARBfp1.0\nTEMP p, c, s, t;\nMOV t, 0.125;\n"
      "ADD p, fragment.texcoord, {0.02, 0, -0.02, 0};\n";
  const char* const kTails[] = {
      // The sum as the kernel takes it, and with its final scale.
      QF_FIRST "MUL s, c, 0.25;\n" QF_SECOND "MAD result.color, c, 0.25, s;",
      QF_FIRST "MUL s, c, 0.25;\n" QF_SECOND "MAD s, c, 0.25, s;\nMUL result.color, s, 1.5;",
      // The second term adds to another register than the sum.
      QF_FIRST "MUL s, c, 0.25;\n" QF_SECOND "MAD result.color, c, 0.25, t;",
      // ... to a value of the row.
      "MOV t, fragment.texcoord.y;\n" QF_FIRST "MUL s, c, 0.25;\n" QF_SECOND
      "MAD result.color, c, 0.25, t;",
      // A weight that varies from pixel to pixel.
      QF_FIRST "MUL s, c, fragment.texcoord.x;\n" QF_SECOND "MAD result.color, c, 0.25, s;",
      // A scale that varies from pixel to pixel.
      QF_FIRST "MUL s, c, 0.25;\n" QF_SECOND
               "MAD s, c, 0.25, s;\nMUL result.color, s, fragment.texcoord.y;",
      // A saturated sum.
      QF_FIRST "MUL s, c, 0.75;\n" QF_SECOND "MAD_SAT result.color, c, 0.75, s;",
      // The first fetch added to a constant.
      QF_FIRST "MAD s, c, 0.25, t;\n" QF_SECOND "MAD result.color, c, 0.25, s;",
      // Only part of the result written by the sum.
      QF_FIRST "MUL s, c, 0.25;\n" QF_SECOND "MAD result.color.rgb, c, 0.25, s;",
  };
#undef QF_FIRST
#undef QF_SECOND
  TestPicture in(67, 19);
  randomize(in, 35);
  for (const char* const& tail : kTails) {
    const std::string text = std::string(kHead) + tail + "\nEND\n";
    SCOPED_TRACE(text);
    const TqfFilterRow row("Miss", "Miss", "", {}, {text.c_str()});
    std::unique_ptr<TqfFilter> filter(row.Create());
    const TqfShaderHandle shader = static_cast<TqfShaderFilter*>(filter.get())->Shaders[1];
    ASSERT_NE(shader, 0u) << device->LastError();
    const bool taken = !device->Program(shader)->Plan.TapSum.Taps.empty();
    EXPECT_EQ(taken, &tail - kTails < 2);
    expect_matches_reference(*filter, in, {1, 2});
  }
}

TEST_F(TapSumTest, EveryInstructionSetGivesTheSameBytes) {
  // Every target the engine is compiled for and this processor runs, pinned in turn: vectors of
  // other widths and the one-lane tail must give the bytes the first target gives.
  const char* const kTargets[] = {"AVX3_DL", "AVX3", "AVX2", "SSE4", "SSSE3", "EMU128", "SCALAR"};
  std::mt19937 rng(20261219);
  TestPicture in(203, 29);
  randomize(in, 34);
  std::vector<std::string> texts;
  for (int k = 0; k < 12; ++k)
    texts.push_back(random_tap_sum(rng, in.width, in.height));
  std::vector<std::vector<uint32_t>> first(texts.size());
  int targets = 0;
  for (const char* target : kTargets) {
    if (ArbPinSimdTarget(target) == TArbSimdPin::Missing) continue;
    ++targets;
    for (size_t k = 0; k < texts.size(); ++k) {
      SCOPED_TRACE(std::string(target) + "\n" + texts[k]);
      const TqfFilterRow row("Sum", "Sum", "", {}, {texts[k].c_str()});
      std::unique_ptr<TqfFilter> filter(row.Create());
      filter->Modified = true;
      const std::vector<uint32_t> out = run(*filter, in).pixels;
      if (first[k].empty())
        first[k] = out;
      else
        EXPECT_EQ(out, first[k]);
    }
  }
  EXPECT_GE(targets, 2);  // SCALAR and EMU128 at least, besides the processor's own
}

}  // namespace
