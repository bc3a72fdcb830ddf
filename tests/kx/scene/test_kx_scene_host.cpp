// The scene host in a form on SDL's dummy video driver: input injected through the event queue
// reaches the right objects (topmost hit, capture, enter/leave, focus, keys); painting fills the
// scene's picture; timers fire on the event loop; no display is a clear error.
#include "kx/scene/kx_scene_host.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "kx/kx_startup.h"
#include "kx/kx_units_p.h"
#include "kx/shapes/kx_objects.h"
#include "tk/tk_classes_filer.h"
#include "tk/tk_classes_text.h"
#include "tk/tk_forms.h"
#include "tk/tk_resources.h"

namespace {

// Records what reaches an object.
struct Log {
  std::vector<std::string> lines;
  // Hooks the plain function events of one object. The name is copied into each handler but the
  // log is held by pointer, so the log must outlive the object. Coordinates are local to the
  // object and cut to whole numbers: a press at (100, 40) on an object at (60, 20) logs "40,20".
  void watch(TkxVisualObject* o, const std::string& name) {
    o->OnMouseDown = [this, name](TkxVisualObject*, TkxMouseButton b, unsigned, float x, float y) {
      lines.push_back(name + " down " + std::to_string(b) + " " + std::to_string(int(x)) + "," +
                      std::to_string(int(y)));
    };
    o->OnMouseMove = [this, name](TkxVisualObject*, unsigned, float x, float y) {
      lines.push_back(name + " move " + std::to_string(int(x)) + "," + std::to_string(int(y)));
    };
    o->OnMouseUp = [this, name](TkxVisualObject*, TkxMouseButton, unsigned, float x, float y) {
      lines.push_back(name + " up " + std::to_string(int(x)) + "," + std::to_string(int(y)));
    };
    // Key and character arrive by reference, and a handler could change them; this one only reads
    // them.
    o->OnKeyDown = [this, name](TkxVisualObject*, int& key, uint32_t& ch, unsigned) {
      lines.push_back(name + " key " + std::to_string(key) + " " + std::to_string(ch));
    };
  }
};

// Mouse enter/leave, click and focus handlers are published events: a small handler object.
class Handlers : public TObject {
 public:
  explicit Handlers(Log& log) : log_(log) {}
  void Enter(TObject* s) { log_.lines.push_back(name(s) + " enter"); }
  void Leave(TObject* s) { log_.lines.push_back(name(s) + " leave"); }
  void Click(TObject* s) { log_.lines.push_back(name(s) + " click"); }
  void Focus(TObject* s) { log_.lines.push_back(name(s) + " focus"); }
  void Blur(TObject* s) { log_.lines.push_back(name(s) + " blur"); }

