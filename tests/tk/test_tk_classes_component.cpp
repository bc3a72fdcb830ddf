// Component model: ownership, free notification, names, class registry, property tables, and
// reading and writing components through streams.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "tests/tk/tk_test_classes.h"
#include "tk/tk_classes_binary.h"
#include "tk/tk_classes_filer.h"
#include "tk/tk_classes_text.h"
#include "tk/tk_strings.h"
#include "tk/tk_system.h"

namespace {

using namespace tk_test;

// Exercises the component model through its public calls: ownership and notification first, then
// the name index, the class registry and property paths, and last whole component trees. The
// stream tests write a tree as text, turn it into the binary form, let the reader build components
// from that, and check either the objects or the error. They share this fixture, which registers
// TThing and TRoot before each test and takes them out again afterwards, because the reader finds
// classes by name. Tests outside the fixture that need the registry register and unregister for
// themselves.
class ComponentStreams : public ::testing::Test {
 protected:
  void SetUp() override { RegisterClasses({&TThing::Class, &TRoot::Class}); }
  void TearDown() override {
    UnregisterClass(TThing::Class);
    UnregisterClass(TRoot::Class);
  }
};

// Logs each notification as a sign plus whether the subject was the watched one. Pointers are only
// compared, never followed, so an entry can be made for a component that is already being
// destroyed.
class Watcher : public TComponent {
 public:
  using TComponent::TComponent;
  void Notification(TComponent* c, TOperation op) override {
    log.push_back((op == opInsert ? "+" : "-") + std::string(c == watched ? "watched" : "other"));
  }
  TComponent* watched = nullptr;
  std::vector<std::string> log;
};

TEST(Component, OwnerFreesWhatItOwnsAndChildrenLeaveTheirOwner) {
  auto owner = std::make_unique<Watcher>();
  auto* a = new TComponent(owner.get());
  owner->watched = a;
  // The component a was made while watched was still null, so its insertion counts as "other".
  // Clearing the log leaves only b's insertion and a's removal to compare.
  owner->log.clear();
  auto* b = new TComponent(owner.get());
  a->SetName("A");
  EXPECT_EQ(owner->ComponentCount(), 2);
  EXPECT_EQ(owner->FindComponent("a"), a);
  EXPECT_EQ(b->ComponentIndex(), 1);
  // Deleting an owned component directly must also take it out of its owner's list and name index;
  // otherwise the owner would free it a second time at the end.
  delete a;
  EXPECT_EQ(owner->ComponentCount(), 1);
  EXPECT_EQ(owner->FindComponent("A"), nullptr);
  EXPECT_EQ(owner->log, (std::vector<std::string>{"+other", "-watched"}));
  owner.reset();  // frees b; the sanitizer build would report a leak or a double free
}

// The watcher and the target are also siblings under one owner, and even so the deletion must
// produce exactly one log entry.
TEST(Component, FreeNotificationTellsTheOtherSideOnce) {
  TComponent owner;
  auto* watcher = new Watcher(&owner);
  auto* target = new TComponent(&owner);
  watcher->watched = target;
  target->FreeNotification(watcher);
  target->FreeNotification(watcher);  // asking twice is one subscription
  watcher->log.clear();
  delete target;
  EXPECT_EQ(watcher->log, (std::vector<std::string>{"-watched"}));

  // Either side may go first: a destroyed subscriber is never told anything.
  auto* other = new TComponent(&owner);
  auto* short_lived = new Watcher(&owner);
  other->FreeNotification(short_lived);
  // The subscriber goes first here. A subscription left behind would make the next delete call
  // into freed memory, so the check is that both deletes run cleanly, without an EXPECT.
  delete short_lived;
  delete other;
}

// A clash is judged without regard to case, so "button1" collides with "Button1". A leading digit
// or a space is refused as well, and after each refusal b can still be given a proper name.
TEST(Component, NamesAreIdentifiersAndUniquePerOwner) {
  TComponent owner;
  auto* a = new TComponent(&owner);
  auto* b = new TComponent(&owner);
  a->SetName("Button1");
  EXPECT_THROW(b->SetName("button1"), EComponentError);
  EXPECT_THROW(b->SetName("1st"), EComponentError);
  EXPECT_THROW(b->SetName("a b"), EComponentError);
  b->SetName("Button2");
  // An empty name is allowed and gives the old one back, which is why b can take "Button1" on the
  // next line.
  a->SetName("");
  b->SetName("Button1");
  EXPECT_EQ(b->Name(), "Button1");
}

TEST(Component, TheNameIndexFollowsRenamesMovesAndRemovals) {
  TComponent owner, other;
  auto* a = new TComponent(&owner);
  a->SetName("Alpha");
  // The new name matches the component's own entry in the index, so the uniqueness check must not
  // take the component for its own rival.
  a->SetName("ALPHA");  // the same name in other letters stays found
  EXPECT_EQ(owner.FindComponent("alpha"), a);
  a->SetName("Beta");
  EXPECT_EQ(owner.FindComponent("Alpha"), nullptr);
  EXPECT_EQ(owner.FindComponent("bEtA"), a);
  // A named component moved to another owner is found there only.
  other.InsertComponent(a);
  EXPECT_EQ(owner.FindComponent("Beta"), nullptr);
  EXPECT_EQ(other.FindComponent("beta"), a);
  auto* b = new TComponent(&other);
  EXPECT_THROW(b->SetName("BETA"), EComponentError);
  // Removal frees the name for b but not the component: from here on nobody owns a, so the test
  // deletes it at the end, while b goes with its owner.
  other.RemoveComponent(a);
  b->SetName("BETA");
  EXPECT_EQ(other.FindComponent("Beta"), b);
  // Looking up what no name can be finds nothing.
  EXPECT_EQ(other.FindComponent(""), nullptr);
  EXPECT_EQ(other.FindComponent("no such"), nullptr);
  delete a;
}

// Many siblings named, renamed and freed in a mixed order: the index probes past freed slots
// and grows, and must still agree with a plain map of the names at every step.
TEST(Component, TheNameIndexAgreesWithAMapOverManyRenamesAndRemovals) {
  TComponent owner;
  // Keys are upper-cased because the index ignores case; "n12" and "N12" must count as one name.
  std::map<std::string, TComponent*> expected;  // upper-case name -> component
  std::vector<TComponent*> alive;
  // The fixed seed gives the same sequence on each run, so a failure can be repeated.
  std::mt19937 random(7);
  for (int step = 0; step < 20000; ++step) {
    // Actions 0 and 1 create, 2 renames and 3 deletes. Creation is also chosen when nothing is
    // alive, which keeps the modulo by alive.size() below from dividing by zero.
    const int action = static_cast<int>(random() % 4);
    std::string name = "N";
    name += std::to_string(random() % 3000);
    if (action <= 1 || alive.empty()) {
      // SetName would throw for a name in use, so such a step is skipped. In the other direction,
      // an index that still held a freed name would throw here and fail the test.
      if (expected.count(UpperCase(name))) continue;
      auto* c = new TComponent(&owner);
      // Odd steps store "N12" and even ones "n12", so the stored case varies while the map key
      // stays the same.
      c->SetName(step % 2 ? name : LowerCase(name));
      expected[UpperCase(name)] = c;
      alive.push_back(c);
    } else {
      const size_t pick = random() % alive.size();
      TComponent* c = alive[pick];
      // The old name leaves the map before the new one is looked up, so a rename to the
      // component's own current name is still tried. A rename that meets a name in use falls
      // through to deletion, for which the map is already right.
      expected.erase(UpperCase(c->Name()));
      if (action == 2 && !expected.count(UpperCase(name))) {
        c->SetName(name);
        expected[UpperCase(name)] = c;
      } else {
        alive.erase(alive.begin() + static_cast<std::ptrdiff_t>(pick));
        delete c;
      }
    }
  }
  // Covers each name the loop could have drawn, so absent names are checked for nullptr as well as
  // present ones for the right component.
  for (int n = 0; n < 3000; ++n) {
    std::string name = "n";
    name += std::to_string(n);
    const auto it = expected.find(UpperCase(name));
    ASSERT_EQ(owner.FindComponent(name), it == expected.end() ? nullptr : it->second) << name;
  }
}

TEST(Component, ClassRegistryFindsByNameIgnoringCase) {
  RegisterClass(TThing::Class);
  RegisterClass(TThing::Class);  // the same class again is fine
  EXPECT_EQ(GetClass("tthing"), &TThing::Class);
  // FindClass throws for an unknown name, where GetClass returns nullptr, as the last line of this
  // test shows.
  EXPECT_THROW(FindClass("TNope"), EClassNotFound);
  // A different TClassInfo object under a name already taken. Unlike the repeated registration of
  // TThing::Class above, this must be refused.
  static const TClassInfo impostor = tkClass<TThing>("TThing", &TComponent::Class);
  EXPECT_THROW(RegisterClass(impostor), EComponentError);
  std::unique_ptr<TComponent> made(CreateComponent(FindClass("TThing"), nullptr));
  ASSERT_NE(dynamic_cast<TThing*>(made.get()), nullptr);
  UnregisterClass(TThing::Class);
  EXPECT_EQ(GetClass("TThing"), nullptr);
}

TEST(Component, PropertyPathsReachSubObjects) {
  TThing thing;
  struct Row {
    const char* path;
    bool found;
    // The object that holds the last property of the path, not the property's value: the Position
    // sub-object for "Position.X", the thing itself for "Caption".
    TPersistent* instance;
  } rows[] = {
      {"Position.X", true, thing.Position()},
      {"position.y", true, thing.Position()},
      {"Caption", true, &thing},
      {"Tag", true, &thing},  // the parent class's table
      {"Position.Z", false, nullptr},
      {"Caption.X", false, nullptr},
      {"Nothing", false, nullptr},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.path);
    const TResolvedProperty r = ResolvePropertyPath(thing, row.path);
    EXPECT_EQ(static_cast<bool>(r), row.found);
    EXPECT_EQ(r.Instance, row.instance);
  }
  const TResolvedProperty x = ResolvePropertyPath(thing, "Position.X");
  // Writes through the resolved pair, which shows that it leads to the live sub-object. 2.5 has an
  // exact float value, so the comparison can be exact.
  x.Info->SetFloat(*x.Instance, 2.5);
  EXPECT_EQ(thing.Position()->X, 2.5f);
  EXPECT_TRUE(thing.InheritsFrom(TComponent::Class));
  EXPECT_FALSE(TComponent::Class.InheritsFrom(TThing::Class));
}

