// The demonstration window on a user's large photo (4000 x 3000, made here): how long the
// window's thread is held at a time while a slider is dragged over a slow effect, and how long
// a change takes to show, first as the preview and then as the full result; and how long the
// first paint of the opened photo, a zoom step out and a compare press hold it. Prints a table;
// runs on SDL's dummy video driver unless SDL_VIDEODRIVER says otherwise.
//
//   bench_qfshow_photo [EFFECT [CATEGORY]]   (default: GaussianBlur in Blur)
//
// Figures depend on the machine's load: the worker and the window share its cores.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/main.h"
#include "kx/controls/kx_controls_track.h"
#include "kx/kx_startup.h"
#include "qf/qf_shader.h"
#include "tk/tk_forms.h"

namespace {

using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

// The processor time this thread has used, in milliseconds: what the window's own work costs,
// whatever else the machine's cores are busy with.
double thread_cpu_ms() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1000 + static_cast<double>(t.tv_nsec) / 1e6;
}

// The longest turn's processor time, kept beside the wall-clock times.
double longest_cpu = 0;

double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const size_t rank = static_cast<size_t>(p / 100.0 * static_cast<double>(v.size()) + 0.999999);
  return v[std::clamp<size_t>(rank, 1, v.size()) - 1];
}

// A 4000 x 3000 photo stand-in: a smooth gradient with sharp-edged shapes, saved as BMP (quick
// to write and read).
std::string make_photo() {
  const int w = 4000, h = 3000;
  TkxBitmap photo(w, h);
  for (int y = 0; y < h; ++y) {
    TkxColor* row = photo.ScanLine(y);
    for (int x = 0; x < w; ++x) {
      const int r = 224 - 192 * y / h, g = 112 - 48 * y / h, b = 32 + 160 * y / h;
      const int dx = x - 2000, dy = y - 1500;
      const bool disc = dx * dx + dy * dy < 800 * 800;
      const bool box = (x > 100 && x < 900 && y > 100 && y < 700) || (x / 200 + y / 200) % 7 == 0;
      row[x] = disc  ? 0xFFFFFFFF
               : box ? 0xFF20A040
                     : 0xFF000000u | static_cast<uint32_t>(r << 16 | g << 8 | b);
    }
  }
  const std::string path =
      (std::filesystem::temp_directory_path() / "bench_qfshow_photo.bmp").string();
  photo.SaveToFile(path);
  return path;
}

void select(TkxStringListBox& list, const std::string& text) {
  for (int i = 0; i < list.Count(); ++i)
    if (list.Items()->Strings(i) == text) {
      list.SetItemIndex(i);
      return;
    }
  std::fprintf(stderr, "no %s in the list\n", text.c_str());
  std::exit(1);
}

// One turn of the window's thread as the event loop takes it: events (and what they start),
// then the paint and present; its duration.
double turn(TApplication& app, TfrmMain& form) {
  const auto t0 = Clock::now();
  const double c0 = thread_cpu_ms();
  app.ProcessMessages();
  form.kxScene1->PaintScene();
  longest_cpu = std::max(longest_cpu, thread_cpu_ms() - c0);
  return ms_since(t0);
}

