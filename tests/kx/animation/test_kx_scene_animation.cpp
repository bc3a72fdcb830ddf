// The animation engine on a replaced clock: the run state machine (delay, loop, reverse, stop),
// the frame timer's rules, triggers, property paths, the visual object's helpers and animations in
// streams.
#include "kx/animation/kx_scene_animation.h"
#include "kx/kx_units_p.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "kx/animation/kx_ani.h"
#include "kx/kx_startup.h"
#include "kx/scene/kx_scene_visual.h"
#include "kx/shapes/kx_objects.h"
#include "tk/tk_classes_filer.h"
#include "tk/tk_classes_text.h"

namespace {

// A host that shows a tree and nothing more: animations of its tree belong to a scene.
class NullHost : public TkxSceneHost {
 public:
  void InvalidateRect(const TkxRectF&) override {}
  void ObjectRemoved(TkxVisualObject*) override {}
};

// Published handlers for OnFinish / OnProcess: count calls and optionally free the sender.
class Handlers : public TObject {
 public:
  void Finish(TObject* sender) {
    ++finished;
    if (free_on_finish) delete static_cast<TkxAnimation*>(sender);
  }
  void Process(TObject*) { ++processed; }
  int finished = 0;
  int processed = 0;
  bool free_on_finish = false;
};
const TMethodEntry kFinish = tkMethod<&Handlers::Finish>("Finish");
const TMethodEntry kProcess = tkMethod<&Handlers::Process>("Process");

class AnimationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TkxAniThread::SetClock([this] { return clock_ms; });
    root = std::make_unique<TkxLayout>();
    root->SetSceneHost(&host);
    root->SetBounds(0, 0, 400, 200);
    rect = new TkxRectangle();
    root->AddObject(rect);
    rect->SetBounds(10, 20, 50, 30);
  }
  void TearDown() override {
    root.reset();
    TkxAniThread::Release();
    TkxAniThread::SetClock(nullptr);
  }
  // One timer tick `ms` milliseconds after the last.
  void tick(int ms = 33) {
    clock_ms += ms;
    TkxAniThread::Acquire().Step();
  }
  TkxFloatAnimation* float_anim(const std::string& path, float from, float to, float duration,
                                TkxVisualObject* parent = nullptr) {
    auto* a = new TkxFloatAnimation();
    (parent ? parent : rect)->AddObject(a);
    a->SetPropertyName(path);
    a->SetStartValue(from);
    a->SetStopValue(to);
    a->SetDuration(duration);
    return a;
  }
  void watch(TkxAnimation* a) {
    a->OnFinish = TNotifyEvent{&handlers, &kFinish};
    a->OnProcess = TNotifyEvent{&handlers, &kProcess};
  }
  bool listed(const TkxAnimation* a) const {
    return TkxAniThread::Instance() && TkxAniThread::Instance()->Contains(a);
  }

  int64_t clock_ms = 1000;
  NullHost host;
  Handlers handlers;
  std::unique_ptr<TkxLayout> root;
  TkxRectangle* rect = nullptr;
};

}  // namespace

TEST_F(AnimationTest, PositionXRunsAlongTheCurveAndFinishes) {
  // Ten ticks pass 0.3 s: the last one clamps to the end.
  TkxFloatAnimation* a = float_anim("Position.X", 100, 200, 0.3f);
  watch(a);
  a->Start();
  // The first frame shows at once.
  EXPECT_FLOAT_EQ(rect->Position()->X(), 100);
  EXPECT_TRUE(a->Running());
  EXPECT_TRUE(a->Enabled());
  EXPECT_TRUE(listed(a));
  for (int i = 1; i <= 9; ++i) {
    tick();
    EXPECT_NEAR(rect->Position()->X(), 100 + 100 * (i * 0.033f) / 0.3f, 1e-3) << "tick " << i;
  }
  EXPECT_EQ(handlers.finished, 0);
  tick();
  EXPECT_FLOAT_EQ(rect->Position()->X(), 200);
  EXPECT_FALSE(a->Running());
  EXPECT_FALSE(listed(a));
  EXPECT_EQ(handlers.finished, 1);
  EXPECT_EQ(handlers.processed, 10);
  // Enabled keeps its value when a run ends by itself.
  EXPECT_TRUE(a->Enabled());
}