// Serves both as input and as the expected output of the round trip, so the order of properties,
// the indentation and the number format must be just what the writer produces. Root1 refers
// forward to Thing2 and Thing2 refers back to Root1, which covers both orders of reference.
constexpr const char* kEveryKindText =
    "object Root1: TRoot\n"
    "  Count = 42\n"
    "  Ratio = 0.25\n"
    "  Visible = False\n"
    "  Align = alClient\n"
    "  Options = [opA, opC]\n"
    "  Caption = 'Grüße'\n"
    "  Color = '#80FF0000'\n"
    "  Position.X = 10.5\n"
    "  Position.Y = -3.0\n"
    "  Keys = <\n"
    "    item\n"
    "      Key = 0.5\n"
    "      Value = 'half'\n"
    "    end\n"
    "    item\n"
    "      Key = 1.0\n"
    "    end>\n"
    "  Buddy = Thing2\n"
    "  OnClick = ThingClick\n"
    "  Lines.Strings = (\n"
    "    'one'\n"
    "    'two')\n"
    "  Data = {\n"
    "    DEADBEEF}\n"
    "  Extra = something\n"
    "  object Thing2: TThing\n"
    "    Tag = 7\n"
    "    Buddy = Root1\n"
    "  end\n"
    "end\n";

TEST_F(ComponentStreams, ReadingSetsEveryKindOfProperty) {
  const std::vector<uint8_t> bin = ObjectTextToBinary(kEveryKindText);
  // With a null root the reader creates the component from the class named in the stream, and the
  // caller owns the result.
  std::unique_ptr<TComponent> made(ReadComponentFromStream(bin, nullptr));
  auto* root = dynamic_cast<TRoot*>(made.get());
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->Name(), "Root1");
  EXPECT_EQ(root->Count, 42);
  EXPECT_EQ(root->Ratio, 0.25);
  EXPECT_FALSE(root->Visible);
  EXPECT_EQ(root->Align, alClient);
  // The set is a bit mask: opA and opC together give bits 0 and 2, 1 + 4 = 5, and bit 1 stays
  // clear.
  EXPECT_EQ(root->Options, 0b101);
  EXPECT_EQ(root->Caption, "Grüße");
  EXPECT_EQ(root->Color, "#80FF0000");
  EXPECT_EQ(root->Position()->X, 10.5f);
  EXPECT_EQ(root->Position()->Y, -3.0f);
  ASSERT_EQ(root->Keys()->Count(), 2);
  EXPECT_EQ(static_cast<TKey*>(root->Keys()->Items(0))->Value, "half");
  EXPECT_EQ(static_cast<TKey*>(root->Keys()->Items(1))->Key, 1.0);
  EXPECT_EQ(root->Lines()->Items(), (std::vector<std::string>{"one", "two"}));
  EXPECT_EQ(root->Data, (std::vector<uint8_t>{0xDE, 0xAD, 0xBE, 0xEF}));
  EXPECT_EQ(root->Extra, "something");
  ASSERT_EQ(root->ComponentCount(), 1);
  auto* thing2 = dynamic_cast<TThing*>(root->Components(0));
  ASSERT_NE(thing2, nullptr);
  EXPECT_EQ(thing2->Tag, 7);
  // References resolve whichever comes first in the stream.
  EXPECT_EQ(root->Buddy(), thing2);
  EXPECT_EQ(thing2->Buddy(), root);
  EXPECT_FALSE(root->IsLoading());
  EXPECT_FALSE(thing2->IsLoading());
  // The handler is bound to the root by name.
  ASSERT_TRUE(root->OnClick);
  root->OnClick(thing2);
  // The sender was thing2 but the field that changed belongs to root, so the handler ran on the
  // root.
  EXPECT_EQ(root->clicked, thing2);
}

