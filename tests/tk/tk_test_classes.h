// Component classes with a property of every kind, shared by the component tests and the stream
// fuzzer (which reads hostile streams into them).
#pragma once

#include <span>
#include <string>
#include <vector>

#include "tk/tk_classes_filer.h"
#include "tk/tk_strings.h"

namespace tk_test {

// These classes describe themselves to the streaming code through static tables: each property
// table names its parent's table and binds property names to members or accessors, and each class
// record links to its parent class. A TThing owns its position, key collection and lines, but only
// refers to its buddy, so it relies on free notifications to drop that pointer in time. TRoot adds
// a table of methods on top, which lets an event handler be named by text.
enum TAlign { alNone, alTop, alClient };
// The names stand in the order of TAlign's values, so "alClient" is entry 2 and value 2; change
// both together.
inline const TEnumInfo kAlignInfo{"TAlign", {"alNone", "alTop", "alClient"}};
// No C++ enum goes with these names; TThing::Options holds the set as a plain integer.
inline const TEnumInfo kOptionInfo{"TOption", {"opA", "opB", "opC"}};

class TPos : public TPersistent {
 public:
  static const TPropertyTable Properties;
  TK_CLASS_INFO()
  float X = 0;
  float Y = 0;
};
// The definition is inline so that several sources can include this header without clashing.
inline const TPropertyTable TPos::Properties{
    &TPersistent::Properties, {tkFloat("X", &TPos::X, &TPos::X), tkFloat("Y", &TPos::Y, &TPos::Y)}};
inline const TClassInfo TPos::Class = tkClass<TPos>("TPos", &TPersistent::Class, &Properties);

// TKey needs only a pointer to TThing, while TThing's collection needs TKey::Class, hence this
// order.
class TThing;

class TKey : public TCollectionItem {
 public:
  static const TPropertyTable Properties;
  TK_CLASS_INFO()
  double Key = 0;
  std::string Value;
  TThing* Target = nullptr;
};

// A component with a property of every kind and two defined properties.
class TThing : public TComponent {
 public:
  static const TPropertyTable Properties;
  TK_CLASS_INFO()
  using TComponent::TComponent;
  // Clearing the buddy withdraws the notification request, so the buddy does not keep a pointer to
  // a destroyed object.
  ~TThing() override { SetBuddy(nullptr); }

  int64_t Count = 0;
  double Ratio = 0;
  bool Visible = true;
  TAlign Align = alNone;
  int64_t Options = 0;
  std::string Caption;
  std::string Color = "#FFFFFFFF";
  TNotifyEvent OnClick;
  std::vector<uint8_t> Data;
  std::string Extra;

  TPos* Position() { return &pos_; }
  TCollection* Keys() { return &keys_; }
  TStringList* Lines() { return &lines_; }
  TThing* Buddy() const { return buddy_; }
  // The old buddy is released before the pointer changes, since afterwards it could not be
  // reached. Null is allowed on either side, and setting the same buddy again removes and renews
  // the request.
  void SetBuddy(TThing* b) {
    if (buddy_) buddy_->RemoveFreeNotification(this);
    buddy_ = b;
    if (buddy_) buddy_->FreeNotification(this);
  }
  TAlign GetAlign() const { return Align; }
  void SetAlign(TAlign a) { Align = a; }

  void Notification(TComponent* c, TOperation op) override {
    TComponent::Notification(c, op);
    // The pointer is cleared directly, as SetBuddy would call back into the component being
    // removed.
    if (op == opRemove && c == buddy_) buddy_ = nullptr;
  }
  void DefineProperties(TFiler& filer) override {
    // The last argument tells whether there is anything to store; empty data counts as nothing.
    filer.DefineBinaryProperty(
        "Data", [this](std::span<const uint8_t> b) { Data.assign(b.begin(), b.end()); },
        [this](std::vector<uint8_t>& out) { out = Data; }, !Data.empty());
    filer.DefineProperty(
        "Extra", [this](TReader& r) { Extra = r.ReadIdent(); },
        [this](TWriter& w) { w.WriteIdent(Extra); }, !Extra.empty());
  }

 private:
  TPos pos_;
  TCollection keys_{TKey::Class};
  TStringList lines_;
  TThing* buddy_ = nullptr;
};
// The defaults given for Count, Visible, Align, Options and Color repeat the members' initial
// values and must stay equal to them. Align goes through accessor methods where its neighbours use
// member pointers.
inline const TPropertyTable TThing::Properties{
    &TComponent::Properties,
    {
        tkInteger("Count", &TThing::Count, &TThing::Count, 0),
        tkFloat("Ratio", &TThing::Ratio, &TThing::Ratio),
        tkBoolean("Visible", &TThing::Visible, &TThing::Visible, true),
        tkEnum("Align", kAlignInfo, &TThing::GetAlign, &TThing::SetAlign, alNone),
        tkSet("Options", kOptionInfo, &TThing::Options, &TThing::Options, 0),
        tkString("Caption", &TThing::Caption, &TThing::Caption),
        tkColor("Color", &TThing::Color, &TThing::Color, "#FFFFFFFF"),
        tkObject("Position", &TThing::Position),
        tkObject("Keys", &TThing::Keys),
        tkComponent("Buddy", &TThing::Buddy, &TThing::SetBuddy),
        tkEvent("OnClick", &TThing::OnClick),
        tkStrings("Lines", &TThing::Lines),
    }};
inline const TClassInfo TThing::Class = tkClass<TThing>("TThing", &TComponent::Class, &Properties);

inline const TPropertyTable TKey::Properties{
    &TCollectionItem::Properties,
    {tkFloat("Key", &TKey::Key, &TKey::Key), tkString("Value", &TKey::Value, &TKey::Value),
     tkComponent("Target", &TKey::Target, &TKey::Target)}};
inline const TClassInfo TKey::Class = tkClass<TKey>("TKey", &TCollectionItem::Class, &Properties);

// A root with published handlers, as a form has.
class TRoot : public TThing {
 public:
  static const TMethodTable Methods;
  static const TClassInfo Class;
  const TClassInfo& ClassType() const override { return Class; }
  using TThing::TThing;
  // Keeping the sender lets a test see that the handler ran and for which object.
  void ThingClick(TObject* sender) { clicked = sender; }
  TObject* clicked = nullptr;
};
inline const TMethodTable TRoot::Methods{nullptr, {tkMethod<&TRoot::ThingClick>("ThingClick")}};
// The null stands for no property table of its own; the parent link leads to TThing's.
inline const TClassInfo TRoot::Class = tkClass<TRoot>("TRoot", &TThing::Class, nullptr, &Methods);

}  // namespace tk_test
