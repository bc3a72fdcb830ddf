// Lookups in enumeration name tables, property tables, method tables and class descriptors.
#include "tk/tk_classes_props.h"

#include "tk/tk_classes_component.h"

// Finds properties, handlers and enumeration values by name for the streaming code. Tables and
// descriptors are linked through Parent, and a lookup walks from the class asked towards the root,
// so a derived row hides a parent's row of the same name. ResolvePropertyPath builds on
// FindPropInfo, which starts at the instance's ClassType, and moves from object to sub-object
// along a dotted path. A miss comes back as null, -1 or an empty result, not as an exception.
const TEnumInfo kBooleanInfo{"Boolean", {"False", "True"}};

int TEnumInfo::ValueOf(std::string_view name) const {
  for (size_t i = 0; i < Names.size(); ++i)
    if (SameText(Names[i], name)) return static_cast<int>(i);
  return -1;
}

const char* TEnumInfo::NameOf(int64_t v) const {
  if (v < 0 || static_cast<uint64_t>(v) >= Names.size()) return nullptr;
  return Names[static_cast<size_t>(v)];
}

const TMethodEntry* TMethodTable::Find(std::string_view name) const {
  for (const TMethodTable* t = this; t; t = t->Parent)
    for (const TMethodEntry& e : t->Entries)
      if (SameText(e.Name, name)) return &e;
  return nullptr;
}

bool TMethodTable::Contains(const TMethodEntry* entry) const {
  // Compares addresses, not names: a copied entry, or a same-named one from an unrelated class,
  // does not count.
  for (const TMethodTable* t = this; t; t = t->Parent)
    for (const TMethodEntry& e : t->Entries)
      if (&e == entry) return true;
  return false;
}

bool TClassInfo::InheritsFrom(const TClassInfo& other) const {
  for (const TClassInfo* c = this; c; c = c->Parent)
    if (c == &other) return true;
  return false;
}

const TPropInfo* TClassInfo::FindProperty(std::string_view name) const {
  // The nearest class that has a table answers for its ancestors too, because the table follows
  // its own Parent chain. A table built with a null parent therefore ends the search there.
  for (const TClassInfo* c = this; c; c = c->Parent)
    if (c->Properties) return c->Properties->Find(name);
  return nullptr;
}

const TMethodEntry* TClassInfo::FindMethod(std::string_view name) const {
  for (const TClassInfo* c = this; c; c = c->Parent)
    if (c->Methods) return c->Methods->Find(name);
  return nullptr;
}

bool TClassInfo::OwnsMethod(const TMethodEntry* entry) const {
  for (const TClassInfo* c = this; c; c = c->Parent)
    if (c->Methods) return c->Methods->Contains(entry);
  return false;
}

bool TPropInfo::Writable() const {
  switch (Kind) {
    case TPropKind::Integer:
    case TPropKind::Boolean:
    case TPropKind::Enum:
    case TPropKind::Set:
      return static_cast<bool>(SetOrd);
    case TPropKind::Float:
      return static_cast<bool>(SetFloat);
    case TPropKind::String:
    case TPropKind::Color:
      return static_cast<bool>(SetText);
    case TPropKind::Component:
      return static_cast<bool>(SetComponent);
    case TPropKind::Event:
      return static_cast<bool>(SetEvent);
    case TPropKind::Object:
    case TPropKind::Strings:
      return true;  // written through the sub-object
  }
  return false;
}

const TPropInfo* TPropertyTable::Find(std::string_view name) const {
  for (const TPropertyTable* t = this; t; t = t->Parent)
    for (const TPropInfo& row : t->Rows)
      if (SameText(row.Name, name)) return &row;
  return nullptr;
}

void TPropertyTable::ForEach(const std::function<void(const TPropInfo&)>& f) const {
  if (Parent) Parent->ForEach(f);
  for (const TPropInfo& row : Rows)
    f(row);
}

const TPropInfo* FindPropInfo(const TPersistent& instance, std::string_view name) {
  return instance.ClassType().FindProperty(name);
}

TResolvedProperty ResolvePropertyPath(TPersistent& instance, std::string_view path) {
  TPersistent* obj = &instance;
  for (;;) {
    // For "Fill.Color" the first pass finds "Fill" and steps into it; the second finds no dot, so
    // substr takes all of "Color" and the row is returned.
    const size_t dot = path.find('.');
    const TPropInfo* row = FindPropInfo(*obj, path.substr(0, dot));
    if (!row) return {};
    if (dot == std::string_view::npos) return {obj, row};
    // Component rows are not followed, although they too may have GetObject: a path stays within
    // owned sub-objects.
    if (row->Kind != TPropKind::Object) return {};
    obj = row->GetObject(*obj);
    if (!obj) return {};
    path.remove_prefix(dot + 1);
  }
}
