// Styles on screen, through the scene host in a form on SDL's dummy driver: the pointer over a
// button and a press show the colours of the default style's trigger animations, and a new
// resources text restyles what is shown.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "kx/animation/kx_ani_color.h"
#include "kx/scene/kx_scene_host.h"
#include "kx/scene/kx_scene_resources.h"
#include "tests/kx/kx_test_styles.h"
#include "tk/tk_classes_errors.h"
#include "tk/tk_forms.h"

namespace {

// The colour a trigger animation of the button style's background runs to.
TkxColor trigger_color(std::string_view trigger) {
  TkxObject* style = DefaultStyleRoot()->FindResource("buttonstyle");
  TkxObject* background = style ? style->FindResource("background") : nullptr;
  if (!background) return 0;
  for (TkxObject* c : background->ChildList())
    if (auto* a = dynamic_cast<TkxColorAnimation*>(c); a && a->Trigger().starts_with(trigger))
      return a->StopValue();
  return 0;
}

class StyledHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    StartStyleUnits();
    ResetDefaultStyle();
    TkxAniThread::SetClock([this] { return clock_ms; });
    TApplication::Instance().Initialize();
    form = std::make_unique<TForm>();
    form->SetClientWidth(200);
    form->SetClientHeight(100);
    scene = new TkxScene(form.get());
    button = new TkxButton(scene->Root());
    scene->Root()->AddObject(button);
    button->SetBounds(20, 20, 100, 30);
    form->Show();
    pump();
  }
  void TearDown() override {
    form.reset();
    TkxAniThread::Release();
    TkxAniThread::SetClock(nullptr);
    TApplication::Instance().Shutdown();
  }
  void pump() { TApplication::Instance().ProcessMessages(); }
  // Lets the running animations finish, then repaints.
  void settle() {
    for (int i = 0; i < 20; ++i) {
      clock_ms += 33;
      if (TkxAniThread* t = TkxAniThread::Instance()) t->Step();
    }
    pump();
  }
  // A pixel inside the button's background, clear of its border and text.
  TkxColor shown() const { return scene->Picture().ScanLine(26)[26]; }

  int64_t clock_ms = 0;
  std::unique_ptr<TForm> form;
  TkxScene* scene = nullptr;
  TkxButton* button = nullptr;
};

}  // namespace

TEST_F(StyledHostTest, HoverAndPressShowTheTriggerColours) {
  const TkxColor normal =
      dynamic_cast<TkxRectangle*>(
          DefaultStyleRoot()->FindResource("buttonstyle")->FindResource("background"))
          ->Fill()
          ->Color();
  const TkxColor hover = trigger_color("IsMouseOver=true");
  const TkxColor pressed = trigger_color("IsPressed=true");
  ASSERT_NE(hover, 0u);
  ASSERT_NE(pressed, 0u);
  ASSERT_NE(hover, normal);
  EXPECT_EQ(shown(), normal);

  TApplication::Instance().PostMouseMotion(*form, 60, 30, false);
  pump();
  settle();
  EXPECT_TRUE(button->IsMouseOver());
  EXPECT_EQ(shown(), hover);

  TApplication::Instance().PostMouseButton(*form, mbLeft, true, 60, 30);
  pump();
  settle();
  EXPECT_TRUE(button->IsPressed());
  EXPECT_EQ(shown(), pressed);

  TApplication::Instance().PostMouseButton(*form, mbLeft, false, 60, 30);
  pump();
  settle();
  EXPECT_EQ(shown(), hover);

  TApplication::Instance().PostMouseMotion(*form, 180, 90, false);
  pump();
  settle();
  EXPECT_EQ(shown(), normal);
}

TEST_F(StyledHostTest, ANewResourcesTextRestylesWhatIsShown) {
  TkxResources res(form.get());
  scene->SetStyle(&res);
  auto style = [](const char* color) {
    return std::string("object Root: TkxBackground\n  object TkxRectangle\n") +
           "    ResourceName = 'buttonstyle'\n    HitTest = False\n    Stroke.Kind = "
           "kxBrushNone\n" +
           "    Fill.Color = '" + color + "'\n  end\nend\n";
  };
  res.Resource()->SetText(style("#FFFF0000"));
  pump();
  EXPECT_EQ(shown(), 0xFFFF0000u);
  res.Resource()->SetText(style("#FF00C000"));
  pump();
  EXPECT_EQ(shown(), 0xFF00C000u);
  // A broken text: an error naming the line, and the same look.
  EXPECT_THROW(res.Resource()->SetText("object Root: TkxBackground\n  Width = \nend\n"),
               EParserError);
  pump();
  EXPECT_EQ(shown(), 0xFF00C000u);
  // A disabled button fades through the style's "IsEnabled" trigger... this style has none, so
  // it keeps its look but takes no clicks.
  button->SetEnabled(false);
  EXPECT_EQ(scene->Root()->ObjectAtPoint({60, 30}), scene->Root());
  scene->SetStyle(nullptr);
}
