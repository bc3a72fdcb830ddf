// TkxObject: tree, resource and binding lookups, binding values, live registry, streaming, and
// the registry of scene classes by category.
#include "kx/kx_units_p.h"
#include "kx/scene/kx_scene_object.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

#include "kx/core/kx_scene_encodings.h"
#include "kx/kx_startup.h"
#include "tk/tk_classes_filer.h"
#include "tk/tk_classes_text.h"

namespace {

// Stands in for a control: FindResource does not look inside it.
class TTestControl : public TkxObject {
 public:
  // ClassType returns this record, which is how the stream writer and the registry see the object
  // as its own class and not as a plain TkxObject.
  static const TClassInfo Class;
  const TClassInfo& ClassType() const override { return Class; }
  using TkxObject::TkxObject;
  // This answer is what separates the two searches: a resource search that starts above the object
  // passes over its subtree, while a binding search still goes in.
  bool IsControl() const override { return true; }
};
const TClassInfo TTestControl::Class = tkClass<TTestControl>("TTestControl", &TkxObject::Class);

// A part whose value is a number, which refuses texts as track bars do with a raise.
class TTestValue : public TkxObject {
 public:
  static const TClassInfo Class;
  const TClassInfo& ClassType() const override { return Class; }
  using TkxObject::TkxObject;
  // The value always goes out as a double, so an integer 42 that was set reads back as 42.0.
  TVariant GetData() const override { return TVariant(value); }
  // The conversion runs before the assignment, so when AsDouble raises on a text such as "abc" the
  // old value is still in place.
  void SetData(const TVariant& v) override { value = v.AsDouble(); }
  double value = 0;
};
const TClassInfo TTestValue::Class = tkClass<TTestValue>("TTestValue", &TkxObject::Class);

// The new object has no owner, so the parent it is added to frees it and callers must not delete
// the returned pointer while the parent lives. The empty default names match no lookup.
TkxObject* child(TkxObject* parent, const char* resource = "", const char* binding = "") {
  auto* obj = new TkxObject();
  obj->SetResourceName(resource);
  obj->SetBindingName(binding);
  parent->AddObject(obj);
  return obj;
}

TEST(KxObject, ParentsFreeTheirChildrenAndChildrenLeaveTheirParent) {
  auto root = std::make_unique<TkxObject>();
  TkxObject* a = child(root.get());
  TkxObject* b = child(root.get());
  TkxObject* c = new TkxObject();
  // Inserting at 0 moves the two earlier children up by one, so b ends at index 2.
  root->InsertObject(0, c);
  EXPECT_EQ(root->ChildList(), (std::vector<TkxObject*>{c, a, b}));
  EXPECT_EQ(b->Index(), 2);
  // Setting a new parent takes b out of root's list first: root goes from three children to two,
  // and b now hangs below a.
  b->SetParent(a);
  EXPECT_EQ(root->ChildrenCount(), 2);
  EXPECT_EQ(b->Parent(), a);
  // Root is an ancestor of b by way of a, so this would close a loop in which each object frees
  // the other. Adding an object to itself is the shortest such loop and is refused too.
  EXPECT_THROW(b->AddObject(root.get()), EComponentError);
  EXPECT_THROW(a->AddObject(a), EComponentError);
  delete a;  // frees b too, and leaves root
  EXPECT_EQ(root->ChildList(), (std::vector<TkxObject*>{c}));
  // An object both owned and parented goes once, whichever side frees it first.
  TComponent owner;
  auto* both = new TkxObject(&owner);
  root->AddObject(both);
  root.reset();
  // The object was freed through root, so it must have left the owner's list as well; otherwise
  // the owner's destructor would free it again.
  EXPECT_EQ(owner.ComponentCount(), 0);
}

TEST(KxObject, FindResourceSearchesChildrenInOrderButNotInsideControls) {
  TkxObject root;
  TkxObject* layout = child(&root);
  TkxObject* deep = child(layout, "text");
  // This name differs from the deeper one only in case, so both match "text" and only the search
  // order decides between them.
  TkxObject* later = child(&root, "TEXT");
  auto* control = new TTestControl();
  root.AddObject(control);
  child(control, "hidden");
  child(&root, "background");

  EXPECT_EQ(root.FindResource("text"), deep);  // the first child's subtree comes first
  EXPECT_EQ(layout->FindResource("Text"), deep);
  EXPECT_EQ(root.FindResource("background")->ResourceName(), "background");
  EXPECT_EQ(root.FindResource("hidden"), nullptr);
  // A control hides its subtree only from searches that start above it. A search that starts at
  // the control itself does look through its children.
  EXPECT_EQ(control->FindResource("hidden")->ResourceName(), "hidden");
  // Several objects here have an empty resource name, yet an empty search name must match none of
  // them.
  EXPECT_EQ(root.FindResource(""), nullptr);
  EXPECT_EQ(root.FindResource("nothing"), nullptr);
  (void)later;
}

TEST(KxObject, BindingsAreFoundDepthFirstIncludingControls) {
  TkxObject root;
  root.SetBindingName("self");
  auto* control = new TTestControl();
  root.AddObject(control);
  auto* track = new TTestValue();
  track->SetBindingName("track");
  control->AddObject(track);
  // The second "track" is a direct child of root, while the first lies one level deeper inside the
  // control. A search level by level would return this one; depth first returns the other, because
  // the control was added earlier.
  child(&root, "", "track");

  // The binding search tests the object it starts from before its children, and it ignores case.
  EXPECT_EQ(root.FindBindingObject("SELF"), &root);
  EXPECT_EQ(root.FindBindingObject("track"), track);
  EXPECT_EQ(root.FindBindingObject(""), nullptr);

  root.SetBindingValue("track", TVariant(42));
  EXPECT_EQ(track->value, 42);
  EXPECT_EQ(root.GetBindingValue("track"), TVariant(42.0));
  // The part raises on a text: the binding swallows it and keeps the value.
  root.SetBindingValue("track", TVariant("abc"));
  EXPECT_EQ(track->value, 42);
  root.SetBindingValue("nothing", TVariant(1));  // nothing happens
  // A missing binding reads as an empty text rather than raising, so callers cannot tell it from a
  // part whose value is empty.
  EXPECT_EQ(root.GetBindingValue("nothing"), TVariant(""));

  // The base gives its component name and takes nothing.
  TComponent owner;
  auto* named = new TkxObject(&owner);
  named->SetName("Label1");
  named->SetBindingName("desc");
  named->SetData(TVariant("ignored"));
  EXPECT_EQ(named->GetBindingValue("desc"), TVariant("Label1"));
}

TEST(KxObject, TheRegistryFindsTheNewestStoredStyle) {
  // Other live objects may exist in the process, so the counts below are taken relative to this
  // one.
  const int before = TkxObject::LiveObjectCount();
  auto older = std::make_unique<TkxObject>();
  older->SetResourceName("buttonstyle");
  auto newer = std::make_unique<TkxObject>();
  newer->SetResourceName("ButtonStyle");
  EXPECT_EQ(TkxObject::LiveObjectCount(), before + 2);
  EXPECT_EQ(TkxObject::FindStoredResource("buttonstyle"), newer.get());
  child(newer.get());
  newer->SetStored(false);  // a style copy, children included
  EXPECT_FALSE(newer->Children(0)->Stored());
  EXPECT_EQ(TkxObject::FindStoredResource("buttonstyle"), older.get());
  older.reset();
  // The newer object is still alive and still has the name, but it is no longer stored, so the
  // search passes over it.
  EXPECT_EQ(TkxObject::FindStoredResource("buttonstyle"), nullptr);

  // Many short-lived objects: the live list keeps the live ones in creation order.
  auto keeper = std::make_unique<TkxObject>();
  keeper->SetResourceName("keeper");
  for (int i = 0; i < 1000; ++i)
    TkxObject temp;
  // Beyond the starting count only newer, its child and keeper are alive. The bound of 200 leaves
  // slack, but a list that held on to an entry for each of the thousand temporaries would exceed
  // it.
  EXPECT_LT(TkxObject::LiveObjectCount(), before + 200);
  EXPECT_EQ(TkxObject::FindStoredResource("keeper"), keeper.get());
}

class KxObjectStreams : public ::testing::Test {
 protected:
  // The reader turns class names in a text into classes through the registry, so the two test
  // classes must be registered before a stream names them.
  void SetUp() override {
    kxSceneObjectInitialize();
    RegisterClasses({&TTestControl::Class, &TTestValue::Class});
  }
  void TearDown() override {
    UnregisterClass(TTestControl::Class);
    UnregisterClass(TTestValue::Class);
    kxSceneObjectFinalize();
  }
};

TEST_F(KxObjectStreams, TreesRoundTripWithoutStyleCopies) {
  // The written form is compared with this text character for character, so property order,
  // indentation and quoting have to be just what the writer produces.
  const char* text =
      "object Style1: TkxObject\n"
      "  ResourceName = 'trackitem'\n"
      "  object TkxObject\n"
      "    ResourceName = 'text'\n"
      "    BindingName = 'text'\n"
      "  end\n"
      "  object TTestControl\n"
      "    Tag = 3\n"
      "    object TTestValue\n"
      "      BindingName = 'track'\n"
      "    end\n"
      "  end\n"
      "end\n";
  std::unique_ptr<TComponent> made(ReadComponentFromStream(ObjectTextToBinary(text), nullptr));
  auto* root = dynamic_cast<TkxObject*>(made.get());
  ASSERT_NE(root, nullptr);
  ASSERT_EQ(root->ChildrenCount(), 2);
  EXPECT_EQ(root->FindResource("text"), root->Children(0));
  EXPECT_EQ(root->FindBindingObject("track")->Parent(), root->Children(1));
  EXPECT_EQ(ObjectBinaryToText(WriteComponentToStream(*root)), text);

  // Objects of a style copy are not written.
  root->Children(1)->SetStored(false);
  const std::string written = ObjectBinaryToText(WriteComponentToStream(*root));
  // SetStored reaches the children too, so the whole control subtree is left out of the stream.
  EXPECT_EQ(written.find("TTestControl"), std::string::npos);
}

TEST_F(KxObjectStreams, AStyleCopyIgnoresWhatItCannotRead) {
  const char* text =
      "object Style1: TkxObject\n"
      "  ResourceName = 'style'\n"
      "  Fancy = 1\n"
      "  object Part: TkxObject\n"
      "    BindingName = 'part'\n"
      "  end\n"
      "end\n";
  TkxObject copy;
  TReader reader(ObjectTextToBinary(text));
  // Both switches must be set before the read. The first lets the unknown property Fancy pass, and
  // the second leaves the names Style1 and Part unset.
  reader.IgnoreErrors = true;
  reader.DropNames = true;
  reader.ReadRootComponent(&copy);
  EXPECT_EQ(copy.ResourceName(), "style");
  EXPECT_EQ(copy.Name(), "");
  // Part comes after Fancy in the text, so finding it shows that reading went on past the property
  // that was skipped.
  ASSERT_NE(copy.FindBindingObject("part"), nullptr);
  EXPECT_EQ(copy.FindBindingObject("part")->Name(), "");
}

TEST_F(KxObjectStreams, ClonesCopyTheStoredTreeWithoutNames) {
  TComponent form;
  auto* style = new TkxObject(&form);
  style->SetName("TrackItem1");
  style->SetResourceName("trackitem");
  auto* part = new TTestValue(&form);
  part->SetName("Track1");
  part->SetBindingName("track");
  style->AddObject(part);
  auto* copy_of_copy = new TkxObject(&form);
  copy_of_copy->SetStored(false);
  style->AddObject(copy_of_copy);

  TComponent control;
  // The clone belongs to both control and this pointer. The pointer is declared later and so is
  // destroyed first, when the clone leaves its owner's list.
  std::unique_ptr<TComponent> made(CloneComponent(*style, &control));
  auto* copy = dynamic_cast<TkxObject*>(made.get());
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->Owner(), &control);
  EXPECT_EQ(copy->Name(), "");
  EXPECT_EQ(copy->ResourceName(), "trackitem");
  ASSERT_EQ(copy->ChildrenCount(), 1);  // the unstored child is not copied
  auto* track = dynamic_cast<TTestValue*>(copy->FindBindingObject("track"));
  ASSERT_NE(track, nullptr);
  EXPECT_EQ(track->Name(), "");
  EXPECT_FALSE(copy->IsDesigning());
  EXPECT_FALSE(track->IsDesigning());
  EXPECT_EQ(style->Name(), "TrackItem1");  // the source keeps its name
}

