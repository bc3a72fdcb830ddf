// The animation classes beyond the float animation, each run through Start and frame-timer ticks
// on a clock stepped by hand: colour, gradient, rectangle, bitmap, strip, key-frame, path and
// path-switch animations; unresolved properties; a colour key animation through a text stream.
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "kx/animation/kx_ani_bitmap.h"
#include "kx/animation/kx_ani_color.h"
#include "kx/animation/kx_ani_gradient.h"
#include "kx/animation/kx_ani_keys.h"
#include "kx/animation/kx_ani_path.h"
#include "kx/animation/kx_ani_rect.h"
#include "kx/core/kx_scene_encodings.h"
#include "kx/kx_startup.h"
#include "kx/kx_units_p.h"
#include "kx/scene/kx_scene_bitmap_object.h"
#include "kx/shapes/kx_objects.h"
#include "tk/tk_classes_filer.h"
#include "tk/tk_classes_text.h"

namespace {

// A scene object with the property shapes no shipped class has yet: a colour held as an
// integer, a free text and a published gradient.
class TTestTarget : public TkxVisualObject {
 public:
  // The class info below takes this table's address; the animations look their property names up
  // in it.
  static const TkxPropertyTable Properties;
  TK_CLASS_INFO()
  using TkxVisualObject::TkxVisualObject;
  // Hands out the member itself, so an animation changes the gradient in place; the object keeps
  // ownership and callers must not free the result.
  TkxGradient* Gradient() { return &gradient_; }

  int64_t Tint = 0;
  std::string Caption;

 private:
  TkxGradient gradient_;
};

// Links to the parent's table, so inherited names such as Width, Position and Margins resolve on
// this class too. Tint and Caption pass their member twice, for reading and for writing; Gradient
// has just a getter, because its contents are changed through the returned object.
const TkxPropertyTable TTestTarget::Properties{
    &TkxVisualObject::Properties,
    {
        tkInteger("Tint", &TTestTarget::Tint, &TTestTarget::Tint),
        tkString("Caption", &TTestTarget::Caption, &TTestTarget::Caption),
        tkObject("Gradient", &TTestTarget::Gradient),
    }};
const TClassInfo TTestTarget::Class =
    tkClass<TTestTarget>("TTestTarget", &TkxVisualObject::Class, &Properties);

// Both notifications are ignored. The tests need a host to be present, not to paint: without one,
// Start would finish the run at once and no tick could be observed.
class NullHost : public TkxSceneHost {
 public:
  void InvalidateRect(const TkxRectF&) override {}
  void ObjectRemoved(TkxVisualObject*) override {}
};

// A scene root shown by a host (so animations run on the timer instead of completing at once),
// and the frame timer's clock under the test's control.
class AniClassesTest : public ::testing::Test {
 protected:
  // The clock callback captures this fixture and reads now_ms_ on every call, so changing that
  // field is enough to move time. The host must be set before an animation starts.
  void SetUp() override {
    TkxAniThread::SetClock([this] { return now_ms_; });
    root_.SetSceneHost(&host_);
  }
  // The order matters. Deleting the children first takes animations that are still running out of
  // the timer, then the timer goes, and last the clock callback, which points into this fixture
  // and must not outlive it.
  void TearDown() override {
    root_.DeleteChildren();
    TkxAniThread::Release();
    TkxAniThread::SetClock(nullptr);
  }

  // A new object of class T as the last child of `parent`.
  template <class T>
  T* Add(TkxObject& parent) {
    // The test keeps a plain pointer and never deletes it; the object goes with its parent when
    // TearDown empties the root.
    auto* obj = new T(&root_);
    parent.AddObject(obj);
    return obj;
  }
  template <class T>
  T* AddAnimation(TkxObject& parent, const char* property) {
    T* a = Add<T>(parent);
    // With a run of one second, a tick of 250 ms is a quarter of the run, which keeps the expected
    // values easy to work out.
    a->SetDuration(1);
    // The check is made at compile time, so classes without a property name can use this helper as
    // well; the path animation tests pass nullptr, which is then never read.
    if constexpr (std::is_base_of_v<TkxPropertyAnimation, T>) a->SetPropertyName(property);
    return a;
  }
  // Moves the clock on by `ms` and runs one timer tick.
  void Tick(int64_t ms) {
    // The clock moves before the step because the timer works out the elapsed time from it. Until
    // a first animation has started in a scene there may be no timer, and then just the clock
    // moves.
    now_ms_ += ms;
    if (TkxAniThread* timer = TkxAniThread::Instance()) timer->Step();
  }