// Turns the loop until the worker has nothing under way and the full result is shown; the time.
double until_result(TApplication& app, TfrmMain& form, std::vector<double>* turns) {
  const auto t0 = Clock::now();
  while (ms_since(t0) < 60000) {
    const double t = turn(app, form);
    if (turns) turns->push_back(t);
    if (!form.RunningInBackground() && !form.Dest->ShowingPreview()) break;
  }
  return ms_since(t0);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string effect = argc > 1 ? argv[1] : "GaussianBlur";
  const std::string category = argc > 2 ? argv[2] : "Blur";
  if (!std::getenv("SDL_VIDEODRIVER")) setenv("SDL_VIDEODRIVER", "dummy", 1);
  kxStartup();
  tkFormsStartup();
  mainInitialize();
  TApplication& app = TApplication::Instance();
  app.Initialize();
  auto form = std::make_unique<TfrmMain>(nullptr);
  app.MainForm = form.get();
  form->Show();
  // The window's own start-up (its first events, layout and paint) is not the photo's.
  turn(app, *form);
  const std::string photo = make_photo();
  const auto t_open = Clock::now();
  form->OpenPicture(photo);
  const double open_ms = ms_since(t_open);
  const double c_paint = thread_cpu_ms();
  const double open_paint = turn(app, *form);
  const double open_paint_cpu = thread_cpu_ms() - c_paint;

  std::vector<double> choose_turns;
  select(*form->listCat, category);
  turn(app, *form);
  const auto t_choose = Clock::now();
  select(*form->listQF, effect);
  const double choose_block = ms_since(t_choose);
  const double first_result = until_result(app, *form, &choose_turns) + choose_block;

  auto* track = form->panelSettings->Count() > 0
                    ? dynamic_cast<TkxCustomTrack*>(
                          form->panelSettings->ListItem(0)->FindBindingObject("track"))
                    : nullptr;
  if (!track) {
    std::fprintf(stderr, "%s has no slider\n", effect.c_str());
    return 1;
  }
  // A drag: the thumb moves every 16 ms (a pointer's pace) across a third of the track, and the
  // loop turns in between as the event loop would.
  const int steps = 40;
  const float from = track->Value(), to = track->Min() + (track->Max() - track->Min()) * 0.6f;
  std::vector<double> change_turns, other_turns;
  longest_cpu = 0;
  for (int i = 1; i <= steps; ++i) {
    const auto t_step = Clock::now();
    const auto t0 = Clock::now();
    const double c0 = thread_cpu_ms();
    track->SetValue(from + (to - from) * static_cast<float>(i) / steps);
    app.ProcessMessages();
    form->kxScene1->PaintScene();
    change_turns.push_back(ms_since(t0));
    longest_cpu = std::max(longest_cpu, thread_cpu_ms() - c0);
    while (ms_since(t_step) < 16)
      other_turns.push_back(turn(app, *form));
  }
  const double drag_cpu = longest_cpu;
  std::vector<double> settle_turns;
  const double full_after_drag = until_result(app, *form, &settle_turns);
  // BENCH_TRACE=1 lists the turns over a frame, to find what held the thread.
  if (std::getenv("BENCH_TRACE")) {
    for (double t : other_turns)
      if (t > 33) std::printf("  long turn between changes: %.1f\n", t);
    for (double t : settle_turns)
      if (t > 33) std::printf("  long turn after the drag: %.1f\n", t);
  }
  // Zooming out from the fitted view, step by step, then back to fitted; each step's turn.
  std::vector<double> zoom_turns;
  for (int i = 0; i < 3; ++i) {
    const auto t0 = Clock::now();
    form->Dest->ZoomSteps(-1);
    form->kxScene1->PaintScene();
    zoom_turns.push_back(ms_since(t0));
  }
  form->Dest->FitToView();
  turn(app, *form);
  // Zooming in from the fitted view to 1:1, step by step; the longest step.
  double longest_zoom_in = 0;
  while (form->Dest->Zoom() < 1) {
    const auto t0 = Clock::now();
    form->Dest->ZoomSteps(1);
    form->kxScene1->PaintScene();
    longest_zoom_in = std::max(longest_zoom_in, ms_since(t0));
  }
  form->Dest->FitToView();
  turn(app, *form);
  // The source shown in the result's place (the compare key held), then the result again.
  std::vector<double> compare_turns;
  for (int i = 0; i < 2; ++i) {
    const auto t0 = Clock::now();
    form->Dest->SetCompare(i == 0 ? form->Source->Bitmap() : nullptr);
    form->kxScene1->PaintScene();
    compare_turns.push_back(ms_since(t0));
  }
  std::vector<double> all = change_turns;
  all.insert(all.end(), other_turns.begin(), other_turns.end());
  all.insert(all.end(), settle_turns.begin(), settle_turns.end());

  std::printf("%s on a 4000 x 3000 photo (%s device), ms\n", effect.c_str(),
              ShaderDevice() ? ShaderDevice()->DeviceName() : "no");
  std::printf("  opening the photo (read, fitted, shown)               %8.1f\n", open_ms);
  std::printf("  its first paint, fitted (its own processor time)      %8.1f (%.1f)\n", open_paint,
              open_paint_cpu);
  std::printf("  choosing the effect: the window's thread held         %8.1f\n", choose_block);
  std::printf("  choosing the effect: until the full result shows      %8.1f\n", first_result);
  std::printf("  full run on the worker (last)                         %8.1f\n", form->LastRunMs());
  std::printf("slider drag, %d changes 16 ms apart:\n", steps);
  std::printf(
      "  a change until its preview is on screen: p50 %.1f, p95 %.1f, max %.1f (goal 100)\n",
      percentile(change_turns, 50), percentile(change_turns, 95),
      *std::max_element(change_turns.begin(), change_turns.end()));
  std::printf("  the window's thread held at a time: p50 %.1f, p95 %.1f, longest %.1f (goal 33)\n",
              percentile(all, 50), percentile(all, 95), *std::max_element(all.begin(), all.end()));
  std::printf(
      "  its own processor time in the longest turn: %.1f during the drag, %.1f with the "
      "result's arrival\n",
      drag_cpu, longest_cpu);
  std::printf("  the last change until the full result is on screen   %8.1f\n", full_after_drag);
  std::printf("the result zoomed out a step at a time, each step      %8.1f %8.1f %8.1f\n",
              zoom_turns[0], zoom_turns[1], zoom_turns[2]);
  std::printf("zoomed in a step at a time from fitted to 1:1, the longest step %8.1f\n",
              longest_zoom_in);
  std::printf("the compare key: pressed, released                     %8.1f %8.1f\n",
              compare_turns[0], compare_turns[1]);

  form.reset();
  app.Shutdown();
  kxShutdown();
  std::filesystem::remove(photo);
  return 0;
}