TEST(KxRegistry, ClassesAreListedByCategoryInSortedOrder) {
  // The registry hands back the address it was given, as the GetClass check below shows, so these
  // records are static and outlive their registration.
  static const TClassInfo a = tkClass<TkxObject>("TTestA", &TkxObject::Class);
  static const TClassInfo b = tkClass<TkxObject>("TTestB", &TkxObject::Class);
  static const TClassInfo c = tkClass<TkxObject>("TTestC", &TkxObject::Class);
  RegisterKXObjects("Shapes", {&a});
  RegisterKXObjects("effects", {&b});
  RegisterKXObjects("Animations", {&c});
  // This joins the category already registered as "effects", whose first spelling is kept. It also
  // puts one class into two categories.
  RegisterKXObjects("Effects", {&a});
  TStringList categories;
  GetKXObjectCategories(categories);
  // The sorting ignores case: by byte value the lower-case "effects" would come after "Shapes".
  EXPECT_EQ(categories.Items(), (std::vector<std::string>{"Animations", "effects", "Shapes"}));
  TStringList classes;
  GetKXObjectsByCategory("EFFECTS", classes);
  // Within a category the classes keep the order of registration and are not sorted.
  EXPECT_EQ(classes.Items(), (std::vector<std::string>{"TTestB", "TTestA"}));
  EXPECT_EQ(GetClass("TTestC"), &c);
  kxSceneObjectFinalize();
  EXPECT_TRUE(RegisteredKXObjects().empty());
  // The class registry is separate from the categories, so the three names are taken out of it
  // here and later tests do not meet them.
  for (const TClassInfo* cls : {&a, &b, &c})
    UnregisterClass(*cls);
}

}  // namespace

namespace {

// The start-up table registers the scene object classes and shut-down empties the registries.
TEST(KxStartup, SystemStartRegistersSceneObjectsAndStopForgetsThem) {
  kxStartup();
  EXPECT_EQ(GetClass("TkxObject"), &TkxObject::Class);
  kxShutdown();
  EXPECT_EQ(GetClass("TkxObject"), nullptr);
}

}  // namespace
