// Published properties and handlers by name: enumeration name tables, the per-class property
// table chained to the parent class's, method tables of published handlers, class descriptors.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "tk/tk_system.h"

class TComponent;
class TPersistent;
class TPropertyTable;
class TStringList;

// ---- enumerations ----

// The value names of an enumeration, in value order (value i is named Names[i]).
struct TEnumInfo {
  const char* Name;
  std::vector<const char*> Names;

  // The value named `name` (ignoring ASCII case), or -1.
  int ValueOf(std::string_view name) const;
  // The name of value v, or null when v is out of range.
  const char* NameOf(int64_t v) const;
};

// "False", "True".
extern const TEnumInfo kBooleanInfo;

// ---- published handlers ----

// One published handler of a class: its name and a thunk that calls it on an instance.
struct TMethodEntry {
  const char* Name;
  void (*Call)(TObject* self, TObject* sender);
};

// A class's published handlers, chained to the parent class's table; forms list theirs so that
// streams can bind events by handler name.
class TMethodTable {
 public:
  TMethodTable(const TMethodTable* parent, std::initializer_list<TMethodEntry> entries)
      : Parent(parent), Entries(entries) {}
  // The entry named `name` here or in a parent table (ignoring ASCII case), or null.
  const TMethodEntry* Find(std::string_view name) const;
  // True when `entry` is one of this table's (or a parent's) entries.
  bool Contains(const TMethodEntry* entry) const;

  const TMethodTable* Parent;
  std::vector<TMethodEntry> Entries;
};

namespace tk_detail {
template <class M>
struct member;
template <class C, class R, class... A>
struct member<R (C::*)(A...)> {
  using cls = C;
};
template <class C, class R, class... A>
struct member<R (C::*)(A...) const> {
  using cls = C;
};
template <class C, class R, class... A>
struct member<R (C::*)(A...) noexcept> {
  using cls = C;
};
template <class C, class R, class... A>
struct member<R (C::*)(A...) const noexcept> {
  using cls = C;
};
template <class C, class T>
struct member<T C::*> {
  using cls = C;
};
}  // namespace tk_detail

// A table row for the handler M, a member function taking the sender:
//   tkMethod<&TfrmMain::btnBench1Click>("btnBench1Click")
template <auto M>
TMethodEntry tkMethod(const char* name) {
  using C = typename tk_detail::member<decltype(M)>::cls;
  return TMethodEntry{name,
                      [](TObject* self, TObject* sender) { (static_cast<C*>(self)->*M)(sender); }};
}

// An event: a handler entry and the object it is called on. Copyable, comparable, and nameable
// by its entry, which is what streams and binding texts need.
struct TNotifyEvent {
  TObject* Data = nullptr;
  const TMethodEntry* Code = nullptr;

  explicit operator bool() const { return Code != nullptr; }
  void operator()(TObject* sender) const {
    if (Code) Code->Call(Data, sender);
  }
  friend bool operator==(const TNotifyEvent&, const TNotifyEvent&) = default;
};

// ---- class descriptors ----

// What a class reference offers without an instance: name, parent class, published properties
// and handlers, and a virtual constructor (null for classes that cannot be created by name).
// The constructor is given the descriptor it was called through, so that one function can make
// the instances of many descriptors (classes made at run time from a table of data); callers
// pass the descriptor whose Create they call.
struct TClassInfo {
  const char* ClassName;
  const TClassInfo* Parent;
  const TPropertyTable* Properties;
  const TMethodTable* Methods;
  TPersistent* (*Create)(const TClassInfo& cls, TComponent* owner);

  bool InheritsFrom(const TClassInfo& other) const;
  // Looks a property up in this class's table chain; null when there is none.
  const struct TPropInfo* FindProperty(std::string_view name) const;
  // Looks a handler up in this class's method tables; null when there is none.
  const TMethodEntry* FindMethod(std::string_view name) const;
  bool OwnsMethod(const TMethodEntry* entry) const;
};

// A descriptor for class T; its virtual constructor calls T(owner) when T has one, else T().
template <class T>
constexpr TClassInfo tkClass(const char* name, const TClassInfo* parent,
                             const TPropertyTable* properties = nullptr,
                             const TMethodTable* methods = nullptr) {
  TPersistent* (*create)(const TClassInfo&, TComponent*) = nullptr;
  if constexpr (std::is_abstract_v<T>) {
  } else if constexpr (std::is_constructible_v<T, TComponent*>) {
    create = [](const TClassInfo&, TComponent* owner) -> TPersistent* { return new T(owner); };
  } else if constexpr (std::is_default_constructible_v<T>) {
    create = [](const TClassInfo&, TComponent*) -> TPersistent* { return new T(); };
  }
  return TClassInfo{name, parent, properties, methods, create};
}