  // Declared before root_, so it is destroyed after it: the root holds a pointer to this host
  // until the end.
  NullHost host_;
  TkxVisualObject root_;
  int64_t now_ms_ = 1000;
};

// Runs the same black to white animation on an integer and on a string property, then a
// sub-object's colour through a dotted path.
TEST_F(AniClassesTest, ColorAnimationReachesColourTextIntegerAndStringProperties) {
  struct Row {
    const char* property;
    // Brings either storage form back to a TkxColor, so one set of checks serves both rows.
    std::function<TkxColor(TTestTarget&)> read;
  };
  const Row rows[] = {
      {"Tint", [](TTestTarget& t) { return static_cast<TkxColor>(t.Tint); }},
      {"Caption", [](TTestTarget& t) { return TextToColor(t.Caption); }},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.property);
    auto* target = Add<TTestTarget>(root_);
    auto* a = AddAnimation<TkxColorAnimation>(*target, r.property);
    a->SetStartValueText("#FF000000");
    a->SetStopValueText("#FFFFFFFF");
    a->Start();
    EXPECT_EQ(r.read(*target), 0xFF000000u);  // the first frame shows at once
    Tick(500);
    EXPECT_EQ(r.read(*target), 0xFF7F7F7Fu);  // 127.5 truncates
    // 1100 ms in total is past the one second run, so the time is held at the end and the stop
    // colour is reached exactly.
    Tick(600);
    EXPECT_FALSE(a->Running());
    EXPECT_EQ(r.read(*target), 0xFFFFFFFFu);
  }
  // A colour property of a sub-object, through the path; the stored text is "#AARRGGBB".
  auto* rect = Add<TkxRectangle>(root_);
  auto* a = AddAnimation<TkxColorAnimation>(*rect, "Fill.Color");
  a->SetStartValueText("#80FF0000");
  a->SetStopValueText("blue");
  a->Start();
  Tick(250);
  // A quarter of the way from 80FF0000 to opaque blue, with every step truncated: alpha 128 + 31 =
  // 9F, red 255 - 63 = C0, green stays 0, blue 0 + 63 = 3F.
  EXPECT_EQ(rect->Fill()->ColorText(), "#9FC0003F");
}

TEST_F(AniClassesTest, StartFromCurrentReadsTheColourWhenTheDelayHasElapsed) {
  auto* rect = Add<TkxRectangle>(root_);
  rect->Fill()->SetColor(0xFF000000);
  auto* a = AddAnimation<TkxColorAnimation>(*rect, "Fill.Color");
  a->SetStartValueText("#FFFF0000");
  a->SetStopValueText("#FFFFFFFF");
  // The red start value set above must lose against the property's own colour.
  a->SetStartFromCurrent(true);
  a->SetDelay(0.5f);
  a->Start();
  rect->Fill()->SetColor(0xFF0000FF);  // changed while the delay runs
  // 300 ms is still inside the 500 ms delay, so nothing may be written and the blue set from
  // outside stays.
  Tick(300);
  EXPECT_EQ(rect->Fill()->Color(), 0xFF0000FFu);
  Tick(300);  // the delay ends: the start value is read now
  EXPECT_EQ(a->StartValue(), 0xFF0000FFu);
  Tick(500);
  // Half-way from blue to white. The 100 ms by which the last tick overran the delay are not added
  // to the run: with them the time would be 0.6, and red and green would be 99 instead of 7F.
  EXPECT_EQ(rect->Fill()->Color(), 0xFF7F7FFFu);
}

