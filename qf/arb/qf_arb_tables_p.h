// Byte tables of a program of pixel form Constant or Tables, as ArbUseTables makes them, and the
// lookup of one texel, which the SIMD loops give lane for lane.
#pragma once

#include <cstdint>
#include <vector>

#include "qf/arb/qf_arb.h"
#include "qf/arb/qf_arb_pixel_form_p.h"

// Table p (one per byte of the result word) holds the byte for alpha a and key byte x at
// a * 256 + x; tables follow each other 65536 bytes apart.
constexpr uint32_t kArbTableBytes = 65536;

struct TArbTables {
  uint64_t Program = 0;         // TArbProgram::Id of the program they were made for
  std::vector<float> Uniforms;  // and its uniforms
  TArbPixelKind Kind = TArbPixelKind::Engine;
  uint32_t Word = 0;  // Constant: every pixel's word
  uint8_t Key[4] = {0, 1, 2, 3};
  bool ReadsAlpha = false;
  // Bytes of the result that are their key byte as it stands wherever they are looked up (bit p:
  // byte p of the word), such as an alpha kept: copied rather than looked up.
  uint8_t Copied = 0;
  // Other bytes of the result that share one table (the same content) and so one lookup:
  // group g covers the bytes of mask ByteMask[g] (bit p: byte p of the word) from table Table[g].
  int Groups = 0;
  uint8_t ByteMask[4] = {};
  uint8_t Table[4] = {};
  // Rows of the tables (one per alpha when they read it, else row 0 alone) where every byte of
  // the result is its own texel byte with some bits flipped, or a constant, such as an inverted
  // colour of an opaque pixel, a kept alpha or a set one: there a word is
  // (texel & BitAnd[row]) ^ BitXor[row], with no lookup.
  bool BitRow[256] = {};
  uint32_t BitAnd[256] = {};
  uint32_t BitXor[256] = {};
  // Four tables, then 4 bytes of slack so that a word-wide read of the last byte stays inside.
  std::vector<uint8_t> Bytes;
};

// The word a texel gives, read from the tables one byte at a time.
inline uint32_t ArbTableWord(const TArbTables& t, uint32_t texel) {
  const uint32_t row = t.ReadsAlpha ? (texel >> 24) << 8 : 0;
  uint32_t word = 0;
  for (uint32_t p = 0; p < 4; ++p) {
    const uint32_t x = (texel >> (8 * t.Key[p])) & 0xFFu;
    word |= static_cast<uint32_t>(t.Bytes[p * kArbTableBytes + row + x]) << (8 * p);
  }
  return word;
}

// `count` pixels of a tables draw with AVX-512 byte permutes, 16 a step; false when this
// processor cannot (no AVX512-VBMI) or the engine is pinned to a lesser target, and the caller's
// loop runs instead. Only the engine's AVX-512 targets call it.
bool ArbTableRowsVbmi(const TArbTables& t, const uint32_t* in, uint32_t* out, size_t count);
// Whether this processor has what ArbTableRowsVbmi needs.
bool ArbTableRowsVbmiSupported();
// Lets ArbTableRowsVbmi run (the default) or not: ArbPinSimdTarget turns it off, since Highway's
// AVX-512 target (AVX3) has no VBMI.
void ArbAllowTableRowsVbmi(bool allowed);
// How many times ArbTableRowsVbmi has run its loop, for the tests.
uint64_t ArbTableRowsVbmiRuns();
