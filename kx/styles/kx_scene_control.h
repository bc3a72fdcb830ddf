// TkxControl: a visual object whose look is a copy of a named style object, applied at the
// latest when it is first painted or focused; the style parts a control keeps hold of; and
// TkxBrushObject, a brush a style can name.
#pragma once

#include <string>
#include <string_view>

#include "kx/scene/kx_scene_visual.h"
#include "kx/shapes/kx_objects.h"

class TkxControl;

// A control's hold on the part of its style named Name, for a part the control reaches on every
// layout, scroll or paint ("thumb", "selection"): the control looks it up once, when a style copy
// is attached, rather than searching the copy by name each time. The part is what FindResource
// finds under the name, and only when it is of the expected class. It reads as null while no
// style is applied, from the end of FreeStyle on, and from the part's destruction on.
class TkxStylePartRef {
 public:
  TkxStylePartRef(const TkxStylePartRef&) = delete;
  TkxStylePartRef& operator=(const TkxStylePartRef&) = delete;
  TkxObject* Object() const { return part_; }

 protected:
  // Joins the control's parts; `accepts` tells whether an object is of the expected class.
  TkxStylePartRef(TkxControl& control, const char* name, bool (*accepts)(const TkxObject*));
  ~TkxStylePartRef();

 private:
  friend class TkxControl;
  TkxControl& control_;
  const char* name_;
  bool (*accepts_)(const TkxObject*);
  TkxObject* part_ = nullptr;
  TkxStylePartRef* next_ = nullptr;  // the control's next part
};

// A style part of class T, declared as a member of the control:
//   TkxStylePart<TkxThumb> thumb_{*this, "thumb"};
template <class T>
class TkxStylePart : public TkxStylePartRef {
 public:
  TkxStylePart(TkxControl& control, const char* name)
      : TkxStylePartRef(control, name,
                        [](const TkxObject* o) { return dynamic_cast<const T*>(o) != nullptr; }) {}
  T* Get() const { return static_cast<T*>(Object()); }
};

class TkxControl : public TkxVisualObject {
 public:
  static const TkxPropertyTable Properties;
  TK_CLASS_INFO()

  explicit TkxControl(TComponent* owner = nullptr);
  ~TkxControl() override;

  // The name of the style to apply; empty chooses the style by class name.
  const std::string& Resource() const { return resource_; }
  // Stores the name and applies the style at once, unless the control is being read from a
  // stream or is inside a BeginUpdate/EndUpdate bracket (then at the latest on first paint).
  void SetResource(const std::string& v);
  // The style name looked up when Resource names none that is found: the class's
  // ("buttonstyle" for TkxButton). Controls whose look depends on a setting (a vertical track
  // bar) name another.
  virtual std::string DefaultStyleName() const;
  // The applied style copy: the first child, owned. Null while unstyled.
  TkxVisualObject* ResourceLink() const { return resource_link_; }
  // The style object the applied copy was made from (compared, never followed: it may be gone).
  const TkxObject* StyleSource() const { return style_source_; }
  bool NeedApply() const { return need_apply_; }
  void SetNeedApply(bool v) { need_apply_ = v; }

  // Finds and copies the style when NeedApply is set, replacing the previous copy; a control
  // for which no style is found keeps the copy it has.
  virtual void ApplyResource();
  // Called once the copy is attached: picks up parts. The base shows the focus and disabled
  // looks by raising "IsFocused" and "IsEnabled" when they apply.
  virtual void ApplyStyle();
  // Called before the previous copy is freed: drop references into it.
  virtual void FreeStyle();
  // The style looked up last, when neither Resource nor the class names find one: for a class
  // that borrows the look of another kind of control (a colour combo box looks like a combo box).
  virtual std::string_view FallbackStyleName() const { return {}; }
  TNotifyEvent OnApplyResource;

  // A disabled control takes no input and no focus; its style shows the state through the
  // "IsEnabled" trigger.
  bool Enabled() const { return enabled_; }
  virtual void SetEnabled(bool v);
  bool IsEnabled() const { return enabled_; }
  bool CanFocus() const override { return enabled_ && TkxVisualObject::CanFocus(); }
  bool PointInObject(TkxPointF local) const override;

  bool IsControl() const override { return true; }
  // Searches the applied style first, then the control's own children.
  TkxObject* FindResource(std::string_view name) const override;
  void UpdateStyle() override;
  void EnterFocus() override;
  void RemoveObject(TkxObject* child) override;
  // Forgets a style part that is destroyed.
  void Notification(TComponent* c, TOperation op) override;

 protected:
  void Paint(TkxCanvas& canvas) override;

 private:
  friend class TkxStylePartRef;
  // Looks up every style part in the copy just attached, and asks to be told of their end.
  void find_style_parts();
  // FreeStyle, then every style part reads as null.
  void free_style();
  // Stops the notifications about `part` unless another style part holds it too.
  void release_style_part(const TkxStylePartRef& ref);

  std::string resource_;
  TkxStylePartRef* style_parts_ = nullptr;  // the members' parts, newest first
  TkxVisualObject* resource_link_ = nullptr;
  const TkxObject* style_source_ = nullptr;
  bool need_apply_ = true;
  bool enabled_ = true;
};

// A brush as a scene object, so that a style can hand a colour or gradient to the control's
// own drawing (the "foreground" of text controls).
class TkxBrushObject : public TkxObject {
 public:
  static const TkxPropertyTable Properties;
  TK_CLASS_INFO()
  using TkxObject::TkxObject;
  TkxBrush* Brush() { return &brush_; }

 private:
  TkxBrush brush_;
};
