// The pixel form of a program: one forward walk over its instructions, tracking for every
// register row which texel channels (or what else) its value depends on.
#include "qf/arb/qf_arb_pixel_form_p.h"

#include <bit>
#include <vector>

namespace {

// Dependency bits: channel c (r, g, b, a) of the texel under the pixel, or anything else that
// varies from pixel to pixel.
constexpr uint8_t kAlpha = 1u << 3;
constexpr uint8_t kColour = 0x7;
constexpr uint8_t kOther = 1u << 4;

// Byte of the word 0xAARRGGBB that holds channel c.
constexpr uint8_t kByteOf[4] = {2, 1, 0, 3};

// True for TEX of texture 0 at fragment.texcoord's x and y as they stand.
bool fetches_own_texel(const TArbInstruction& inst) {
  const TArbSource& s = inst.Src[0];
  return inst.Op == TArbOpcode::TEX && inst.TextureUnit == 0 && (s.UniformMask & 0x3) == 0 &&
         s.Index[0] == kArbRowTexcoordX && s.Index[1] == kArbRowTexcoordY && !s.Negate[0] &&
         !s.Negate[1];
}

}  // namespace

TArbPixelForm ArbPixelForm(const TArbDecoded& program) {
  std::vector<uint8_t> dep(static_cast<size_t>(program.Rows), 0);
  for (int32_t r : {kArbRowTexcoordX, kArbRowTexcoordY, kArbRowPositionX, kArbRowPositionY})
    dep[static_cast<size_t>(r)] = kOther;
  uint8_t kill = 0;
  for (const TArbInstruction& inst : program.Code) {
    const TArbOpcodeInfo& info = ArbOpcodeInfo(inst.Op);
    const uint8_t read = ArbComponentsRead(inst);
    const int sources = ArbSourceCount(info.Shape);
    auto source = [&](int k, int c) -> uint8_t {
      const TArbSource& s = inst.Src[k];
      return (s.UniformMask >> c) & 1 ? 0 : dep[static_cast<size_t>(s.Index[c])];
    };
    uint8_t all = 0;  // everything the instruction reads
    for (int k = 0; k < sources; ++k)
      for (int c = 0; c < 4; ++c)
        if (read & (1u << c)) all |= source(k, c);
    if (info.Kind == TArbKind::Kill) {
      kill |= all;
      continue;
    }
    uint8_t result[4];
    for (int c = 0; c < 4; ++c) {
      switch (info.Kind) {
        case TArbKind::Comp:  // component c from component c of every source
          result[c] = 0;
          for (int k = 0; k < sources; ++k)
            result[c] |= source(k, c);
          break;
        case TArbKind::Tex:
          result[c] = fetches_own_texel(inst) ? static_cast<uint8_t>(1u << c) : kOther;
          break;
        default:
          result[c] = all;
          break;
      }
    }
    for (int c = 0; c < 4; ++c)
      if (inst.Mask & (1u << c)) dep[static_cast<size_t>(inst.Dest[c])] = result[c];
  }

  TArbPixelForm form;
  uint8_t any = kill;
  for (int c = 0; c < 4; ++c)
    any |= dep[static_cast<size_t>(kArbRowColor + c)];
  if (any & kOther) return form;
  if (any == 0) {
    form.Kind = TArbPixelKind::Constant;
    return form;
  }
  // A kill that reads a colour channel would zero bytes that do not read it.
  if (kill & kColour) return form;
  // A byte that reads alpha alone takes it as its key; alpha is a second index only for bytes
  // that read a colour channel as well, and for a kill.
  form.ReadsAlpha = (kill & kAlpha) != 0;
  for (int c = 0; c < 4; ++c) {
    const uint8_t d = dep[static_cast<size_t>(kArbRowColor + c)];
    const uint8_t colour = d & kColour;
    if (std::popcount(colour) > 1) return form;
    const uint8_t byte = kByteOf[c];
    form.Key[byte] = colour ? kByteOf[std::countr_zero(colour)] : (d & kAlpha) ? 3 : byte;
    if (colour && (d & kAlpha)) form.ReadsAlpha = true;
  }
  form.Kind = TArbPixelKind::Tables;
  return form;
}