TEST_F(ComponentStreams, WritingAndReadingBackGivesTheSameText) {
  const std::vector<uint8_t> bin = ObjectTextToBinary(kEveryKindText);
  std::unique_ptr<TComponent> made(ReadComponentFromStream(bin, nullptr));
  const std::vector<uint8_t> written = WriteComponentToStream(*made);
  EXPECT_EQ(ObjectBinaryToText(written), kEveryKindText);
}

TEST_F(ComponentStreams, DefaultsAreLeftOut) {
  TThing thing;
  thing.SetName("T");
  // Only the name was set, so the writer has nothing to put between the header and the end.
  EXPECT_EQ(ObjectBinaryToText(WriteComponentToStream(thing)), "object T: TThing\nend\n");
  // A destroyed reference is cleared through free notification and not written.
  auto* other = new TThing(&thing);
  other->SetName("Other");
  thing.SetBuddy(other);
  delete other;
  EXPECT_EQ(thing.Buddy(), nullptr);
}

// One faulty stream and the exact reason expected for it. A null at means that the row checks the
// reason but not the offset.
struct BadStream {
  const char* what;
  const char* text;
  const char* reason;
  const char* at;  // the text the offset must point to in the binary form
};

TEST_F(ComponentStreams, UnknownClassesAndPropertiesFailWithTheirOffset) {
  // Each at string begins with the length byte that precedes a name in the binary form, as 8 for
  // TNowhere. Where the name starts with a hex digit letter, as in Count, Align or Buddy, the
  // literal is split: "\x05Count" in one piece would take the C into the escape.
  const BadStream rows[] = {
      {"unknown class", "object R: TRoot\n  object X: TNowhere\n  end\nend\n",
       "Class TNowhere not found", "\x08TNowhere"},
      {"unknown property", "object R: TRoot\n  Count = 1\n  Colour = 'red'\nend\n",
       "Property Colour does not exist",
       "\x06"
       "Colour"},
      {"unknown sub-property", "object R: TRoot\n  Position.Z = 1\nend\n",
       "Property Position.Z does not exist", "\x0APosition.Z"},
      {"wrong kind", "object R: TRoot\n  Count = 'many'\nend\n", "Invalid property value for Count",
       "\x05"
       "Count"},
      {"unknown enum value", "object R: TRoot\n  Align = alSideways\nend\n",
       "Invalid property value for Align",
       "\x05"
       "Align"},
      {"unknown handler", "object R: TRoot\n  OnClick = Nowhere\nend\n",
       "Handler 'Nowhere' not found", "\x07OnClick"},
      {"unknown component", "object R: TRoot\n  Buddy = Nobody\nend\n",
       "Component 'Nobody' not found",
       "\x05"
       "Buddy"},
      {"duplicate name",
       "object R: TRoot\n  object A: TThing\n  end\n  object A: TThing\n  end\nend\n",
       "A component named A already exists", nullptr},
  };
  for (const BadStream& row : rows) {
    SCOPED_TRACE(row.what);
    // Stands outside the try block because the conversion knows nothing of classes or properties;
    // these texts must convert, and only the reader may reject them.
    const std::vector<uint8_t> bin = ObjectTextToBinary(row.text);
    size_t expected = 0;
    if (row.at) {
      const std::string s(bin.begin(), bin.end());
      expected = s.find(row.at);
      // Guards the row itself: without it a mistyped at string would compare the offset with npos.
      ASSERT_NE(expected, std::string::npos);
    }
    try {
      std::unique_ptr<TComponent> made(ReadComponentFromStream(bin, nullptr));
      ADD_FAILURE() << "no error";
    } catch (const EReadError& e) {
      EXPECT_EQ(e.Reason(), row.reason);
      if (row.at) {
        EXPECT_EQ(e.Offset(), expected);
      }
    }
  }
}

