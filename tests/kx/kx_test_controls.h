// What the control tests share: styled controls in a scene host inside a form on SDL's dummy
// driver, real input events through the event queue, and a recorder for change notifications.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "kx/scene/kx_scene_host.h"
#include "tests/kx/kx_test_styles.h"
#include "tk/tk_forms.h"
#include "tk/tk_keys.h"

// Records the senders of published notifications (OnChange, OnTracking, OnClick) and, through
// `read`, a number read from the sender at that moment.
class ChangeLog : public TObject {
 public:
  void Change(TObject* sender) { record("change", sender); }
  void Tracking(TObject* sender) { record("tracking", sender); }
  void Click(TObject* sender) { record("click", sender); }

  struct Entry {
    std::string what;
    TObject* sender;
    double value;
  };
  std::vector<Entry> entries;
  std::function<double(TObject*)> read;
  int count(const std::string& what) const {
    int n = 0;
    for (const Entry& e : entries)
      n += e.what == what;
    return n;
  }
  std::vector<double> values(const std::string& what) const {
    std::vector<double> v;
    for (const Entry& e : entries)
      if (e.what == what) v.push_back(e.value);
    return v;
  }

 private:
  void record(const char* what, TObject* sender) {
    entries.push_back({what, sender, read && sender ? read(sender) : 0});
  }
};

inline const TMethodEntry kLogChange = tkMethod<&ChangeLog::Change>("Change");
inline const TMethodEntry kLogTracking = tkMethod<&ChangeLog::Tracking>("Tracking");
inline const TMethodEntry kLogClick = tkMethod<&ChangeLog::Click>("Click");

class ControlHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    StartStyleUnits();
    ResetDefaultStyle();
    TkxAniThread::SetClock([this] { return clock_ms; });
    TApplication::Instance().Initialize();
    form = std::make_unique<TForm>();
    form->SetClientWidth(400);
    form->SetClientHeight(client_height);
    scene = new TkxScene(form.get());
    form->Show();
    pump();
  }
  void TearDown() override {
    form.reset();
    TkxAniThread::Release();
    TkxAniThread::SetClock(nullptr);
    TApplication::Instance().Shutdown();
  }

  // A control of class T in the scene at (x, y), w x h, styled.
  template <class T>
  T* add(float x, float y, float w, float h) {
    auto* c = new T();
    scene->Root()->AddObject(c);
    c->SetBounds(x, y, w, h);
    c->ApplyResource();
    return c;
  }

  void pump() { TApplication::Instance().ProcessMessages(); }
  void move(int x, int y, bool held = true) {
    TApplication::Instance().PostMouseMotion(*form, x, y, held);
    pump();
  }
  void down(int x, int y) {
    TApplication::Instance().PostMouseButton(*form, mbLeft, true, x, y);
    pump();
  }
  void up(int x, int y) {
    TApplication::Instance().PostMouseButton(*form, mbLeft, false, x, y);
    pump();
  }
  void click(int x, int y) {
    down(x, y);
    up(x, y);
  }
  void key(int code) {
    TApplication::Instance().PostKey(*form, code, true);
    TApplication::Instance().PostKey(*form, code, false);
    pump();
  }
  void type(const std::string& text) {
    TApplication::Instance().PostText(*form, text);
    pump();
  }
  void wheel(int x, int y, float delta) {
    TApplication::Instance().PostMouseWheel(*form, x, y, delta);
    pump();
  }
  // The centre of `obj` in scene coordinates.
  static TkxPointF centre(TkxVisualObject& obj) {
    const TkxRectF r = obj.AbsoluteRect();
    return {(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2};
  }

  int client_height = 300;  // of the form, set by a fixture's constructor before SetUp
  int64_t clock_ms = 0;
  ChangeLog log;
  std::unique_ptr<TForm> form;
  TkxScene* scene = nullptr;
};