 private:
  // The cast is unchecked, so these handlers may be bound only to components.
  static std::string name(TObject* s) { return static_cast<TComponent*>(s)->Name(); }
  Log& log_;
};

// The events store the address of these entries, so they live at namespace scope and outlast the
// objects bound to them.
const TMethodEntry kEnter = tkMethod<&Handlers::Enter>("Enter");
const TMethodEntry kLeave = tkMethod<&Handlers::Leave>("Leave");
const TMethodEntry kClick = tkMethod<&Handlers::Click>("Click");
const TMethodEntry kFocus = tkMethod<&Handlers::Focus>("Focus");
const TMethodEntry kBlur = tkMethod<&Handlers::Blur>("Blur");

// Gives each test a fresh 200 x 100 form with a scene and two overlapping rectangles, and an empty
// log. Input is posted to the application's queue and pumped through, so tests exercise the same
// path as real events.
class SceneHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Has to precede Initialize, because SDL picks its video driver when it starts up.
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    kxCanvasCairoInitialize();
    TApplication::Instance().Initialize();
    form = std::make_unique<TForm>();
    form->SetClientWidth(200);
    form->SetClientHeight(100);
    scene = new TkxScene(form.get());
    form->Show();
    // A at (10,10)-(110,60); B on top of it at (60,20)-(160,80).
    a = rect("A", {10, 10, 100, 50}, 0xFFFF0000);
    b = rect("B", {60, 20, 100, 60}, 0xFF0000FF);
    // Lets the first layout and painting happen now, so that tests begin with nothing invalid; the
    // log is then emptied of anything this caused.
    pump();
    log.lines.clear();
  }
  void TearDown() override {
    // The form goes before the application it was created under is shut down. The scene and
    // rectangle pointers dangle from here on.
    form.reset();
    TApplication::Instance().Shutdown();
  }
  // Right and Bottom of r are used as width and height, not as edges: {10, 10, 100, 50} covers x
  // 10 to 110 and y 10 to 60.
  TkxRectangle* rect(const char* name, TkxRectF r, TkxColor color) {
    auto* o = new TkxRectangle(scene->Root());
    o->SetName(name);
    o->SetBounds(r.Left, r.Top, r.Right, r.Bottom);
    o->Fill()->SetColor(color);
    // Without an outline the fill colour alone decides the pixels and the painted area.
    o->Stroke()->SetKind(static_cast<int>(TkxBrushKind::kxBrushNone));
    scene->Root()->AddObject(o);
    log.watch(o, name);
    o->OnMouseEnter = {&handlers, &kEnter};
    o->OnMouseLeave = {&handlers, &kLeave};
    o->OnClick = {&handlers, &kClick};
    o->OnEnter = {&handlers, &kFocus};
    o->OnExit = {&handlers, &kBlur};
    return o;
  }
  // Handles what is queued; the tests also rely on it to repaint invalid areas and to fire timers
  // that are due.
  void pump() { TApplication::Instance().ProcessMessages(); }
  // Takes form coordinates. The event has been handled when this returns, so the log can be
  // checked straight away.
  void move(int x, int y, bool held = false) {
    TApplication::Instance().PostMouseMotion(*form, x, y, held);
    pump();
  }
  // Also does the release, with down set to false.
  void press(int x, int y, bool down, TMouseButton button = mbLeft) {
    TApplication::Instance().PostMouseButton(*form, button, down, x, y);
    pump();
  }

  // Declared before handlers, which keeps a reference to it, and before the form, whose objects
  // write to it.
  Log log;
  Handlers handlers{log};
  std::unique_ptr<TForm> form;
  TkxScene* scene = nullptr;
  TkxRectangle* a = nullptr;
  TkxRectangle* b = nullptr;
};

using Lines = std::vector<std::string>;

TEST_F(SceneHostTest, PaintsTheTreeIntoThePicture) {
  const TkxBitmap& pic = scene->Picture();
  ASSERT_EQ(pic.Width(), 200);
  EXPECT_EQ(pic.ScanLine(5)[5], 0xFFF0F0F0u);     // the scene's fill
  EXPECT_EQ(pic.ScanLine(15)[20], 0xFFFF0000u);   // A
  // The point (100, 40) lies in both rectangles, so blue proves that the later child is painted on
  // top. ScanLine takes y first, then x.
  EXPECT_EQ(pic.ScanLine(40)[100], 0xFF0000FFu);  // B over A
  EXPECT_FALSE(scene->HasInvalidArea());
  // A change invalidates only the object's area, and the next idle moment repaints it.
  b->Fill()->SetColor(0xFF00FF00);
  ASSERT_TRUE(scene->HasInvalidArea());
  // B spans x 60 to 160. The area must cover it but may be up to 2 pixels wider on each side.
  EXPECT_LE(scene->InvalidArea().Left, 60);
  EXPECT_GE(scene->InvalidArea().Left, 58);
  EXPECT_LE(scene->InvalidArea().Right, 162);
  pump();
  EXPECT_EQ(pic.ScanLine(40)[100], 0xFF00FF00u);
  // Resizing the form resizes the scene and its root.
  form->SetClientWidth(300);
  pump();
  EXPECT_EQ(scene->Root()->Width(), 300);
  EXPECT_EQ(scene->Picture().Width(), 300);
}

