// The animation engine on a replaced clock: easing curves, the run state machine (delay, loop,
// reverse, stop), the frame timer's rules, triggers, property paths, the visual object's helpers
// and animations in streams.
#include "kx/kx_scene_animation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "kx/kx_ani.h"
#include "kx/kx_objects.h"
#include "kx/kx_scene_visual.h"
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
  // Counts before the optional delete, because the sender is gone afterwards. With free_on_finish
  // set, the animation is destroyed inside its own event, so whoever raised the event must not
  // touch it again.
  void Finish(TObject* sender) {
    ++finished;
    if (free_on_finish) delete static_cast<TkxAnimation*>(sender);
  }
  void Process(TObject*) { ++processed; }
  int finished = 0;
  int processed = 0;
  bool free_on_finish = false;
};
// The events store the address of these entries, so they live at namespace scope and outlast every
// animation that watch() connects.
const TMethodEntry kFinish = tkMethod<&Handlers::Finish>("Finish");
const TMethodEntry kProcess = tkMethod<&Handlers::Process>("Process");

// Holds one rectangle in a hosted layout and drives time by hand. A test builds an animation with
// float_anim(), connects the counters with watch() if it needs them, calls Start() and then moves
// time with tick(). No real time passes, so the values can be computed in advance.
class AnimationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The clock reads the fixture's own counter through `this`, so it must be replaced again
    // before the fixture is destroyed.
    TkxAniThread::SetClock([this] { return clock_ms; });
    root = std::make_unique<TkxLayout>();
    // Without a host an animation would jump to its end in Start() and there would be no frames to
    // check.
    root->SetSceneHost(&host);
    root->SetBounds(0, 0, 400, 200);
    // The layout takes over the rectangle with AddObject, so `rect` is a plain pointer that must
    // not be deleted and dangles once root is reset.
    rect = new TkxRectangle();
    root->AddObject(rect);
    rect->SetBounds(10, 20, 50, 30);
  }
  // The order matters: the tree goes first, taking its animations with it while the timer object
  // still exists, then the timer is released, and the clock that captures this fixture goes last.
  void TearDown() override {
    root.reset();
    TkxAniThread::Release();
    TkxAniThread::SetClock(nullptr);
  }
  // One timer tick `ms` milliseconds after the last.
  void tick(int ms = 33) {
    // Time moves before the step, so the step already sees the new time; the other way round each
    // frame would lag one tick behind.
    clock_ms += ms;
    TkxAniThread::Acquire().Step();
  }
  // Builds an animation but doesn't start it, so a test can still set the curve, the form or the
  // events. The animation belongs to `parent`, or to `rect` when that is null. `path` is resolved
  // against that parent, and `duration` is in seconds while tick() takes milliseconds.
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
  // A timer that doesn't exist counts as an empty list; the null check has to come first.
  bool listed(const TkxAnimation* a) const {
    return TkxAniThread::Instance() && TkxAniThread::Instance()->Contains(a);
  }

  int64_t clock_ms = 1000;
  NullHost host;
  Handlers handlers;
  std::unique_ptr<TkxLayout> root;
  TkxRectangle* rect = nullptr;
};

// Expected curve values at two fractions of the duration, one in each half, so that both branches
// of the InOut forms are reached. For the quadratic InOut form, 0.25 gives 2 * 0.25² = 0.125 and
// 0.6 gives 1 - 2 * 0.4² = 0.68.
struct EasingCase {
  TkxInterpolationType interpolation;
  TkxAnimationType type;
  double at_quarter;  // E at t = 0.25
  double at_60;       // E at t = 0.6
};

