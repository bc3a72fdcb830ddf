// TPersistent, TComponent ownership and notification, collections and the class registry.
#include "tk/tk_classes_component.h"

#include <algorithm>
#include <iterator>

#include "tk/tk_classes_handles.h"

// Keeps components in a tree of owners, items in collections, and class descriptors in a registry
// that creates objects by class name. An owned component is recorded in its owner's list, in the
// owner's name index and in its own back pointer, and these have to change together.
// Free-notification links are likewise stored on both sides. Destruction relies on this: an object
// that is detached first, with its back pointer cleared, leaves its former container alone when it
// is deleted.
const TPropertyTable TPersistent::Properties{nullptr, {}};
const TClassInfo TPersistent::Class = tkClass<TPersistent>("TPersistent", nullptr, &Properties);

void TPersistent::DefineProperties(TFiler&) {}

// ---- TComponent ----

const TPropertyTable TComponent::Properties{
    &TPersistent::Properties,
    {
        tkInteger("Tag", &TComponent::Tag, &TComponent::Tag, 0),
    }};
const TClassInfo TComponent::Class =
    tkClass<TComponent>("TComponent", &TPersistent::Class, &Properties);

// Compares with ASCII ranges directly, so the locale has no say and accented letters are refused.
// "a1" and "_1" pass, "1a" does not.
bool IsValidIdent(std::string_view name) {
  if (name.empty()) return false;
  for (size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    const bool alpha = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
    if (!alpha && !(i > 0 && c >= '0' && c <= '9')) return false;
  }
  return true;
}

TComponent::TComponent(TComponent* owner) {
  // Runs before any derived constructor, so an owner told of the insertion sees only the
  // TComponent part of the new object. The name is still empty, so no name clash can arise here.
  if (owner) owner->InsertComponent(this);
}

TComponent::~TComponent() {
  // Set before anything is torn down, so that RemoveComponent sends no opRemove from an object
  // that is already going.
  state_ |= csDestroying;
  ReleaseHandle(this);
  // Subscribers first: they drop their references before anything else goes.
  while (!free_notifies_.empty()) {
    TComponent* c = free_notifies_.back();
    // Both ends of the link are cut before the call, so neither object still lists the other while
    // Notification runs. The loop looks at the list afresh each time, which allows a subscriber to
    // change it.
    free_notifies_.pop_back();
    auto& theirs = c->free_notifies_;
    theirs.erase(std::remove(theirs.begin(), theirs.end(), this), theirs.end());
    c->Notification(this, opRemove);
  }
  names_.Clear();
  while (!components_.empty()) {
    TComponent* c = components_.back();
    components_.pop_back();
    // With its owner cleared, the child's destructor does not call RemoveComponent on the list
    // being emptied here.
    c->owner_ = nullptr;
    delete c;
  }
  if (owner_) owner_->RemoveComponent(this);
}

void TComponent::SetName(std::string_view name) {
  if (name == name_) return;
  if (!name.empty() && !IsValidIdent(name))
    throw EComponentError("'" + std::string(name) + "' is not a valid component name");
  if (!name.empty() && owner_) {
    TComponent* other = owner_->FindComponent(name);
    // The lookup ignores case, so renaming "Edit1" to "EDIT1" finds the component itself, which is
    // allowed.
    if (other && other != this)
      throw EComponentError("A component named " + std::string(name) + " already exists");
  }
  // The index is told before and after the change, so the entry is removed while the component
  // still carries its old name. The checks above come first, so a refused name changes nothing.
  if (owner_) owner_->names_.Remove(this);
  name_ = name;
  if (owner_) owner_->names_.Add(this);
}

int TComponent::ComponentIndex() const {
  if (!owner_) return -1;
  auto& list = owner_->components_;
  return static_cast<int>(std::find(list.begin(), list.end(), this) - list.begin());
}

TComponent* TComponent::FindComponent(std::string_view name) const {
  return names_.Find(name);
}

void TComponent::InsertComponent(TComponent* c) {
  if (c->owner_ == this) return;
  // Checked before the component leaves its previous owner, so a clash throws with the ownership
  // as it was.
  if (!c->name_.empty() && FindComponent(c->name_))
    throw EComponentError("A component named " + c->name_ + " already exists");
  if (c->owner_) c->owner_->RemoveComponent(c);
  components_.push_back(c);
  names_.Add(c);
  c->owner_ = this;
  // Sent last, when the list, the index and the owner pointer already agree.
  Notification(c, opInsert);
}

void TComponent::RemoveComponent(TComponent* c) {
  // Components are most often removed newest first (a failed load, an owner's destruction),
  // so the search runs from the end.
  auto it = std::find(components_.rbegin(), components_.rend(), c);
  if (it == components_.rend()) return;
  // A reverse iterator's base() lies one place after its element, hence the extra step: in [a, b,
  // c], finding b gives a base() of c, and next(it).base() is b.
  components_.erase(std::next(it).base());
  names_.Remove(c);
  c->owner_ = nullptr;
  if (!(state_ & csDestroying)) Notification(c, opRemove);
}

// Links both objects to each other, once each, so whichever dies first tells the other. Null and
// the component itself are ignored.
void TComponent::FreeNotification(TComponent* c) {
  if (!c || c == this) return;
  if (std::find(free_notifies_.begin(), free_notifies_.end(), c) == free_notifies_.end())
    free_notifies_.push_back(c);
  if (std::find(c->free_notifies_.begin(), c->free_notifies_.end(), this) ==
      c->free_notifies_.end())
    c->free_notifies_.push_back(this);
}