TEST_F(SceneHostTest, TheTopmostObjectGetsTheClick) {
  press(100, 40, true);
  press(100, 40, false);
  // No motion came first, so the press itself has to update the hovered object: "B enter" precedes
  // the button event, and the click follows the release.
  EXPECT_EQ(log.lines, (Lines{"B enter", "B down 0 40,20", "B up 40,20", "B click"}));
  log.lines.clear();
  press(20, 15, true);  // only A there
  press(20, 15, false);
  EXPECT_EQ(log.lines, (Lines{"B leave", "A enter", "A down 0 10,5", "A up 10,5", "A click"}));
  // A right button gives no click; outside every object nothing happens.
  log.lines.clear();
  press(20, 15, true, mbRight);
  press(20, 15, false, mbRight);
  EXPECT_EQ(log.lines, (Lines{"A down 1 10,5", "A up 10,5"}));
  log.lines.clear();
  press(190, 95, true);
  press(190, 95, false);
  // The press in the empty corner still takes the hover away from A, the only thing logged.
  EXPECT_EQ(log.lines, (Lines{"A leave"}));
}

TEST_F(SceneHostTest, CaptureWhileTheButtonIsHeldAndEnterLeave) {
  move(20, 15);
  EXPECT_TRUE(a->IsMouseOver());
  move(100, 40);
  EXPECT_TRUE(b->IsMouseOver());
  EXPECT_FALSE(a->IsMouseOver());
  EXPECT_EQ(log.lines, (Lines{"A enter", "A move 10,5", "A leave", "B enter", "B move 40,20"}));
  log.lines.clear();
  // Press on B, drag far outside: B keeps the moves; releasing outside is no click.
  press(100, 40, true);
  move(190, 95, true);
  move(20, 15, true);
  press(20, 15, false);
  // While captured, B gets moves in its own coordinates even outside its bounds: 190 - 60 = 130
  // and 95 - 20 = 75, then 20 - 60 = -40. Enter and leave wait until the release has been
  // delivered, and A gets no move because a release is not a motion.
  EXPECT_EQ(log.lines, (Lines{"B down 0 40,20", "B move 130,75", "B move -40,-5", "B up -40,-5",
                              "B leave", "A enter"}));
}

TEST_F(SceneHostTest, KeysGoToTheFocusedObject) {
  a->SetCanFocus(true);
  b->SetCanFocus(true);
  TApplication::Instance().PostKey(*form, 'x', true);
  pump();
  EXPECT_TRUE(log.lines.empty());  // nothing focused yet
  press(20, 15, true);
  press(20, 15, false);
  EXPECT_TRUE(a->IsFocused());
  log.lines.clear();
  TApplication::Instance().PostKey(*form, 'x', true);
  // These two bytes are one character in UTF-8, U+00E9. Text arrives as key 0 with the code point
  // 233, while the plain key before it arrives as 120 with character 0.
  TApplication::Instance().PostText(*form, "\xC3\xA9");
  pump();
  EXPECT_EQ(log.lines, (Lines{"A key 120 0", "A key 0 233"}));
  log.lines.clear();
  press(100, 40, true);
  EXPECT_FALSE(a->IsFocused());
  EXPECT_TRUE(b->IsFocused());
  // Hover changes first, then focus, and the button event comes last, so a mouse-down handler
  // already finds its object focused.
  EXPECT_EQ(log.lines, (Lines{"A leave", "B enter", "A blur", "B focus", "B down 0 40,20"}));
  press(100, 40, false);
}

