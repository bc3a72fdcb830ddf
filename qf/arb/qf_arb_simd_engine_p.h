// The SIMD engine's driver for one instruction set: runs a planned ARB program over blocks of
// pixels held as structure of arrays (step loop outer, vector lanes inner). Each file
// qf_arb_simd_<target>.cpp names its target in QF_ARB_SIMD_TARGET and includes this one, so that
// every instruction set compiles in a translation unit of its own (side by side on as many cores
// as the build has); qf_arb_simd.cpp dispatches once at run time to the best one this processor
// has, through Highway's table, as foreach_target would.
#pragma once

#include <hwy/detect_targets.h>

#ifndef QF_ARB_SIMD_TARGET
#error "define QF_ARB_SIMD_TARGET (HWY_AVX2, ...) before including qf_arb_simd_engine_p.h"
#endif

// Highway's target for every header below: what foreach_target.h would set for this pass.
#undef HWY_TARGET
#define HWY_TARGET QF_ARB_SIMD_TARGET

#include <algorithm>
#include <cstring>

#include "qf/arb/qf_arb.h"
#include "qf/arb/qf_arb_exec_p.h"
#include "qf/arb/qf_arb_program_p.h"
#include "qf/arb/qf_arb_scratch_p.h"
#include "qf/arb/qf_arb_simd_targets_p.h"
#include "qf/arb/qf_arb_tables_p.h"

// clang-format off
#include <hwy/highway.h>
#include "qf/arb/qf_arb_simd_math_p.h"
#include "qf/arb/qf_arb_simd_sample_p.h"
#include "qf/arb/qf_arb_simd_block_p.h"
#include "qf/arb/qf_arb_simd_fetch_p.h"
#include "qf/arb/qf_arb_simd_kernels_p.h"
#include "qf/arb/qf_arb_simd_tap_sum_p.h"
// clang-format on