TEST_F(AnimationTest, EasedValueIsTheCurveRoundedToSingle) {
  TkxFloatAnimation* a = float_anim("Opacity", 0, 1, 1);
  a->SetInterpolation(kxInterpolationQuadratic);
  a->SetAnimationType(kxAnimationOut);
  a->Start();
  tick(250);
  EXPECT_EQ(a->NormalizedTime(), static_cast<float>(0.4375));
  EXPECT_FLOAT_EQ(rect->Opacity(), 0.4375f);
}

TEST_F(AnimationTest, ZeroDurationCompletesAtOnceAndStaysInstant) {
  TkxFloatAnimation* a = float_anim("Width", 50, 80, 0);
  watch(a);
  a->Start();
  EXPECT_FLOAT_EQ(rect->Width(), 80);
  EXPECT_EQ(handlers.finished, 1);
  EXPECT_FALSE(a->Running());
  EXPECT_FALSE(a->Enabled());
  EXPECT_FLOAT_EQ(a->Duration(), 0.00001f);
  EXPECT_FALSE(listed(a));
  // Later starts complete at once too; Inverse applies the start value.
  a->SetInverse(true);
  a->Start();
  EXPECT_FLOAT_EQ(rect->Width(), 50);
  EXPECT_EQ(handlers.finished, 2);
  EXPECT_FLOAT_EQ(a->Duration(), 0.00001f);
}

TEST_F(AnimationTest, WithoutSceneOrInDesignStateItCompletesAtOnce) {
  for (bool designing : {false, true}) {
    SCOPED_TRACE(designing ? "designing" : "no scene");
    TkxLayout loose;
    auto* r = new TkxRectangle();
    loose.AddObject(r);
    auto* a = new TkxFloatAnimation();
    r->AddObject(a);
    a->SetPropertyName("Height");
    a->SetStopValue(70);
    a->SetDuration(1);
    if (designing) {
      loose.SetSceneHost(&host);
      a->SetDesigning(true);
    }
    a->Start();
    EXPECT_FLOAT_EQ(r->Height(), 70);
    EXPECT_FALSE(a->Running());
    EXPECT_FALSE(listed(a));
    loose.SetSceneHost(nullptr);
  }
}