TEST_F(SceneHostTest, TheKeyPreviewSeesKeysFirstAndMayKeepThem) {
  a->SetCanFocus(true);
  scene->SetFocused(a);
  log.lines.clear();
  std::vector<int> previewed;
  scene->OnKeyPreview = [&](int& key, uint32_t& key_char, unsigned) {
    previewed.push_back(key);
    if (key == 'k') key = key_char = 0;  // kept from the focused object
  };
  TApplication::Instance().PostKey(*form, 'k', true);
  TApplication::Instance().PostKey(*form, 'x', true);
  pump();
  EXPECT_EQ(previewed, (std::vector<int>{'k', 'x'}));
  // The preview saw both keys, but 'k' was zeroed there and A hears only of 'x', code 120.
  EXPECT_EQ(log.lines, (Lines{"A key 120 0"}));
  // The preview refers to a local vector, and the scene lives on until TearDown, so it is detached
  // before the vector goes.
  scene->OnKeyPreview = nullptr;
}

TEST_F(SceneHostTest, AnObjectFreedByItsOwnHandlerIsForgotten) {
  b->SetCanFocus(true);
  // Deletes B in the middle of its own release, when the scene still has it as captured, focused
  // and hovered. The fixture's b must not be used after that.
  b->OnMouseUp = [](TkxVisualObject* self, TkxMouseButton, unsigned, float, float) { delete self; };
  press(100, 40, true);
  press(100, 40, false);
  EXPECT_EQ(scene->Focused(), nullptr);
  EXPECT_EQ(scene->Captured(), nullptr);
  // With B gone, the hover passes to what now lies under the pointer, without waiting for a
  // motion.
  EXPECT_EQ(scene->Hovered(), a);
  EXPECT_EQ(scene->Root()->ChildrenCount(), 1);
  move(100, 40);  // A is there now
  EXPECT_EQ(log.lines.back(), "A move 90,30");
}

TEST_F(SceneHostTest, TimersFireOnTheEventLoop) {
  TTimer timer;
  int fired = 0;
  timer.OnTimerProc = [&] {
    // The third tick switches the timer off from inside its own handler, so a further tick would
    // push the count past 3.
    if (++fired == 3) timer.SetEnabled(false);
  };
  timer.SetInterval(5);
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  // The deadline turns a timer that does not fire into a failed check instead of an endless loop.
  while (fired < 3 && std::chrono::steady_clock::now() < until)
    pump();
  EXPECT_EQ(fired, 3);
  // A disabled timer stays quiet.
  const auto later = std::chrono::steady_clock::now() + std::chrono::milliseconds(50);
  // 50 ms is ten intervals, time enough for a timer that was still running to show itself.
  while (std::chrono::steady_clock::now() < later)
    pump();
  EXPECT_EQ(fired, 3);
}

// Stands outside the fixture because it needs an application that is not initialised; a display
// from an earlier test would hide the error.
TEST(SceneHostDisplay, NoDisplayIsAClearError) {
  TApplication::Instance().Shutdown();
  const char* display = std::getenv("DISPLAY");
  // Copied, since the pointer from getenv may not survive the unsetenv below.
  const std::string saved = display ? display : "";
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  unsetenv("SDL_VIDEODRIVER");
  try {
    TApplication::Instance().Initialize();
    ADD_FAILURE() << "no error";
  } catch (const ENoDisplay& e) {
    EXPECT_STREQ(e.what(), "no display: set DISPLAY, or run under xvfb-run");
  }
  // A failed start must not leave the application marked as initialised.
  EXPECT_FALSE(TApplication::Instance().Initialized());
  // Put back only if it was set, so that an absent variable does not come back as an empty one.
  if (display) setenv("DISPLAY", saved.c_str(), 1);
}

}  // namespace

