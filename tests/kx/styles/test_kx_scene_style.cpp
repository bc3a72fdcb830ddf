// Style lookup in its fixed order, the stream copy that becomes a control's first child, the
// parts a control holds, the text control's parts, and binding values of the controls.
#include "kx/styles/kx_scene_style.h"

#include <gtest/gtest.h>

#include <memory>

#include "kx/controls/kx_listbox.h"
#include "kx/core/kx_scene_encodings.h"
#include "kx/scene/kx_scene_host.h"
#include "kx/scene/kx_scene_resources.h"
#include "tests/kx/kx_test_styles.h"
#include "tk/tk_classes_filer.h"

namespace {

// A default style with a style per class used below; each style's background names its source.
const char* const kDefaults = R"(object Defaults: TkxBackground
  object TkxRectangle
    ResourceName = 'buttonstyle'
    HitTest = False
    object TkxText
      ResourceName = 'text'
      HitTest = False
    end
    object TkxBrushObject
      ResourceName = 'foreground'
      Brush.Color = '#FF123456'
    end
  end
  object TkxRectangle
    ResourceName = 'labelstyle'
    HitTest = False
    Tag = 2
  end
  object TkxRectangle
    ResourceName = 'shared'
    HitTest = False
    Tag = 3
  end
end
)";

std::unique_ptr<TkxResources> scene_style(const char* text) {
  auto res = std::make_unique<TkxResources>();
  res->Resource()->SetText(text);
  return res;
}

// A scene without a window, holding the controls of a test.
struct Scene {
  TkxScene scene;
  TkxVisualObject* root() { return scene.Root(); }
  template <class T>
  T* add(const std::string& resource = "") {
    auto* c = new T(root());
    root()->AddObject(c);
    if (!resource.empty()) c->SetResource(resource);
    c->ApplyResource();
    return c;
  }
};

int64_t source_tag(const TkxControl& c) {
  return c.ResourceLink() ? c.ResourceLink()->Tag : -1;
}

class StyleTest : public ::testing::Test {
 protected:
  void SetUp() override { StartStyleUnits(); }
  TestDefaultStyle defaults{kDefaults};
};

}  // namespace

TEST(StyleNames, ClassDerivedNames) {
  EXPECT_EQ(ClassStyleName(TkxButton::Class), "Buttonstyle");
  EXPECT_EQ(ClassStyleName(TkxListBoxItem::Class), "ListBoxItemstyle");
  EXPECT_EQ(ClassStyleName(TkxValueLabel::Class), "ValueLabelstyle");
}