TEST_F(AnimationTest, LoopingSequences) {
  struct Case {
    const char* name;
    bool auto_reverse;
    // Value after each tick of 0.25 s over a 1 s run from 0 to 100, and Inverse after it.
    std::vector<float> values;
    std::vector<bool> inverse;
  };
  const Case cases[] = {
      // Back and forth, flipping Inverse at each end.
      {"auto-reverse",
       true,
       {25, 50, 75, 100, 75, 50, 25, 0, 25},
       {false, false, false, true, true, true, true, false, false}},
      // Wrapping: the end jumps back to the start.
      {"wrap", false, {25, 50, 75, 0, 25, 50, 75, 0, 25}, std::vector<bool>(9, false)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TkxFloatAnimation* a = float_anim("Opacity", 0, 100, 1);
    a->SetPropertyName("RotateAngle");
    a->SetLoop(true);
    a->SetAutoReverse(c.auto_reverse);
    a->Start();
    for (size_t i = 0; i < c.values.size(); ++i) {
      tick(250);
      EXPECT_FLOAT_EQ(rect->RotateAngle(), c.values[i]) << "tick " << i + 1;
      EXPECT_EQ(a->Inverse(), c.inverse[i]) << "tick " << i + 1;
      EXPECT_TRUE(a->Running());
    }
    a->StopAtCurrent();
    delete a;
  }
}

TEST_F(AnimationTest, InverseRunsFromTheEndToTheStart) {
  TkxFloatAnimation* a = float_anim("Width", 0, 100, 1);
  a->SetInverse(true);
  a->Start();
  EXPECT_FLOAT_EQ(rect->Width(), 100);
  tick(250);
  EXPECT_FLOAT_EQ(rect->Width(), 75);
  tick(800);
  EXPECT_FLOAT_EQ(rect->Width(), 0);
  EXPECT_FALSE(a->Running());
}

TEST_F(AnimationTest, DelayReadsTheStartValueWhenItHasElapsed) {
  rect->SetOpacity(0.2f);
  TkxFloatAnimation* a = float_anim("Opacity", 0, 1, 1);
  a->SetDelay(0.5f);
  a->SetStartFromCurrent(true);
  a->Start();
  EXPECT_TRUE(a->Running());
  EXPECT_FLOAT_EQ(a->DelayTime(), 0.5f);
  EXPECT_EQ(a->NormalizedTime(), 0);
  // Nothing is applied while delaying; the property moves on in the meantime.
  EXPECT_FLOAT_EQ(rect->Opacity(), 0.2f);
  rect->SetOpacity(0.6f);
  tick(300);
  EXPECT_FLOAT_EQ(rect->Opacity(), 0.6f);
  tick(300);  // the delay has elapsed: a restart reads 0.6 as the start value
  EXPECT_FLOAT_EQ(a->StartValue(), 0.6f);
  EXPECT_EQ(a->DelayTime(), 0);
  tick(500);
  EXPECT_FLOAT_EQ(rect->Opacity(), 0.8f);
  tick(500);
  EXPECT_FLOAT_EQ(rect->Opacity(), 1);
  EXPECT_FALSE(a->Running());
}

TEST_F(AnimationTest, StopAppliesTheEndStopAtCurrentKeepsTheValue) {
  struct Case {
    bool inverse;
    bool at_current;
    float expected;
  };
  const Case cases[] = {{false, false, 100}, {true, false, 0}, {false, true, 30}, {true, true, 70}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.inverse ? "inverse " : "") + (c.at_current ? "at current" : "stop"));
    TkxFloatAnimation* a = float_anim("Position.Y", 0, 100, 1);
    watch(a);
    handlers.finished = 0;
    a->SetInverse(c.inverse);
    a->Start();
    tick(300);
    if (c.at_current)
      a->StopAtCurrent();
    else
      a->Stop();
    EXPECT_FLOAT_EQ(rect->Position()->Y(), c.expected);
    EXPECT_FALSE(a->Running());
    EXPECT_FALSE(a->Enabled());
    EXPECT_FALSE(listed(a));
    EXPECT_EQ(handlers.finished, 1);
    // A second stop of an idle animation does nothing.
    a->Stop();
    EXPECT_EQ(handlers.finished, 1);
    delete a;
  }
}

TEST_F(AnimationTest, HiddenParentStopsAtTheNextTickAndPreventsStart) {
  TkxFloatAnimation* a = float_anim("Width", 0, 100, 1);
  a->Start();
  tick(250);
  rect->SetVisible(false);
  tick(250);
  // Stopped, with the end value applied.
  EXPECT_FALSE(a->Running());
  EXPECT_FLOAT_EQ(rect->Width(), 100);
  EXPECT_FALSE(listed(a));
  rect->SetWidth(5);
  a->Start();
  EXPECT_FALSE(a->Running());
  EXPECT_FLOAT_EQ(rect->Width(), 5);
}

