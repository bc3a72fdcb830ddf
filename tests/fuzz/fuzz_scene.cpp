// Fuzz target: scene descriptions (binary component streams) read into the scene's visual
// objects, aligned and painted (effects included) into a small bitmap; path texts through the
// path parser. Read errors are expected; anything else (a crash, a sanitizer report) is a finding.
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

#include "kx/kx_ani.h"
#include "kx/kx_ani_classes.h"
#include "kx/kx_canvas_cairo.h"
#include "kx/kx_effects.h"
#include "kx/kx_objects.h"
#include "kx/kx_scene_canvas.h"
#include "tk/tk_classes_filer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool started = [] {
    kxSceneObjectInitialize();
    kxCanvasCairoInitialize();
    kxObjectsInitialize();
    kxAniInitialize();
    kxAniClassesInitialize();
    kxSceneEffectInitialize();
    kxEffectsInitialize();
    return true;
  }();
  (void)started;

  // The same bytes as a path text.
  TkxPathData path;
  if (path.SetText(std::string(reinterpret_cast<const char*>(data), size))) (void)path.GetBounds();

  std::unique_ptr<TComponent> root;
  try {
    root.reset(ReadComponentFromStream(std::span<const uint8_t>(data, size), nullptr));
  } catch (const std::runtime_error&) {
    return 0;
  }
  auto* visual = dynamic_cast<TkxVisualObject*>(root.get());
  if (!visual) return 0;
  // Animations of the description: triggers read against the root, a few frames of the timer
  // on a stepped clock.
  struct Host : TkxSceneHost {
    void InvalidateRect(const TkxRectF&) override {}
    void ObjectRemoved(TkxVisualObject*) override {}
  };
  static Host host;
  static int64_t clock_ms = 0;
  TkxAniThread::SetClock([] { return clock_ms; });
  visual->SetSceneHost(&host);
  visual->StartTriggerAnimation(visual, "IsMouseOver");
  visual->ApplyTriggerEffect(visual, "IsMouseOver");
  for (int i = 0; i < 4; ++i) {
    clock_ms += 100;
    if (TkxAniThread* timer = TkxAniThread::Instance()) timer->Step();
  }
  TkxBitmap picture(32, 32);
  TkxCanvas* canvas = picture.Canvas();
  if (canvas && canvas->BeginScene()) {
    visual->PaintTo(*canvas);
    canvas->EndScene();
  }
  return 0;
}
