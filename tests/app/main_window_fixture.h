// What the window tests share: the real main window on SDL's dummy driver, real input through
// the event queue, and helpers that choose effects the way the lists do.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "app/main.h"
#include "kx/kx_startup.h"
#include "tk/tk_forms.h"

class MainWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    kxStartup();
    tkFormsStartup();
    TApplication::Instance().Initialize();
    window = std::make_unique<TfrmMain>();
    window->Show();
    pump();
  }
  void TearDown() override {
    window.reset();
    TkxAniThread::Release();
    TApplication::Instance().Shutdown();
  }

  static void pump() { TApplication::Instance().ProcessMessages(); }
  // Runs the event loop (animations included) until `done` or about `seconds` have passed.
  static void run_for(double seconds, const std::function<bool()>& done = nullptr) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
      pump();
      if (done && done()) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }

  // Selects a row of a list by its text, as a click would (the list's OnChange runs).
  static void select(TkxStringListBox& list, const std::string& text) {
    const int i = list.Items()->IndexOf(text);
    ASSERT_GE(i, 0) << text << " is not in the list";
    list.SetItemIndex(i);
  }
  void choose(const std::string& category, const std::string& effect) {
    select(*window->listCat, category);
    select(*window->listQF, effect);
  }
  // Chooses the first transition of the list, which opens the transition panel; its name, or
  // empty (a failure) when none is registered.
  std::string choose_first_transition() {
    TStringList names;
    GetFiltersByCategory("Transition", names);
    if (names.Count() == 0) {
      ADD_FAILURE() << "no transitions are registered";
      return {};
    }
    choose("Transition", names.Strings(0));
    return names.Strings(0);
  }

  // The centre of a visual object in window coordinates.
  static TkxPointF centre(TkxVisualObject& obj) {
    const TkxRectF r = obj.AbsoluteRect();
    return {(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2};
  }
  void post_click(TkxPointF p) {
    auto& app = TApplication::Instance();
    app.PostMouseMotion(*window, static_cast<int>(p.X), static_cast<int>(p.Y), false);
    app.PostMouseButton(*window, mbLeft, true, static_cast<int>(p.X), static_cast<int>(p.Y));
    app.PostMouseButton(*window, mbLeft, false, static_cast<int>(p.X), static_cast<int>(p.Y));
  }
  void post_key(int key, unsigned shift = 0) {
    TApplication::Instance().PostKey(*window, key, true, shift);
    TApplication::Instance().PostKey(*window, key, false, shift);
  }

  // The settings rows, and the point handles on the picture.
  int row_count() const { return window->panelSettings->Count(); }
  TkxListBoxItem* row(int i) const { return window->panelSettings->ListItem(i); }
  int handle_count() const { return window->Dest->ChildrenCount(); }

  std::unique_ptr<TfrmMain> window;
};

// Whether two pictures have the same size and the same pixels.
inline bool same_pixels(const TkxBitmap& a, const TkxBitmap& b) {
  if (a.Width() != b.Width() || a.Height() != b.Height()) return false;
  if (a.IsEmpty()) return true;
  const size_t n = static_cast<size_t>(a.Width()) * static_cast<size_t>(a.Height());
  return std::equal(a.Bits(), a.Bits() + n, b.Bits());
}

// A copy of a picture, to compare with later.
inline std::unique_ptr<TkxBitmap> copy_of(const TkxBitmap& b) {
  auto copy = std::make_unique<TkxBitmap>();
  copy->Assign(&b);
  return copy;
}

// The picture `name` makes of the window's source (and target) with the given settings, run
// directly rather than through the window.
inline std::unique_ptr<TkxBitmap> apply_directly(
    TfrmMain& w, const std::string& name,
    const std::function<void(TqfFilter&)>& settings = nullptr) {
  std::unique_ptr<TqfFilter> f = CreateFilterByName(name);
  if (!f) return nullptr;
  if (settings) settings(*f);
  f->SetBitmap("Input", w.Source->Bitmap());
  f->SetBitmap("Target", w.Target->Bitmap());
  auto out = std::make_unique<TkxBitmap>();
  out->Assign(dynamic_cast<TkxBitmap*>(f->GetBitmap("Output")));
  return out;
}

// The window with a folder of its own for the pictures a test opens and saves.
class MainWindowFilesTest : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    dir = std::filesystem::temp_directory_path() /
          ("qfshow_test_" + std::to_string(::getpid()) + "_" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
  }
  void TearDown() override {
    MainWindowTest::TearDown();
    std::filesystem::remove_all(dir);
  }
  // A w x h picture of one opaque colour, written as PNG.
  std::string picture(const std::string& name, int w, int h, TkxColor c) {
    TkxBitmap b(w, h);
    b.Clear(c);
    const std::string path = (dir / name).string();
    b.SaveToFile(path);
    return path;
  }
  std::filesystem::path dir;
};
