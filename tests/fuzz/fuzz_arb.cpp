// Fuzz target of the ARB program compiler: any text must parse or fail cleanly, and a program
// that parses must run on a tiny picture through both executors without fault and with the
// device's precision (the reference's bytes, within 1 level where a specialised kernel or a sine
// ran); one that runs from byte tables must give from them the SIMD engine's very words.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "qf/arb/qf_arb.h"
#include "qf/arb/qf_arb_program_p.h"
#include "tests/qf/qf_arb_test_support.h"

namespace {

// The most a channel of the engine's result may differ from the reference's: 1 level where the
// plan runs the tap-sum kernel or the program takes a sine or cosine (the engine's are not the
// reference's correctly rounded ones), else none.
int tolerance(const TArbProgram& program) {
  if (!program.Plan.TapSum.Taps.empty()) return 1;
  for (const TArbInstruction& inst : program.Decoded.Code)
    if (inst.Op == TArbOpcode::SIN || inst.Op == TArbOpcode::COS || inst.Op == TArbOpcode::SCS)
      return 1;
  return 0;
}

int channel_difference(uint32_t a, uint32_t b) {
  int worst = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    const int d = static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
    worst = std::max(worst, d < 0 ? -d : d);
  }
  return worst;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::string error;
  TArbProgramPtr program = ArbCompile(text, error);
  if (!program) {
    if (error.empty()) __builtin_trap();  // a failure always says why
    return 0;
  }
  std::vector<float> locals(4 * kArbMaxParameters);
  for (size_t i = 0; i < locals.size(); ++i)
    locals[i] = static_cast<float>(i % 7) * 0.37f - 1.0f;
  static const uint32_t texels[6] = {0xFF102030u, 0x80FF0000u, 0u,
                                     0xFFFFFFFFu, 0x40404040u, 0xFF00FF00u};
  // A tiny picture, and rows wide enough to run as two blocks (the second block of a row reuses
  // what the first computed for the row, the second range what the first computed for the draw).
  for (const auto& [width, height] : {std::pair{5, 3}, std::pair{600, 2}}) {
    std::vector<uint32_t> out(static_cast<size_t>(width * height)), reference(out.size());
    TArbTestDraw t;
    ArbSetUpTestDraw(t, *program, width, height, locals);
    TArbDraw& draw = t.Draw;
    draw.Textures[0] = {texels, 3, 2};
    draw.Textures[1] = {texels, 1, 6};
    draw.Textures[2] = {texels, 6, 1};
    draw.Output = out.data();
    // Row by row with one scratch, as a worker runs several ranges of one draw.
    draw.Serial = 1;
    TArbScratchPtr scratch = ArbNewScratch();
    for (int y = 0; y < height; ++y)
      ArbRunRows(draw, y, y + 1, *scratch);
    draw.Output = reference.data();
    ArbRunRowsReference(draw, 0, height);
    const int allowed = tolerance(*program);
    for (size_t i = 0; i < out.size(); ++i)
      if (channel_difference(out[i], reference[i]) > allowed) __builtin_trap();
  }
  // Texture 0 under the output texel for texel, as tables need: every alpha and colour byte.
  constexpr int kWidth = 67, kHeight = 4;
  std::vector<uint32_t> picture(kWidth * kHeight), engine(picture.size()),
      looked_up(picture.size());
  for (size_t i = 0; i < picture.size(); ++i)
    picture[i] = static_cast<uint32_t>(i * 0x9E3779B9u) | (i % 3 ? 0xFF000000u : 0);
  TArbTestDraw t;
  ArbSetUpTestDraw(t, *program, kWidth, kHeight, locals);
  t.Draw.Textures[0] = {picture.data(), kWidth, kHeight};
  t.Draw.Output = engine.data();
  TArbScratchPtr scratch = ArbNewScratch();
  ArbRunRows(t.Draw, 0, kHeight, *scratch);
  TArbTablesPtr tables = ArbNewTables();
  t.Draw.Output = looked_up.data();
  if (ArbUseTables(t.Draw, *tables, *scratch, 0)) {
    ArbRunRows(t.Draw, 0, kHeight, *scratch);
    if (looked_up != engine) __builtin_trap();
  }
  return 0;
}