TEST_F(AnimationTest, CaretAnimationsAdvanceOnEveryThirdTick) {
  TkxFloatAnimation* caret = float_anim("Opacity", 0, 1, 1);
  caret->SetBindingName("Caret");
  TkxFloatAnimation* other = float_anim("RotateAngle", 0, 1, 1);
  caret->Start();
  other->Start();
  for (int i = 1; i <= 6; ++i) {
    tick(100);
    EXPECT_NEAR(other->Time(), 0.1f * i, 1e-5) << "tick " << i;
    // One step's length on each third tick.
    EXPECT_NEAR(caret->Time(), 0.1f * (i / 3), 1e-5) << "tick " << i;
  }
}

TEST_F(AnimationTest, TimerOnlyStepsWhenTheClockAdvances) {
  TkxFloatAnimation* a = float_anim("Width", 0, 100, 1);
  a->Start();
  TkxAniThread& t = TkxAniThread::Acquire();
  tick(100);
  const int64_t steps = t.Steps();
  t.Step();  // same clock reading
  EXPECT_EQ(t.Steps(), steps);
  EXPECT_NEAR(a->Time(), 0.1f, 1e-6);
  EXPECT_NEAR(t.LastStep(), 0.1f, 1e-6);
}

TEST_F(AnimationTest, FreedInOnFinishOrDestroyedWhileRunning) {
  // Freed by its published handler on the tick that ends it, beside two others still running.
  TkxFloatAnimation* first = float_anim("Opacity", 1, 0, 0.5f);
  TkxFloatAnimation* doomed = float_anim("Width", 0, 100, 0.1f);
  TkxFloatAnimation* last = float_anim("Height", 0, 100, 0.5f);
  watch(doomed);
  handlers.free_on_finish = true;
  first->Start();
  doomed->Start();
  last->Start();
  tick(200);
  EXPECT_EQ(handlers.finished, 1);
  EXPECT_EQ(rect->ChildrenCount(), 2);
  EXPECT_FLOAT_EQ(rect->Width(), 100);
  EXPECT_EQ(TkxAniThread::Instance()->Animations().size(), 2u);
  // Both others went on stepping.
  EXPECT_NEAR(first->Time(), 0.2f, 1e-6);
  EXPECT_NEAR(last->Time(), 0.2f, 1e-6);
  // Destroying removes from the timer's list.
  delete first;
  EXPECT_FALSE(listed(first));
  EXPECT_TRUE(listed(last));
  // Freeing the parent takes its running animations along.
  delete rect;
  rect = nullptr;
  EXPECT_TRUE(TkxAniThread::Instance()->Animations().empty());
  tick();
}

TEST_F(AnimationTest, FreedByStopsFinishHandler) {
  TkxFloatAnimation* a = float_anim("Width", 0, 100, 1);
  watch(a);
  handlers.free_on_finish = true;
  a->Start();
  tick(100);
  a->Stop();  // a is gone after this call
  EXPECT_EQ(handlers.finished, 1);
  EXPECT_EQ(rect->ChildrenCount(), 0);
  EXPECT_FLOAT_EQ(rect->Width(), 100);
}

TEST_F(AnimationTest, PropertyPaths) {
  // A missing object segment is skipped; a missing or non-float last segment leaves all alone.
  TkxFloatAnimation* a = float_anim("Nothing.Position.Y", 0, 40, 0);
  a->Start();
  EXPECT_FLOAT_EQ(rect->Position()->Y(), 40);
  for (const char* path : {"Position.Z", "Position", "Visible", ""}) {
    SCOPED_TRACE(path);
    TkxFloatAnimation* b = float_anim(path, 0, 77, 0);
    b->Start();
    EXPECT_FLOAT_EQ(rect->Position()->X(), 10);
    EXPECT_FLOAT_EQ(rect->Position()->Y(), 40);
    EXPECT_TRUE(rect->Visible());
    delete b;
  }
  // A new path is resolved at the next start.
  a->SetPropertyName("Scale.X");
  a->SetStopValue(2);
  a->Start();
  EXPECT_FLOAT_EQ(rect->Scale()->X(), 2);
  // Moved to another parent, and the old parent freed: the target resolved on the old one is
  // forgotten, and the path resolves on the new parent.
  auto* other = new TkxRectangle();
  root->AddObject(other);
  other->AddObject(a);
  delete rect;
  rect = nullptr;
  a->SetStopValue(3);
  a->Start();
  EXPECT_FLOAT_EQ(other->Scale()->X(), 3);
}

