// The block of pixels the SIMD engine's steps run over, and how a step reads and writes its rows.
// Per instruction set: each qf_arb_simd_<target>.cpp includes it through qf_arb_simd_engine_p.h.
#if defined(QF_ARB_SIMD_BLOCK_P_H_) == defined(HWY_TARGET_TOGGLE)
#ifdef QF_ARB_SIMD_BLOCK_P_H_
#undef QF_ARB_SIMD_BLOCK_P_H_
#else
#define QF_ARB_SIMD_BLOCK_P_H_
#endif

#include <hwy/highway.h>

#include "qf/arb/qf_arb_program_p.h"
#include "qf/arb/qf_arb_scratch_p.h"
#include "qf/arb/qf_arb_simd_math_p.h"

HWY_BEFORE_NAMESPACE();
namespace qf_arb {
namespace HWY_NAMESPACE {
namespace {

// Everything the steps of one block need.
struct TBlock {
  const TArbDraw* Draw;
  float* Rows;
  uint32_t* Kill;
  size_t Lanes;  // lanes to compute: the pixels of the block rounded up to whole vectors
  int32_t X0;    // the block's first pixel
  int32_t Y;
  // Column taps of the Tex steps with a TapSlot: kTapRows rows of kArbBlock per slot and block
  // column, computed on a range's first row.
  int32_t* Taps = nullptr;
  size_t Columns = 0;
  size_t Column = 0;  // the block's index along its row
  bool FillTaps = true;
  // A last fetch with Fetch.Words writes result words into the result.color rows (RunRows);
  // false where those rows must hold channels (EvaluatePixel).
  bool Words = false;
  // Texture rows kept as four planes of floats, channel / 255 as div255 gives it, for fetches on
  // texel centres: Slots rows of four planes PlaneStride floats apart, direct-mapped by row
  // index, with the texture and row each slot holds. Null when the program keeps none.
  float* Planes = nullptr;
  TArbRowTag* Tags = nullptr;
  size_t Slots = 0;
  size_t PlaneStride = 0;

  // Rows of the plan from ColumnRowStart on, kept per block column: kArbBlock floats for each
  // such row and column, computed on a range's first row.
  int32_t ColumnRowStart = kArbNoColumnRows;
  float* ColumnRows = nullptr;

  // Row `r` of the block: kArbBlock floats.
  float* Row(int32_t r) const {
    const size_t kept = (static_cast<size_t>(r - ColumnRowStart) * Columns + Column) * kArbBlock;
    return r < ColumnRowStart ? Rows + static_cast<size_t>(r) * kArbBlock : ColumnRows + kept;
  }
};

// The rows of kept column taps of one slot and block column: for every lane the first and second
// texel and the weight (in both 16-bit halves, as blend_x wants it); for every vector of lanes,
// in its first lane, how it reads its texels (kTaps flags) and the first texel of its window.
enum : int32_t { kTapFirst, kTapSecond, kTapWeight, kTapFlags, kTapWindow, kTapRows };

// Packs channels r, g, b, a into 0xAARRGGBB words, each round(clamp(x) * 255).
HWY_INLINE VU pack_channels(const V* r) {
  const D d;
  const DU du;
  // v lies in [0.5, 255.5], so its truncation is its floor, and 2^23 + floor(v) is exact: the
  // float's low mantissa byte is the channel (cheaper than a checked float-to-int conversion).
  // The shifts drop the exponent bits above it; only the unshifted channel needs a mask.
  auto q = [&](int c) {
    const V v = hn::MulAdd(saturate(r[c]), hn::Set(d, 255.0f), hn::Set(d, 0.5f));
    return hn::BitCast(du, hn::Add(hn::Floor(v), hn::Set(d, 8388608.0f)));
  };
  return hn::Or(hn::Or(hn::ShiftLeft<24>(q(3)), hn::ShiftLeft<16>(q(0))),
                hn::Or(hn::ShiftLeft<8>(q(1)), hn::And(q(2), hn::Set(du, 0xFFu))));
}

// ---- steps: each reads plain rows and writes one result row (a texture fetch four) ----

// The addresses of a step's source rows, worked out once per step: the loops over the block's
// vectors then only load.
struct TSources {
  const float* P[8] = {};  // the kernel's sources; the others unused
  TSources(const TBlock& b, const TArbStep& s) {
    const int n = ArbKernelInfo(s.Kernel).Sources;
    for (int k = 0; k < n; ++k)
      P[k] = b.Row(s.Src[k]);
  }
  // Vector `i` of source k.
  HWY_INLINE V operator()(int k, size_t i) const { return hn::Load(D(), P[k] + i); }
};

// Runs f(i) over the block's vectors into the step's result row, saturated if asked.
template <class F>
HWY_INLINE void put(const TBlock& b, const TArbStep& s, F f) {
  const D d;
  float* out = b.Row(s.Dst[0]);
  if (s.Saturate) {
    for (size_t i = 0; i < b.Lanes; i += hn::Lanes(d))
      hn::Store(saturate(f(i)), d, out + i);
  } else {
    for (size_t i = 0; i < b.Lanes; i += hn::Lanes(d))
      hn::Store(f(i), d, out + i);
  }
}

}  // namespace
}  // namespace HWY_NAMESPACE
}  // namespace qf_arb
HWY_AFTER_NAMESPACE();

#endif