TEST_F(StyleTest, LookupOrder) {
  Scene s;
  auto res = scene_style(R"(object Root: TkxBackground
  object TkxRectangle
    ResourceName = 'shared'
    HitTest = False
    Tag = 10
  end
  object TkxRectangle
    ResourceName = 'buttonstyle'
    HitTest = False
    Tag = 11
  end
end
)");
  // A live stored object outside every style set.
  auto* live = new TkxRectangle(s.root());
  s.root()->AddObject(live);
  live->SetResourceName("liveonly");
  live->Tag = 20;
  live->SetHitTest(false);

  struct Row {
    const char* what;
    bool with_scene_style;
    const char* resource;
    int64_t tag;  // of the source copied; 0 for the default button style, -1 for none
  };
  const Row rows[] = {
      {"class name, default style", false, "", 0},
      {"class name, the scene's style first", true, "", 11},
      {"a name in the scene's style before the default's", true, "shared", 10},
      {"a name only the default style has", false, "shared", 3},
      {"a live stored object", true, "liveonly", 20},
      {"an unknown name falls back to the class", false, "nosuchstyle", 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    s.scene.SetStyle(row.with_scene_style ? res.get() : nullptr);
    TkxButton* b = s.add<TkxButton>(row.resource);
    ASSERT_NE(b->ResourceLink(), nullptr);
    EXPECT_EQ(source_tag(*b), row.tag);
    delete b;
  }
  s.scene.SetStyle(nullptr);
}

TEST_F(StyleTest, ParentClassNameAndNoStyle) {
  Scene s;
  // No "valuelabelstyle" in this default style: the label's style serves.
  TkxValueLabel* v = s.add<TkxValueLabel>();
  EXPECT_EQ(source_tag(*v), 2);
  // A control naming its own ResourceName gets no style, even with a class style around.
  auto* self = new TkxButton(s.root());
  s.root()->AddObject(self);
  self->SetResourceName("mine");
  self->SetResource("mine");
  EXPECT_EQ(self->ResourceLink(), nullptr);
  EXPECT_EQ(self->ChildrenCount(), 0);
  // Nor does an ancestor style a control inside it.
  auto* outer = new TkxPanel(s.root());
  s.root()->AddObject(outer);
  outer->SetResourceName("outer");
  auto* inner = new TkxButton(outer);
  outer->AddObject(inner);
  inner->SetResource("outer");
  EXPECT_EQ(source_tag(*inner), 0);  // the class style instead
}

TEST_F(StyleTest, TheCopyIsTheFirstChildUnstoredLockedAndReplaced) {
  Scene s;
  auto* b = new TkxButton(s.root());
  s.root()->AddObject(b);
  auto* own = new TkxRectangle(b);
  b->AddObject(own);
  int applied = 0;
  struct Counter : TObject {
    int* n;
    void Hit(TObject*) { ++*n; }
  } counter;
  counter.n = &applied;
  static const TMethodEntry kHit = tkMethod<&Counter::Hit>("Hit");
  b->OnApplyResource = {&counter, &kHit};

  b->ApplyResource();
  TkxVisualObject* first = b->ResourceLink();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(b->Children(0), first);
  EXPECT_EQ(first->Align(), kaContents);
  EXPECT_EQ(first->Width(), b->Width());
  EXPECT_TRUE(first->ResourceName().empty());
  EXPECT_FALSE(first->Stored());
  EXPECT_FALSE(first->Children(0)->Stored());
  EXPECT_TRUE(first->Locked());
  EXPECT_TRUE(dynamic_cast<TkxVisualObject*>(first->Children(0))->Locked());
  EXPECT_NE(first, DefaultStyleRoot()->FindResource("buttonstyle"));
  EXPECT_EQ(applied, 1);
  // Not written with the control: a stored tree holds the control's own children only.
  const std::string text = ObjectBinaryToText(WriteComponentToStream(*b));
  EXPECT_EQ(text.find("buttonstyle"), std::string::npos);
  EXPECT_EQ(text.find("TkxBrushObject"), std::string::npos);

  // A second Resource replaces the copy; only one is ever a child.
  b->SetResource("shared");
  EXPECT_NE(b->ResourceLink(), first);
  EXPECT_EQ(b->ChildrenCount(), 2);
  EXPECT_EQ(b->Children(0), b->ResourceLink());
  EXPECT_EQ(b->Children(1), own);
  EXPECT_EQ(source_tag(*b), 3);
  EXPECT_EQ(applied, 2);
  // The parts are found through the copy; the control's own children after it.
  own->SetResourceName("own");
  EXPECT_EQ(b->FindResource("own"), own);
}

TEST_F(StyleTest, AStyleIsAppliedOnFirstPaintNotWhileLoading) {
  const char* text = R"(object Root: TkxLayout
  Width = 100
  Height = 40
  object B: TkxButton
    Width = 80
    Height = 20
    Text = 'Go'
  end
end
)";
  std::unique_ptr<TComponent> root(ReadComponentFromStream(ObjectTextToBinary(text), nullptr));
  auto* b = dynamic_cast<TkxButton*>(root->FindComponent("B"));
  ASSERT_NE(b, nullptr);
  EXPECT_TRUE(b->NeedApply());
  EXPECT_EQ(b->ResourceLink(), nullptr);
  TkxBitmap picture(100, 40);
  ASSERT_TRUE(picture.Canvas()->BeginScene());
  dynamic_cast<TkxVisualObject*>(root.get())->PaintTo(*picture.Canvas());
  picture.Canvas()->EndScene();
  ASSERT_NE(b->ResourceLink(), nullptr);
  EXPECT_FALSE(b->NeedApply());
  EXPECT_EQ(b->TextPart()->Text(), "Go");
}

