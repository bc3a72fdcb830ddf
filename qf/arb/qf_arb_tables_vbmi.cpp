// Table lookups with AVX-512 byte permutes: 16 pixels whose alpha is the same (or whose tables
// do not read alpha) look up every byte of their words in 256-byte slices of the tables, held in
// four registers, with two two-table permutes and a blend per group of bytes. Vectors of mixed
// alpha, and a row's last pixels, are looked up byte by byte.
//
// Highway has no byte permute over 128 entries, so this is written with the intrinsics, for
// processors with AVX512-VBMI, chosen at run time: the target attribute confines the
// instructions to these functions. The engine's AVX-512 targets call it, unless the engine is
// pinned to a lesser target (ArbPinSimdTarget, QF_SIMD_TARGET in the tests): Highway's AVX3 target
// has no VBMI, so AVX3 pinned runs the Highway loop.
#include <immintrin.h>

#include <atomic>

#include "qf/arb/qf_arb_tables_p.h"

// gcc 12 warns falsely about the intrinsics' undefined pass-through operand once they are inlined.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

namespace {

// Off while the engine is pinned to a lesser target than this processor's own (ArbPinSimdTarget).
std::atomic<bool> allowed_vbmi{true};
std::atomic<uint64_t> vbmi_runs{0};

#define QF_VBMI __attribute__((target("avx512f,avx512bw,avx512vbmi")))

// Byte `i` of every 256-byte slice from the four registers of the slice.
QF_VBMI inline __m512i lookup(const uint8_t* slice, __m512i index) {
  const __m512i lo =
      _mm512_permutex2var_epi8(_mm512_loadu_si512(slice), index, _mm512_loadu_si512(slice + 64));
  const __m512i hi = _mm512_permutex2var_epi8(_mm512_loadu_si512(slice + 128), index,
                                              _mm512_loadu_si512(slice + 192));
  return _mm512_mask_blend_epi8(_mm512_movepi8_mask(index), lo, hi);
}

// The words of 16 texels of mixed alpha: each byte gathered from its table, as ArbTableWord reads
// it.
QF_VBMI inline __m512i gathered(const TArbTables& t, __m512i texels) {
  const __m512i byte = _mm512_set1_epi32(0xFF);
  const __m512i row = _mm512_slli_epi32(_mm512_srli_epi32(texels, 24), 8);
  __m512i word = _mm512_setzero_si512();
  for (int p = 0; p < 4; ++p) {
    const __m512i key =
        _mm512_and_si512(_mm512_srlv_epi32(texels, _mm512_set1_epi32(8 * t.Key[p])), byte);
    const __m512i offset =
        _mm512_add_epi32(_mm512_add_epi32(row, key), _mm512_set1_epi32(p * kArbTableBytes));
    const __m512i value = _mm512_and_si512(_mm512_i32gather_epi32(offset, t.Bytes.data(), 1), byte);
    word = _mm512_or_si512(word, _mm512_sllv_epi32(value, _mm512_set1_epi32(8 * p)));
  }
  return word;
}

QF_VBMI void rows(const TArbTables& t, const uint32_t* in, uint32_t* out, size_t count) {
  // Byte p of every word gathers the texel's byte Key[p]: the permute index of each byte.
  alignas(64) uint8_t order[64];
  for (int i = 0; i < 64; ++i)
    order[i] = static_cast<uint8_t>((i & ~3) + t.Key[i & 3]);
  const __m512i keys = _mm512_load_si512(order);
  uint64_t copied = 0;
  for (int p = 0; p < 4; ++p)
    if (t.Copied & (1u << p)) copied |= 0x1111111111111111ull << p;
  __mmask64 masks[4];
  for (int g = 0; g < t.Groups; ++g) {
    uint64_t m = 0;
    for (int p = 0; p < 4; ++p)
      if (t.ByteMask[g] & (1u << p)) m |= 0x1111111111111111ull << p;
    masks[g] = m;
  }
  const uint8_t* const bytes = t.Bytes.data();
  size_t i = 0;
  for (; i + 16 <= count; i += 16) {
    const __m512i texels = _mm512_loadu_si512(in + i);
    uint32_t alpha = 0;
    if (t.ReadsAlpha) {
      alpha = in[i] >> 24;
      const __m512i alphas = _mm512_srli_epi32(texels, 24);
      if (_mm512_cmpneq_epi32_mask(alphas, _mm512_set1_epi32(static_cast<int>(alpha))) != 0) {
        _mm512_storeu_si512(out + i, gathered(t, texels));
        continue;
      }
    }
    if (t.BitRow[alpha]) {
      const __m512i kept =
          _mm512_and_si512(texels, _mm512_set1_epi32(static_cast<int>(t.BitAnd[alpha])));
      _mm512_storeu_si512(
          out + i, _mm512_xor_si512(kept, _mm512_set1_epi32(static_cast<int>(t.BitXor[alpha]))));
      continue;
    }
    const uint32_t row = alpha << 8;
    const __m512i index = _mm512_permutexvar_epi8(keys, texels);
    __m512i word = _mm512_maskz_mov_epi8(copied, index);
    for (int g = 0; g < t.Groups; ++g)
      word = _mm512_mask_blend_epi8(masks[g], word,
                                    lookup(bytes + t.Table[g] * kArbTableBytes + row, index));
    _mm512_storeu_si512(out + i, word);
  }
  for (; i < count; ++i)
    out[i] = ArbTableWord(t, in[i]);
}

}  // namespace

bool ArbTableRowsVbmiSupported() {
  static const bool have = __builtin_cpu_supports("avx512vbmi") &&
                           __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512f");
  return have;
}

void ArbAllowTableRowsVbmi(bool allowed) {
  allowed_vbmi.store(allowed, std::memory_order_relaxed);
}

bool ArbTableRowsVbmi(const TArbTables& t, const uint32_t* in, uint32_t* out, size_t count) {
  if (!ArbTableRowsVbmiSupported() || !allowed_vbmi.load(std::memory_order_relaxed)) return false;
  vbmi_runs.fetch_add(1, std::memory_order_relaxed);
  rows(t, in, out, count);
  return true;
}

uint64_t ArbTableRowsVbmiRuns() {
  return vbmi_runs.load(std::memory_order_relaxed);
}