TEST_F(AniClassesTest, GradientAnimationMovesBrushStopsAndGradientPointsPointByPoint) {
  const TkxGradientStop from[] = {{0, 0xFF000000}, {1, 0xFF0000FF}};
  const TkxGradientStop to[] = {{0.5f, 0xFFFFFFFF}, {1, 0xFFFF0000}};
  // Expected values at half time: the first offset goes from 0 to 0.5, so 0.25, and black to white
  // gives 7F. In the second stop red rises by 127 to 7F while blue falls by 127 to 80.
  auto check_half = [](const std::vector<TkxGradientStop>& stops) {
    // Guards the indexing below. A failed ASSERT leaves the lambda, not the test that called it.
    ASSERT_EQ(stops.size(), 2u);
    EXPECT_FLOAT_EQ(stops[0].Offset, 0.25f);
    EXPECT_EQ(stops[0].Color, 0xFF7F7F7Fu);
    EXPECT_FLOAT_EQ(stops[1].Offset, 1);
    EXPECT_EQ(stops[1].Color, 0xFF7F0080u);
  };

  auto* rect = Add<TkxRectangle>(root_);
  // The brush is made a gradient first; the check after the tick shows that writing the stops
  // leaves its kind unchanged.
  rect->Fill()->SetKind(static_cast<int>(TkxBrushKind::kxBrushGradient));
  auto* on_brush = AddAnimation<TkxGradientAnimation>(*rect, "Fill");
  on_brush->StartValue()->SetStops(from);
  on_brush->StopValue()->SetStops(to);
  on_brush->Start();
  Tick(500);
  check_half(rect->Fill()->Data().Stops);
  EXPECT_EQ(rect->Fill()->Data().Kind, TkxBrushKind::kxBrushGradient);
  // Keeps the half-way stops in the brush for the last part of the test. Left running, this
  // animation would reach its end on the next 500 ms tick and overwrite them.
  on_brush->StopAtCurrent();

  auto* target = Add<TTestTarget>(root_);
  auto* on_gradient = AddAnimation<TkxGradientAnimation>(*target, "Gradient");
  on_gradient->StartValue()->SetStops(from);
  on_gradient->StopValue()->SetStops(to);
  on_gradient->Start();
  Tick(500);
  check_half(target->Gradient()->Stops());

  // From the current stops of the brush (now the half-way ones) to the stop value.
  auto* again = AddAnimation<TkxGradientAnimation>(*rect, "Fill");
  again->StopValue()->SetStops(to);
  again->SetStartFromCurrent(true);
  again->Start();
  // With no delay the current stops are read inside Start, so the start value can be checked
  // before any tick.
  EXPECT_FLOAT_EQ(again->StartValue()->Stops()[0].Offset, 0.25f);
  Tick(1000);
  EXPECT_FLOAT_EQ(rect->Fill()->Data().Stops[0].Offset, 0.5f);
}

TEST_F(AniClassesTest, RectAnimationMovesBoundsSideBySide) {
  auto* rect = Add<TkxRectangle>(root_);
  rect->Padding()->SetRect({2, 2, 2, 2});
  auto* a = AddAnimation<TkxRectAnimation>(*rect, "Margins");
  // The start value is left at its default of four zeros, so half-way gives 5, 10, 15, 20.
  a->StopValue()->SetRect({10, 20, 30, 40});
  a->Start();
  Tick(500);
  EXPECT_EQ(rect->Margins()->Rect(), (TkxRectF{5, 10, 15, 20}));
  // Stop jumps to the stop value, unlike StopAtCurrent, which would leave the half-way margins.
  a->Stop();
  EXPECT_EQ(rect->Margins()->Rect(), (TkxRectF{10, 20, 30, 40}));

  auto* from_current = AddAnimation<TkxRectAnimation>(*rect, "Padding");
  from_current->SetStartFromCurrent(true);
  from_current->StopValue()->SetRect({4, 6, 8, 10});
  from_current->Start();
  Tick(500);
  // From the padding of 2 on all sides, half-way to each target: 2 to 4 gives 3, 2 to 6 gives 4, 2
  // to 8 gives 5 and 2 to 10 gives 6.
  EXPECT_EQ(rect->Padding()->Rect(), (TkxRectF{3, 4, 5, 6}));
}

