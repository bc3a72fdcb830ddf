// TkxObject: tree, names, live-object registry, resource and binding lookups.
#include "kx/scene/kx_scene_object.h"

#include "kx/kx_units_p.h"

#include "kx/scene/kx_scene_bitmap_object.h"

#include <algorithm>
#include <iterator>

namespace {

// Creation order of every live object. Emptied slots are squeezed out once they outnumber the
// live ones, keeping the order, so a long session that makes and frees many style copies does
// not grow the list without bound.
struct LiveRegistry {
  std::vector<TkxObject*> slots;
  // Number of null entries in slots. The destructor raises it and compaction sets it back to zero.
  size_t empty = 0;
  LiveRegistry() { slots.reserve(100); }
};

// Built on first use, so an object created during static initialisation already finds its
// registry.
LiveRegistry& live() {
  static LiveRegistry r;
  return r;
}

}  // namespace

const TkxPropertyTable TkxObject::Properties{
    &TComponent::Properties,
    {
        tkString("ResourceName", &TkxObject::ResourceName, &TkxObject::SetResourceName),
        tkString("BindingName", &TkxObject::BindingName, &TkxObject::SetBindingName),
    }};
const TClassInfo TkxObject::Class =
    tkClass<TkxObject>("TkxObject", &TComponent::Class, &Properties);

TkxObject::TkxObject(TComponent* owner) : TComponent(owner) {
  LiveRegistry& r = live();
  // Remembering the slot lets the destructor empty it without searching the list.
  live_slot_ = r.slots.size();
  r.slots.push_back(this);
}

TkxObject::~TkxObject() {
  SetState(csDestroying);
  // Children go while this object still has its parent and its registry slot. DeleteChildren
  // clears each child's parent first, so their destructors skip the RemoveObject call below.
  DeleteChildren();
  if (parent_) parent_->RemoveObject(this);

  LiveRegistry& r = live();
  // live_slot_ is read only now because freeing the children may have compacted the list and moved
  // this slot.
  r.slots[live_slot_] = nullptr;
  // Both limits must be passed. With 100 slots the 65th emptied one triggers compaction and leaves
  // 35. With 200 slots it waits for the 101st, so the cost of a pass is spread over many
  // destructions.
  if (++r.empty > 64 && r.empty > r.slots.size() / 2) {
    size_t n = 0;
    for (TkxObject* obj : r.slots) {
      if (!obj) continue;
      // The stored slot must follow the move, or this object's destructor would later blank
      // another object's entry.
      obj->live_slot_ = n;
      r.slots[n++] = obj;
    }
    r.slots.resize(n);
    r.empty = 0;
  }
}

int TkxObject::LiveObjectCount() {
  // Counts slots, emptied ones included, so it is the bound for LiveObject and can exceed the
  // number of objects alive. Destroying an object may compact the list, so an index kept across a
  // destruction can name another object or lie past the end.
  return static_cast<int>(live().slots.size());
}

TkxObject* TkxObject::LiveObject(int i) {
  return live().slots.at(static_cast<size_t>(i));
}

TkxObject* TkxObject::FindStoredResource(std::string_view name) {
  if (name.empty()) return nullptr;
  const auto& slots = live().slots;
  // Newest first, so a later resource hides an earlier one of the same name. Requiring Stored
  // passes over the applied style copies, which can carry the same name.
  for (auto it = slots.rbegin(); it != slots.rend(); ++it)
    if (*it && (*it)->Stored() && SameText((*it)->ResourceName(), name)) return *it;
  return nullptr;
}

// Past the first test a null parent implies a non-null parent_, so the detach branch can use it
// unchecked.
void TkxObject::SetParent(TkxObject* parent) {
  if (parent == parent_) return;
  if (parent)
    parent->AddObject(this);
  else
    parent_->RemoveObject(this);
}

int TkxObject::Index() const {
  if (!parent_) return -1;
  const auto& list = parent_->children_;
  return static_cast<int>(std::find(list.begin(), list.end(), this) - list.begin());
}

void TkxObject::AddObject(TkxObject* child) {
  InsertObject(ChildrenCount(), child);
}

void TkxObject::InsertObject(int index, TkxObject* child) {
  if (!child) return;
  // Walks from this object up to the root. The check comes before the child is detached, so a
  // refused insertion leaves both trees as they were.
  for (const TkxObject* p = this; p; p = p->parent_)
    if (p == child) throw EComponentError("An object cannot become a child of itself");
  if (child->parent_) child->parent_->RemoveObject(child);
  // Clamped after the detach, because a child already in this list has just shortened it. With A,
  // B, C, inserting A at 3 leaves B, C, clamps 3 to 2 and gives B, C, A.
  index = std::clamp(index, 0, ChildrenCount());
  children_.insert(children_.begin() + index, child);
  child->parent_ = this;
}

void TkxObject::RemoveObject(TkxObject* child) {
  // Searched from the back: lists free their rows last first, which keeps clearing a long
  // list linear.
  auto it = std::find(children_.rbegin(), children_.rend(), child);
  if (it == children_.rend()) return;
  // A reverse iterator's base lies one element past the one it refers to, hence the step before
  // taking it.
  children_.erase(std::next(it).base());
  child->parent_ = nullptr;
}

