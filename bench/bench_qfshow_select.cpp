// Choosing an effect in the demonstration window: the rows and handles made from its
// parameters, the filter run over the 600 x 447 source on the CPU device, and the repaint of
// the scene, on SDL's dummy driver.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "app/main.h"
#include "kx/kx_startup.h"

namespace {

struct TWindow {
  TWindow() {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    InitializeSystem();
    tkFormsInitialize();
    TApplication::Instance().Initialize();
    window = std::make_unique<TfrmMain>();
    window->Show();
    TApplication::Instance().ProcessMessages();
  }
  std::unique_ptr<TfrmMain> window;
};

TfrmMain& shared_window() {
  static TWindow w;
  return *w.window;
}

// One effect per kind of settings: a blur (one track), a point handle, a colour row, a
// transition (its Progress row and the panel), a two-pass effect.
const char* const kEffects[][2] = {
    {"Blur", "GaussianBlur"}, {"Distortion", "Ripple"},
    {"Generator", "Fill"},    {"Transition", "BandedSwirlTransition"},
    {"Color", "Invert"},      {"Blur", "BoxBlur"},
};

void BM_ChooseEffect(benchmark::State& state) {
  TfrmMain& w = shared_window();
  const char* category = kEffects[state.range(0)][0];
  const char* effect = kEffects[state.range(0)][1];
  w.listCat->SetItemIndex(w.listCat->Items()->IndexOf(category));
  const int index = w.listQF->Items()->IndexOf(effect);
  if (index < 0) {
    state.SkipWithError("effect not found");
    return;
  }
  for (auto _ : state) {
    state.PauseTiming();
    w.listQF->SetItemIndex(-1);
    state.ResumeTiming();
    w.listQF->SetItemIndex(index);
    w.kxScene1->PaintScene();
  }
  state.SetLabel(effect);
}
BENCHMARK(BM_ChooseEffect)->DenseRange(0, 5)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