// Declares a class's descriptor inside its body; define it in the source with tkClass.
#define TK_CLASS_INFO()                          \
  static const TClassInfo Class;                 \
  const TClassInfo& ClassType() const override { \
    return Class;                                \
  }

// ---- properties ----

enum class TPropKind : uint8_t {
  Integer,    // 64-bit signed integer
  Float,      // real
  Boolean,    // False/True
  Enum,       // one value of an enumeration, streamed by its name
  Set,        // a set of enumeration values (bit i for value i), streamed as [a, b]
  String,     // UTF-8 text
  Color,      // colour text ("#AARRGGBB" or a keyword), an integer when streamed as one
  Object,     // a persistent sub-object owned by the instance (Position, Fill, a collection)
  Component,  // a reference to another component, streamed by name
  Event,      // a handler, streamed by its name in the root's method table
  Strings,    // a string list owned by the instance, streamed as "Name.Strings" = ( ... )
};

// One published property: its name, kind and accessors. Only the accessors of its kind are set;
// a property without a setter is read-only and is not streamed (sub-objects excepted).
struct TPropInfo {
  const char* Name = "";
  TPropKind Kind = TPropKind::Integer;
  const TEnumInfo* Enum = nullptr;  // Enum, Set and Boolean

  // Value a writer leaves out. Ordinals are always written unless they have a default; reals
  // are left out when equal to DefaultFloat, texts when equal to DefaultText.
  std::optional<int64_t> DefaultOrd;
  double DefaultFloat = 0;
  std::string DefaultText;

  std::function<int64_t(TPersistent&)> GetOrd;  // Integer, Boolean, Enum, Set
  std::function<void(TPersistent&, int64_t)> SetOrd;
  std::function<double(TPersistent&)> GetFloat;
  std::function<void(TPersistent&, double)> SetFloat;
  std::function<std::string(TPersistent&)> GetText;  // String, Color
  std::function<void(TPersistent&, const std::string&)> SetText;
  std::function<TPersistent*(TPersistent&)> GetObject;  // Object, Component
  std::function<void(TPersistent&, TComponent*)> SetComponent;
  std::function<TNotifyEvent(TPersistent&)> GetEvent;
  std::function<void(TPersistent&, const TNotifyEvent&)> SetEvent;
  std::function<TStringList*(TPersistent&)> GetStrings;
  // False for a property that is read from streams but never written (its value is kept in
  // another form, as a resources' text is kept as the binary stream it builds).
  bool Stored = true;

  bool Writable() const;
};

// A class's published properties, one row each, chained to the parent class's table. Lookups
// search this table first, then the parents; streams write the parents' rows first.
class TPropertyTable {
 public:
  TPropertyTable(const TPropertyTable* parent, std::vector<TPropInfo> rows)
      : Parent(parent), Rows(std::move(rows)) {}
  const TPropInfo* Find(std::string_view name) const;
  // Calls f on every row, the root class's rows first.
  void ForEach(const std::function<void(const TPropInfo&)>& f) const;

  const TPropertyTable* Parent;
  std::vector<TPropInfo> Rows;
};

// A property resolved from a dotted path: the object that holds it and its row.
struct TResolvedProperty {
  TPersistent* Instance = nullptr;
  const TPropInfo* Info = nullptr;
  explicit operator bool() const { return Info != nullptr; }
};

// Resolves "Position.X", "Fill.Color" and plain names through Object properties. Null when a
// part is missing or a sub-object is null.
TResolvedProperty ResolvePropertyPath(TPersistent& instance, std::string_view path);
// The property named `name` (no dots) of the instance's class, or null.
const TPropInfo* FindPropInfo(const TPersistent& instance, std::string_view name);

// ---- row builders ----
// Getters and setters are member functions (or data members) of the class that owns the table:
//   tkFloat("Value", &TkxCustomTrack::GetValue, &TkxCustomTrack::SetValue)
// Pass nullptr as the setter of a read-only property.

namespace tk_detail {
template <class T, class G>
T get(TPersistent& o, G g) {
  using C = typename member<G>::cls;
  if constexpr (std::is_member_function_pointer_v<G>)
    return static_cast<T>((static_cast<C&>(o).*g)());
  else
    return static_cast<T>(static_cast<C&>(o).*g);
}
template <class S>
struct setter_arg;
template <class C, class A>
struct setter_arg<void (C::*)(A)> {
  using type = std::decay_t<A>;
};
template <class C, class A>
struct setter_arg<void (C::*)(A) noexcept> {
  using type = std::decay_t<A>;
};
template <class C, class T>
struct setter_arg<T C::*> {
  using type = T;
};
template <class V, class S>
void set(TPersistent& o, S s, const V& v) {
  using C = typename member<S>::cls;
  using A = typename setter_arg<S>::type;
  if constexpr (std::is_member_function_pointer_v<S>)
    (static_cast<C&>(o).*s)(static_cast<A>(v));
  else
    static_cast<C&>(o).*s = static_cast<A>(v);
}
template <class G, class S>
void ordinal_accessors(TPropInfo& p, G g, S s) {
  p.GetOrd = [g](TPersistent& o) { return get<int64_t>(o, g); };
  if constexpr (!std::is_null_pointer_v<S>)
    p.SetOrd = [s](TPersistent& o, int64_t v) { set(o, s, v); };
}
template <class G, class S>
void text_accessors(TPropInfo& p, G g, S s) {
  p.GetText = [g](TPersistent& o) { return get<std::string>(o, g); };
  if constexpr (!std::is_null_pointer_v<S>)
    p.SetText = [s](TPersistent& o, const std::string& v) { set(o, s, v); };
}
}  // namespace tk_detail

