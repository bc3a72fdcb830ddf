// Time to read a component stream of many siblings: plain components at 10k, 100k and 1M, named
// and unnamed (the floor: no name to check), and named scene objects (layouts under a layout) at
// 10k and 100k. Named should cost about what unnamed costs at every size.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "kx/kx_startup.h"
#include "kx/shapes/kx_objects.h"
#include "tk/tk_classes_component.h"
#include "tk/tk_classes_filer.h"
#include "tk/tk_classes_text.h"

namespace {

// Every size is measured with the memory of earlier repetitions kept by the process, as in a
// long-lived program: without this, the allocator hands the blocks of the largest size back to
// the system after each repetition and the next one pays page faults the smaller sizes never
// see, which hides the cost of loading itself.
const bool kKeepMemory = [] {
  mallopt(M_MMAP_THRESHOLD, 1 << 30);
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
  return true;
}();

// The binary stream of a root of class `cls` with `count` children, named C0, C1, ... or
// unnamed, made once per size (the text compiler is not what is measured).
const std::vector<uint8_t>& stream_of(const std::string& cls, int count, bool named) {
  static std::map<std::tuple<std::string, int, bool>, std::vector<uint8_t>> made;
  auto& bytes = made[{cls, count, named}];
  if (bytes.empty()) {
    std::string text = "object Root: " + cls + "\n";
    text.reserve(static_cast<size_t>(count) * 40);
    for (int i = 0; i < count; ++i)
      text += (named ? "  object C" + std::to_string(i) + ": " : std::string("  object ")) + cls +
              "\n  end\n";
    text += "end\n";
    bytes = ObjectTextToBinary(text);
  }
  return bytes;
}

void read_children(benchmark::State& state, const std::string& cls, bool named) {
  static const bool registered = [] {
    kxStartup();
    // Plain components are no class of the system's own; the benchmark reads them too.
    if (!GetClass("TComponent")) RegisterClass(TComponent::Class);
    return true;
  }();
  (void)registered;
  const int count = static_cast<int>(state.range(0));
  const std::vector<uint8_t>& bytes = stream_of(cls, count, named);
  for (auto _ : state) {
    TReader reader(bytes);
    std::unique_ptr<TComponent> root(reader.ReadRootComponent(nullptr));
    benchmark::DoNotOptimize(root.get());
    state.PauseTiming();
    root.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * count);
}

void BM_ReadNamedComponents(benchmark::State& state) {
  read_children(state, "TComponent", true);
}
BENCHMARK(BM_ReadNamedComponents)
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond);

void BM_ReadUnnamedComponents(benchmark::State& state) {
  read_children(state, "TComponent", false);
}
BENCHMARK(BM_ReadUnnamedComponents)
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond);

void BM_ReadNamedSceneObjects(benchmark::State& state) {
  read_children(state, "TkxLayout", true);
}
BENCHMARK(BM_ReadNamedSceneObjects)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// Decoding the stream alone (the records, before any component is made).
void BM_DecodeNamedStream(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  const std::vector<uint8_t>& bytes = stream_of("TComponent", count, true);
  for (auto _ : state) {
    TReader reader(bytes);
    benchmark::DoNotOptimize(&reader);
  }
  state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_DecodeNamedStream)
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