TEST_F(StyleTest, TextControlHandsTextFontAndForegroundToItsPart) {
  Scene s;
  TkxButton* b = s.add<TkxButton>();
  TkxText* part = b->TextPart();
  ASSERT_NE(part, nullptr);
  EXPECT_EQ(part->Fill()->Color(), 0xFF123456u);  // the "foreground" brush object
  b->SetText("Apply");
  EXPECT_EQ(part->Text(), "Apply");
  b->Font()->SetSize(17);
  b->SetTextAlign(static_cast<int>(TkxTextAlign::kxTextTrailing));
  b->SetWordWrap(true);
  EXPECT_EQ(part->Font()->Size(), 17);
  EXPECT_EQ(part->HorzTextAlign(), static_cast<int>(TkxTextAlign::kxTextTrailing));
  EXPECT_TRUE(part->WordWrap());
  // A new style copy gets the same text.
  b->SetResource("buttonstyle");
  ASSERT_NE(b->TextPart(), nullptr);
  EXPECT_EQ(b->TextPart()->Text(), "Apply");
  EXPECT_EQ(b->TextPart()->Font()->Size(), 17);
}

// A control keeps the parts it uses on every layout and paint from the style's application on:
// the part found then stays (even renamed), and never outlives its style copy or itself.
TEST_F(StyleTest, AControlHoldsItsStylePartsOnlyWhileTheyLive) {
  Scene s;
  TkxButton* b = s.add<TkxButton>();
  TkxText* first = b->TextPart();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->ParentVisual(), b->ResourceLink());
  first->SetResourceName("renamed");
  EXPECT_EQ(b->TextPart(), first);

  // Another style without the part: the old copy is gone, and nothing refers to it.
  b->SetResource("shared");
  EXPECT_EQ(b->TextPart(), nullptr);
  b->SetText("after");
  // Back to a style with the part: the new copy's.
  b->SetResource("buttonstyle");
  ASSERT_NE(b->TextPart(), nullptr);
  EXPECT_EQ(b->TextPart()->ParentVisual(), b->ResourceLink());
  EXPECT_EQ(b->TextPart()->Text(), "after");

  // A part freed by itself, and a style copy freed by itself.
  delete b->TextPart();
  EXPECT_EQ(b->TextPart(), nullptr);
  b->SetText("again");
  b->UpdateStyle();
  ASSERT_NE(b->TextPart(), nullptr);
  delete b->ResourceLink();
  EXPECT_EQ(b->ResourceLink(), nullptr);
  EXPECT_EQ(b->TextPart(), nullptr);

  // A part the control's own children give, when the style has none, freed by its owner.
  auto* own = new TkxText(b);
  b->AddObject(own);
  own->SetResourceName("text");
  b->SetResource("shared");
  EXPECT_EQ(b->TextPart(), own);
  delete own;
  EXPECT_EQ(b->TextPart(), nullptr);
  b->SetText("last");
}

