// The demonstration window's speed as a user meets it: start to the first painted frame, the
// selection of each effect until its result is on screen, and the frames of every transition
// while Play runs. Prints tables; runs on SDL's dummy video driver unless SDL_VIDEODRIVER says
// otherwise (under Xvfb: SDL_VIDEODRIVER=x11).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/main.h"
#include "kx/animation/kx_scene_animation.h"
#include "kx/controls/kx_controls_buttons.h"
#include "kx/controls/kx_controls_track.h"
#include "kx/controls/kx_listbox.h"
#include "kx/controls/kx_stringlistbox.h"
#include "kx/kx_startup.h"
#include "kx/scene/kx_scene_host.h"
#include "tk/tk_forms.h"

namespace {

using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

// Nearest-rank percentile of a sample (sorted in place).
double percentile(std::vector<double>& v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const size_t rank = static_cast<size_t>(p / 100.0 * static_cast<double>(v.size()) + 0.999999);
  return v[std::clamp<size_t>(rank, 1, v.size()) - 1];
}

// Runs the event loop for `ms` milliseconds, so that animations and timers progress.
void pump_for(TApplication& app, double ms) {
  const auto t0 = Clock::now();
  while (ms_since(t0) < ms)
    app.ProcessMessages();
}

int index_of(TkxStringListBox& list, const std::string& text) {
  for (int i = 0; i < list.Count(); ++i)
    if (list.Items()->Strings(i) == text) return i;
  return -1;
}

struct SelectTime {
  std::string category, effect;
  double cold = 0, warm = 0;
};

// Chooses the category and then the effect as clicks would, and paints the result. Returns the
// time from the effect's choice to the painted and presented frame.
double select_effect(TApplication& app, TfrmMain& form, const std::string& category,
                     const std::string& effect) {
  TkxStringListBox& cats = *form.listCat;
  if (cats.ItemIndex() != index_of(cats, category)) {
    cats.SetItemIndex(index_of(cats, category));
    app.ProcessMessages();
  }
  const int row = index_of(*form.listQF, effect);
  // Choosing the row already chosen changes nothing; clearing the choice first (which stops
  // the handler early) makes every measured choice a real one.
  if (form.listQF->ItemIndex() == row) {
    form.listQF->SetItemIndex(-1);
    app.ProcessMessages();
  }
  const auto t0 = Clock::now();
  form.listQF->SetItemIndex(row);
  app.ProcessMessages();
  form.kxScene1->PaintScene();
  return ms_since(t0);
}

}  // namespace