// Values computed from the curves' textbook formulas, independently of the mirrored table.
const EasingCase kEasingCases[] = {
    {kxInterpolationLinear, kxAnimationIn, 0.25, 0.6},
    {kxInterpolationLinear, kxAnimationOut, 0.25, 0.6},
    {kxInterpolationLinear, kxAnimationInOut, 0.25, 0.6},
    {kxInterpolationQuadratic, kxAnimationIn, 0.0625, 0.36},
    {kxInterpolationQuadratic, kxAnimationOut, 0.4375, 0.84},
    {kxInterpolationQuadratic, kxAnimationInOut, 0.125, 0.68},
    {kxInterpolationCubic, kxAnimationIn, 0.015625, 0.216},
    {kxInterpolationCubic, kxAnimationOut, 0.578125, 0.936},
    {kxInterpolationCubic, kxAnimationInOut, 0.0625, 0.744},
    {kxInterpolationQuartic, kxAnimationIn, 0.00390625, 0.1296},
    {kxInterpolationQuartic, kxAnimationOut, 0.68359375, 0.9744},
    {kxInterpolationQuartic, kxAnimationInOut, 0.03125, 0.7952},
    {kxInterpolationQuintic, kxAnimationIn, 0.0009765625, 0.07776},
    {kxInterpolationQuintic, kxAnimationOut, 0.762695312, 0.98976},
    {kxInterpolationQuintic, kxAnimationInOut, 0.015625, 0.83616},
    {kxInterpolationSinusoidal, kxAnimationIn, 0.0761204675, 0.412214748},
    {kxInterpolationSinusoidal, kxAnimationOut, 0.382683432, 0.809016994},
    {kxInterpolationSinusoidal, kxAnimationInOut, 0.146446609, 0.654508497},
    {kxInterpolationExponential, kxAnimationIn, 0.00552427173, 0.0625},
    {kxInterpolationExponential, kxAnimationOut, 0.823223305, 0.984375},
    {kxInterpolationExponential, kxAnimationInOut, 0.015625, 0.875},
    {kxInterpolationCircular, kxAnimationIn, 0.0317541634, 0.2},
    {kxInterpolationCircular, kxAnimationOut, 0.661437828, 0.916515139},
    {kxInterpolationCircular, kxAnimationInOut, 0.0669872981, 0.8},
    {kxInterpolationElastic, kxAnimationIn, -0.00552427173, -0.03125},
    {kxInterpolationElastic, kxAnimationOut, 0.911611652, 0.984375},
    {kxInterpolationElastic, kxAnimationInOut, 0.0119694444, 1.11746158},
    {kxInterpolationBack, kxAnimationIn, -0.0641365625, -0.02902752},
    {kxInterpolationBack, kxAnimationOut, 0.817409688, 1.09935168},
    {kxInterpolationBack, kxAnimationInOut, -0.0996818437, 0.910074208},
    {kxInterpolationBounce, kxAnimationIn, 0.02734375, 0.09},
    {kxInterpolationBounce, kxAnimationOut, 0.47265625, 0.7725},
    {kxInterpolationBounce, kxAnimationInOut, 0.1171875, 0.65125},
};

}  // namespace

TEST(AnimationEasing, EveryCurveInEveryForm) {
  // 11 curves in 3 forms each; a row dropped from the table fails here instead of going untested.
  ASSERT_EQ(std::size(kEasingCases), 33u);
  for (const EasingCase& c : kEasingCases) {
    SCOPED_TRACE(std::string(kxInterpolationTypeInfo.NameOf(c.interpolation)) + " " +
                 kxAnimationTypeInfo.NameOf(c.type));
    // A duration of 2 s: the elastic period is a fraction of the duration, which must cancel.
    EXPECT_NEAR(InterpolateValue(c.interpolation, c.type, 0, 2), 0, 1e-12);
    // The ends are checked far more tightly than the inner points, whose table values are rounded
    // to about nine digits.
    EXPECT_NEAR(InterpolateValue(c.interpolation, c.type, 2, 2), 1, 1e-12);
    // Times are passed in seconds, not as fractions: 0.5 of 2 s is 0.25, and 1.2 of 2 s below is
    // 0.6.
    EXPECT_NEAR(InterpolateValue(c.interpolation, c.type, 0.5, 2), c.at_quarter, 1e-8);
    EXPECT_NEAR(InterpolateValue(c.interpolation, c.type, 1.2, 2), c.at_60, 1e-8);
  }
  // The third bounce segment begins at 2 / 2.75 = 0.7272...: 0.73 lies inside it.
  EXPECT_NEAR(InterpolateValue(kxInterpolationBounce, kxAnimationOut, 0.73, 1),
              7.5625 * std::pow(0.73 - 2.25 / 2.75, 2) + 0.9375, 1e-12);
}

