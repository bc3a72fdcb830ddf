// Which of Highway's instruction-set targets this processor runs: the three entry points of
// Highway's run-time dispatch, defined here so that no program pays for loading its shared
// library, whose static initialiser spends about 5 ms measuring the clock in every process that
// links it (qfapply --list included), before main runs.
#include <hwy/targets.h>

#include <atomic>
#include <cstdint>

#if HWY_ARCH_X86
#include <cpuid.h>
#endif

namespace {

// Set by tests to pin a target; 0 detects.
std::atomic<int64_t> targets_for_test{0};

#if HWY_ARCH_X86
// CPUID bits the compilers' feature names do not cover (clang knows neither f16c, vaes nor
// lzcnt). None needs a register state of its own beyond what the AVX checks already ask for.
bool cpuid_bit(unsigned leaf, unsigned subleaf, int reg, unsigned bit) {
  unsigned r[4] = {};
  if (!__get_cpuid_count(leaf, subleaf, &r[0], &r[1], &r[2], &r[3])) return false;
  return (r[reg] >> bit) & 1;
}
constexpr int kEcx = 2;

// The compiler's run-time library checks the operating system's support for the vector
// registers (XGETBV) before it reports an AVX or AVX-512 feature, so a kernel that does not
// save ZMM state never gets an AVX3 target.
int64_t detect() {
  __builtin_cpu_init();
  int64_t bits = HWY_SCALAR | HWY_EMU128;
  if (!__builtin_cpu_supports("ssse3")) return bits;
  bits |= HWY_SSSE3;
  if (!(__builtin_cpu_supports("sse4.1") && __builtin_cpu_supports("sse4.2") &&
        __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("aes")))
    return bits;
  bits |= HWY_SSE4;
  if (!(__builtin_cpu_supports("avx") && __builtin_cpu_supports("avx2") &&
        __builtin_cpu_supports("bmi") && __builtin_cpu_supports("bmi2") &&
        __builtin_cpu_supports("fma") && cpuid_bit(1, 0, kEcx, 29) /* f16c */ &&
        cpuid_bit(0x80000001, 0, kEcx, 5) /* lzcnt */))
    return bits;
  bits |= HWY_AVX2;
  if (!(__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl") &&
        __builtin_cpu_supports("avx512dq") && __builtin_cpu_supports("avx512bw")))
    return bits;
  bits |= HWY_AVX3;
  if (!(__builtin_cpu_supports("avx512vnni") && __builtin_cpu_supports("vpclmulqdq") &&
        __builtin_cpu_supports("avx512vbmi") && __builtin_cpu_supports("avx512vbmi2") &&
        cpuid_bit(7, 0, kEcx, 9) /* vaes */ && __builtin_cpu_supports("avx512vpopcntdq") &&
        __builtin_cpu_supports("avx512bitalg") && __builtin_cpu_supports("gfni")))
    return bits;
  return bits | HWY_AVX3_DL;
}
#else
// Elsewhere only the portable targets are dispatched to.
int64_t detect() {
  return HWY_SCALAR | HWY_EMU128;
}
#endif

}  // namespace

namespace hwy {

int64_t SupportedTargets() {
  const int64_t pinned = targets_for_test.load();
  if (pinned != 0) return pinned;
  static const int64_t detected = detect();
  return detected;
}

void SetSupportedTargetsForTest(int64_t targets) {
  targets_for_test.store(targets);
  GetChosenTarget().Update(SupportedTargets());
}

ChosenTarget& GetChosenTarget() {
  static ChosenTarget chosen;
  return chosen;
}

}  // namespace hwy
