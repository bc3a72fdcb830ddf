// A draw of a compiled ARB program for tests that run the engine directly: uniforms resolved,
// output size and plain-quad texture coordinates set; textures and output are the test's.
#pragma once

#include <algorithm>
#include <vector>

#include "qf/arb/qf_arb.h"

struct TArbTestDraw {
  TArbTestDraw() = default;
  TArbTestDraw(const TArbTestDraw&) = delete;  // Draw points into Uniforms
  TArbTestDraw& operator=(const TArbTestDraw&) = delete;

  TArbDraw Draw;
  std::vector<float> Uniforms;
};

// `locals` holds program.local[0], [1], ... four floats each; the rest are 0.
inline void ArbSetUpTestDraw(TArbTestDraw& out, const TArbProgram& program, int width, int height,
                             const std::vector<float>& locals = {}) {
  std::vector<float> file(4 * kArbMaxParameters, 0.0f);
  std::copy(locals.begin(), locals.begin() + std::min(locals.size(), file.size()), file.begin());
  ArbResolveUniforms(program, file.data(), out.Uniforms);
  out.Draw = {};
  out.Draw.Program = &program;
  out.Draw.Uniforms = out.Uniforms.data();
  out.Draw.Width = width;
  out.Draw.Height = height;
  out.Draw.TexcoordScaleX = 1.0f / static_cast<float>(width);
  out.Draw.TexcoordScaleY = 1.0f / static_cast<float>(height);
}