namespace {

// A form with published handlers, read from its stored description.
class TTestForm : public TForm {
 public:
  static const TMethodTable Methods;
  static const TClassInfo Class;
  // Reports this class rather than TForm, so that lookups by class reach its name and its own
  // methods.
  const TClassInfo& ClassType() const override { return Class; }
  using TForm::TForm;
  void FormClose(TObject*) { ++closed; }
  void TickHandler(TObject*) { ++ticks; }
  int closed = 0;
  int ticks = 0;
};
// The strings are what a stored description refers to, as in "OnClose = FormClose"; renaming one
// here breaks the binding there.
const TMethodTable TTestForm::Methods{nullptr,
                                      {tkMethod<&TTestForm::FormClose>("FormClose"),
                                       tkMethod<&TTestForm::TickHandler>("TickHandler")}};
const TClassInfo TTestForm::Class =
    tkClass<TTestForm>("TTestForm", &TForm::Class, &TForm::Properties, &Methods);

// A scene host in a stored window takes its child record as its root; whichever of the two the
// window frees first, the root is freed once.
TEST(Forms, ASceneHostReadFromAStreamTakesItsChildAsRoot) {
  tkFormsStartup();
  kxStartup();
  const std::vector<uint8_t> data = ObjectTextToBinary(R"(object Form1: TForm
  ClientWidth = 200
  ClientHeight = 100
  object Scene1: TkxScene
    object Root1: TkxBackground
      object Box: TkxRectangle
        Width = 10
        Height = 10
      end
    end
  end
end
)");
  // The same data is read into a new form for each order of freeing.
  for (bool scene_first : {true, false}) {
    SCOPED_TRACE(scene_first ? "scene freed first" : "root freed first");
    auto form = std::make_unique<TForm>();
    ReadComponentFromStream(data, form.get());
    auto* scene = dynamic_cast<TkxScene*>(form->FindComponent("Scene1"));
    ASSERT_NE(scene, nullptr);
    auto* root = dynamic_cast<TkxVisualObject*>(form->FindComponent("Root1"));
    ASSERT_EQ(scene->Root(), root);
    // The description gives the root no size, so 200 comes from the form's client width by way of
    // the scene.
    EXPECT_EQ(root->Width(), 200);
    EXPECT_EQ(root->ChildrenCount(), 1);
    if (scene_first) {
      delete scene;
      // Freeing the scene took the root with it, and the form no longer lists it.
      EXPECT_EQ(form->FindComponent("Root1"), nullptr);
    } else {
      delete root;
      // The other way round, the scene outlives its root and has to drop the pointer, or it would
      // free the root again when the form goes.
      EXPECT_EQ(scene->Root(), nullptr);
    }
    form.reset();
  }
}

TEST(Forms, LoadedFromTheResourceNamedAfterTheClassWithHandlersBoundByName) {
  tkFormsStartup();
  // Static because the resource row below holds only a pointer and a size, so the bytes must stay
  // in place while it is registered.
  static const std::vector<uint8_t> data = ObjectTextToBinary(R"(object TestForm: TTestForm
  Caption = 'Hello'
  ClientWidth = 300
  ClientHeight = 120
  OnClose = FormClose
  object tmrTick: TTimer
    Interval = 50
    OnTimer = TickHandler
  end
end
)");
  static const TResource rows[] = {{"TTestForm", data.data(), data.size()}};
  RegisterResources(rows, 1);
  {
    TTestForm form;
    form.InitFromResource();
    EXPECT_EQ(form.Caption(), "Hello");
    EXPECT_EQ(form.ClientWidth(), 300);
    EXPECT_EQ(form.ClientHeight(), 120);
    // Calls the event directly; the count shows that the name in the text was bound to this form's
    // method.
    form.OnClose(&form);
    EXPECT_EQ(form.closed, 1);
    auto* timer = dynamic_cast<TTimer*>(form.FindComponent("tmrTick"));
    ASSERT_NE(timer, nullptr);
    EXPECT_EQ(timer->Interval(), 50);
    // Fired by hand as well, without pumping the event loop, so exactly one tick is counted.
    timer->OnTimer(timer);
    EXPECT_EQ(form.ticks, 1);
  }
  // Takes the same array that was registered. It runs after the inner block has destroyed the
  // form, and the lookup that follows depends on it.
  UnregisterResources(rows);
  // Without its resource a form cannot be initialised.
  TTestForm other;
  EXPECT_THROW(other.InitFromResource(), EResNotFound);
}

}  // namespace