TEST(AnimationEasing, NamesAndDefaults) {
  EXPECT_STREQ(kxInterpolationTypeInfo.NameOf(kxInterpolationBounce), "kxInterpolationBounce");
  EXPECT_EQ(kxInterpolationTypeInfo.ValueOf("kxInterpolationElastic"), kxInterpolationElastic);
  EXPECT_STREQ(kxAnimationTypeInfo.NameOf(kxAnimationInOut), "kxAnimationInOut");
  TkxFloatAnimation a;
  EXPECT_FLOAT_EQ(a.Duration(), 0.2f);
  EXPECT_EQ(a.AnimationType(), kxAnimationIn);
  EXPECT_EQ(a.Interpolation(), kxInterpolationLinear);
  // Every published name is in the table with its kind.
  const std::pair<const char*, TPropKind> rows[] = {
      {"AnimationType", TPropKind::Enum},
      {"AutoReverse", TPropKind::Boolean},
      {"Enabled", TPropKind::Boolean},
      {"Delay", TPropKind::Float},
      {"Duration", TPropKind::Float},
      {"Interpolation", TPropKind::Enum},
      {"Inverse", TPropKind::Boolean},
      {"HideOnFinish", TPropKind::Boolean},
      {"Loop", TPropKind::Boolean},
      {"Trigger", TPropKind::String},
      {"TriggerInverse", TPropKind::String},
      {"OnProcess", TPropKind::Event},
      {"OnFinish", TPropKind::Event},
      {"StartValue", TPropKind::Float},
      {"StartFromCurrent", TPropKind::Boolean},
      {"StopValue", TPropKind::Float},
      {"PropertyName", TPropKind::String},
  };
  for (const auto& [name, kind] : rows) {
    SCOPED_TRACE(name);
    // The lookup goes by the published name. A missing one ends the test here, since the kind
    // can't be read through null.
    const TPropInfo* p = FindPropInfo(a, name);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->Kind, kind);
  }
}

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
  // Nine ticks reach 9 * 33 = 297 ms, just short of the 300 ms duration, so the last value in this
  // loop is about 199 and the run is still going.
  for (int i = 1; i <= 9; ++i) {
    tick();
    EXPECT_NEAR(rect->Position()->X(), 100 + 100 * (i * 0.033f) / 0.3f, 1e-3) << "tick " << i;
  }
  EXPECT_EQ(handlers.finished, 0);
  // 330 ms is past the end: X stops at exactly 200 rather than running on to 210, and the
  // animation leaves the timer's list.
  tick();
  EXPECT_FLOAT_EQ(rect->Position()->X(), 200);
  EXPECT_FALSE(a->Running());
  EXPECT_FALSE(listed(a));
  EXPECT_EQ(handlers.finished, 1);
  // The frame shown by Start() and the ten ticks together raise OnProcess ten times, not eleven.
  EXPECT_EQ(handlers.processed, 10);
  // Enabled keeps its value when a run ends by itself.
  EXPECT_TRUE(a->Enabled());
}

TEST_F(AnimationTest, EasedValueIsTheCurveRoundedToSingle) {
  TkxFloatAnimation* a = float_anim("Opacity", 0, 1, 1);
  a->SetInterpolation(kxInterpolationQuadratic);
  a->SetAnimationType(kxAnimationOut);
  a->Start();
  // 250 ms of a 1 s run is t = 0.25, and the quadratic Out form gives 1 - 0.75² = 0.4375.
  tick(250);
  // NormalizedTime() returns the eased value, not the raw 0.25. The exact comparison works because
  // 0.4375 has an exact single-precision form.
  EXPECT_EQ(a->NormalizedTime(), static_cast<float>(0.4375));
  EXPECT_FLOAT_EQ(rect->Opacity(), 0.4375f);
}

TEST_F(AnimationTest, ZeroDurationCompletesAtOnceAndStaysInstant) {
  TkxFloatAnimation* a = float_anim("Width", 50, 80, 0);
  watch(a);
  a->Start();
  // No tick has happened: the end value is applied and OnFinish raised inside Start() itself.
  EXPECT_FLOAT_EQ(rect->Width(), 80);
  EXPECT_EQ(handlers.finished, 1);
  EXPECT_FALSE(a->Running());
  // Unlike a timed run that ends by itself, an instant one leaves Enabled off.
  EXPECT_FALSE(a->Enabled());
  // The zero has been replaced by a tiny positive duration, which the second Start() below must
  // still treat as instant.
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
  // The first pass has no host at all; the second has one, but the animation is marked as
  // designing. Either condition alone is enough to skip the timed run.
  for (bool designing : {false, true}) {
    SCOPED_TRACE(designing ? "designing" : "no scene");
    TkxLayout loose;
    auto* r = new TkxRectangle();
    loose.AddObject(r);
    auto* a = new TkxFloatAnimation();
    r->AddObject(a);
    a->SetPropertyName("Height");
    a->SetStopValue(70);
    // A full second, so reaching 70 without a tick can't be the result of a short duration.
    a->SetDuration(1);
    if (designing) {
      loose.SetSceneHost(&host);
      a->SetDesigning(true);
    }
    a->Start();
    EXPECT_FLOAT_EQ(r->Height(), 70);
    EXPECT_FALSE(a->Running());
    EXPECT_FALSE(listed(a));
    // Detaches the tree from the fixture's host before `loose` and its children are destroyed at
    // the end of the pass; in the first pass the host is already null.
    loose.SetSceneHost(nullptr);
  }
}
