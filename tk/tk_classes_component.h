// The component model: TPersistent (published properties, streaming hooks), TComponent (owner,
// name, owned components, free notification, loading state), collections and the class registry.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "tk/tk_classes_component_names.h"
#include "tk/tk_classes_props.h"
#include "tk/tk_system.h"

class TFiler;
class TReader;
class TWriter;

// Component names that are not identifiers or clash with a sibling's.
class EComponentError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A class name that is not registered.
class EClassNotFound : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Root of everything that has published properties and can be streamed.
class TPersistent : public TObject {
 public:
  static const TPropertyTable Properties;
  static const TClassInfo Class;
  virtual const TClassInfo& ClassType() const { return Class; }
  const char* ClassName() const { return ClassType().ClassName; }
  bool InheritsFrom(const TClassInfo& cls) const { return ClassType().InheritsFrom(cls); }

  // Declares properties the table cannot express (binary data, values of their own shape)
  // through filer.DefineProperty / DefineBinaryProperty. The base declares none.
  virtual void DefineProperties(TFiler& filer);
};

// What readers and writers offer to DefineProperties.
class TFiler {
 public:
  using TReadProc = std::function<void(TReader&)>;
  using TWriteProc = std::function<void(TWriter&)>;
  using TBinaryReadProc = std::function<void(std::span<const uint8_t>)>;
  using TBinaryWriteProc = std::function<void(std::vector<uint8_t>&)>;

  virtual ~TFiler() = default;
  // A property with a value of any tag: the reader calls `read` when the stream holds it, the
  // writer calls `write` (which must write exactly one value) when has_data is true.
  virtual void DefineProperty(std::string_view name, const TReadProc& read, const TWriteProc& write,
                              bool has_data) = 0;
  // A property streamed as a binary value.
  virtual void DefineBinaryProperty(std::string_view name, const TBinaryReadProc& read,
                                    const TBinaryWriteProc& write, bool has_data) = 0;
  // The root component of the stream being read or written.
  TComponent* Root() const { return root_; }

 protected:
  TComponent* root_ = nullptr;
};

enum TOperation : uint8_t { opInsert, opRemove };

// Component state flags.
enum : uint32_t {
  csLoading = 1,     // being read from a stream; Loaded clears it
  csReading = 2,     // its properties are being read
  csDesigning = 4,   // in design state: nothing starts running
  csDestroying = 8,  // its destructor is running
};

class TComponent : public TPersistent {
 public:
  static const TPropertyTable Properties;
  TK_CLASS_INFO()

  explicit TComponent(TComponent* owner = nullptr);
  // Tells the free-notification subscribers (opRemove), frees the owned components newest
  // first, and leaves the owner's list. Subscribers are told while this object is partly
  // destroyed: they may only compare the pointer.
  ~TComponent() override;

  TComponent* Owner() const { return owner_; }
  const std::string& Name() const { return name_; }
  // Raises EComponentError when the name is not an identifier (empty is allowed) or another
  // component of the same owner has it (ignoring case).
  virtual void SetName(std::string_view name);

  int ComponentCount() const { return static_cast<int>(components_.size()); }
  TComponent* Components(int i) const { return components_.at(static_cast<size_t>(i)); }
  int ComponentIndex() const;
  // The owned component named `name` (ignoring case), or null.
  TComponent* FindComponent(std::string_view name) const;
  // Moves `c` under this owner (from its previous owner, if any).
  void InsertComponent(TComponent* c);
  void RemoveComponent(TComponent* c);

  // Asks to be told (Notification with opRemove) when `c` is destroyed; both sides unlink
  // automatically when either is destroyed.
  void FreeNotification(TComponent* c);
  void RemoveFreeNotification(TComponent* c);
  // Called for components inserted into or removed from this owner, and for destroyed
  // components this one asked to be told about.
  virtual void Notification(TComponent* c, TOperation op);

