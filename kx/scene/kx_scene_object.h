// TkxObject: the base of every scene object (children and parent, resource and binding names,
// the live-object registry, binding values), and the registry of scene classes by category.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "tk/tk_classes_component.h"
#include "tk/tk_strings.h"
#include "tk/tk_variant.h"

// The scene framework names the toolkit's property tables after itself.
using TkxPropertyTable = TPropertyTable;

class TkxObject : public TComponent {
 public:
  static const TkxPropertyTable Properties;
  TK_CLASS_INFO()

  explicit TkxObject(TComponent* owner = nullptr);
  // Frees the children, leaves the parent and empties the live-registry slot.
  ~TkxObject() override;

  // ---- tree ----
  TkxObject* Parent() const { return parent_; }
  // Moves this object to the end of `parent`'s children (null detaches it).
  void SetParent(TkxObject* parent);
  int ChildrenCount() const { return static_cast<int>(children_.size()); }
  TkxObject* Children(int i) const { return children_.at(static_cast<size_t>(i)); }
  const std::vector<TkxObject*>& ChildList() const { return children_; }
  // Position among the parent's children, or -1.
  int Index() const;
  // Appends `child` (taking it from its previous parent). Raises EComponentError when the child
  // is this object or one of its ancestors.
  virtual void AddObject(TkxObject* child);
  // As AddObject, at position `index` (clamped to the children's range).
  virtual void InsertObject(int index, TkxObject* child);
  // Detaches `child`; nothing when it is not a child of this object.
  virtual void RemoveObject(TkxObject* child);
  // Frees every child.
  void DeleteChildren();

  // ---- style and binding names ----
  const std::string& ResourceName() const { return resource_name_; }
  void SetResourceName(const std::string& v) { resource_name_ = v; }
  const std::string& BindingName() const { return binding_name_; }
  void SetBindingName(const std::string& v) { binding_name_ = v; }
  // True at creation; false on every object of an applied style copy. Setting it sets the
  // whole subtree.
  bool Stored() const { return stored_; }
  void SetStored(bool value);

  // Controls keep the parts of their style to themselves: FindResource does not descend into
  // them. TkxControl answers true.
  virtual bool IsControl() const { return false; }

  // The first direct child whose ResourceName equals `name` (ignoring case), searching a
  // non-control child's own children before the next child. Null when none or name is empty.
  virtual TkxObject* FindResource(std::string_view name) const;
  // This object when its BindingName equals `name` (ignoring case), else the first match of a
  // depth-first search of the children, controls included. Null when none or name is empty.
  TkxObject* FindBindingObject(std::string_view name);
  // GetData of the binding object, or an empty string when there is none.
  virtual TVariant GetBindingValue(std::string_view name);
  // SetData on the binding object; nothing when there is none. Errors raised by SetData are
  // swallowed: a binding that cannot take a value keeps its old one.
  virtual void SetBindingValue(std::string_view name, const TVariant& value);
  // The base gives its component name and takes nothing.
  virtual TVariant GetData() const;
  virtual void SetData(const TVariant& value);
  // Runs itself on every child; controls then apply their style afresh. Scenes call it on
  // their root when their style resources change.
  virtual void UpdateStyle();

  // ---- child animations ----
  // Start on every child animation whose name is `name` (ignoring case), first to last.
  virtual void StartAnimation(std::string_view name);
  // Stop on every such child, last to first.
  virtual void StopAnimation(std::string_view name);
  // Stops the trigger animations, then offers `trigger` of `instance` to every child animation
  // and, recursively, to the parts of an applied style (locked, not hit-testing visual children).
  virtual void StartTriggerAnimation(TkxObject* instance, std::string_view trigger);
  // As StartTriggerAnimation, waiting (with the event loop running) for each child animation
  // to finish before offering the trigger to the next child.
  virtual void StartTriggerAnimationWait(TkxObject* instance, std::string_view trigger);
  // Stop on every child animation that has a Trigger, and on those of the style parts.
  virtual void StopTriggerAnimation(TkxObject* instance);
  // Offers `trigger` of `instance` to every child effect and, recursively, to the parts of an
  // applied style (locked, not hit-testing visual children). Defined with the effect classes.
  void ApplyTriggerEffect(TkxObject* instance, std::string_view trigger);
  // Raises `trigger` of this object: its trigger animations start and its effects follow
  // (StartTriggerAnimation, then ApplyTriggerEffect, both with this object as the instance).
  void RaiseTrigger(std::string_view trigger);

  // ---- live-object registry ----
  // Every object enters it at creation; destruction empties its slot. Slots keep creation
  // order (newest last).
  static int LiveObjectCount();
  static TkxObject* LiveObject(int i);  // null for an emptied slot
  // The newest live object with Stored true whose ResourceName equals `name` (ignoring case).
  static TkxObject* FindStoredResource(std::string_view name);

  // ---- streaming ----
  bool HasParent() const override { return parent_ != nullptr; }
  TComponent* GetParentComponent() const override { return parent_; }
  void SetParentComponent(TComponent* parent) override;
  // Lists the stored children (style copies are not written) and, for the root of a stream, the
  // components it owns that are no scene objects (style resources).
  void GetChildren(const std::function<void(TComponent*)>& proc, TComponent* root) override;
  void SetChildOrder(TComponent* child, int order) override;

 private:
  void search_children_for_resource(std::string_view name, TkxObject*& found) const;

  TkxObject* parent_ = nullptr;
  std::vector<TkxObject*> children_;
  std::string resource_name_;
  std::string binding_name_;
  bool stored_ = true;
  size_t live_slot_ = 0;
};

// ---- scene classes by category ----

struct TkxObjectRegistration {
  std::string Category;
  const TClassInfo* Class;
};

// Enters each class with its category into the process-wide list, kept sorted by category
// (ignoring case; classes of one category in registration order), and registers it with the
// class registry so that streams can create it by name.
void RegisterKXObjects(std::string_view category, std::initializer_list<const TClassInfo*> classes);
const std::vector<TkxObjectRegistration>& RegisteredKXObjects();
// Clears `list`, then adds each category once, in sorted order.
void GetKXObjectCategories(TStringList& list);
// Clears `list`, then adds the class names registered under `category` (ignoring case).
void GetKXObjectsByCategory(std::string_view category, TStringList& list);
