// Fuzz target of the ARB program compiler: any text must parse or fail cleanly, and a program
// that parses must run on a tiny picture through both executors without fault.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "qf/qf_arb.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::string error;
  std::unique_ptr<TArbProgram> program = ArbCompile(text, error);
  if (!program) {
    if (error.empty()) __builtin_trap();  // a failure always says why
    return 0;
  }
  std::vector<float> locals(4 * kArbMaxParameters);
  for (size_t i = 0; i < locals.size(); ++i)
    locals[i] = static_cast<float>(i % 7) * 0.37f - 1.0f;
  std::vector<float> uniforms;
  ArbResolveUniforms(*program, locals.data(), uniforms);
  static const uint32_t texels[6] = {0xFF102030u, 0x80FF0000u, 0u,
                                     0xFFFFFFFFu, 0x40404040u, 0xFF00FF00u};
  constexpr int kW = 5, kH = 3;
  std::vector<uint32_t> out(kW * kH);
  TArbDraw draw;
  draw.Program = program.get();
  draw.Uniforms = uniforms.data();
  draw.Textures[0] = {texels, 3, 2};
  draw.Textures[1] = {texels, 1, 6};
  draw.Textures[2] = {texels, 6, 1};
  draw.Width = kW;
  draw.Height = kH;
  draw.TexcoordScaleX = 1.0f / kW;
  draw.TexcoordScaleY = 1.0f / kH;
  draw.Output = out.data();
  TArbScratch scratch;
  ArbRunRows(draw, 0, kH, scratch);
  ArbRunRowsReference(draw, 0, kH);
  return 0;
}