void TComponent::RemoveFreeNotification(TComponent* c) {
  if (!c) return;
  free_notifies_.erase(std::remove(free_notifies_.begin(), free_notifies_.end(), c),
                       free_notifies_.end());
  c->free_notifies_.erase(std::remove(c->free_notifies_.begin(), c->free_notifies_.end(), this),
                          c->free_notifies_.end());
}

void TComponent::Notification(TComponent*, TOperation) {}

void TComponent::SetDesigning(bool value) {
  if (value)
    state_ |= csDesigning;
  else
    state_ &= ~uint32_t{csDesigning};
  // Reaches only what is owned at this moment; a component inserted later does not take over the
  // flag.
  for (TComponent* c : components_)
    c->SetDesigning(value);
}

void TComponent::Loaded() {
  state_ &= ~uint32_t{csLoading};
}

void TComponent::GetChildren(const std::function<void(TComponent*)>& proc, TComponent* root) {
  if (root != this) return;
  for (TComponent* c : components_)
    if (!c->HasParent()) proc(c);
}

void TComponent::SetParentComponent(TComponent*) {}

void TComponent::SetChildOrder(TComponent*, int) {}

// ---- collections ----

const TPropertyTable TCollectionItem::Properties{&TPersistent::Properties, {}};
const TClassInfo TCollectionItem::Class =
    tkClass<TCollectionItem>("TCollectionItem", &TPersistent::Class, &Properties);

TCollectionItem::~TCollectionItem() {
  // The pointer is null when the collection itself is deleting the item, which then neither
  // searches the list nor calls Update.
  if (!collection_) return;
  auto& items = collection_->items_;
  items.erase(std::remove(items.begin(), items.end(), this), items.end());
  collection_->Update();
}

int TCollectionItem::Index() const {
  if (!collection_) return -1;
  auto& items = collection_->items_;
  return static_cast<int>(std::find(items.begin(), items.end(), this) - items.begin());
}

const TPropertyTable TCollection::Properties{&TPersistent::Properties, {}};
const TClassInfo TCollection::Class =
    tkClass<TCollection>("TCollection", &TPersistent::Class, &Properties);

TCollection::TCollection(const TClassInfo& item_class) : item_class_(&item_class) {}

// Deletes the items newest first and, unlike Clear, does not call Update.
TCollection::~TCollection() {
  while (!items_.empty()) {
    TCollectionItem* item = items_.back();
    items_.pop_back();
    item->collection_ = nullptr;
    delete item;
  }
}

TCollectionItem* TCollection::Add() {
  TPersistent* obj = item_class_->Create ? item_class_->Create(*item_class_, nullptr) : nullptr;
  auto* item = dynamic_cast<TCollectionItem*>(obj);
  // Covers a class that cannot be created and one that yields some other kind of object. That
  // object is freed and the list stays unchanged.
  if (!item) {
    delete obj;
    throw EComponentError(std::string(item_class_->ClassName) + " is not a collection item class");
  }
  item->collection_ = this;
  items_.push_back(item);
  Update();
  return item;
}

void TCollection::Delete(int i) {
  // Items() checks the range, so a bad index throws std::out_of_range before anything is deleted.
  delete Items(i);  // the item leaves the list in its destructor
}

void TCollection::Clear() {
  // An empty collection returns without calling Update; otherwise Update runs once for the whole
  // clearing, not once per item.
  if (items_.empty()) return;
  while (!items_.empty()) {
    TCollectionItem* item = items_.back();
    items_.pop_back();
    item->collection_ = nullptr;
    delete item;
  }
  Update();
}

// ---- class registry ----

namespace {
std::vector<const TClassInfo*>& registry() {
  // Created on first use, so classes can be registered from static initialisers in any order.
  static std::vector<const TClassInfo*> classes;
  return classes;
}
}  // namespace

void RegisterClass(const TClassInfo& cls) {
  const TClassInfo* existing = GetClass(cls.ClassName);
  // Identity is the descriptor's address. The name comparison ignores case, so "TEdit" and "tedit"
  // from two descriptors clash.
  if (existing == &cls) return;
  if (existing)
    throw EComponentError(std::string("A class named ") + cls.ClassName + " already exists");
  registry().push_back(&cls);
}

void RegisterClasses(std::initializer_list<const TClassInfo*> classes) {
  // A clash part of the way through throws and leaves the classes before it registered.
  for (const TClassInfo* cls : classes)
    RegisterClass(*cls);
}

void UnregisterClass(const TClassInfo& cls) {
  auto& list = registry();
  list.erase(std::remove(list.begin(), list.end(), &cls), list.end());
}

const TClassInfo* GetClass(std::string_view name) {
  for (const TClassInfo* cls : registry())
    if (SameText(cls->ClassName, name)) return cls;
  return nullptr;
}

const TClassInfo& FindClass(std::string_view name) {
  const TClassInfo* cls = GetClass(name);
  if (!cls) throw EClassNotFound("Class " + std::string(name) + " not found");
  return *cls;
}

void ClearClassRegistry() {
  registry().clear();
}

TComponent* CreateComponent(const TClassInfo& cls, TComponent* owner) {
  if (!cls.Create) return nullptr;
  TPersistent* obj = cls.Create(cls, owner);
  auto* c = dynamic_cast<TComponent*>(obj);
  // An object that turns out not to be a component is deleted here, since the caller only gets
  // null.
  if (!c) delete obj;
  return c;
}