TEST_F(StyleTest, StyleCopiesRunTheirAnimationsAndTriggers) {
  auto res = scene_style(R"(object Root: TkxBackground
  object TkxLayout
    ResourceName = 'spinner'
    HitTest = False
    object Dial: TkxRectangle
      ResourceName = 'dial'
      HitTest = False
      object TkxFloatAnimation
        Enabled = True
        Loop = True
        Duration = 1
        StopValue = 360
        PropertyName = 'RotateAngle'
      end
    end
    object Glow: TkxRectangle
      ResourceName = 'glow'
      HitTest = False
      Opacity = 0
      object TkxFloatAnimation
        Duration = 0.1
        StopValue = 1
        PropertyName = 'Opacity'
        Trigger = 'IsFocused=true'
        TriggerInverse = 'IsFocused=false'
      end
    end
  end
end
)");
  int64_t clock_ms = 0;
  TkxAniThread::SetClock([&] { return clock_ms; });
  {
    Scene s;
    s.scene.SetSize(100, 100);
    s.scene.SetStyle(res.get());
    TkxPanel* p = s.add<TkxPanel>("spinner");
    auto* dial = dynamic_cast<TkxVisualObject*>(p->FindResource("dial"));
    auto* glow = dynamic_cast<TkxVisualObject*>(p->FindResource("glow"));
    ASSERT_NE(dial, nullptr);
    ASSERT_NE(glow, nullptr);
    clock_ms += 250;
    TkxAniThread::Instance()->Step();
    EXPECT_NEAR(dial->RotateAngle(), 90, 1);
    // The original is a template: nothing in it runs.
    auto* original = dynamic_cast<TkxVisualObject*>(res->Root()->FindResource("dial"));
    EXPECT_EQ(original->RotateAngle(), 0);
    // The focus trigger reaches the copy's parts.
    s.scene.SetFocused(nullptr);
    p->SetCanFocus(true);
    s.scene.SetFocused(p);
    clock_ms += 200;
    TkxAniThread::Instance()->Step();
    EXPECT_FLOAT_EQ(glow->Opacity(), 1);
    s.scene.SetStyle(nullptr);
  }
  TkxAniThread::Release();
  TkxAniThread::SetClock(nullptr);
}

TEST_F(StyleTest, BindingValuesOfTheControls) {
  Scene s;
  auto res = scene_style(R"(object Root: TkxBackground
  object TkxLayout
    ResourceName = 'rowstyle'
    HitTest = False
    object TkxText
      BindingName = 'desc'
      HitTest = False
      Text = 'first'
    end
    object TkxButton
      BindingName = 'go'
    end
  end
end
)");
  s.scene.SetStyle(res.get());
  TkxPanel* row = s.add<TkxPanel>("rowstyle");
  EXPECT_EQ(row->GetBindingValue("desc").AsString(), "first");
  row->SetBindingValue("desc", TVariant(42));
  EXPECT_EQ(row->GetBindingValue("desc").AsString(), "42");
  EXPECT_EQ(row->GetBindingValue("nothing").AsString(), "");

  struct Handler : TObject {
    int clicks = 0;
    void Click(TObject*) { ++clicks; }
  } handler;
  static const TMethodEntry kClick = tkMethod<&Handler::Click>("Click");
  auto* go = dynamic_cast<TkxButton*>(row->FindBindingObject("go"));
  ASSERT_NE(go, nullptr);
  row->SetBindingValue("go", MethodToBindingVariant(&handler, &kClick));
  go->Click();
  EXPECT_EQ(handler.clicks, 1);
  row->SetBindingValue("go", TVariant("just text"));  // ignored: the handler stays
  go->Click();
  EXPECT_EQ(handler.clicks, 2);

  // Text controls: null is empty, anything else its text.
  TkxLabel* label = s.add<TkxLabel>();
  label->SetData(TVariant(2.5));
  EXPECT_EQ(label->GetData().AsString(), "2.5");
  label->SetData(TVariant());
  EXPECT_EQ(label->Text(), "");
  s.scene.SetStyle(nullptr);
}