TEST_F(AnimationTest, EnabledStartsAndStops) {
  TkxFloatAnimation* a = float_anim("Width", 0, 100, 1);
  a->SetEnabled(true);
  EXPECT_TRUE(a->Running());
  tick(500);
  a->SetEnabled(false);
  EXPECT_FALSE(a->Running());
  EXPECT_FLOAT_EQ(rect->Width(), 100);
  // In design state the value is only stored.
  a->SetDesigning(true);
  a->SetEnabled(true);
  EXPECT_FALSE(a->Running());
  EXPECT_TRUE(a->Enabled());
}

TEST_F(AnimationTest, StartAndStopByName) {
  TkxFloatAnimation* a = float_anim("Width", 0, 100, 1);
  TkxFloatAnimation* b = float_anim("Height", 0, 100, 1);
  TkxFloatAnimation* c = float_anim("Opacity", 1, 0, 1);
  a->SetName("Grow");
  b->SetName("grow2");
  c->SetName("Fade");
  rect->StartAnimation("GROW");
  EXPECT_TRUE(a->Running());
  EXPECT_FALSE(b->Running());
  EXPECT_FALSE(c->Running());
  rect->StartAnimation("fade");
  rect->StopAnimation("grow");
  EXPECT_FALSE(a->Running());
  EXPECT_TRUE(c->Running());
}

TEST_F(AnimationTest, TriggersRunForwardsAndBackwards) {
  // Conditions are read against the Boolean and enumeration properties of the instance.
  TkxFloatAnimation* hover = float_anim("Opacity", 0.5f, 1, 1);
  hover->SetTrigger("IsMouseOver=true");
  hover->SetTriggerInverse("IsMouseOver=false");
  TkxFloatAnimation* aligned = float_anim("RotateAngle", 0, 90, 0);
  aligned->SetTrigger("Align=kaLeft;Unknown=5;IsMouseOver=True");
  // A style part (locked, not hit-testing) answers its control's triggers; other children not.
  auto* part = new TkxRectangle();
  rect->AddObject(part);
  part->SetLocked(true);
  part->SetHitTest(false);
  TkxFloatAnimation* part_anim = float_anim("Width", 0, 33, 0, part);
  part_anim->SetTrigger("ismouseover=TRUE");
  auto* plain = new TkxRectangle();
  rect->AddObject(plain);
  TkxFloatAnimation* plain_anim = float_anim("Width", 0, 33, 0, plain);
  plain_anim->SetTrigger("IsMouseOver=true");

  // Entering raises the trigger of the same name.
  rect->MouseEnter();
  EXPECT_TRUE(hover->Running());
  EXPECT_FALSE(hover->Inverse());
  EXPECT_FLOAT_EQ(rect->Opacity(), 0.5f);
  // Align is kaNone: one failed condition fails the test.
  EXPECT_FLOAT_EQ(rect->RotateAngle(), 0);
  EXPECT_FLOAT_EQ(part->Width(), 33);
  EXPECT_FLOAT_EQ(plain->Width(), 0);
  tick(500);
  EXPECT_FLOAT_EQ(rect->Opacity(), 0.75f);

  // Leaving stops the trigger animations (the end value), then runs backwards from the end.
  rect->MouseLeave();
  EXPECT_TRUE(hover->Inverse());
  EXPECT_TRUE(hover->Running());
  EXPECT_FLOAT_EQ(rect->Opacity(), 1);
  tick(250);
  EXPECT_FLOAT_EQ(rect->Opacity(), 0.875f);

  // Another trigger name, or no instance, starts nothing.
  hover->StopAtCurrent();
  hover->StartTrigger(rect, "IsFocused");
  hover->StartTrigger(nullptr, "IsMouseOver");
  EXPECT_FALSE(hover->Running());

  rect->SetAlign(kaLeft);
  rect->MouseEnter();
  EXPECT_FLOAT_EQ(rect->RotateAngle(), 90);

  // Gaining and losing the focus raise "IsFocused" the same way.
  TkxFloatAnimation* focus = float_anim("Height", 0, 40, 0, part);
  focus->SetTrigger("IsFocused=true");
  focus->SetTriggerInverse("IsFocused=false");
  rect->EnterFocus();
  EXPECT_FLOAT_EQ(part->Height(), 40);
  rect->LeaveFocus();
  EXPECT_FLOAT_EQ(part->Height(), 0);
}

