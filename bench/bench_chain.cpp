// A chain of GaussianBlur, HueAdjust and Swirl over a 1920 x 1080 picture on the CPU device,
// beside each of the three run alone on the same picture: the chain should cost no more than
// the sum of the three, since it hands its pictures on as they are and keeps them between runs.
// The CPU column is the whole process's time, every thread of the device's pool counted: on a
// machine shared with other work it varies less than the wall-clock time.
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <utility>
#include <vector>

#include "qf/qf_chain.h"
#include "tests/qf/qf_test_support.h"

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

TestPictureAdapter g_adapter;

struct TStep {
  const char* Filter;
  std::vector<std::pair<const char*, TVariant>> Values;
};

const std::vector<TStep>& steps() {
  static const std::vector<TStep> kSteps = {
      {"GaussianBlur", {{"BlurAmount", TVariant(2.0)}}},
      {"HueAdjust", {{"Hue", TVariant(0.3)}}},
      {"Swirl", {{"Strength", TVariant(30.0)}, {"Center", PointToVariant(960, 540)}}},
  };
  return kSteps;
}

// An opaque picture with smooth gradients and some grain, as a photograph has.
TestPicture& input() {
  static TestPicture* picture = [] {
    RegisterAdapter(&g_adapter);
    StartLibraryOnCPU();
    auto* p = new TestPicture(kWidth, kHeight);
    std::mt19937 rng(1);
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) {
        const auto grain = static_cast<uint32_t>(rng() % 16);
        p->pixels[static_cast<size_t>(y) * kWidth + x] =
            0xFF000000u | ((x * 255 / kWidth + grain) & 0xFF) << 16 |
            ((y * 255 / kHeight + grain) & 0xFF) << 8 | (((x + y) / 12 + grain) & 0xFF);
      }
    return p;
  }();
  return *picture;
}

void set_values(TqfFilter& filter, const TStep& step) {
  for (const auto& [name, value] : step.Values)
    filter.SetValue(name, value);
}

void BM_Single(benchmark::State& state) {
  const TStep& step = steps()[static_cast<size_t>(state.range(0))];
  TestPicture& picture = input();
  std::unique_ptr<TqfFilter> filter = CreateFilterByName(step.Filter);
  set_values(*filter, step);
  state.SetLabel(step.Filter);
  for (auto _ : state) {
    filter->SetBitmap("Input", &picture);
    benchmark::DoNotOptimize(filter->GetBitmap("Output"));
  }
}
BENCHMARK(BM_Single)
    ->DenseRange(0, 2)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

// The three filters linked by hand, each reading the previous one's output: what the chain
// does, without it.
void BM_ByHand(benchmark::State& state) {
  TestPicture& picture = input();
  std::vector<std::unique_ptr<TqfFilter>> filters;
  for (const TStep& step : steps()) {
    filters.push_back(CreateFilterByName(step.Filter));
    set_values(*filters.back(), step);
  }
  state.SetLabel("the same three, linked by hand");
  for (auto _ : state) {
    TObject* next = &picture;
    for (auto& filter : filters) {
      filter->SetBitmap("Input", next);
      next = filter->GetBitmap("Output");
    }
    benchmark::DoNotOptimize(next);
  }
}
BENCHMARK(BM_ByHand)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

void BM_Chain(benchmark::State& state) {
  TestPicture& picture = input();
  TqfChainFilter chain;
  for (const TStep& step : steps())
    set_values(chain.AddStep(*FindFilterClass(step.Filter)), step);
  state.SetLabel("GaussianBlur, HueAdjust, Swirl");
  for (auto _ : state) {
    chain.SetBitmap("Input", &picture);
    benchmark::DoNotOptimize(chain.GetBitmap("Output"));
  }
}
BENCHMARK(BM_Chain)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