TEST_F(StyleTest, ListBoxSelectionPartFollowsTheSelectedItem) {
  TestDefaultStyle list_defaults(R"(object Defaults: TkxBackground
  object TkxLayout
    ResourceName = 'listboxstyle'
    HitTest = False
    object TkxRectangle
      ResourceName = 'selection'
      Visible = False
      HitTest = False
    end
    object TkxLayout
      ResourceName = 'content'
      Align = kaClient
      Padding.Rect = '(2,3,2,3)'
      HitTest = False
    end
  end
end
)");
  Scene s;
  TkxListBox* list = s.add<TkxListBox>();
  list->SetBounds(0, 0, 100, 100);
  for (const char* t : {"a", "b", "c"}) {
    auto* item = new TkxListBoxItem(list);
    item->SetText(t);
    list->AddObject(item);
  }
  EXPECT_EQ(list->Count(), 3);
  // Rows go into the content inside the "content" part: 19 down in it, as wide as it is.
  EXPECT_EQ(list->ListItem(1)->Position()->Y(), 19);
  EXPECT_EQ(list->ListItem(1)->AbsoluteRect().Top, 3 + 19);
  EXPECT_EQ(list->ListItem(1)->Width(), 96);
  auto* sel = dynamic_cast<TkxVisualObject*>(list->FindResource("selection"));
  ASSERT_NE(sel, nullptr);
  EXPECT_FALSE(sel->Visible());
  list->SetHideSelectionUnfocused(false);
  list->MouseDown(kxMbLeft, 0, 50, 3 + 19 + 5);
  EXPECT_EQ(list->ItemIndex(), 1);
  EXPECT_TRUE(list->ListItem(1)->IsSelected());
  // The part itself stays hidden; a copy of it lies under the selected row.
  EXPECT_FALSE(sel->Visible());
  auto shown_copy = [&]() -> TkxVisualObject* {
    for (TkxObject* c : sel->ParentVisual()->ChildList())
      if (auto* v = dynamic_cast<TkxVisualObject*>(c);
          v && v != sel && v->Visible() && SameText(v->ResourceName(), "selection"))
        return v;
    return nullptr;
  };
  ASSERT_NE(shown_copy(), nullptr);
  EXPECT_EQ(shown_copy()->Position()->Y(), 22);
  EXPECT_EQ(list->GetData().AsString(), "b");
  // An index without an item is kept, and nothing is highlighted.
  list->SetItemIndex(7);
  EXPECT_EQ(list->ItemIndex(), 7);
  EXPECT_EQ(shown_copy(), nullptr);
}

TEST_F(StyleTest, AStyleThatNamesItselfIsNotCopiedIntoItself) {
  Scene s;
  s.scene.SetSize(200, 100);
  auto res = scene_style(R"(object Root: TkxBackground
  object TkxLayout
    ResourceName = 'loop'
    HitTest = False
    object TkxButton
      Resource = 'loop'
    end
    object TkxButton
      Resource = 'loop'
    end
  end
end
)");
  s.scene.SetStyle(res.get());
  TkxPanel* p = s.add<TkxPanel>("loop");
  ASSERT_NE(p->ResourceLink(), nullptr);
  s.scene.PaintScene();
  // The buttons inside the copy fall back to their class style instead of nesting the loop.
  for (TkxObject* child : p->ResourceLink()->ChildList()) {
    auto* inner = dynamic_cast<TkxButton*>(child);
    ASSERT_NE(inner, nullptr);
    EXPECT_NE(inner->StyleSource(), res->Root()->FindResource("loop"));
    EXPECT_NE(inner->ResourceLink(), nullptr);
  }
  s.scene.SetStyle(nullptr);
}

TEST(DefaultStyleLooks, DisabledAndFocusedLooksShowWhenTheStyleIsApplied) {
  StartStyleUnits();
  ResetDefaultStyle();
  // Outside a scene the trigger animations complete at once: the end looks show.
  TkxButton disabled;
  disabled.SetEnabled(false);
  disabled.ApplyResource();
  ASSERT_NE(disabled.ResourceLink(), nullptr);
  EXPECT_LT(disabled.ResourceLink()->Opacity(), 0.5f);
  EXPECT_FALSE(disabled.CanFocus());
  EXPECT_FALSE(disabled.PointInObject({1, 1}));

  TkxButton focused;
  focused.EnterFocus();  // applies the style first, then raises "IsFocused"
  ASSERT_NE(focused.ResourceLink(), nullptr);
  bool ring = false;
  for (TkxObject* part : focused.ResourceLink()->ChildList())
    if (auto* v = dynamic_cast<TkxRectangle*>(part); v && v->Fill()->Kind() == 0)
      ring |= v->Opacity() == 1;
  EXPECT_TRUE(ring);
  focused.SetEnabled(false);
  EXPECT_LT(focused.ResourceLink()->Opacity(), 0.5f);
  focused.SetEnabled(true);
  EXPECT_EQ(focused.ResourceLink()->Opacity(), 1);
}
