// The triangle blur shared by the built-in effects, and the worker threads of the effects'
// per-pixel loops.
#pragma once

#include <type_traits>

class TkxBitmap;

// Blurs all four channels of the premultiplied pixels with a separable triangle of radius
// `radius` (weights r + 1 - |k|, divided by (r + 1)^2 with truncation after each pass; columns
// and rows outside the bitmap repeat the edge). Nothing when radius <= 0.
void kxBlurBitmap(TkxBitmap& bitmap, int radius);

// The number of threads the effects' loops use (0: one per core, the default).
void kxSetEffectThreadCount(int threads);
int kxEffectThreadCount();

// Calls fn(task) for every task in [0, tasks) on the effects' threads; returns when all are done.
template <class F>
void kxRunEffectTasks(int tasks, F&& fn);

namespace kx_effects_detail {
void run_tasks(int tasks, void (*fn)(void* ctx, int task), void* ctx);
}

template <class F>
void kxRunEffectTasks(int tasks, F&& fn) {
  kx_effects_detail::run_tasks(
      tasks, [](void* ctx, int task) { (*static_cast<std::remove_reference_t<F>*>(ctx))(task); },
      &fn);
}