TEST_F(AnimationTest, StopTriggerAnimationStopsOnlyTriggeredOnes) {
  TkxFloatAnimation* triggered = float_anim("Width", 0, 100, 1);
  triggered->SetTrigger("IsMouseOver=true");
  TkxFloatAnimation* free_running = float_anim("Height", 0, 100, 1);
  triggered->Start();
  free_running->Start();
  rect->StopTriggerAnimation(rect);
  EXPECT_FALSE(triggered->Running());
  EXPECT_TRUE(free_running->Running());
}

TEST_F(AnimationTest, AnimateToFreesItsAnimationAnimateToDelayedKeepsIt) {
  rect->AnimateTo("Opacity", 0, 0.5f);
  ASSERT_EQ(rect->ChildrenCount(), 1);
  EXPECT_FALSE(rect->Children(0)->Stored());
  tick(250);
  EXPECT_FLOAT_EQ(rect->Opacity(), 0.5f);
  tick(250);
  EXPECT_FLOAT_EQ(rect->Opacity(), 0);
  EXPECT_EQ(rect->ChildrenCount(), 0);

  rect->AnimateToDelayed("Width", 150, 0.5f, 0.2f, kxAnimationOut, kxInterpolationCubic);
  ASSERT_EQ(rect->ChildrenCount(), 1);
  auto* a = dynamic_cast<TkxFloatAnimation*>(rect->Children(0));
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->Interpolation(), kxInterpolationCubic);
  EXPECT_EQ(a->AnimationType(), kxAnimationOut);
  EXPECT_FLOAT_EQ(a->Delay(), 0.2f);
  for (int i = 0; i < 30; ++i)
    tick();
  EXPECT_FLOAT_EQ(rect->Width(), 150);
  EXPECT_FALSE(a->Running());
  EXPECT_EQ(rect->ChildrenCount(), 1);
}

// The waiting helpers with no event loop drive the frame timer themselves; the clock advances
// on every reading.
class AnimationWaitTest : public AnimationTest {
 protected:
  void SetUp() override {
    AnimationTest::SetUp();
    TkxAniThread::SetClock([this] { return clock_ms += 10; });
  }
};

TEST_F(AnimationWaitTest, AnimateToAndWaitReturnsWhenTheValueHasArrived) {
  rect->AnimateToAndWait("Position.X", 90, 0.3f, kxAnimationInOut, kxInterpolationBack);
  EXPECT_FLOAT_EQ(rect->Position()->X(), 90);
  EXPECT_EQ(rect->ChildrenCount(), 0);
}

TEST_F(AnimationWaitTest, ObjectFreedDuringTheWait) {
  // Another animation's finish handler frees the waiting object mid-wait.
  TkxFloatAnimation* killer = float_anim("Opacity", 1, 0, 0.1f, root.get());
  killer->OnFinishProc = [this](TkxAnimation*) {
    delete rect;
    rect = nullptr;
  };
  killer->Start();
  TkxRectangle* waiting = rect;
  waiting->AnimateToAndWait("Width", 500, 5);
  EXPECT_EQ(rect, nullptr);
  EXPECT_EQ(root->ChildrenCount(), 1);
}

