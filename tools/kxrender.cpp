// kxrender: renders a stored scene description (text or binary form) into a PNG picture,
// headless, for people checking a layout or a style and for tests; with --at, as it stands after
// its enabled animations have run for a while (on a stepped clock); with --window, in a real
// window where the animations run on the event loop's frame timer. Style resources owned by the
// description's root become the scene's style; with --states, objects named "...Hover",
// "...Pressed" and "...Focused" are shown in that state.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "kx/animation/kx_scene_animation.h"
#include "kx/canvas/kx_scene_canvas.h"
#include "kx/controls/kx_controls_track.h"
#include "kx/kx_startup.h"
#include "kx/picture/kx_scene_codec.h"
#include "kx/scene/kx_scene.h"
#include "kx/scene/kx_scene_host.h"
#include "kx/scene/kx_scene_resources.h"
#include "kx/scene/kx_scene_visual.h"
#include "kx/styles/kx_scene_control.h"
#include "tk/tk_classes_filer.h"
#include "tk/tk_classes_text.h"
#include "tk/tk_files.h"
#include "tk/tk_forms.h"
#include "tools/common/tool_options.h"
#include "tools/common/tool_pictures.h"

namespace {

// The frame timer's interval: --at steps the clock by this much per frame.
constexpr int64_t kFrameMs = 33;
// An hour of animation is plenty for any description; more would only take long.
constexpr double kMaxSeconds = 3600;
// How long state looks may take to arrive in a still picture; looping animations never end.
constexpr double kSettleSeconds = 5;

// A usage error exits 2, as with every tool of the project; 1 is a file, description or
// display that failed.
int usage() {
  std::cerr
      << "usage: kxrender IN OUT.png [--size WxH] [--at SECONDS | --window SECONDS]\n"
         "                [--states] [--format png|jpg|jpeg|bmp|tif|tiff|gif] [--max-pixels N]\n"
         "exit status: 0 done, 1 a file, the description or the display failed, 2 usage\n";
  return 2;
}

bool parse_size(const char* text, int& w, int& h) {
  char x = 0;
  char tail = 0;
  return std::sscanf(text, "%d%c%d%c", &w, &x, &h, &tail) == 3 && (x == 'x' || x == 'X') && w > 0 &&
         h > 0 && w <= 16384 && h <= 16384;
}

bool parse_seconds(const char* text, double& seconds) {
  char tail = 0;
  return std::sscanf(text, "%lf%c", &seconds, &tail) == 1 && std::isfinite(seconds) &&
         seconds >= 0 && seconds <= kMaxSeconds;
}

enum class Mode { Still, At, Window };

struct Options {
  std::string in_path, out_path;
  std::string format;
  int width = 0, height = 0;
  Mode mode = Mode::Still;
  double seconds = 0;
  bool states = false;
  // The most pixels of the rendered picture and of every picture the description holds.
  uint64_t max_pixels = uint64_t{TkxFilter::kMaxPictureSide} * TkxFilter::kMaxPictureSide;
};

bool parse_max_pixels(const char* text, uint64_t& pixels) {
  char tail = 0;
  double n = 0;
  if (std::sscanf(text, "%lf%c", &n, &tail) != 1 || !(n >= 1) || n != std::floor(n) ||
      n > static_cast<double>(pixels))
    return false;
  pixels = static_cast<uint64_t>(n);
  return true;
}

bool parse_args(int argc, char** argv, Options& o) {
  if (argc < 3) return false;
  o.in_path = argv[1];
  o.out_path = argv[2];
  for (int i = 3; i < argc; i += 2) {
    if (std::strcmp(argv[i], "--states") == 0) {
      o.states = true;
      --i;
      continue;
    }
    if (i + 1 >= argc) return false;
    const char* opt = argv[i];
    const char* value = argv[i + 1];
    if (std::strcmp(opt, "--size") == 0) {
      if (o.width > 0 || !parse_size(value, o.width, o.height)) return false;
    } else if (std::strcmp(opt, "--format") == 0) {
      o.format = value;
    } else if (std::strcmp(opt, "--max-pixels") == 0) {
      if (!parse_max_pixels(value, o.max_pixels)) return false;
    } else if (std::strcmp(opt, "--at") == 0 || std::strcmp(opt, "--window") == 0) {
      if (o.mode != Mode::Still || !parse_seconds(value, o.seconds)) return false;
      o.mode = opt[2] == 'a' ? Mode::At : Mode::Window;
    } else {
      return false;
    }
  }
  return true;
}

// The first style resources the root owns, or null.
TkxResources* owned_style(TComponent& root) {
  for (int i = 0; i < root.ComponentCount(); ++i)
    if (auto* res = dynamic_cast<TkxResources*>(root.Components(i))) return res;
  return nullptr;
}

bool ends_with(std::string_view name, std::string_view suffix) {
  return name.size() > suffix.size() && SameText(name.substr(name.size() - suffix.size()), suffix);
}

// The thumb a press on the track (or scroll bar) `visual` would hold, or null. Pressing the
// thumb shows a track held where it stands; a press on the bar beside it would move the value.
TkxThumb* thumb_of(TkxVisualObject& visual) {
  auto* track = dynamic_cast<TkxCustomTrack*>(&visual);
  if (auto* bar = dynamic_cast<TkxScrollBar*>(track); bar && bar->Track()) track = bar->Track();
  return track ? track->Thumb() : nullptr;
}

// Applies every control's style (those inside style copies too, as they appear), then puts the
// objects named for a state into it, as the pointer and the focus would: a pressed track holds
// its thumb, anything else is pressed near its top-left corner.
void show_states(TkxObject& obj, bool states) {
  if (auto* control = dynamic_cast<TkxControl*>(&obj)) control->ApplyResource();
  for (int i = 0; i < obj.ChildrenCount(); ++i)
    show_states(*obj.Children(i), states);
  auto* visual = dynamic_cast<TkxVisualObject*>(&obj);
  if (!states || !visual) return;
  const std::string& name = visual->Name();
  if (ends_with(name, "Hover") || ends_with(name, "Pressed")) visual->MouseEnter();
  if (ends_with(name, "Pressed")) {
    if (TkxThumb* thumb = thumb_of(*visual)) {
      thumb->MouseEnter();
      thumb->MouseDown(kxMbLeft, 0, thumb->Width() / 2, thumb->Height() / 2);
    } else {
      visual->MouseDown(kxMbLeft, 0, 1, 1);
    }
  }
  if (ends_with(name, "Focused")) visual->EnterFocus();
}

// Steps the clock until no animation runs, for at most `seconds`.
void settle_animations(double seconds, int64_t& clock_ms) {
  const int64_t total = std::llround(seconds * 1000);
  for (int64_t elapsed = 0; elapsed < total; elapsed += kFrameMs) {
    TkxAniThread* timer = TkxAniThread::Instance();
    if (!timer || timer->Animations().empty()) return;
    clock_ms += kFrameMs;
    timer->Step();
  }
}

// Runs the animations for `seconds` on a clock that only moves when stepped, 33 ms a frame
// (the last frame shorter, to end exactly there): the same picture on every machine.
void step_animations(double seconds, int64_t& clock_ms) {
  const int64_t total = std::llround(seconds * 1000);
  for (int64_t elapsed = 0; elapsed < total;) {
    const int64_t frame = std::min(kFrameMs, total - elapsed);
    elapsed += frame;
    clock_ms += frame;
    if (TkxAniThread* timer = TkxAniThread::Instance()) timer->Step();
  }
}

// What becomes of the painted picture: handed over while the scene still holds it, so that a
// large picture is never copied.
using TKeepPicture = std::function<void(const TkxBitmap&)>;

// Prints "value NAME DATA" for every named control under `obj` (its binding value: a track's
// number, a list's selected text), so that a test driving the window can read what it did.
void print_values(TkxObject& obj) {
  if (auto* control = dynamic_cast<TkxControl*>(&obj); control && !control->Name().empty())
    std::cout << "value " << control->Name() << " " << control->GetData().AsString() << "\n";
  for (int i = 0; i < obj.ChildrenCount(); ++i)
    print_values(*obj.Children(i));
}

// Shows the scene in a window, lets the event loop run for `seconds`, and hands over the
// scene's last picture. Prints how many frame-timer ticks ran and the final values of named
// controls.
void run_window(std::unique_ptr<TkxVisualObject> root, int w, int h, double seconds,
                const TKeepPicture& keep) {
  TApplication& app = TApplication::Instance();
  app.Initialize();
  {
    TForm form;
    form.SetCaption("kxrender");
    form.SetClientWidth(w);
    form.SetClientHeight(h);
    auto* scene = new TkxScene(&form);
    TkxVisualObject& visual = *root;
    TkxResources* style = owned_style(visual);
    scene->SetRoot(std::move(root));
    scene->SetStyle(style);
    visual.SetDesigning(false);
    form.Show();
    StartEnabledAnimations(visual);
    TTimer stop(&form);
    stop.SetInterval(std::max<int64_t>(1, std::llround(seconds * 1000)));
    stop.OnTimerProc = [&app] { app.Terminate(); };
    app.Run();
    scene->PaintScene();
    keep(scene->Picture());
    const TkxAniThread* timer = TkxAniThread::Instance();
    std::cout << "frames " << (timer ? timer->Steps() : 0) << "\n";
    if (scene->Root()) print_values(*scene->Root());
  }
  TkxAniThread::Release();
  app.Shutdown();
}

// Shows the tree in a scene without a window, runs what the mode asks for on the stepped clock,
// paints it and hands the picture over.
void run_headless(std::unique_ptr<TkxVisualObject> root, const Options& o, int w, int h,
                  int64_t& clock_ms, const TKeepPicture& keep) {
  TkxScene scene;
  // What the description leaves empty stays transparent.
  scene.Fill = 0;
  scene.SetSize(w, h);
  TkxVisualObject& visual = *root;
  TkxResources* style = owned_style(visual);
  scene.SetRoot(std::move(root));
  scene.SetStyle(style);
  visual.SetDesigning(false);
  if (o.mode == Mode::At) StartEnabledAnimations(visual);
  show_states(visual, o.states);
  if (o.mode == Mode::At)
    step_animations(o.seconds, clock_ms);
  else
    settle_animations(kSettleSeconds, clock_ms);
  scene.PaintScene();
  keep(scene.Picture());
}

// The root's size in whole pixels, or a message when it cannot be rendered: sizes come from
// the description, where any number (even infinity) may stand.
std::string root_size(const TkxVisualObject& visual, uint64_t max_pixels, int& w, int& h) {
  const double width = std::round(static_cast<double>(visual.Width()));
  const double height = std::round(static_cast<double>(visual.Height()));
  constexpr double kMax = TkxFilter::kMaxPictureSide;
  auto text = [](double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", v);
    return std::string(buf);
  };
  const std::string size = text(width) + " x " + text(height);
  if (!(width >= 1 && width <= kMax && height >= 1 && height <= kMax))
    return "the root's size " + size + " cannot be rendered (each side from 1 to " +
           std::to_string(TkxFilter::kMaxPictureSide) + " pixels)";
  if (width * height > static_cast<double>(max_pixels))
    return "the root's size " + size + " exceeds the limit of " + std::to_string(max_pixels) +
           " pixels";
  w = static_cast<int>(width);
  h = static_cast<int>(height);
  return {};
}

// The render; main adds the check of standard output.
int run(int argc, char** argv) {
  Options o;
  if (!parse_args(argc, argv, o)) return usage();
  // Before any thread starts: an interrupted render leaves no partial file. A window keeps the
  // signals, which close it as its close button does.
  if (o.mode != Mode::Window) RemoveTemporaryFilesOnSignals();
  try {
    PictureFormat(o.out_path, o.format);
  } catch (const EToolUsage& e) {
    std::cerr << "kxrender: " << e.what() << "\n";
    return usage();
  }
  TkxFilter::SetMaxPixels(o.max_pixels);

  std::vector<uint8_t> data;
  try {
    data = ReadFileBytes(o.in_path);
  } catch (const EStreamError& e) {
    std::cerr << e.what() << "\n";
    return 1;
  }

  int64_t clock_ms = 0;
  if (o.mode != Mode::Window) TkxAniThread::SetClock([&clock_ms] { return clock_ms; });
  try {
    kxStartup();
    tkFormsStartup();
    std::vector<uint8_t> binary;
    if (data.size() >= 4 && std::memcmp(data.data(), "TPF0", 4) == 0)
      binary = std::move(data);
    else
      binary = ObjectTextToBinary(std::string(data.begin(), data.end()));
    TReader reader(binary);
    // Animated forms read the description in design state, so that no animation runs (and,
    // outside a scene, completes at once) before the tree is shown.
    reader.Designing = o.mode != Mode::Still;
    std::unique_ptr<TComponent> root(reader.ReadRootComponent(nullptr));
    auto* visual = dynamic_cast<TkxVisualObject*>(root.get());
    if (!visual) {
      std::cerr << o.in_path << ": the root is not a visual object\n";
      return 1;
    }
    if (o.width > 0) {
      visual->SetWidth(static_cast<float>(o.width));
      visual->SetHeight(static_cast<float>(o.height));
    }
    int w = 0, h = 0;
    if (const std::string problem = root_size(*visual, o.max_pixels, w, h); !problem.empty()) {
      std::cerr << o.in_path << ": " << problem << "\n";
      return 1;
    }
    root.release();
    std::unique_ptr<TkxVisualObject> tree(visual);
    bool saved = false;
    const TKeepPicture save = [&](const TkxBitmap& picture) {
      try {
        SavePicture(picture, o.out_path, o.format);
        saved = true;
      } catch (const std::exception& e) {
        // The messages of the picture writer name the output.
        std::cerr << e.what() << "\n";
      }
    };
    if (o.mode == Mode::Window)
      run_window(std::move(tree), w, h, o.seconds, save);
    else
      run_headless(std::move(tree), o, w, h, clock_ms, save);
    if (!saved) return 1;
  } catch (const EParserError& e) {
    std::cerr << o.in_path << ":" << e.Line() << ":" << e.Column() << ": " << e.Reason() << "\n";
    return 1;
  } catch (const EReadError& e) {
    std::cerr << o.in_path << ": ";
    if (e.Offset() != EReadError::kNoOffset) std::cerr << "offset " << e.Offset() << ": ";
    std::cerr << e.Reason() << "\n";
    return 1;
  } catch (const ENoDisplay& e) {
    std::cerr << e.what() << "\n";
    return 1;
  } catch (const std::exception& e) {
    std::cerr << o.in_path << ": " << e.what() << "\n";
    return 1;
  }
  kxShutdown();
  TkxAniThread::SetClock(nullptr);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  return FinishStandardOutput("kxrender", run(argc, argv));
}