  uint32_t ComponentState() const { return state_; }
  bool IsLoading() const { return state_ & csLoading; }
  bool IsDesigning() const { return state_ & csDesigning; }
  bool IsDestroying() const { return state_ & csDestroying; }
  void SetState(uint32_t flags) { state_ |= flags; }
  void ClearState(uint32_t flags) { state_ &= ~flags; }
  // Sets or clears csDesigning on this component and everything it owns.
  void SetDesigning(bool value);

  // Called once a stream has been read completely and references are resolved; the base clears
  // csLoading.
  virtual void Loaded();

  // Streaming shape. GetChildren lists the components written as child records of this one;
  // the base lists, for the root only, the owned components that have no parent.
  virtual void GetChildren(const std::function<void(TComponent*)>& proc, TComponent* root);
  virtual bool HasParent() const { return false; }
  virtual TComponent* GetParentComponent() const { return nullptr; }
  // Makes `parent` this component's parent when reading a child record; the base does nothing.
  virtual void SetParentComponent(TComponent* parent);
  // Moves `child` to position `order` among this component's children (the child position of
  // a stream record); the base does nothing.
  virtual void SetChildOrder(TComponent* child, int order);

  int64_t Tag = 0;

 private:
  TComponent* owner_ = nullptr;
  std::string name_;
  std::vector<TComponent*> components_;
  // The named owned components, so that finding a name (and so naming each of many loaded
  // components) does not scan every sibling.
  TComponentNames names_;
  std::vector<TComponent*> free_notifies_;
  uint32_t state_ = 0;
};

// True when `name` is a valid component name: letters, digits and "_", not starting with a digit.
bool IsValidIdent(std::string_view name);

// ---- collections ----

class TCollection;

// An item of a collection; destroying it removes it from its collection.
class TCollectionItem : public TPersistent {
 public:
  static const TPropertyTable Properties;
  TK_CLASS_INFO()

  TCollectionItem() = default;
  ~TCollectionItem() override;
  TCollection* Collection() const { return collection_; }
  int Index() const;

 private:
  friend class TCollection;
  TCollection* collection_ = nullptr;
};

// An owned, ordered list of items of one item class (streamed as a collection value).
class TCollection : public TPersistent {
 public:
  static const TPropertyTable Properties;
  TK_CLASS_INFO()

  explicit TCollection(const TClassInfo& item_class);
  ~TCollection() override;

  const TClassInfo& ItemClass() const { return *item_class_; }
  int Count() const { return static_cast<int>(items_.size()); }
  TCollectionItem* Items(int i) const { return items_.at(static_cast<size_t>(i)); }
  // A new item of the item class, appended.
  TCollectionItem* Add();
  void Delete(int i);
  void Clear();
  // Called after items are added or removed; the base does nothing.
  virtual void Update() {}

 private:
  friend class TCollectionItem;
  const TClassInfo* item_class_;
  std::vector<TCollectionItem*> items_;
};

// ---- class registry ----

// Registers a class so streams can create it by name; registering the same descriptor twice does
// nothing, another class of the same name raises EComponentError.
void RegisterClass(const TClassInfo& cls);
void RegisterClasses(std::initializer_list<const TClassInfo*> classes);
void UnregisterClass(const TClassInfo& cls);
// The registered class named `name` (ignoring case), or null.
const TClassInfo* GetClass(std::string_view name);
// As GetClass, but raises EClassNotFound.
const TClassInfo& FindClass(std::string_view name);
// Unit finalisation: empties the registry.
void ClearClassRegistry();

// Creates an instance of a registered component class; null when the class cannot be created
// or is no component.
TComponent* CreateComponent(const TClassInfo& cls, TComponent* owner);

template <class G, class S>
TPropInfo tkComponent(const char* name, G get, S set) {
  TPropInfo p;
  p.Name = name;
  p.Kind = TPropKind::Component;
  p.GetObject = [get](TPersistent& o) -> TPersistent* {
    return tk_detail::get<TPersistent*>(o, get);
  };
  using A = typename tk_detail::setter_arg<S>::type;  // a pointer to a component class
  p.SetComponent = [set](TPersistent& o, TComponent* c) {
    tk_detail::set(o, set, dynamic_cast<A>(c));
  };
  return p;
}