TEST_F(AnimationWaitTest, NestedWaitAndTriggerWait) {
  // A handler of the outer wait runs a second wait on the same object.
  TkxFloatAnimation* nested = float_anim("Opacity", 1, 0.5f, 0.1f, root.get());
  bool nested_done = false;
  nested->OnFinishProc = [&](TkxAnimation*) {
    rect->AnimateToAndWait("Height", 80, 0.1f);
    nested_done = true;
  };
  nested->Start();
  rect->AnimateToAndWait("Width", 200, 0.3f);
  EXPECT_TRUE(nested_done);
  EXPECT_FLOAT_EQ(rect->Width(), 200);
  EXPECT_FLOAT_EQ(rect->Height(), 80);
  EXPECT_EQ(rect->ChildrenCount(), 0);

  TkxFloatAnimation* first = float_anim("Position.X", 0, 30, 0.2f);
  first->SetTrigger("IsMouseOver=true");
  TkxFloatAnimation* second = float_anim("Position.Y", 0, 60, 0.2f);
  second->SetTrigger("IsMouseOver=true");
  rect->MouseEnter();
  rect->StartTriggerAnimationWait(rect, "IsMouseOver");
  EXPECT_FALSE(first->Running());
  EXPECT_FALSE(second->Running());
  EXPECT_FLOAT_EQ(rect->Position()->X(), 30);
  EXPECT_FLOAT_EQ(rect->Position()->Y(), 60);
}

// ---- streams ----

namespace {

const char* kAnimatedScene = R"(object Root: TkxLayout
  Width = 200.000000000000000000
  Height = 100.000000000000000000
  object Box: TkxRectangle
    Width = 20.000000000000000000
    Height = 20.000000000000000000
    object Slide: TkxFloatAnimation
      AnimationType = kxAnimationInOut
      AutoReverse = True
      Enabled = True
      Delay = 0.250000000000000000
      Duration = 2.000000000000000000
      Interpolation = kxInterpolationBounce
      Inverse = True
      HideOnFinish = True
      Loop = True
      Trigger = 'IsMouseOver=true'
      TriggerInverse = 'IsMouseOver=false'
      StartValue = 10.000000000000000000
      StartFromCurrent = True
      StopValue = 150.000000000000000000
      PropertyName = 'Position.X'
    end
  end
end
)";

}  // namespace

TEST_F(AnimationTest, StreamRoundTripKeepsEveryProperty) {
  kxAniInitialize();
  kxObjectsInitialize();
  TReader reader(ObjectTextToBinary(kAnimatedScene));
  reader.Designing = true;  // read as a copy: nothing runs
  std::unique_ptr<TComponent> read(reader.ReadRootComponent(nullptr));
  auto* layout = dynamic_cast<TkxLayout*>(read.get());
  ASSERT_NE(layout, nullptr);
  auto* a = dynamic_cast<TkxFloatAnimation*>(layout->Children(0)->Children(0));
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->Name(), "Slide");
  EXPECT_TRUE(a->Enabled());
  EXPECT_FALSE(a->Running());
  EXPECT_EQ(a->Interpolation(), kxInterpolationBounce);
  EXPECT_EQ(a->AnimationType(), kxAnimationInOut);
  EXPECT_FLOAT_EQ(a->Delay(), 0.25f);
  EXPECT_EQ(a->PropertyName(), "Position.X");
  // Written back and read again, every property of the animation survives.
  layout->SetDesigning(false);
  const std::string written = ObjectBinaryToText(WriteComponentToStream(*layout));
  const size_t at = written.find("    object Slide: TkxFloatAnimation\n");
  ASSERT_NE(at, std::string::npos) << written;
  EXPECT_EQ(written.substr(at), R"(    object Slide: TkxFloatAnimation
      AnimationType = kxAnimationInOut
      AutoReverse = True
      Enabled = True
      Delay = 0.25
      Duration = 2.0
      Interpolation = kxInterpolationBounce
      Inverse = True
      HideOnFinish = True
      Loop = True
      Trigger = 'IsMouseOver=true'
      TriggerInverse = 'IsMouseOver=false'
      StartValue = 10.0
      StartFromCurrent = True
      StopValue = 150.0
      PropertyName = 'Position.X'
    end
  end
end
)");
  TReader again(ObjectTextToBinary(written));
  again.Designing = true;
  std::unique_ptr<TComponent> reread(again.ReadRootComponent(nullptr));
  reread->SetDesigning(false);
  EXPECT_EQ(ObjectBinaryToText(WriteComponentToStream(*reread)), written);
  // Defaults are left out: a fresh animation writes nothing but its name.
  TkxLayout plain;
  auto* fresh = new TkxFloatAnimation(&plain);
  fresh->SetName("Fresh");
  plain.AddObject(fresh);
  EXPECT_EQ(ObjectBinaryToText(WriteComponentToStream(plain)).find("Duration"), std::string::npos);
}

