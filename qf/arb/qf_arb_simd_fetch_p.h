// The SIMD engine's texture fetch steps: kept column taps, kept texture rows, fetches of a
// texture at its own size and fetches fused with the instructions that consume them.
// Per instruction set: each qf_arb_simd_<target>.cpp includes it through qf_arb_simd_engine_p.h.
#if defined(QF_ARB_SIMD_FETCH_P_H_) == defined(HWY_TARGET_TOGGLE)
#ifdef QF_ARB_SIMD_FETCH_P_H_
#undef QF_ARB_SIMD_FETCH_P_H_
#else
#define QF_ARB_SIMD_FETCH_P_H_
#endif

#include <hwy/highway.h>

#include <cstring>

#include "qf/arb/qf_arb_exec_p.h"
#include "qf/arb/qf_arb_simd_block_p.h"
#include "qf/arb/qf_arb_simd_sample_p.h"

HWY_BEFORE_NAMESPACE();
namespace qf_arb {
namespace HWY_NAMESPACE {
namespace {

// True when every lane of the block samples the texel under its own pixel: the coordinate is
// fragment.texcoord as it is and the texture lies under the output (ArbTextureUnderOutput).
HWY_INLINE bool fetches_own_texel(const TBlock& b, const TArbStep& s, const TArbTexture& tex) {
  const TArbDraw& draw = *b.Draw;
  return s.Kernel == TArbKernel::Tex && s.Src[0] == kArbRowTexcoordX &&
         s.Src[1] == kArbRowTexcoordY && ArbTextureUnderOutput(draw, tex) &&
         b.X0 + static_cast<int32_t>(b.Lanes) <= draw.Width;
}

// Where a fetch's channels go: stored as they are, or handed to the fused multiply (and add).
// Row addresses are worked out once per step, and the texture loops are compiled once per form.
struct TStoreChannels {
  static constexpr bool kWords = false;
  float* Dst[4];
  bool Saturate;
  TStoreChannels(const TBlock& b, const TArbStep& s) : Saturate(s.Saturate) {
    for (int c = 0; c < 4; ++c)
      Dst[c] = b.Row(s.Dst[c]);
  }
  HWY_INLINE void operator()(const V* r, size_t i) const {
    const D d;
    for (int c = 0; c < 4; ++c)
      hn::Store(Saturate ? saturate(r[c]) : r[c], d, Dst[c] + i);
  }
};

// A last fetch into result.color: the packed words storing its channels would give, where the
// result rows were (see TArbFetch::Words).
struct TStoreWords {
  static constexpr bool kWords = true;
  uint32_t* Words;
  explicit TStoreWords(const TBlock& b) : Words(reinterpret_cast<uint32_t*>(b.Row(kArbRowColor))) {}
  HWY_INLINE void operator()(const V* r, size_t i) const {
    hn::Store(pack_channels(r), DU(), Words + i);
  }
  HWY_INLINE void words(const TFetched& f, size_t i) const {
    hn::Store(result_word(f), DU(), Words + i);
  }
};

// Fetched channels are in [0, 1] already, so a saturated fetch needs no clamp before the multiply.
// Uniform weights are loaded once per step instead of once per vector.
template <TArbFuse Kind, bool UniformWeights>
struct TFuseChannels {
  static constexpr bool kWords = false;
  float* Dst[4];
  const float* Weight[4];
  const float* Addend[4];
  V Uniform[4];
  bool Saturate;
  TFuseChannels(const TBlock& b, const TArbStep& s) : Saturate(s.Fetch.FuseSaturate) {
    for (int c = 0; c < 4; ++c) {
      Dst[c] = b.Row(s.Dst[c]);
      Weight[c] = b.Row(s.Fetch.Weight[c]);
      Addend[c] = b.Row(s.Fetch.Addend[c]);
      Uniform[c] = hn::Load(D(), Weight[c]);
    }
  }
  // Channel by channel, as the separate steps would run lane by lane: a result row that a later
  // channel reads is read after it is written, as it was.
  HWY_INLINE void operator()(const V* r, size_t i) const {
    if (Saturate)
      channels<true>(r, i);
    else
      channels<false>(r, i);
  }
  template <bool Clamp>
  HWY_INLINE void channels(const V* r, size_t i) const {
    const D d;
    for (int c = 0; c < 4; ++c) {
      V m = r[c];
      if constexpr (Kind != TArbFuse::Add)
        m = hn::Mul(m, UniformWeights ? Uniform[c] : hn::Load(d, Weight[c] + i));
      if constexpr (Kind != TArbFuse::Mul) m = hn::Add(m, hn::Load(d, Addend[c] + i));
      hn::Store(Clamp ? saturate(m) : m, d, Dst[c] + i);
    }
  }
};

// Hands a fetch to its output: the result words themselves to TStoreWords, channels to the rest.
template <class Out>
HWY_INLINE void put_fetched(const Out& out, const TFetched& f, size_t i) {
  if constexpr (Out::kWords) {
    out.words(f, i);
  } else {
    V r[4];
    fetched_channels(f, r);
    out(r, i);
  }
}

// Calls run(out) with the step's form of output.
template <class F>
HWY_INLINE void with_channels(const TBlock& b, const TArbStep& s, F run) {
  const bool uniform = s.Fetch.UniformWeights;
  if (s.Fetch.Words && b.Words) {
    run(TStoreWords(b));
    return;
  }
  switch (s.Fetch.Fuse) {
    case TArbFuse::None:
      run(TStoreChannels(b, s));
      break;
    case TArbFuse::Mul:
      if (uniform)
        run(TFuseChannels<TArbFuse::Mul, true>(b, s));
      else
        run(TFuseChannels<TArbFuse::Mul, false>(b, s));
      break;
    case TArbFuse::Mad:
      if (uniform)
        run(TFuseChannels<TArbFuse::Mad, true>(b, s));
      else
        run(TFuseChannels<TArbFuse::Mad, false>(b, s));
      break;
    case TArbFuse::Add:
      run(TFuseChannels<TArbFuse::Add, false>(b, s));
      break;
  }
}

// Row `y` of `tex` as four planes of floats, from the block's kept rows; converted on a miss.
HWY_INLINE const float* kept_row(const TBlock& b, const TArbTexture& tex, int32_t y) {
  const D d;
  const DU du;
  const size_t slot = static_cast<size_t>(y) % b.Slots;
  float* planes = b.Planes + slot * 4 * b.PlaneStride;
  TArbRowTag& tag = b.Tags[slot];
  if (tag.Texels == tex.Texels && tag.Row == y) return planes;
  tag = {tex.Texels, y};
  const uint32_t* texels = tex.Texels + static_cast<size_t>(y) * static_cast<size_t>(tex.Width);
  const size_t n = hn::Lanes(d);
  const auto width = static_cast<size_t>(tex.Width);
  HWY_ALIGN uint32_t tail[hn::MaxLanes(du)] = {};
  for (size_t x = 0; x < width; x += n) {
    VU t;
    if (x + n <= width) {
      t = hn::LoadU(du, texels + x);
    } else {
      std::memcpy(tail, texels + x, (width - x) * sizeof(uint32_t));
      t = hn::Load(du, tail);
    }
    V r[4];
    unpack(t, r);
    for (int c = 0; c < 4; ++c)
      hn::Store(div255(r[c]), d, planes + static_cast<size_t>(c) * b.PlaneStride + x);
  }
  return planes;
}

// How a vector of kept column taps reads its texels: consecutive texels (plain loads), texels
// within a window of two vectors (two loads and a permutation, AVX-512 only: a picture drawn a
// little larger or smaller, as zoom blurs do) or of four (four loads and two permutations: a
// picture drawn at up to a quarter of its size, as tilers do), or gathers; and whether all lie
// on texel centres.
enum : int32_t { kTapsConsecutive = 1, kTapsCentred = 2, kTapsWindow = 4, kTapsWideWindow = 8 };

#if HWY_TARGET <= HWY_AVX3
constexpr bool kHaveWindows = true;
// Lanes of the 2N texels in `low` then `high` picked by `index` (0 to 2N - 1), and of the 4N
// texels in `a` to `d` (index 0 to 4N - 1). The engine's intrinsics: this Highway version has no
// lookup over two tables, which AVX-512 does in one instruction.
HWY_INLINE VU pick_two(VU low, VU high, VI index) {
  return VU{_mm512_permutex2var_epi32(low.raw, index.raw, high.raw)};
}
HWY_INLINE VU pick_four(VU a, VU b, VU c, VU d, VI index) {
  const __m512i first = _mm512_permutex2var_epi32(a.raw, index.raw, b.raw);
  const __m512i second = _mm512_permutex2var_epi32(c.raw, index.raw, d.raw);
  return VU{_mm512_mask_blend_epi32(_mm512_test_epi32_mask(index.raw, _mm512_set1_epi32(32)), first,
                                    second)};
}
#else
constexpr bool kHaveWindows = false;
// Never called: no windows without AVX-512.
HWY_INLINE VU pick_two(VU low, VU, VI) {
  return low;
}
HWY_INLINE VU pick_four(VU a, VU, VU, VU, VI) {
  return a;
}
#endif

// The first texel of the narrowest window holding every texel (both of each tap) of the lanes,
// two vectors wide or else four (`wide`), or -1 when they wrap, span more than four vectors, or
// the window would reach past the row's end.
HWY_INLINE int32_t window_of(const TTaps& tx, int32_t width, bool& wide) {
  const DI di;
  if (!kHaveWindows || !hn::AllTrue(di, hn::Eq(tx.I1, hn::Add(tx.I0, hn::Set(di, 1))))) return -1;
  const int32_t low = hn::GetLane(hn::MinOfLanes(di, tx.I0));
  const int32_t high = hn::GetLane(hn::MaxOfLanes(di, tx.I1));
  for (const int32_t vectors : {2, 4}) {
    const auto span = static_cast<int32_t>(static_cast<size_t>(vectors) * hn::Lanes(di));
    const int32_t base = std::min(low, width - span);
    if (base >= 0 && high - base < span) {
      wide = vectors == 4;
      return base;
    }
  }
  return -1;
}

// Bilinear fetches of a step whose u follows the pixel's column only and v its row only: the
// column taps are the same on every row, so they are worked out once per range and kept, and
// the row taps once per block. The arithmetic is fetch()'s, so are the bits.
template <class Out>
HWY_INLINE void run_texture_separable(const TBlock& b, const TArbStep& s, const TArbTexture& tex,
                                      const Out out) {
  const D d;
  const DI di;
  const DU du;
  int32_t* const cache =
      b.Taps + (static_cast<size_t>(s.Fetch.TapSlot) * b.Columns + b.Column) * kTapRows * kArbBlock;
  int32_t* const first = cache + kTapFirst * kArbBlock;
  int32_t* const second = cache + kTapSecond * kArbBlock;
  int32_t* const weight = cache + kTapWeight * kArbBlock;
  int32_t* const flags = cache + kTapFlags * kArbBlock;
  int32_t* const windows = cache + kTapWindow * kArbBlock;
  if (b.FillTaps) {
    const float* const us = b.Row(s.Src[0]);
    for (size_t i = 0; i < b.Lanes; i += hn::Lanes(d)) {
      const TTaps tx = taps(hn::Load(d, us + i), tex.Width);
      hn::Store(tx.I0, di, first + i);
      hn::Store(tx.I1, di, second + i);
      // The weight in both 16-bit halves of each lane, as blend_x wants it.
      hn::Store(hn::Mul(tx.Frac, hn::Set(di, 0x00010001)), di, weight + i);
      const VI consecutive = hn::Add(lane_index(), hn::Set(di, hn::GetLane(tx.I0)));
      const bool linear = hn::AllTrue(di, hn::Eq(tx.I0, consecutive)) &&
                          hn::AllTrue(di, hn::Eq(tx.I1, hn::Add(consecutive, hn::Set(di, 1))));
      const bool centred = hn::AllTrue(di, hn::Eq(tx.Frac, hn::Zero(di)));
      bool wide = false;
      const int32_t window = linear ? -1 : window_of(tx, tex.Width, wide);
      flags[i] = (linear ? kTapsConsecutive : 0) | (centred ? kTapsCentred : 0) |
                 (window >= 0 ? kTapsWindow : 0) | (wide ? kTapsWideWindow : 0);
      windows[i] = window;
    }
  }
  // v is the same in every lane of the block.
  const TTaps ty = taps(hn::Load(d, b.Row(s.Src[1])), tex.Height);
  const int32_t fy = hn::GetLane(ty.Frac);
  const auto width = static_cast<size_t>(tex.Width);
  const uint32_t* const row0 = tex.Texels + static_cast<size_t>(hn::GetLane(ty.I0)) * width;
  const uint32_t* const row1 = tex.Texels + static_cast<size_t>(hn::GetLane(ty.I1)) * width;
  const VI fys = hn::Set(di, fy);
  // Kept rows hold channels; a fetch into result words takes the texels themselves.
  const float* const planes =
      !Out::kWords && b.Planes && fy == 0 ? kept_row(b, tex, hn::GetLane(ty.I0)) : nullptr;
  const size_t n = hn::Lanes(d);
  for (size_t i = 0; i < b.Lanes; i += n) {
    const int32_t f = flags[i];
    // The left texels of the lanes' taps in a row, and the right ones when asked.
    auto texels_of = [&](const uint32_t* row, VU& left, VU* right) QF_ARB_INLINE_LAMBDA {
      if (f & kTapsConsecutive) {
        left = hn::LoadU(du, row + first[i]);
        if (right) *right = hn::LoadU(du, row + first[i] + 1);
      } else if (f & kTapsWideWindow) {
        const uint32_t* w = row + windows[i];
        const VU a = hn::LoadU(du, w), b1 = hn::LoadU(du, w + n);
        const VU c = hn::LoadU(du, w + 2 * n), d1 = hn::LoadU(du, w + 3 * n);
        const VI index = hn::Sub(hn::Load(di, first + i), hn::Set(di, windows[i]));
        left = pick_four(a, b1, c, d1, index);
        if (right) *right = pick_four(a, b1, c, d1, hn::Add(index, hn::Set(di, 1)));
      } else if (f & kTapsWindow) {
        const int32_t base = windows[i];
        const VU low = hn::LoadU(du, row + base);
        const VU high = hn::LoadU(du, row + base + n);
        const VI index = hn::Sub(hn::Load(di, first + i), hn::Set(di, base));
        left = pick_two(low, high, index);
        if (right) *right = pick_two(low, high, hn::Add(index, hn::Set(di, 1)));
      } else {
        left = hn::GatherIndex(du, row, hn::Load(di, first + i));
        if (right) *right = hn::GatherIndex(du, row, hn::Load(di, second + i));
      }
    };
    if ((f & kTapsCentred) && fy == 0) {
      // On a texel centre both ways: one texel, no blending.
      if (planes && (f & kTapsConsecutive)) {
        V r[4];
        for (int c = 0; c < 4; ++c)
          r[c] = hn::LoadU(d, planes + static_cast<size_t>(c) * b.PlaneStride + first[i]);
        out(r, i);
      } else {
        VU t;
        texels_of(row0, t, nullptr);
        put_fetched(out, fetched_texels(t), i);
      }
    } else {
      const VU wx = hn::BitCast(du, hn::Load(di, weight + i));
      const VU wx_left = hn::Sub(hn::Set(du, 0x01000100u), wx);
      auto blend_row = [&](const uint32_t* texels) QF_ARB_INLINE_LAMBDA {
        VU left, right;
        if (f & kTapsCentred) {
          // Weight 0 on the right texel: the left one times 256.
          texels_of(texels, left, nullptr);
          const VU mask = hn::Set(du, 0x00FF00FFu);
          return TRow{hn::ShiftLeft<8>(hn::And(left, mask)),
                      hn::And(left, hn::Set(du, 0xFF00FF00u))};
        }
        texels_of(texels, left, &right);
        return blend_x(left, right, wx, wx_left);
      };
      // A second row of weight 0 adds exactly nothing.
      const TRow top = blend_row(row0);
      if (fy == 0)
        put_fetched(out, {TFetched::OneRow, top.Even, top, top, fys}, i);
      else
        put_fetched(out, {TFetched::TwoRows, top.Even, top, blend_row(row1), fys}, i);
    }
  }
}

template <class Out>
HWY_INLINE void run_texture(const TBlock& b, const TArbStep& s, const Out out) {
  const D d;
  const DU du;
  const TArbTexture& tex = b.Draw->Textures[s.Fetch.Unit];
  if (s.Fetch.TapSlot != kArbNoTapSlot && tex.Texels && tex.Width > 0 && tex.Height > 0) {
    run_texture_separable(b, s, tex, out);
    return;
  }
  if (fetches_own_texel(b, s, tex)) {
    const uint32_t* texels =
        tex.Texels + static_cast<size_t>(b.Y) * static_cast<size_t>(tex.Width) + b.X0;
    for (size_t i = 0; i < b.Lanes; i += hn::Lanes(d))
      put_fetched(out, fetched_texels(hn::LoadU(du, texels + i)), i);
    return;
  }
  const TSources row(b, s);
  for (size_t i = 0; i < b.Lanes; i += hn::Lanes(d)) {
    V u = row(0, i);
    V v = row(1, i);
    if (s.Kernel == TArbKernel::Txp) {
      const V w = row(2, i);
      u = hn::Div(u, w);
      v = hn::Div(v, w);
    }
    // TXB's bias selects among mipmap levels; a texture here has one level, so it is unused.
    if (tex.Width > 0 && tex.Height > 0 && tex.Texels) {
      put_fetched(out, fetch(tex, u, v), i);
    } else {
      const V r[4] = {hn::Zero(d), hn::Zero(d), hn::Zero(d), hn::Zero(d)};  // transparent black
      out(r, i);
    }
  }
}

}  // namespace
}  // namespace HWY_NAMESPACE
}  // namespace qf_arb
HWY_AFTER_NAMESPACE();

#endif
