// Speed of the CPU shader device on a 600 x 447 picture (upload, passes and read-back), beside
// the floor of copying input and output once, with one thread and with every core; and on small
// pictures, where the calling thread alone may beat waking the workers.
#include <benchmark/benchmark.h>

#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "qf/qf_cat_blur.h"
#include "qf/qf_cat_color.h"
#include "qf/qf_shader_cpu.h"
#include "tests/qf/qf_test_support.h"

namespace {

constexpr int kWidth = 600;
constexpr int kHeight = 447;

TestPictureAdapter g_adapter;

// Two passes of 19 bilinear taps, horizontal then vertical, 1.35 texels apart so that every tap
// blends four texels.
std::string blur_pass(bool vertical) {
  std::string text = "!!ARBfp1.0\nTEMP c, s, t;\nMOV s, 0;\n";
  for (int i = 0; i < 19; ++i) {
    const float offset =
        static_cast<float>(i - 9) * 1.35f / static_cast<float>(vertical ? kHeight : kWidth);
    const std::string o = std::to_string(offset);
    text += "ADD t, fragment.texcoord, {" + (vertical ? "0, " + o : o + ", 0") + ", 0, 0};\n";
    text += "TEX c, t, texture[0], 2D;\nMAD s, c, " + std::to_string(1.0 / 19) + ", s;\n";
  }
  return text + "MOV result.color, s;\nEND\n";
}

// 24 bilinear samples around a ring, blended with a second texture.
std::string ring_program() {
  std::string text = "!!ARBfp1.0\nTEMP c, s, t;\nMOV s, 0;\n";
  for (int i = 0; i < 24; ++i) {
    const double a = i * 6.2831853 / 24;
    text += "ADD t, fragment.texcoord, {" + std::to_string(0.013 * std::cos(a)) + ", " +
            std::to_string(0.017 * std::sin(a)) + ", 0, 0};\n";
    text += "TEX c, t, texture[0], 2D;\nMAD s, c, " + std::to_string(1.0 / 24) + ", s;\n";
  }
  return text + "TEX c, fragment.texcoord, texture[1], 2D;\nLRP result.color, 0.5, s, c;\nEND\n";
}

// A swirl: trigonometry and one bilinear read.
constexpr const char* kSwirl =
    "!!ARBfp1.0\nTEMP d, a, s;\nSUB d, fragment.texcoord, 0.5;\nDP3 a.x, d, d;\n"
    "RSQ a.y, a.x;\nMUL a.x, a.x, a.y;\nMUL a.x, a.x, 6;\nSCS s.xy, a.x;\n"
    "MUL a, d.xyxy, s.xyyx;\nSUB a.x, a.x, a.w;\nADD a.y, a.y, a.z;\nADD a, a, 0.5;\n"
    "TEX result.color, a, texture[0], 2D;\nEND\n";

struct TPrograms {
  std::string blur_h = blur_pass(false);
  std::string blur_v = blur_pass(true);
  std::string ring = ring_program();
};
TPrograms& programs() {
  static TPrograms p;
  return p;
}

struct TSetup {
  TestPicture input{kWidth, kHeight};
  TestPicture target{kWidth, kHeight};
  TSetup() {
    RegisterAdapter(&g_adapter);
    StartLibraryOnCPU();
    std::mt19937 rng(1);
    for (uint32_t& p : input.pixels)
      p = static_cast<uint32_t>(rng()) | 0xFF000000u;
    for (uint32_t& p : target.pixels)
      p = static_cast<uint32_t>(rng()) | 0xFF000000u;
  }
};
TSetup& setup() {
  static TSetup s;
  return s;
}

TqfShaderDeviceCPU& device(int threads) {
  auto& d = *static_cast<TqfShaderDeviceCPU*>(ShaderDevice());
  if (d.ThreadCount() != threads || threads == 0) d.SetThreadCount(threads);
  return d;
}

// Runs the filter and splits the device's time into binding the samplers, the passes and the
// read-back, in microseconds per run.
void time_filter(benchmark::State& state, TqfShaderDeviceCPU& d, TqfFilter& filter) {
  double upload = 0, passes = 0, read_back = 0;
  for (auto _ : state) {
    filter.Modified = true;
    benchmark::DoNotOptimize(filter.GetBitmap("Output"));
    TqfShaderDevice::Timings t;
    d.LastTimings(t);
    upload += t.UploadMs;
    passes += t.PassesMs;
    read_back += t.ReadBackMs;
  }
  const double runs = static_cast<double>(state.iterations()) / 1000;
  state.counters["bind_us"] = upload / runs;
  state.counters["passes_us"] = passes / runs;
  state.counters["readback_us"] = read_back / runs;
}

void run_filter(benchmark::State& state, const TqfFilterClass& cls) {
  TSetup& s = setup();
  TqfShaderDeviceCPU& d = device(static_cast<int>(state.range(0)));
  std::unique_ptr<TqfFilter> filter(cls.Create());
  filter->SetBitmap("Input", &s.input);
  filter->SetBitmap("Target", &s.target);
  time_filter(state, d, *filter);
  state.counters["threads"] = d.ThreadCount();
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

void BM_MemcpyInputAndOutput(benchmark::State& state) {
  TSetup& s = setup();
  std::vector<uint32_t> texture(s.input.pixels.size()), output(s.input.pixels.size());
  for (auto _ : state) {
    std::memcpy(texture.data(), s.input.pixels.data(), texture.size() * 4);
    benchmark::ClobberMemory();
    std::memcpy(output.data(), texture.data(), output.size() * 4);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

void BM_Invert(benchmark::State& state) {
  run_filter(state, qfInvertFilter);
}
void BM_Fill(benchmark::State& state) {
  run_filter(state, *FindFilterClass("Fill"));
}
void BM_Monochrome(benchmark::State& state) {
  run_filter(state, qfMonochromeFilter);
}
// The catalogue's Gaussian with its defaults (BlurAmount 1: every tap on a texel centre).
void BM_GaussianBlur(benchmark::State& state) {
  run_filter(state, qfGaussianBlurFilter);
}
void BM_Blur19TwoPass(benchmark::State& state) {
  static const TqfFilterRow row("Blur", "Blur", "", {},
                                {programs().blur_h.c_str(), programs().blur_v.c_str()});
  run_filter(state, row);
}
void BM_Swirl(benchmark::State& state) {
  static const TqfFilterRow row("Swirl", "Swirl", "", {}, {kSwirl});
  run_filter(state, row);
}
void BM_Bilinear24AndTarget(benchmark::State& state) {
  static const TqfFilterRow row("Ring", "Ring", "",
                                {{"Target", "", qvObject, TVariant(), TVariant(), TVariant()}},
                                {programs().ring.c_str()});
  run_filter(state, row);
}

// Small pictures of side state.range(0), every draw spread over all threads (range(1) 0) or
// every draw on the calling thread (1): where the two cross is where the device's bound on a
// draw's work (kDefaultOneThreadWork) belongs. The counter "work" is the first pass's, in the
// units of that bound.
void small_draws(benchmark::State& state, const char* name) {
  const int side = static_cast<int>(state.range(0));
  TSetup& s = setup();
  TqfShaderDeviceCPU& d = device(0);
  d.SetOneThreadWork(state.range(1) != 0 ? std::numeric_limits<int64_t>::max() : 0);
  TestPicture input(side, side);
  std::mt19937 rng(static_cast<uint32_t>(side));
  for (uint32_t& p : input.pixels)
    p = static_cast<uint32_t>(rng()) | 0xFF000000u;
  std::unique_ptr<TqfFilter> filter(FindFilterClass(name)->Create());
  filter->SetBitmap("Input", &input);
  filter->SetBitmap("Target", &s.target);
  for (auto _ : state) {
    filter->Modified = true;
    benchmark::DoNotOptimize(filter->GetBitmap("Output"));
  }
  const TArbProgram* program = d.Program(static_cast<TqfShaderFilter&>(*filter).Shaders[1]);
  state.counters["work"] =
      static_cast<double>(side) * side * static_cast<double>(program ? ArbPixelCost(*program) : 0);
  d.SetOneThreadWork(TqfShaderDeviceCPU::kDefaultOneThreadWork);
}
void BM_SmallInvert(benchmark::State& state) {
  small_draws(state, "Invert");
}
void BM_SmallSwirl(benchmark::State& state) {
  small_draws(state, "Swirl");
}
void BM_SmallGaussianBlur(benchmark::State& state) {
  small_draws(state, "GaussianBlur");
}
// Padded input: the picture is copied into a texture with a border first.
void BM_SmallWrap(benchmark::State& state) {
  small_draws(state, "Wrap");
}
// The catalogue's Crop of its default 150 x 150 corner of the 600 x 447 picture, against a
// hand-written copy of the same rows; the counters split the device's time into binding the
// samplers, the passes and the read-back (microseconds per run). Argument: threads.
void BM_Crop150(benchmark::State& state) {
  TSetup& s = setup();
  TqfShaderDeviceCPU& d = device(static_cast<int>(state.range(0)));
  std::unique_ptr<TqfFilter> filter(FindFilterClass("Crop")->Create());
  filter->SetBitmap("Input", &s.input);
  time_filter(state, d, *filter);
}
void BM_Crop150ByHand(benchmark::State& state) {
  TSetup& s = setup();
  std::vector<uint32_t> out(150 * 150);
  for (auto _ : state) {
    for (int y = 0; y < 150; ++y)
      std::memcpy(out.data() + y * 150, s.input.pixels.data() + static_cast<size_t>(y) * kWidth,
                  150 * 4);
    benchmark::ClobberMemory();
  }
}

void small_sizes(benchmark::internal::Benchmark* b) {
  for (int side : {16, 32, 64, 96, 128, 192, 256, 384})
    for (int one_thread : {0, 1})
      b->Args({side, one_thread});
}

// Argument: threads (0 = one per core).
BENCHMARK(BM_MemcpyInputAndOutput)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Invert)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Fill)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Monochrome)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GaussianBlur)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Blur19TwoPass)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Swirl)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Bilinear24AndTarget)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Crop150)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Crop150ByHand)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SmallInvert)->Apply(small_sizes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SmallSwirl)->Apply(small_sizes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SmallGaussianBlur)->Apply(small_sizes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SmallWrap)->Apply(small_sizes)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  setup();
  std::printf("SIMD target: %s\n", ArbSimdTargetName());
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  qfShutdown();
  return 0;
}
