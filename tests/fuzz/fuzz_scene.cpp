// Fuzz target: scene descriptions (binary component streams) read into the scene's visual
// objects, shown in a scene (with the style resources they own as its style), styled, aligned
// and painted (effects included) into a small bitmap; the same bytes as a style text and as a
// "ResourcesBin" stream of style resources that styled controls then copy from; path texts
// through the path parser. Read and parse errors are expected; anything else (a crash, a
// sanitizer report) is a finding.
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

#include "kx/animation/kx_ani.h"
#include "kx/canvas/kx_scene_canvas.h"
#include "kx/controls/kx_colors.h"
#include "kx/controls/kx_controls.h"
#include "kx/controls/kx_controls_track.h"
#include "kx/controls/kx_listbox.h"
#include "kx/controls/kx_stringlistbox.h"
#include "kx/effects/kx_effects.h"
#include "kx/kx_startup.h"
#include "kx/kx_units_p.h"
#include "kx/scene/kx_scene_host.h"
#include "kx/scene/kx_scene_resources.h"
#include "kx/shapes/kx_objects.h"
#include "tk/tk_classes_filer.h"
#include "tk/tk_keys.h"

namespace {

int64_t clock_ms = 0;

// Keys of the forms layer that the controls answer: arrows, Home, End, Page Up and Down, Tab.
constexpr int kKeys[] = {tk_key::kRight,  tk_key::kLeft,     tk_key::kDown,
                         tk_key::kUp,     tk_key::kHome,     tk_key::kEnd,
                         tk_key::kPageUp, tk_key::kPageDown, tk_key::kTab};

// The wheel, a drag and the keys over the scene, with the focus moved to each control in turn.
void drive_input(TkxScene& scene) {
  scene.ClientMouseWheel(0, 16, 16, -1);
  scene.ClientMouseDown(mbLeft, 0, 10, 10);
  scene.ClientMouseMove(0, 25, 20);
  scene.ClientMouseUp(mbLeft, 0, 25, 20);
  for (int i = 0; i < 4 && scene.FocusNext(); ++i)
    for (int key : kKeys)
      scene.ClientKeyDown(key, 0, i % 2 ? kxShift : 0);
  scene.ClientKeyDown(0, 'b', 0);
}

// A few frames of the timer on the stepped clock, then a paint of the whole scene.
void run_and_paint(TkxScene& scene) {
  drive_input(scene);
  for (int i = 0; i < 4; ++i) {
    clock_ms += 100;
    if (TkxAniThread* timer = TkxAniThread::Instance()) timer->Step();
  }
  scene.InvalidateRect({0, 0, 32, 32});
  scene.PaintScene();
}

// Controls that take their look from `res`: by class name, and by the name of each style
// object, pressed, hovered and focused.
void style_controls(TkxResources& res) {
  TkxScene scene;
  scene.SetSize(32, 32);
  scene.SetStyle(&res);
  TkxVisualObject* root = scene.Root();
  auto add = [&](TkxControl* c, const std::string& resource) {
    root->AddObject(c);
    c->SetBounds(2, 2, 28, 20);
    c->SetResource(resource);
    c->MouseEnter();
    c->MouseDown(kxMbLeft, 0, 1, 1);
    scene.SetFocused(c);
  };
  add(new TkxButton(root), "");
  add(new TkxListBox(root), "");
  add(new TkxTrackBar(root), "");
  add(new TkxScrollBar(root), "");
  auto* strings = new TkxStringListBox(root);
  add(strings, "");
  strings->Items()->SetText("b\na\nc\n");
  int named = 0;
  if (TkxObject* styles = res.Root())
    for (TkxObject* style : styles->ChildList())
      if (!style->ResourceName().empty() && named++ < 8)
        add(new TkxPanel(root), style->ResourceName());
  run_and_paint(scene);
  scene.SetStyle(nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool started = [] {
    kxStartup();
    TkxAniThread::SetClock([] { return clock_ms; });
    return true;
  }();
  (void)started;
  const std::span<const uint8_t> bytes(data, size);
  const std::string text(reinterpret_cast<const char*>(data), size);

  // The same bytes as a path text.
  TkxPathData path;
  if (path.SetText(text)) (void)path.GetBounds();

  // The same bytes as a style text and as a stored style root.
  {
    TkxResources res;
    try {
      res.Resource()->SetText(text);
    } catch (const std::runtime_error&) {
    }
    if (res.Root()) style_controls(res);
  }
  {
    TkxResources res;
    try {
      res.LoadRootFromStream(bytes);
    } catch (const std::runtime_error&) {
    }
    if (res.Root()) style_controls(res);
  }

  std::unique_ptr<TComponent> root;
  try {
    root.reset(ReadComponentFromStream(bytes, nullptr));
  } catch (const std::runtime_error&) {
    return 0;
  }
  auto* visual = dynamic_cast<TkxVisualObject*>(root.get());
  if (!visual) return 0;
  root.release();
  // The description in a scene, its own style resources as the scene's style; triggers read
  // against the root.
  TkxScene scene;
  scene.SetSize(32, 32);
  TkxResources* style = nullptr;
  for (int i = 0; i < visual->ComponentCount() && !style; ++i)
    style = dynamic_cast<TkxResources*>(visual->Components(i));
  TkxVisualObject* tree = visual;
  scene.SetRoot(std::unique_ptr<TkxVisualObject>(visual));
  scene.SetStyle(style);
  tree->StartTriggerAnimation(tree, "IsMouseOver");
  tree->ApplyTriggerEffect(tree, "IsMouseOver");
  run_and_paint(scene);
  // A drag and a click through the host: handles, splitters, buttons and popups take input
  // with the sizes and values the description gave them.
  scene.ClientMouseMove(0, 16, 16);
  scene.ClientMouseDown(mbLeft, 0, 16, 16);
  scene.ClientMouseMove(0, 30, 5);
  scene.ClientMouseMove(0, -40, 60);
  scene.ClientMouseUp(mbLeft, 0, -40, 60);
  scene.ClientMouseDown(mbLeft, 0, 20, 5);
  scene.ClientMouseUp(mbLeft, 0, 20, 5);
  scene.ClientKeyDown(27, 0, 0);
  run_and_paint(scene);
  return 0;
}
