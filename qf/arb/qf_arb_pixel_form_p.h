// What a program's result depends on, channel by channel of the texel under the pixel: a program
// whose every pixel is a function of its own input texel's bytes, or the same word everywhere,
// can run from byte tables instead of the engine's steps.
#pragma once

#include <cstdint>

#include "qf/arb/qf_arb_decoded_p.h"

enum class TArbPixelKind : uint8_t {
  Engine,    // the result depends on more than tables can hold: run the steps
  Constant,  // one word for every pixel
  Tables,    // each byte of the word a function of the texel's alpha and at most one other byte
};

struct TArbPixelForm {
  TArbPixelKind Kind = TArbPixelKind::Engine;
  // Tables: for each byte of the result word 0xAARRGGBB (0 blue, 1 green, 2 red, 3 alpha), the
  // byte of the texel it reads: its one colour channel, else alpha when it reads alpha alone,
  // else its own position (it reads nothing).
  uint8_t Key[4] = {0, 1, 2, 3};
  // Alpha is a second index: a byte reads a colour channel and alpha, or the kill reads alpha.
  bool ReadsAlpha = false;
};

// Works out the form from the instructions: which channels of a fetch of texture 0 at
// fragment.texcoord as it stands reach each result component and the kill. Anything else that
// varies from pixel to pixel (the position, a texture coordinate used otherwise, any other
// fetch) makes the form Engine. Whether a draw's texture 0 has the output's size, so that such a
// fetch reads the texel under the pixel, is for the draw to check.
TArbPixelForm ArbPixelForm(const TArbDecoded& program);