HWY_BEFORE_NAMESPACE();
namespace qf_arb {
namespace HWY_NAMESPACE {
namespace {

// Prepares the block's rows for pixels x0 .. x0 + Lanes - 1 of row y and runs the program.
void run_block(const TBlock& b, int32_t x0, int32_t y) {
  const D d;
  const DU du;
  const TArbDraw& draw = *b.Draw;
  const TArbDecoded& p = draw.Program->Decoded;
  const TArbPlan& plan = draw.Program->Plan;
  for (int32_t r : p.ZeroRows) {
    float* const out = b.Row(r);
    for (size_t i = 0; i < b.Lanes; i += hn::Lanes(d))
      hn::Store(hn::Zero(d), d, out + i);
  }
  if (p.HasKill)
    for (size_t i = 0; i < b.Lanes; i += hn::Lanes(d))
      hn::Store(hn::Zero(du), du, b.Kill + i);
  set_coordinates(b, x0, y);
  TBlock first = b;
  first.Lanes = hn::Lanes(d);
  const bool row_values_kept = plan.FirstVectorOncePerRow && b.Column > 0;
  for (const TArbStep& s : plan.Steps) {
    switch (s.Runs) {
      case TArbRuns::EveryBlock:
        run_step(b, s);
        break;
      case TArbRuns::FirstRow:
        if (b.FillTaps) run_step(b, s);
        break;
      case TArbRuns::FirstVector:
        if (row_values_kept) break;
        run_step(first, s);
        if (s.Splat) {
          float* const out = b.Row(s.Dst[0]);
          const V v = hn::Load(d, out);
          for (size_t i = hn::Lanes(d); i < b.Lanes; i += hn::Lanes(d))
            hn::Store(v, d, out + i);
        }
        break;
    }
  }
}

// Packs result.color of `count` lanes into 0xAARRGGBB words; discarded lanes become 0.
void store_block(const TBlock& b, uint32_t* out, size_t count) {
  const D d;
  const DU du;
  const size_t n = hn::Lanes(d);
  HWY_ALIGN uint32_t tail[hn::MaxLanes(du)];
  const float* rows = b.Row(kArbRowColor);
  // Words a last fetch wrote in place of the channels.
  const uint32_t* words = reinterpret_cast<const uint32_t*>(rows);
  for (size_t i = 0; i < count; i += n) {
    VU word;
    if (b.Words) {
      word = hn::Load(du, words + i);
    } else {
      V r[4];
      for (int c = 0; c < 4; ++c)
        r[c] = hn::Load(d, rows + c * kArbBlock + i);
      word = pack_channels(r);
    }
    if (b.Draw->Program->Decoded.HasKill) word = hn::AndNot(hn::Load(du, b.Kill + i), word);
    if (i + n <= count) {
      hn::StoreU(word, du, out + i);
    } else {
      hn::Store(word, du, tail);
      std::memcpy(out + i, tail, (count - i) * sizeof(uint32_t));
    }
  }
}

// Kept texture rows per thread: at least 32, room for the 19 rows a vertical blur reads around
// its own and some spread between them, whatever the width (fewer make such a blur convert
// rows again and again); up to 64 while they take no more than this many bytes.
constexpr size_t kKeptRowBytes = 512 * 1024;
constexpr size_t kFewestKeptRows = 32;
constexpr size_t kMostKeptRows = 64;

// Gives the block its kept texture rows when the program keeps them: all empty for a new draw,
// since the textures change from draw to draw.
void keep_rows(TBlock& b, const TArbDraw& draw, TArbScratch& scratch, bool same_draw) {
  if (!draw.Program->Plan.KeepTexelRows) return;
  int32_t width = 0;
  for (const TArbTexture& t : draw.Textures)
    if (t.Texels) width = std::max(width, t.Width);
  if (width <= 0) return;
  // Whole vectors of the widest instruction set, so that converting a row's tail stays inside.
  b.PlaneStride = (static_cast<size_t>(width) + 15) / 16 * 16;
  b.Slots =
      std::clamp<size_t>(kKeptRowBytes / (16 * b.PlaneStride), kFewestKeptRows, kMostKeptRows);
  b.Planes = scratch.TexelRows(b.Slots * 4 * b.PlaneStride);
  b.Tags = same_draw ? scratch.RowTags() : scratch.EmptyRowTags(b.Slots);
}

// Rows of a draw that runs from byte tables: one word for every pixel, or every texel's word
// looked up, with byte permutes where the processor has them, else with gathers of the bytes.
// Texture 0 lies texel for texel under the output, so the rows are one run of pixels.
void table_rows(const TArbDraw& draw, int32_t y0, int32_t y1) {
  const DU du;
  const DI di;
  const TArbTables& t = *draw.Tables;
  const size_t first = static_cast<size_t>(y0) * static_cast<size_t>(draw.Width);
  const size_t count = static_cast<size_t>(y1 - y0) * static_cast<size_t>(draw.Width);
  uint32_t* out = draw.Output + first;
  if (t.Kind == TArbPixelKind::Constant) {
    std::fill_n(out, count, t.Word);
    return;
  }
  const uint32_t* in = draw.Textures[0].Texels + first;
#if HWY_TARGET <= HWY_AVX3
  if (ArbTableRowsVbmi(t, in, out, count)) return;
#endif
  const size_t n = hn::Lanes(du);
  const auto* bytes = reinterpret_cast<const uint32_t*>(t.Bytes.data());
  size_t x = 0;
  for (; x + n <= count; x += n) {
    const VU texel = hn::LoadU(du, in + x);
    // Texels of one alpha in a row of the tables that flips or sets bits need no lookup.
    const uint32_t alpha = t.ReadsAlpha ? in[x] >> 24 : 0;
    if (t.BitRow[alpha] &&
        (!t.ReadsAlpha || hn::AllTrue(du, hn::Eq(hn::ShiftRight<24>(texel), hn::Set(du, alpha))))) {
      hn::StoreU(
          hn::Xor(hn::And(texel, hn::Set(du, t.BitAnd[alpha])), hn::Set(du, t.BitXor[alpha])), du,
          out + x);
      continue;
    }
    const VU row = t.ReadsAlpha ? hn::ShiftLeft<8>(hn::ShiftRight<24>(texel)) : hn::Zero(du);
    VU word = hn::Zero(du);
    for (int p = 0; p < 4; ++p) {
      const VU key = hn::And(hn::ShiftRightSame(texel, 8 * t.Key[p]), hn::Set(du, 0xFFu));
      const VU offset = hn::Add(hn::Add(row, key), hn::Set(du, p * kArbTableBytes));
      const VU byte =
          hn::And(hn::GatherOffset(du, bytes, hn::BitCast(di, offset)), hn::Set(du, 0xFFu));
      word = hn::Or(word, hn::ShiftLeftSame(byte, 8 * p));
    }
    hn::StoreU(word, du, out + x);
  }
  for (; x < count; ++x)
    out[x] = ArbTableWord(t, in[x]);
}

}  // namespace

// The entry points of this instruction set (declared in qf_arb_simd_targets_p.h), which
// qf_arb_simd.cpp puts in Highway's dispatch table.
void RunRows(const TArbDraw& draw, int32_t y0, int32_t y1, TArbScratch& scratch) {
  const D d;
  if (y0 >= y1) return;  // nothing run, nothing kept
  if (draw.Tables) {
    table_rows(draw, y0, y1);
    return;
  }
  if (tap_sum_rows(draw, y0, y1, scratch)) return;
  scratch.Reserve(draw.Program->Plan.Rows);
  TBlock b{&draw, scratch.Rows(), scratch.Kill(), 0, 0, 0};
  b.Words = draw.Program->Plan.ResultWords;
  // Blocks of equal width, whole vectors each: a row of 600 runs as two blocks of 304 and 296
  // lanes rather than 256, 256 and 88, so that the fixed cost of each step is spread evenly.
  const size_t n = hn::Lanes(d);
  b.Columns = static_cast<size_t>((draw.Width + kArbBlock - 1) / kArbBlock);
  const size_t even = (static_cast<size_t>(draw.Width) + b.Columns - 1) / b.Columns;
  const auto width = static_cast<int32_t>((even + n - 1) / n * n);
  b.Taps = scratch.Taps(static_cast<size_t>(draw.Program->Plan.TapSlots) * b.Columns * kTapRows *
                        kArbBlock);
  keep_columns(b, draw.Program->Plan, scratch);
  // Column taps are the same on every row of a draw: a range after the first of this worker
  // finds them kept, with the texture rows it converted.
  const bool same_draw = draw.Serial != 0 && scratch.KeptDraw == draw.Serial;
  scratch.KeptDraw = draw.Serial;
  keep_rows(b, draw, scratch, same_draw);
  start_range(b);
  for (int32_t y = y0; y < y1; ++y) {
    b.FillTaps = y == y0 && !same_draw;
    uint32_t* out = draw.Output + static_cast<size_t>(y) * static_cast<size_t>(draw.Width);
    b.Column = 0;
    for (int32_t x0 = 0; x0 < draw.Width; x0 += width, ++b.Column) {
      const auto count = static_cast<size_t>(std::min<int32_t>(width, draw.Width - x0));
      b.Lanes = (count + n - 1) / n * n;
      b.X0 = x0;
      b.Y = y;
      run_block(b, x0, y);
      store_block(b, out + x0, count);
    }
  }
}

TArbPixelResult EvaluatePixel(const TArbDraw& draw, int32_t x, int32_t y) {
  const D d;
  TArbScratch scratch;
  scratch.Reserve(draw.Program->Plan.Rows);
  TBlock b{&draw, scratch.Rows(), scratch.Kill(), hn::Lanes(d), x, y};
  b.Columns = 1;
  b.Taps = scratch.Taps(static_cast<size_t>(draw.Program->Plan.TapSlots) * b.Columns * kTapRows *
                        kArbBlock);
  keep_columns(b, draw.Program->Plan, scratch);
  keep_rows(b, draw, scratch, false);
  start_range(b);
  run_block(b, x, y);
  TArbPixelResult r;
  for (int c = 0; c < 4; ++c)
    r.Color[c] = b.Row(kArbRowColor + c)[0];
  r.Killed = draw.Program->Decoded.HasKill && b.Kill[0] != 0;
  return r;
}

const char* TargetName() {
  return hwy::TargetName(HWY_TARGET);
}

}  // namespace HWY_NAMESPACE
}  // namespace qf_arb
HWY_AFTER_NAMESPACE();
