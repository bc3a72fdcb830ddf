// Speed of the GL shader device at the demonstration picture's size (600 x 447): upload, passes
// and read-back of a copy, a two-pass 19-tap blur and a 24-sample program with a second texture.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <cmath>
#include <string>

#include "qf/qf_shader.h"
#include "qf/qf_shader_gl.h"
#include "qf/qf_startup.h"
#include "qf_program_filter.h"
#include "qf_test_support.h"

namespace {

constexpr int kWidth = 600;
constexpr int kHeight = 447;

const std::string kHeader = "!!ARBfp1.0\nATTRIB tc = fragment.texcoord[0];\nTEMP c, s, sum;\n";

std::string copy_program() {
  return kHeader + "TEX result.color, tc, texture[0], 2D;\nEND\n";
}

// One direction of a Gaussian blur: 19 bilinear taps 1.5 texels apart along program.local[k]
// (one texel in that direction), weights summing to 1.
std::string blur_program(int step_register) {
  constexpr int kTaps = 19;
  double weights[kTaps];
  double total = 0;
  for (int i = 0; i < kTaps; ++i)
    total += weights[i] = std::exp(-0.5 * std::pow((i - 9) / 4.0, 2));
  std::string text =
      kHeader + "PARAM step = program.local[" + std::to_string(step_register) + "];\n";
  for (int i = 0; i < kTaps; ++i) {
    text += "MAD c, step, " + std::to_string((i - 9) * 1.5) + ", tc;\n";
    text += "TEX s, c, texture[0], 2D;\n";
    const std::string w = std::to_string(weights[i] / total);
    text += i == 0 ? "MUL sum, s, " + w + ";\n" : "MAD sum, s, " + w + ", sum;\n";
  }
  return text + "MOV result.color, sum;\nEND\n";
}

// 24 samples on two rings around the pixel, alternating between the input and the target.
std::string samples_program() {
  constexpr int kSamples = 24;
  std::string text = kHeader + "PARAM texel = program.local[0];\n";
  for (int i = 0; i < kSamples; ++i) {
    const double angle = 6.283185307179586 * i / kSamples;
    const double radius = i % 2 ? 3.5 : 1.75;
    text += "MAD c, texel, {" + std::to_string(radius * std::cos(angle)) + ", " +
            std::to_string(radius * std::sin(angle)) + ", 0, 0}, tc;\n";
    text += "TEX s, c, texture[" + std::to_string(i % 2) + "], 2D;\n";
    text += i == 0 ? "MUL sum, s, " : "MAD sum, s, ";
    text += std::to_string(1.0 / kSamples) + (i == 0 ? ";\n" : ", sum;\n");
  }
  return text + "MOV result.color, sum;\nEND\n";
}

// Processor time of the whole process, the driver's rasteriser threads included, in ms: on a
// machine shared with other work it tells more than wall time.
double process_cpu_ms() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  auto ms = [](const timeval& t) { return t.tv_sec * 1e3 + t.tv_usec / 1e3; };
  return ms(usage.ru_utime) + ms(usage.ru_stime);
}

void fill(TestPicture& picture, uint32_t seed) {
  for (size_t i = 0; i < picture.pixels.size(); ++i)
    picture.pixels[i] = static_cast<uint32_t>(i * 2654435761u + seed) | 0xFF000000u;
}

// Runs the filter once untimed (the driver compiles programs on their first draw; that cost is
// reported as first_draw_ms), then times whole runs: upload, every pass, read-back.
void run_filter(benchmark::State& state, std::vector<const char*> passes, bool with_target) {
  TestPictureAdapter adapter;
  RegisterAdapter(&adapter);
  if (!SelectShaderDevice("gl")) {
    state.SkipWithError("no GL device");
    UnregisterAdapter(&adapter);
    return;
  }
  {
    TestPicture input(kWidth, kHeight), target(kWidth, kHeight);
    fill(input, 1);
    fill(target, 2);
    ProgramFilter filter(passes);
    filter.Constants[0] = {1.0f / kWidth, 0, 0, 0};
    filter.Constants[1] = {0, 1.0f / kHeight, 0, 0};
    if (with_target) filter.Constants[0] = {1.0f / kWidth, 1.0f / kHeight, 0, 0};
    filter.SetBitmap("Input", &input);
    if (with_target) filter.SetBitmap("Target", &target);
    const auto start = std::chrono::steady_clock::now();
    filter.GetBitmap("Output");
    const std::chrono::duration<double, std::milli> first =
        std::chrono::steady_clock::now() - start;
    const double cpu_start = process_cpu_ms();
    for (auto _ : state) {
      filter.Modified = true;
      benchmark::DoNotOptimize(filter.GetBitmap("Output"));
    }
    state.counters["first_draw_ms"] = first.count();
    state.counters["process_cpu_ms"] =
        (process_cpu_ms() - cpu_start) / static_cast<double>(state.iterations());
  }
  qfShaderFinalize();
  UnregisterAdapter(&adapter);
}

void BM_Copy(benchmark::State& state) {
  const std::string copy = copy_program();
  run_filter(state, {copy.c_str()}, false);
}

void BM_Blur19TwoPass(benchmark::State& state) {
  const std::string horizontal = blur_program(0);
  const std::string vertical = blur_program(1);
  run_filter(state, {horizontal.c_str(), vertical.c_str()}, false);
}

void BM_Samples24WithTarget(benchmark::State& state) {
  const std::string samples = samples_program();
  run_filter(state, {samples.c_str()}, true);
}

BENCHMARK(BM_Copy)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Blur19TwoPass)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Samples24WithTarget)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  qfStartup();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  qfShutdown();
  return 0;
}