TEST_F(AnimationTest, EnabledInAStreamStartsAfterLoading) {
  kxAniInitialize();
  kxObjectsInitialize();
  const char* text = R"(object Root: TkxLayout
  object Box: TkxRectangle
    object Grow: TkxFloatAnimation
      Enabled = True
      Duration = 1.000000000000000000
      StopValue = 150.000000000000000000
      PropertyName = 'Width'
    end
  end
end
)";
  // Loaded outside a scene: started after loading, so it completes at once.
  {
    std::unique_ptr<TComponent> read(ReadComponentFromStream(ObjectTextToBinary(text), nullptr));
    auto* box = dynamic_cast<TkxVisualObject*>(static_cast<TkxObject*>(read.get())->Children(0));
    ASSERT_NE(box, nullptr);
    EXPECT_FLOAT_EQ(box->Width(), 150);
    EXPECT_FALSE(static_cast<TkxAnimation*>(box->Children(0))->Enabled());
  }
  // Read in design state and shown in a scene afterwards: it runs on the timer.
  TReader reader(ObjectTextToBinary(text));
  reader.Designing = true;
  std::unique_ptr<TComponent> read(reader.ReadRootComponent(nullptr));
  auto* layout = static_cast<TkxLayout*>(read.get());
  auto* box = static_cast<TkxVisualObject*>(layout->Children(0));
  EXPECT_FLOAT_EQ(box->Width(), 0);
  layout->SetSceneHost(&host);
  layout->SetDesigning(false);
  StartEnabledAnimations(*layout);
  tick(500);
  EXPECT_FLOAT_EQ(box->Width(), 75);
  read.reset();
  EXPECT_TRUE(TkxAniThread::Instance()->Animations().empty());
}

TEST(AnimationUnit, RegisteredAtStartUpTimerReleasedAtShutDown) {
  kxStartup();
  TStringList names;
  GetKXObjectsByCategory("Animations", names);
  EXPECT_EQ(names.IndexOf("TkxFloatAnimation"), 0);
  EXPECT_NE(GetClass("TkxAnimation"), nullptr);
  EXPECT_EQ(TkxAniThread::Instance(), nullptr);

  NullHost host;
  TkxLayout root;
  root.SetSceneHost(&host);
  auto* a = new TkxFloatAnimation();
  root.AddObject(a);
  a->SetPropertyName("Width");
  a->SetDuration(1);
  a->Start();
  // The first start in a scene makes the timer, with its 33 ms interval.
  ASSERT_NE(TkxAniThread::Instance(), nullptr);
  EXPECT_EQ(TkxAniThread::Instance()->Interval(), 33);
  EXPECT_TRUE(TkxAniThread::Instance()->Contains(a));
  // Shut-down frees the timer; the animation still running can be freed afterwards.
  kxShutdown();
  EXPECT_EQ(TkxAniThread::Instance(), nullptr);
  delete a;
}