void TkxObject::DeleteChildren() {
  // The list is read afresh on each pass and the child is unlinked before its delete, so a
  // destructor that changes this list does not upset the loop.
  while (!children_.empty()) {
    TkxObject* child = children_.back();
    children_.pop_back();
    child->parent_ = nullptr;
    delete child;
  }
}

void TkxObject::SetStored(bool value) {
  stored_ = value;
  // Reaches only the children present now; one added later keeps its own flag.
  for (TkxObject* child : children_)
    child->SetStored(value);
}

void TkxObject::search_children_for_resource(std::string_view name, TkxObject*& found) const {
  for (TkxObject* child : children_) {
    if (SameText(child->ResourceName(), name)) {
      found = child;
      return;
    }
    // A control's own name has been compared by now; only the parts inside it are left out.
    if (!child->IsControl()) {
      child->search_children_for_resource(name, found);
      if (found) return;
    }
  }
}

TkxObject* TkxObject::FindResource(std::string_view name) const {
  if (name.empty()) return nullptr;
  TkxObject* found = nullptr;
  search_children_for_resource(name, found);
  return found;
}

TkxObject* TkxObject::FindBindingObject(std::string_view name) {
  if (name.empty()) return nullptr;
  if (SameText(binding_name_, name)) return this;
  for (TkxObject* child : children_)
    if (TkxObject* found = child->FindBindingObject(name)) return found;
  return nullptr;
}

TVariant TkxObject::GetBindingValue(std::string_view name) {
  TkxObject* obj = FindBindingObject(name);
  return obj ? obj->GetData() : TVariant(std::string());
}

void TkxObject::SetBindingValue(std::string_view name, const TVariant& value) {
  TkxObject* obj = FindBindingObject(name);
  if (!obj) return;
  try {
    obj->SetData(value);
  } catch (const std::exception&) {
    // A part that cannot take the value keeps its old one; bindings never fail their caller.
  }
}

TVariant TkxObject::GetData() const {
  return TVariant(Name());
}

void TkxObject::SetData(const TVariant&) {}

void TkxObject::UpdateStyle() {
  // By index: a control that restyles itself replaces its first child.
  for (int i = 0; i < ChildrenCount(); ++i)
    Children(i)->UpdateStyle();
}

void TkxObject::SetParentComponent(TComponent* parent) {
  if (auto* obj = dynamic_cast<TkxObject*>(parent)) obj->AddObject(this);
}

void TkxObject::GetChildren(const std::function<void(TComponent*)>& proc, TComponent* root) {
  // Scene objects are skipped here because they are reported through the child list below, and
  // only when stored.
  if (root == this)
    for (int i = 0; i < ComponentCount(); ++i)
      if (!dynamic_cast<TkxObject*>(Components(i))) proc(Components(i));
  for (TkxObject* child : children_)
    if (child->Stored()) proc(child);
}

void TkxObject::SetChildOrder(TComponent* child, int order) {
  auto* obj = dynamic_cast<TkxObject*>(child);
  if (!obj || obj->parent_ != this) return;
  // `order` counts positions without the moved child: in A, B, C, moving A to 1 gives B, A, C.
  RemoveObject(obj);
  InsertObject(order, obj);
}

// ---- scene classes by category ----

namespace {
std::vector<TkxObjectRegistration>& kx_classes() {
  static std::vector<TkxObjectRegistration> list;
  return list;
}
}  // namespace

void RegisterKXObjects(std::string_view category,
                       std::initializer_list<const TClassInfo*> classes) {
  auto& list = kx_classes();
  for (const TClassInfo* cls : classes) {
    RegisterClass(*cls);
    // Inserted after the entries of equal category: the list stays sorted as if re-sorted
    // after every insertion, with a stable order within a category.
    auto at = std::upper_bound(list.begin(), list.end(), category,
                               [](std::string_view c, const TkxObjectRegistration& e) {
                                 return CompareText(c, e.Category) < 0;
                               });
    // With categories A, B, B, C, a new B goes in at index 3, just before C.
    list.insert(at, TkxObjectRegistration{std::string(category), cls});
  }
}

const std::vector<TkxObjectRegistration>& RegisteredKXObjects() {
  return kx_classes();
}

void GetKXObjectCategories(TStringList& list) {
  list.Clear();
  // Equal categories are adjacent in the sorted list, so comparing with the last name added is
  // enough to drop repeats. The spelling registered first is the one listed.
  for (const TkxObjectRegistration& e : kx_classes())
    if (list.Count() == 0 || !SameText(list[list.Count() - 1], e.Category)) list.Add(e.Category);
}

void GetKXObjectsByCategory(std::string_view category, TStringList& list) {
  list.Clear();
  for (const TkxObjectRegistration& e : kx_classes())
    if (SameText(e.Category, category)) list.Add(e.Class->ClassName);
}

void kxSceneObjectInitialize() {
  RegisterClass(TkxObject::Class);
  RegisterClass(TkxBitmapObject::Class);
}

void kxSceneObjectFinalize() {
  kx_classes().clear();
  UnregisterClass(TkxBitmapObject::Class);
  UnregisterClass(TkxObject::Class);
}