int main(int argc, char** argv) {
  // Frames recorded per transition while Play runs.
  const int frames = argc > 1 ? std::max(10, std::atoi(argv[1])) : 60;
  if (!std::getenv("SDL_VIDEODRIVER")) setenv("SDL_VIDEODRIVER", "dummy", 1);

  // (a) Start: the units, the window system, the window read from its stored description with
  // its pictures decoded and its start-up handler run, shown, and its first frame painted.
  const auto t_start = Clock::now();
  kxStartup();
  tkFormsStartup();
  mainInitialize();
  const double t_units = ms_since(t_start);
  TApplication& app = TApplication::Instance();
  app.Initialize();
  const double t_app = ms_since(t_start);
  auto form = std::make_unique<TfrmMain>(nullptr);
  const double t_form = ms_since(t_start);
  app.MainForm = form.get();
  form->Show();
  const double t_show = ms_since(t_start);
  app.ProcessMessages();
  form->kxScene1->PaintScene();
  const double t_paint = ms_since(t_start);
  std::printf("video driver: %s\n\n", std::getenv("SDL_VIDEODRIVER"));
  std::printf("start to first painted frame: %.1f ms (goal 300)\n", t_paint);
  std::printf(
      "  units %.1f, window system %.1f, window read and created %.1f, shown %.1f, "
      "first paint and present %.1f\n\n",
      t_units, t_app - t_units, t_form - t_app, t_show - t_form, t_paint - t_show);

  // (b) Every effect, category by category with the transitions last, so that no choice has to
  // wait for the transition panel to fold away (a 0.6 s animation the window waits for by
  // design). The first pass meets each effect's programs for the first time; the second does not.
  std::vector<std::pair<std::string, std::string>> effects;
  std::vector<std::string> categories;
  for (int c = 0; c < form->listCat->Count(); ++c)
    categories.push_back(form->listCat->Items()->Strings(c));
  std::stable_partition(categories.begin(), categories.end(),
                        [](const std::string& c) { return c != "Transition"; });
  for (const std::string& c : categories) {
    form->listCat->SetItemIndex(index_of(*form->listCat, c));
    app.ProcessMessages();
    for (int e = 0; e < form->listQF->Count(); ++e)
      effects.emplace_back(c, form->listQF->Items()->Strings(e));
  }
  std::vector<SelectTime> selects;
  for (const auto& [c, e] : effects)
    selects.push_back({c, e, select_effect(app, *form, c, e), 0});
  // Back to the first category through an effect of it, so the panel folds away outside the
  // measured choices.
  select_effect(app, *form, effects.front().first, effects.front().second);
  pump_for(app, 700);
  for (SelectTime& s : selects)
    s.warm = select_effect(app, *form, s.category, s.effect);

  std::printf("choosing an effect until its result is on screen (600 x 447), ms (goal 50):\n");
  std::printf("%-28s %-14s %8s %8s\n", "effect", "category", "first", "again");
  std::vector<double> cold, warm;
  for (const SelectTime& s : selects) {
    std::printf("%-28s %-14s %8.1f %8.1f\n", s.effect.c_str(), s.category.c_str(), s.cold, s.warm);
    cold.push_back(s.cold);
    warm.push_back(s.warm);
  }
  const auto slowest = [](const std::vector<SelectTime>& v, double SelectTime::*f) {
    return *std::max_element(v.begin(), v.end(),
                             [f](const SelectTime& a, const SelectTime& b) { return a.*f < b.*f; });
  };
  const SelectTime sc = slowest(selects, &SelectTime::cold),
                   sw = slowest(selects, &SelectTime::warm);
  std::printf(
      "%zu effects: median %.1f first / %.1f again; slowest %s %.1f first, %s %.1f again\n\n",
      selects.size(), percentile(cold, 50), percentile(warm, 50), sc.effect.c_str(), sc.cold,
      sw.effect.c_str(), sw.warm);

  // (c) Every transition with Play running: a frame is one pass of the event loop in which the
  // animation moved the Progress track bar (its tick, the filter run through the track's change
  // handler, the repaint and the present).
  std::printf("Play, %d frames per transition (frame tick 33 ms), ms:\n", frames);
  std::printf("%-28s %8s %8s %8s %8s %6s\n", "transition", "p50", "p95", "max", "fps", ">33");
  int total_over = 0;
  for (const auto& [c, e] : effects) {
    if (c != "Transition") continue;
    select_effect(app, *form, c, e);
    pump_for(app, 400);  // the panel's unfolding and the rows' fade-in
    if (!form->ProgressAnimation) {
      std::printf("%-28s (no Progress animation)\n", e.c_str());
      continue;
    }
    auto* track = static_cast<TkxCustomTrack*>(form->ProgressAnimation->Parent());
    form->btnPlay1Click(form->btnPlay);
    std::vector<double> times;
    const auto t_play = Clock::now();
    while (static_cast<int>(times.size()) < frames && ms_since(t_play) < 10000) {
      const float before = track->Value();
      const auto t0 = Clock::now();
      app.ProcessMessages();
      const double dt = ms_since(t0);
      if (track->Value() != before) times.push_back(dt);
    }
    const double fps = 1000.0 * static_cast<double>(times.size()) / ms_since(t_play);
    form->btnPlay1Click(form->btnPlay);
    const auto over = std::count_if(times.begin(), times.end(), [](double t) { return t > 33; });
    total_over += static_cast<int>(over);
    const double p50 = percentile(times, 50), p95 = percentile(times, 95);
    std::printf("%-28s %8.1f %8.1f %8.1f %8.1f %6td\n", e.c_str(), p50, p95,
                times.empty() ? 0.0 : times.back(), fps, over);
  }
  std::printf("frames over 33 ms in all transitions: %d\n", total_over);

  form.reset();
  app.Shutdown();
  kxShutdown();
  return 0;
}
