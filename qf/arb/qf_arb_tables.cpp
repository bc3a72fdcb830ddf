// Byte tables of per-pixel programs: made from one draw of the engine over every texel value,
// kept while the program and its uniforms stay the same.
#include "qf/arb/qf_arb_tables_p.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "qf/arb/qf_arb_exec_p.h"
#include "qf/arb/qf_arb_program_p.h"

namespace {

constexpr int32_t kGridSide = 256;

// Texel (x, y) of the grid: alpha y, and x in red, green and blue, so that every byte of the
// result that reads one colour byte (and alpha) finds each value of the pair once.
const uint32_t* grid() {
  static const std::vector<uint32_t> texels = [] {
    std::vector<uint32_t> g(kArbTableBytes);
    for (uint32_t y = 0; y < kGridSide; ++y)
      for (uint32_t x = 0; x < kGridSide; ++x)
        g[y * kGridSide + x] = (y << 24) | (x * 0x010101u);
    return g;
  }();
  return texels.data();
}

// True when byte p of the result is its key byte wherever it is looked up: at every alpha when
// alpha indexes the tables, where the key is alpha itself only at that alpha.
bool copies_key(const TArbTables& t, uint32_t p) {
  const uint8_t* table = &t.Bytes[p * kArbTableBytes];
  for (uint32_t a = 0; a < (t.ReadsAlpha ? 256u : 1u); ++a)
    for (uint32_t x = 0; x < 256; ++x)
      if (!(t.ReadsAlpha && t.Key[p] == 3 && x != a) && table[a * 256 + x] != x) return false;
  return true;
}

// Bytes that copy their key need no lookup; the others share one where their tables agree.
void make_groups(TArbTables& t) {
  t.Groups = 0;
  t.Copied = 0;
  for (uint8_t p = 0; p < 4; ++p) {
    if (copies_key(t, p)) {
      t.Copied |= static_cast<uint8_t>(1u << p);
      continue;
    }
    int g = 0;
    while (g < t.Groups && std::memcmp(&t.Bytes[t.Table[g] * kArbTableBytes],
                                       &t.Bytes[p * kArbTableBytes], kArbTableBytes) != 0)
      ++g;
    if (g == t.Groups) {
      t.Table[g] = p;
      t.ByteMask[g] = 0;
      ++t.Groups;
    }
    t.ByteMask[g] |= static_cast<uint8_t>(1u << p);
  }
}

// Byte p of the result in row `a` of the tables as (key & and) ^ xor, where it is one: the same
// byte for every key (and 0), or its key byte with the same bits flipped (and 0xFF, only in its
// own place in the word). A byte that reads alpha alone is the same across a row of alpha.
bool bitwise_byte(const TArbTables& t, uint32_t p, uint32_t a, uint8_t& and_mask,
                  uint8_t& xor_mask) {
  const uint8_t* row = &t.Bytes[p * kArbTableBytes + a * 256];
  bool same = true, flipped = t.Key[p] == p;
  for (uint32_t x = 1; x < 256 && (same || flipped); ++x) {
    same = same && row[x] == row[0];
    flipped = flipped && (row[x] ^ x) == row[0];
  }
  and_mask = same ? 0 : 0xFF;
  xor_mask = row[0];
  return same || flipped;
}

void find_bit_rows(TArbTables& t) {
  std::fill(std::begin(t.BitRow), std::end(t.BitRow), false);
  for (uint32_t a = 0; a < (t.ReadsAlpha ? 256u : 1u); ++a) {
    bool all = true;
    uint32_t and_word = 0, xor_word = 0;
    for (uint32_t p = 0; p < 4 && all; ++p) {
      uint8_t and_mask = 0, xor_mask = 0;
      all = bitwise_byte(t, p, a, and_mask, xor_mask);
      and_word |= static_cast<uint32_t>(and_mask) << (8 * p);
      xor_word |= static_cast<uint32_t>(xor_mask) << (8 * p);
    }
    t.BitRow[a] = all;
    t.BitAnd[a] = all ? and_word : 0;
    t.BitXor[a] = all ? xor_word : 0;
  }
}

void make_tables(const TArbDraw& draw, TArbTables& t, TArbScratch& scratch) {
  const TArbPixelForm& form = draw.Program->PixelForm;
  TArbDraw g = draw;
  g.Serial = 0;
  g.Tables = nullptr;
  if (form.Kind == TArbPixelKind::Constant) {
    g.Width = 1;
    g.Height = 1;
    g.Output = &t.Word;
    ArbRunRows(g, 0, 1, scratch);
    return;
  }
  std::vector<uint32_t> words(kArbTableBytes);
  g.Textures[0] = {grid(), kGridSide, kGridSide};
  g.Width = kGridSide;
  g.Height = kGridSide;
  g.TexcoordBias = 0.5f;
  g.TexcoordScaleX = g.TexcoordScaleY = 1.0f / kGridSide;
  g.Output = words.data();
  ArbRunRows(g, 0, kGridSide, scratch);
  t.Bytes.assign(4 * kArbTableBytes + 4, 0);
  for (uint32_t p = 0; p < 4; ++p) {
    uint8_t* table = &t.Bytes[p * kArbTableBytes];
    if (form.Key[p] == 3 && !form.ReadsAlpha) {
      // Keyed by alpha alone, looked up in the first 256 bytes: the grid's column 0, row x.
      for (uint32_t x = 0; x < kGridSide; ++x)
        table[x] = static_cast<uint8_t>(words[x * kGridSide] >> (8 * p));
      continue;
    }
    for (uint32_t i = 0; i < kArbTableBytes; ++i)
      table[i] = static_cast<uint8_t>(words[i] >> (8 * p));
  }
  for (int p = 0; p < 4; ++p)
    t.Key[p] = form.Key[p];
  t.ReadsAlpha = form.ReadsAlpha;
  make_groups(t);
  find_bit_rows(t);
}

}  // namespace

TArbTablesPtr ArbNewTables() {
  return TArbTablesPtr(new TArbTables);
}

void TArbRelease::operator()(TArbTables* tables) const noexcept {
  delete tables;
}

bool ArbUseTables(TArbDraw& draw, TArbTables& tables, TArbScratch& scratch, int64_t min_pixels) {
  draw.Tables = nullptr;
  if (!draw.Program || !draw.Output || draw.Width <= 0 || draw.Height <= 0) return false;
  const TArbProgram& program = *draw.Program;
  const TArbPixelKind kind = program.PixelForm.Kind;
  if (kind == TArbPixelKind::Engine ||
      (kind == TArbPixelKind::Tables && !ArbTextureUnderOutput(draw, draw.Textures[0])))
    return false;
  const size_t floats = program.Decoded.UniformFloats();
  const bool kept = tables.Kind == kind && tables.Program == program.Id &&
                    tables.Uniforms.size() == floats &&
                    std::memcmp(tables.Uniforms.data(), draw.Uniforms, floats * sizeof(float)) == 0;
  if (!kept) {
    // A constant costs one pixel to make; tables a draw of 65536.
    const int64_t pixels = static_cast<int64_t>(draw.Width) * draw.Height;
    if (kind == TArbPixelKind::Tables && pixels < min_pixels) return false;
    tables.Kind = TArbPixelKind::Engine;  // until made whole
    make_tables(draw, tables, scratch);
    tables.Uniforms.assign(draw.Uniforms, draw.Uniforms + floats);
    tables.Program = program.Id;
    tables.Kind = kind;
  }
  draw.Tables = &tables;
  return true;
}