template <class G, class S>
TPropInfo tkInteger(const char* name, G get, S set, std::optional<int64_t> def = std::nullopt) {
  TPropInfo p;
  p.Name = name;
  p.Kind = TPropKind::Integer;
  p.DefaultOrd = def;
  tk_detail::ordinal_accessors(p, get, set);
  return p;
}

template <class G, class S>
TPropInfo tkBoolean(const char* name, G get, S set, std::optional<bool> def = std::nullopt) {
  TPropInfo p;
  p.Name = name;
  p.Kind = TPropKind::Boolean;
  p.Enum = &kBooleanInfo;
  if (def) p.DefaultOrd = *def ? 1 : 0;
  tk_detail::ordinal_accessors(p, get, set);
  return p;
}

template <class G, class S>
TPropInfo tkEnum(const char* name, const TEnumInfo& info, G get, S set,
                 std::optional<int64_t> def = std::nullopt) {
  TPropInfo p;
  p.Name = name;
  p.Kind = TPropKind::Enum;
  p.Enum = &info;
  p.DefaultOrd = def;
  tk_detail::ordinal_accessors(p, get, set);
  return p;
}

template <class G, class S>
TPropInfo tkSet(const char* name, const TEnumInfo& info, G get, S set,
                std::optional<int64_t> def = std::nullopt) {
  TPropInfo p = tkEnum(name, info, get, set, def);
  p.Kind = TPropKind::Set;
  return p;
}

template <class G, class S>
TPropInfo tkFloat(const char* name, G get, S set, double def = 0) {
  TPropInfo p;
  p.Name = name;
  p.Kind = TPropKind::Float;
  p.DefaultFloat = def;
  p.GetFloat = [get](TPersistent& o) { return tk_detail::get<double>(o, get); };
  if constexpr (!std::is_null_pointer_v<S>)
    p.SetFloat = [set](TPersistent& o, double v) { tk_detail::set(o, set, v); };
  return p;
}

template <class G, class S>
TPropInfo tkString(const char* name, G get, S set, std::string def = {}) {
  TPropInfo p;
  p.Name = name;
  p.Kind = TPropKind::String;
  p.DefaultText = std::move(def);
  tk_detail::text_accessors(p, get, set);
  return p;
}

template <class G, class S>
TPropInfo tkColor(const char* name, G get, S set, std::string def = {}) {
  TPropInfo p = tkString(name, get, set, std::move(def));
  p.Kind = TPropKind::Color;
  return p;
}

// A persistent sub-object (or collection) the instance owns; the getter returns a pointer to a
// TPersistent-derived object.
template <class G>
TPropInfo tkObject(const char* name, G get) {
  TPropInfo p;
  p.Name = name;
  p.Kind = TPropKind::Object;
  p.GetObject = [get](TPersistent& o) -> TPersistent* {
    return tk_detail::get<TPersistent*>(o, get);
  };
  return p;
}

// A reference to another component; the setter takes a pointer to the component's class and
// receives null when the reference is cleared or is of another class.
template <class G, class S>
TPropInfo tkComponent(const char* name, G get, S set);

// An event held in a TNotifyEvent data member (or a getter/setter pair).
template <class G, class S>
TPropInfo tkEvent(const char* name, G get, S set) {
  TPropInfo p;
  p.Name = name;
  p.Kind = TPropKind::Event;
  p.GetEvent = [get](TPersistent& o) { return tk_detail::get<TNotifyEvent>(o, get); };
  if constexpr (!std::is_null_pointer_v<S>)
    p.SetEvent = [set](TPersistent& o, const TNotifyEvent& v) { tk_detail::set(o, set, v); };
  return p;
}
template <class M>
TPropInfo tkEvent(const char* name, M field) {
  return tkEvent(name, field, field);
}

template <class G>
TPropInfo tkStrings(const char* name, G get) {
  TPropInfo p;
  p.Name = name;
  p.Kind = TPropKind::Strings;
  p.GetStrings = [get](TPersistent& o) -> TStringList* {
    return tk_detail::get<TStringList*>(o, get);
  };
  return p;
}