TEST_F(AniClassesTest, BitmapAnimationCrossFadesIntoImageAndBitmapObjectProperties) {
  struct Row {
    const char* name;
    // Creates the object, reports it through the reference parameter as the animation's parent,
    // and returns the bitmap that the animation is to fill.
    std::function<TkxBitmap&(TkxObject*&)> make;
  };
  const Row rows[] = {
      {"image",
       [this](TkxObject*& parent) -> TkxBitmap& {
         auto* image = Add<TkxImage>(root_);
         parent = image;
         return *image->Bitmap();
       }},
      {"bitmap object",
       [this](TkxObject*& parent) -> TkxBitmap& {
         auto* object = Add<TkxBitmapObject>(root_);
         parent = object;
         return *object->Bitmap();
       }},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    TkxObject* parent = nullptr;
    TkxBitmap& shown = r.make(parent);
    auto* a = AddAnimation<TkxBitmapAnimation>(*parent, "Bitmap");
    a->StartValue()->SetSize(2, 2);
    a->StartValue()->Clear(0xFFFF0000);
    a->StopValue()->SetSize(2, 2);
    a->StopValue()->Clear(0xFF0000FF);
    a->Start();
    // The target bitmap was never sized here; it takes its size from the first frame. Checking the
    // width first guards the pixel access below.
    ASSERT_EQ(shown.Width(), 2);
    EXPECT_EQ(shown.Bits()[3], 0xFFFF0000u);
    Tick(500);
    // Equal parts of red and blue. The mix rounds 127.5 up to 80 here, whereas the colour
    // animations truncate it to 7F.
    EXPECT_EQ(shown.Bits()[3], 0xFF800080u);
    Tick(600);
    EXPECT_EQ(shown.Bits()[0], 0xFF0000FFu);
  }
}

TEST_F(AniClassesTest, BitmapListAnimationShowsTheFramesOfAStripInTurn) {
  auto* image = Add<TkxImage>(root_);
  auto* a = AddAnimation<TkxBitmapListAnimation>(*image, "Bitmap");
  EXPECT_EQ(a->AnimationCount(), 1);
  // The colours differ in their lowest byte, so a single pixel tells which frame is shown. In the
  // strip of 8 x 3 pixels each of them fills two columns.
  const TkxColor frames[] = {0xFF000001, 0xFF000002, 0xFF000003, 0xFF000004};
  a->AnimationBitmap()->SetSize(8, 3);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 8; ++x)
      a->AnimationBitmap()->ScanLine(y)[x] = frames[x / 2];

  // One frame (the default): the whole strip.
  a->Start();
  EXPECT_EQ(image->Bitmap()->Width(), 8);
  a->Stop();

  a->SetAnimationCount(4);
  a->Start();
  struct Row {
    int64_t ms;  // clock step before the check
    int frame;
  };
  // The last step passes the end, where the run stops at exactly its duration.
  const Row rows[] = {{0, 0}, {330, 0}, {10, 1}, {330, 2}, {329, 2}, {10, 3}};
  // The clock stands at 0, 330, 340, 670, 999 and 1009 ms. The frame is the time multiplied by 3
  // (count minus one), truncated: 0.99 gives 0, 1.02 gives 1, 2.01 and 2.997 give 2. Frame 3
  // therefore appears just at the very end.
  for (const Row& r : rows) {
    SCOPED_TRACE(r.frame);
    // The first row moves the clock by nothing, and the timer does not step on an unchanged clock,
    // so that row checks the frame Start itself put up.
    Tick(r.ms);
    ASSERT_EQ(image->Bitmap()->Width(), 2);
    ASSERT_EQ(image->Bitmap()->Height(), 3);
    // The bottom right pixel of the 2 x 3 frame, which proves that the last row and column were
    // copied too.
    EXPECT_EQ(image->Bitmap()->ScanLine(2)[1], frames[r.frame]);
  }
}

TEST_F(AniClassesTest, FloatKeyAnimationInterpolatesBetweenTheEnclosingKeys) {
  auto* rect = Add<TkxRectangle>(root_);
  auto* a = AddAnimation<TkxFloatKeyAnimation>(*rect, "Position.X");
  const float keys[][2] = {{0, 0}, {0.5f, 100}, {1, 50}};
  for (const auto& k : keys) {
    auto* key = static_cast<TkxFloatKey*>(a->Keys()->Add());
    key->SetKey(k[0]);
    key->SetValue(k[1]);
  }
  a->Start();
  const std::pair<int64_t, float> steps[] = {{250, 50}, {250, 100}, {250, 75}, {250, 50}};
  // The checks fall at 0.25, 0.5, 0.75 and 1: half-way from 0 to 100, on the middle key, half-way
  // from 100 down to 50, and on the last key.
  for (const auto& [ms, want] : steps) {
    Tick(ms);
    EXPECT_FLOAT_EQ(rect->Position()->X(), want) << now_ms_;
  }

  // StartFromCurrent gives the first key the property's current value.
  a->SetStartFromCurrent(true);
  rect->Position()->SetX(20);
  a->Start();
  // Start overwrites the value stored in the first key, so the key list itself is changed, not a
  // copy for this run.
  EXPECT_FLOAT_EQ(a->Key(0)->Value(), 20);
  Tick(250);
  // Half-way from the new first value 20 to the middle key's 100.
  EXPECT_FLOAT_EQ(rect->Position()->X(), 60);
}

