// Speed of the six built-in scene effects: one repaint of a picture whose effect image is out of
// date (render into the effect bitmap, process, draw), at 600 x 447 and 1920 x 1080, with one
// thread and with every core.
#include <benchmark/benchmark.h>

#include <cmath>
#include <functional>
#include <memory>

#include "kx/effects/kx_effects.h"
#include "kx/effects/kx_effects_blur_p.h"
#include "kx/kx_startup.h"
#include "kx/scene/kx_scene.h"
#include "kx/shapes/kx_objects.h"

namespace {

constexpr int kSizes[][2] = {{600, 447}, {1920, 1080}};

struct TStartup {
  TStartup() { kxStartup(); }
};

// A picture with an outline worth shading: an opaque disc with a soft rim, colours varying.
void paint_picture(TkxBitmap& bmp) {
  const int w = bmp.Width(), h = bmp.Height();
  const float cx = w / 2.0f, cy = h / 2.0f, r = std::min(w, h) * 0.45f;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const float d = std::hypot(x - cx, y - cy);
      const float a = std::clamp((r - d) / 8, 0.0f, 1.0f);
      const TkxColor c =
          MakeColor(static_cast<uint8_t>(x * 255 / w), static_cast<uint8_t>(y * 255 / h), 160,
                    static_cast<uint8_t>(a * 255));
      bmp.ScanLine(y)[x] = PremultiplyColor(c);
    }
}

template <class TEffect>
void BM_Effect(benchmark::State& state) {
  static TStartup startup;
  const int w = kSizes[state.range(0)][0], h = kSizes[state.range(0)][1];
  kxSetEffectThreadCount(static_cast<int>(state.range(1)));
  TkxLayout root;
  root.SetBounds(0, 0, static_cast<float>(w), static_cast<float>(h));
  auto* image = new TkxImage(&root);
  root.AddObject(image);
  image->SetWrapMode(kxImageOriginal);
  image->SetBounds(0, 0, static_cast<float>(w), static_cast<float>(h));
  TkxBitmap picture(w, h);
  paint_picture(picture);
  image->SetBitmap(&picture);
  auto* effect = new TEffect(image);
  image->AddObject(effect);
  TkxBitmap frame(w, h);
  TkxCanvas* canvas = frame.Canvas();
  for (auto _ : state) {
    image->InvalidateEffects();
    canvas->BeginScene();
    root.PaintTo(*canvas);
    canvas->EndScene();
    benchmark::DoNotOptimize(frame.Bits());
  }
  state.SetLabel(std::to_string(w) + "x" + std::to_string(h) + " threads " +
                 std::to_string(kxEffectThreadCount()));
  kxSetEffectThreadCount(0);
}

// Size index, then threads (1, or 0 for every core).
void args(benchmark::internal::Benchmark* b) {
  b->ArgsProduct({{0, 1}, {1, 0}})->Unit(benchmark::kMillisecond)->UseRealTime();
}

BENCHMARK_TEMPLATE(BM_Effect, TkxShadowEffect)->Apply(args);
BENCHMARK_TEMPLATE(BM_Effect, TkxBlurEffect)->Apply(args);
BENCHMARK_TEMPLATE(BM_Effect, TkxGlowEffect)->Apply(args);
BENCHMARK_TEMPLATE(BM_Effect, TkxInnerGlowEffect)->Apply(args);
BENCHMARK_TEMPLATE(BM_Effect, TkxBevelEffect)->Apply(args);
BENCHMARK_TEMPLATE(BM_Effect, TkxReflectionEffect)->Apply(args);

}  // namespace

BENCHMARK_MAIN();
