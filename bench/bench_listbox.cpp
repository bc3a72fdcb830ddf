// A string list box of 100,000 strings: the time to fill it (strings given, rows made and laid
// out) and the time of one scroll frame (a wheel notch through the host, then painting the
// scene), with the default style, headless.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "kx/animation/kx_ani.h"
#include "kx/controls/kx_controls.h"
#include "kx/controls/kx_listbox.h"
#include "kx/controls/kx_stringlistbox.h"
#include "kx/kx_units_p.h"
#include "kx/scene/kx_scene_host.h"
#include "kx/styles/kx_scene_style.h"

namespace {

constexpr int kRows = 100000;

void start_units() {
  static const bool started = [] {
    kxSceneObjectInitialize();
    kxCanvasCairoInitialize();
    kxObjectsInitialize();
    kxAniInitialize();
    kxAniClassesInitialize();
    kxControlsInitialize();
    return true;
  }();
  (void)started;
}

// The strings, made once: not what is measured.
const std::string& rows_text() {
  static const std::string text = [] {
    std::string t;
    t.reserve(kRows * 12);
    for (int i = 0; i < kRows; ++i)
      t += "row " + std::to_string(1000000 - i) + "\n";
    return t;
  }();
  return text;
}

struct ListScene {
  ListScene() {
    start_units();
    scene.SetSize(320, 480);
    list = new TkxStringListBox();
    scene.Root()->AddObject(list);
    list->SetBounds(10, 10, 300, 460);
    list->ApplyResource();
  }
  TkxScene scene;
  TkxStringListBox* list = nullptr;
};

// Fill: the strings are assigned (in descending order, so the list sorts them too).
void BM_StringListFill(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto s = std::make_unique<ListScene>();
    state.ResumeTiming();
    s->list->Items()->SetText(rows_text());
    benchmark::DoNotOptimize(s->list->Count());
    state.PauseTiming();
    s.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_StringListFill)->Unit(benchmark::kMillisecond)->Iterations(3);

// One frame of scrolling: a wheel notch over the list, then the repaint it causes.
void BM_StringListScrollFrame(benchmark::State& state) {
  ListScene s;
  s.list->Items()->SetText(rows_text());
  s.scene.PaintScene();
  float delta = -1;
  for (auto _ : state) {
    const float before = s.list->ScrollPosition().Y;
    s.scene.ClientMouseWheel(0, 150, 200, delta);
    // Back up at either end, so that every frame moves the content.
    if (s.list->ScrollPosition().Y == before) delta = -delta;
    s.scene.PaintScene();
  }
  benchmark::DoNotOptimize(s.scene.Picture().Bits());
}
BENCHMARK(BM_StringListScrollFrame)->Unit(benchmark::kMicrosecond);

// A selection change by key far down the list: scrolling it into view and repainting.
void BM_StringListKeyFrame(benchmark::State& state) {
  ListScene s;
  s.list->Items()->SetText(rows_text());
  s.scene.SetFocused(s.list);
  s.scene.PaintScene();
  int key = 0x4000004E;  // Page Down, then Page Up at the end
  for (auto _ : state) {
    const int before = s.list->ItemIndex();
    s.scene.ClientKeyDown(key, 0, 0);
    if (s.list->ItemIndex() == before) key = key == 0x4000004E ? 0x4000004B : 0x4000004E;
    s.scene.PaintScene();
  }
}
BENCHMARK(BM_StringListKeyFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