TEST_F(AniClassesTest, KeyAnimationsLeaveThePropertyAloneWithoutAUsablePair) {
  struct Row {
    const char* name;
    std::vector<float> keys;
  };
  const Row rows[] = {
      {"no keys", {}},
      {"keys after the time", {0.5f, 1}},
      {"the enclosing keys share a position", {0.25f, 0.25f, 1}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    auto* rect = Add<TkxRectangle>(root_);
    rect->Position()->SetX(7);
    rect->Fill()->SetColor(0xFF123456);
    auto* floats = AddAnimation<TkxFloatKeyAnimation>(*rect, "Position.X");
    auto* colors = AddAnimation<TkxColorKeyAnimation>(*rect, "Fill.Color");
    for (float k : r.keys) {
      static_cast<TkxFloatKey*>(floats->Keys()->Add())->SetKey(k);
      static_cast<TkxColorKey*>(colors->Keys()->Add())->SetKey(k);
    }
    floats->Start();
    colors->Start();
    // At 0.25 the second row's first key still lies ahead. In the third row the first two keys
    // enclose the time but have no distance between them, and the search does not go on to the
    // pair 0.25 and 1.
    Tick(250);
    EXPECT_FLOAT_EQ(rect->Position()->X(), 7);
    EXPECT_EQ(rect->Fill()->Color(), 0xFF123456u);
  }
}

TEST_F(AniClassesTest, KeysAreClampedToTheRun) {
  TkxFloatKey key;
  const std::pair<float, float> rows[] = {
      {0.3f, 0.3f}, {1.5f, 1}, {-2, 0}, {std::numeric_limits<float>::quiet_NaN(), 0}};
  // Values outside 0 to 1 move to the nearer end, and a value that is not a number becomes 0, so a
  // key's position is usable in comparisons.
  for (const auto& [set, want] : rows) {
    key.SetKey(set);
    EXPECT_EQ(key.Key(), want) << set;
  }
}

TEST_F(AniClassesTest, ColorKeyAnimationTruncatesChannelsBetweenKeys) {
  auto* rect = Add<TkxRectangle>(root_);
  auto* a = AddAnimation<TkxColorKeyAnimation>(*rect, "Fill.Color");
  const std::pair<float, const char*> keys[] = {{0, "#FF000000"}, {0.5f, "#FFFFFFFF"}, {1, "red"}};
  for (const auto& [k, v] : keys) {
    auto* key = static_cast<TkxColorKey*>(a->Keys()->Add());
    key->SetKey(k);
    key->SetValueText(v);
  }
  a->Start();
  Tick(250);
  // Time 0.25 is half-way between the keys at 0 and 0.5: the fraction counts within the pair, not
  // within the whole run.
  EXPECT_EQ(rect->Fill()->Color(), 0xFF7F7F7Fu);
  Tick(500);
  // White to red: green and blue fall by trunc(0.5 * -255) = -127, to 128.
  EXPECT_EQ(rect->Fill()->Color(), 0xFFFF8080u);
}

TEST_F(AniClassesTest, PathAnimationWalksItsParentAlongThePathAndTurnsIt) {
  auto* rect = Add<TkxRectangle>(root_);
  rect->SetRotateAngle(10);
  auto* a = AddAnimation<TkxPathAnimation>(*rect, nullptr);
  // Two legs of 100 each, so the path is 200 long and the run covers it by distance: 0.25 gives 50
  // along the first leg, 0.75 gives 150, which is 50 down the second.
  a->SetPath("M 0 0 L 100 0 L 100 100");
  a->Start();
  Tick(250);
  EXPECT_EQ(rect->Position()->Point(), (TkxPointF{50, 0}));
  EXPECT_FLOAT_EQ(rect->RotateAngle(), 10);  // without Rotate the angle stays
  a->SetRotate(true);
  Tick(500);
  EXPECT_EQ(rect->Position()->Point(), (TkxPointF{100, 50}));
  // The downward heading of 90 degrees replaces the earlier angle of 10 and is not added to it.
  // Rotate was switched on in mid-run and took effect at the next tick.
  EXPECT_FLOAT_EQ(rect->RotateAngle(), 90);
  // Leaves the rectangle at 100, 50. Otherwise the next tick would move it on and hide whether the
  // broken path had any effect.
  a->StopAtCurrent();

  // A path that does not parse moves nothing.
  auto* broken = AddAnimation<TkxPathAnimation>(*rect, nullptr);
  // The Q command lacks most of its coordinates, so parsing fails.
  broken->SetPath("M 0 0 Q 1");
  broken->Start();
  Tick(100);
  EXPECT_EQ(rect->Position()->Point(), (TkxPointF{100, 50}));
}

TEST_F(AniClassesTest, PathSwitcherShowsPathTrueFromTheMiddleOfAForwardRun) {
  const std::string off = "M 0 0 L 1 1", on = "M 0 0 L 2 2";
  auto* path = Add<TkxPath>(root_);
  auto* a = AddAnimation<TkxPathSwitcher>(*path, "Data");
  a->SetPathFalse(off);
  a->SetPathTrue(on);
  a->Start();
  EXPECT_EQ(path->PathText(), off);
  Tick(400);
  EXPECT_EQ(path->PathText(), off);
  // The run is now at 0.6. The switch lies at the middle, between the checks at 0.4 and 0.6.
  Tick(200);
  EXPECT_EQ(path->PathText(), on);
  Tick(500);
  EXPECT_FALSE(a->Running());
  EXPECT_EQ(path->PathText(), on);

  // Backwards (as a TriggerInverse runs it) it starts at PathTrue and ends at PathFalse.
  a->SetInverse(true);
  a->Start();
  EXPECT_EQ(path->PathText(), on);
  a->Stop();
  EXPECT_EQ(path->PathText(), off);

  // A run that completes at once shows the end it runs to.
  a->SetInverse(false);
  // No tick follows: a duration of zero completes inside Start.
  a->SetDuration(0);
  a->Start();
  EXPECT_EQ(path->PathText(), on);
}

TEST_F(AniClassesTest, AnUnresolvedPropertyNameMakesEveryClassDoNothing) {
  struct Row {
    std::function<TkxPropertyAnimation*(TkxObject&)> make;
    const char* wrong_kind;  // a property this class cannot write
  };
  // The tag carries a class as an ordinary argument, so one generic lambda can build the factory
  // for every row. The returned function captures the fixture in order to reach AddAnimation.
  auto make = [this](auto tag) {
    using T = typename decltype(tag)::type;
    return
        [this](TkxObject& parent) -> TkxPropertyAnimation* { return AddAnimation<T>(parent, ""); };
  };
  const Row rows[] = {
      {make(std::type_identity<TkxColorAnimation>{}), "Width"},
      {make(std::type_identity<TkxGradientAnimation>{}), "Position"},
      {make(std::type_identity<TkxRectAnimation>{}), "Position"},
      {make(std::type_identity<TkxBitmapAnimation>{}), "Margins"},
      {make(std::type_identity<TkxBitmapListAnimation>{}), "Position"},
      {make(std::type_identity<TkxColorKeyAnimation>{}), "Width"},
      {make(std::type_identity<TkxFloatKeyAnimation>{}), "Position"},
      {make(std::type_identity<TkxPathSwitcher>{}), "Width"},
  };
  auto* target = Add<TTestTarget>(root_);
  // Values unlike the defaults, so that a stray write of zeros would show up in the checks below.
  target->SetWidth(3);
  target->Margins()->SetRect({1, 2, 3, 4});
  for (const Row& r : rows) {
    // Names of nothing, a missing last segment behind a real object, and a property of a kind
    // the class does not write.
    for (const char* name : {"", "Nope", "Nope.Nope", "Position.Nope", r.wrong_kind}) {
      TkxPropertyAnimation* a = r.make(*target);
      SCOPED_TRACE(::testing::Message() << a->ClassName() << " on '" << name << "'");
      a->SetPropertyName(name);
      // Keys that would change something if the property were reached.
      if (auto* k = dynamic_cast<TkxKeyAnimation*>(a)) {
        // The two keys enclose the time of the tick, so the lack of a usable pair cannot be what
        // keeps the property unchanged.
        static_cast<TkxKey*>(k->Keys()->Add())->SetKey(0);
        static_cast<TkxKey*>(k->Keys()->Add())->SetKey(1);
      }
      // Start, a tick in mid-run and Stop cover the moments at which a value would be written: the
      // first frame, a step and the end value.
      a->Start();
      Tick(500);
      a->Stop();
      EXPECT_FLOAT_EQ(target->Width(), 3);
      EXPECT_EQ(target->Position()->Point(), TkxPointF{});
      EXPECT_EQ(target->Margins()->Rect(), (TkxRectF{1, 2, 3, 4}));
    }
  }
}

TEST(AniClassesStream, ColorKeyAnimationWithItsKeysSurvivesTheTextForm) {
  // Reading back finds the class by the name in the stream, so it has to be registered first.
  RegisterClass(TkxColorKeyAnimation::Class);
  TkxColorKeyAnimation a;
  a.SetName("Blink");
  a.SetPropertyName("Fill.Color");
  a.SetDuration(0.5f);
  a.SetLoop(true);
  a.SetStartFromCurrent(true);
  const std::pair<float, const char*> keys[] = {
      {0, "#FF000000"}, {0.25f, "#80FF8000"}, {1, "#00000000"}};
  for (const auto& [k, v] : keys) {
    auto* key = static_cast<TkxColorKey*>(a.Keys()->Add());
    key->SetKey(k);
    key->SetValueText(v);
  }

  const std::string text = ObjectBinaryToText(WriteComponentToStream(a));
  SCOPED_TRACE(text);
  EXPECT_NE(text.find("object Blink: TkxColorKeyAnimation"), std::string::npos);
  EXPECT_NE(text.find("PropertyName = 'Fill.Color'"), std::string::npos);
  EXPECT_NE(text.find("Keys = <"), std::string::npos);
  EXPECT_NE(text.find("Value = '#80FF8000'"), std::string::npos);

  // Without an owner the component read belongs to the caller, here the unique_ptr.
  std::unique_ptr<TComponent> read(ReadComponentFromStream(ObjectTextToBinary(text), nullptr));
  auto* copy = dynamic_cast<TkxColorKeyAnimation*>(read.get());
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->PropertyName(), "Fill.Color");
  EXPECT_FLOAT_EQ(copy->Duration(), 0.5f);
  EXPECT_TRUE(copy->Loop());
  EXPECT_TRUE(copy->StartFromCurrent());
  // Stops the test on a wrong count, before Key(i) is asked for a key that does not exist.
  ASSERT_EQ(copy->Keys()->Count(), 3);
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_FLOAT_EQ(copy->Key(i)->Key(), keys[i].first);
    EXPECT_EQ(copy->Key(i)->ValueText(), keys[i].second);
  }
}

TEST(AniClassesStartup, TheClassesAreSceneObjectsUnderAnimations) {
  kxStartup();
  TStringList names;
  GetKXObjectsByCategory("Animations", names);
  for (const char* name : {"TkxColorAnimation", "TkxGradientAnimation", "TkxRectAnimation",
                           "TkxBitmapAnimation", "TkxBitmapListAnimation", "TkxColorKeyAnimation",
                           "TkxFloatKeyAnimation", "TkxPathAnimation", "TkxPathSwitcher"}) {
    SCOPED_TRACE(name);
    // IndexOf gives a negative result for a missing name. The order within the category is not
    // checked.
    EXPECT_GE(names.IndexOf(name), 0);
    const TClassInfo* cls = GetClass(name);
    ASSERT_NE(cls, nullptr);
    // Creating an instance through the class info shows that the registered entry can really build
    // an animation. Each one is freed at the end of its pass, before the shut-down.
    std::unique_ptr<TComponent> made(CreateComponent(*cls, nullptr));
    EXPECT_NE(dynamic_cast<TkxAnimation*>(made.get()), nullptr);
  }
  kxShutdown();
}

}  // namespace