// A bad property costs only itself, so Caption after two bad ones is still read, which shows that
// the reader resumes at the right place.
TEST_F(ComponentStreams, IgnoringErrorsKeepsWhatCouldBeRead) {
  const std::vector<uint8_t> bin = ObjectTextToBinary(
      "object R: TThing\n"
      "  Count = 3\n"
      "  Colour = 'red'\n"
      "  Align = alSideways\n"
      "  Caption = 'kept'\n"
      "  object X: TNowhere\n"
      "    object Y: TThing\n"
      "    end\n"
      "  end\n"
      "  object Z: TThing\n"
      "  end\n"
      "end\n");
  TThing root;
  TReader reader(bin);
  reader.IgnoreErrors = true;
  // Names in the stream are not given to the components, so both the root and its child end up
  // unnamed. Both switches must be set before the read starts.
  reader.DropNames = true;
  reader.ReadRootComponent(&root);
  EXPECT_EQ(root.Count, 3);
  EXPECT_EQ(root.Caption, "kept");
  EXPECT_EQ(root.Name(), "");
  // The unknown record is skipped with its children; the next one is read.
  ASSERT_EQ(root.ComponentCount(), 1);
  EXPECT_EQ(root.Components(0)->Name(), "");
}

// When the first list is read, Later does not exist yet, so its Target waits to be resolved. The
// second list replaces the first, and the waiting reference has to go with the old item, or it
// would be written into a freed object.
TEST_F(ComponentStreams, ACollectionReadTwiceDropsReferencesIntoItsOldItems) {
  const std::vector<uint8_t> bin = ObjectTextToBinary(
      "object R: TRoot\n"
      "  Keys = <\n"
      "    item\n"
      "      Target = Later\n"
      "    end>\n"
      "  Keys = <\n"
      "    item\n"
      "      Value = 'second'\n"
      "    end\n"
      "    item\n"
      "      Target = Later\n"
      "    end>\n"
      "  object Later: TThing\n"
      "  end\n"
      "end\n");
  TRoot root;
  ReadComponentFromStream(bin, &root);
  ASSERT_EQ(root.Keys()->Count(), 2);
  // The new first item has only a Value. A Target here would mean that the old item's reference
  // had landed on its successor.
  EXPECT_EQ(static_cast<TKey*>(root.Keys()->Items(0))->Target, nullptr);
  EXPECT_EQ(static_cast<TKey*>(root.Keys()->Items(1))->Target, root.FindComponent("Later"));
}

TEST_F(ComponentStreams, AFailedReadLeaksNothing) {
  // The child is made before the failure; its owner, the root created by the reader, is freed.
  const std::vector<uint8_t> bin =
      ObjectTextToBinary("object R: TThing\n  object A: TThing\n    Count = 'x'\n  end\nend\n");
  // The exception leaves the caller no pointer to free, so the reader must free the root it made,
  // and the child with it.
  EXPECT_THROW(ReadComponentFromStream(bin, nullptr), EReadError);
  TThing root;
  EXPECT_THROW(ReadComponentFromStream(bin, &root), EReadError);
  // A root supplied by the caller survives the failure and keeps the child made so far; neither
  // may be left in the loading state.
  ASSERT_EQ(root.ComponentCount(), 1);
  EXPECT_FALSE(root.IsLoading());
  EXPECT_FALSE(root.Components(0)->IsLoading());
}

}  // namespace
