// TkxControl: applying a style copy (every step, in order), keeping its parts, the focus and
// disabled looks, and TkxBrushObject.
#include "kx/styles/kx_scene_control.h"

#include "kx/styles/kx_scene_style.h"

namespace {

// Every visual object of a style copy is locked, so that the trigger walks of the control reach
// the parts (those that do not hit-test).
void lock_parts(TkxObject& obj) {
  if (auto* v = dynamic_cast<TkxVisualObject*>(&obj)) v->SetLocked(true);
  for (TkxObject* child : obj.ChildList())
    lock_parts(*child);
}

}  // namespace

const TkxPropertyTable TkxControl::Properties{
    &TkxVisualObject::Properties,
    {
        tkString("Resource", &TkxControl::Resource, &TkxControl::SetResource),
        tkBoolean("Enabled", &TkxControl::Enabled, &TkxControl::SetEnabled, true),
        // Read-only: the state the "IsEnabled" trigger tests.
        tkBoolean("IsEnabled", &TkxControl::IsEnabled, nullptr),
        tkEvent("OnApplyResource", &TkxControl::OnApplyResource),
    }};
const TClassInfo TkxControl::Class =
    tkClass<TkxControl>("TkxControl", &TkxVisualObject::Class, &Properties);

TkxControl::TkxControl(TComponent* owner) : TkxVisualObject(owner) {}

TkxControl::~TkxControl() {
  SetState(csDestroying);
  if (resource_link_) free_style();
  resource_link_ = nullptr;
}

void TkxControl::SetResource(const std::string& v) {
  if (v == resource_ && !need_apply_) return;
  resource_ = v;
  need_apply_ = true;
  if (!IsLoading() && UpdateCount() == 0) ApplyResource();
}

std::string TkxControl::DefaultStyleName() const {
  return ClassStyleName(ClassType());
}

void TkxControl::SetEnabled(bool v) {
  if (v == enabled_) return;
  enabled_ = v;
  if (IsLoading()) return;
  RaiseTrigger("IsEnabled");
  Repaint();
}

bool TkxControl::PointInObject(TkxPointF local) const {
  return enabled_ && TkxVisualObject::PointInObject(local);
}

void TkxControl::ApplyResource() {
  if (!need_apply_ || IsDestroying()) return;
  need_apply_ = false;
  TkxObject* source = FindControlStyle(*this);
  TkxVisualObject* copy = source ? CopyStyleObject(*source, *this) : nullptr;
  if (!copy) return;
  // The copy was read in design state and has had its loaded notifications there; it leaves
  // that state once it is in the tree, where its enabled animations can run on the frame timer
  // instead of completing at once.
  copy->SetResourceName("");

  // A control being read aligns once its stream is complete.
  const bool loading = IsLoading();
  if (loading) BeginUpdate();
  if (resource_link_) {
    free_style();
    TkxVisualObject* old = resource_link_;
    resource_link_ = nullptr;
    delete old;
  }
  copy->SetAlign(kaContents);
  resource_link_ = copy;
  style_source_ = source;
  // Before the copy joins the tree: the layout that follows already uses the parts.
  find_style_parts();
  InsertObject(0, copy);
  copy->SetStored(false);
  lock_parts(*copy);
  if (loading) EndUpdate();
  if (!IsDesigning()) StartEnabledAnimations(*copy);

  ApplyStyle();
  Repaint();
  OnApplyResource(this);
}

void TkxControl::ApplyStyle() {
  if (IsFocused()) RaiseTrigger("IsFocused");
  if (!enabled_) RaiseTrigger("IsEnabled");
}

void TkxControl::FreeStyle() {}

TkxObject* TkxControl::FindResource(std::string_view name) const {
  if (name.empty()) return nullptr;
  if (resource_link_) {
    if (SameText(resource_link_->ResourceName(), name)) return resource_link_;
    if (TkxObject* found = resource_link_->FindResource(name)) return found;
  }
  for (TkxObject* child : ChildList()) {
    if (child == resource_link_) continue;
    if (SameText(child->ResourceName(), name)) return child;
    if (!child->IsControl())
      if (TkxObject* found = child->FindResource(name)) return found;
  }
  return nullptr;
}

void TkxControl::UpdateStyle() {
  TkxObject::UpdateStyle();
  if (IsLoading() || IsDestroying()) return;
  need_apply_ = true;
  ApplyResource();
}

void TkxControl::EnterFocus() {
  ApplyResource();
  TkxVisualObject::EnterFocus();
}

void TkxControl::RemoveObject(TkxObject* child) {
  if (child && child == resource_link_) {
    free_style();
    resource_link_ = nullptr;
    style_source_ = nullptr;
  }
  TkxVisualObject::RemoveObject(child);
}

void TkxControl::Notification(TComponent* c, TOperation op) {
  TkxVisualObject::Notification(c, op);
  if (op != opRemove) return;
  for (TkxStylePartRef* ref = style_parts_; ref; ref = ref->next_)
    if (static_cast<TComponent*>(ref->part_) == c) ref->part_ = nullptr;
}

void TkxControl::find_style_parts() {
  for (TkxStylePartRef* ref = style_parts_; ref; ref = ref->next_) {
    TkxObject* found = FindResource(ref->name_);
    ref->part_ = found && ref->accepts_(found) ? found : nullptr;
    if (ref->part_) FreeNotification(ref->part_);
  }
}

void TkxControl::free_style() {
  // The control's own FreeStyle may still reach the parts.
  FreeStyle();
  for (TkxStylePartRef* ref = style_parts_; ref; ref = ref->next_)
    if (ref->part_) {
      RemoveFreeNotification(ref->part_);
      ref->part_ = nullptr;
    }
}

void TkxControl::release_style_part(const TkxStylePartRef& ref) {
  if (!ref.part_) return;
  for (TkxStylePartRef* other = style_parts_; other; other = other->next_)
    if (other != &ref && other->part_ == ref.part_) return;
  RemoveFreeNotification(ref.part_);
}

void TkxControl::Paint(TkxCanvas& canvas) {
  // A style is applied at the latest here; the copy becomes the first child, painted next.
  ApplyResource();
  TkxVisualObject::Paint(canvas);
}

// ---- TkxStylePartRef ----

TkxStylePartRef::TkxStylePartRef(TkxControl& control, const char* name,
                                 bool (*accepts)(const TkxObject*))
    : control_(control), name_(name), accepts_(accepts), next_(control.style_parts_) {
  control.style_parts_ = this;
}

TkxStylePartRef::~TkxStylePartRef() {
  // Members go before the control's own destructor runs: the part list must not keep this one.
  control_.release_style_part(*this);
  for (TkxStylePartRef** at = &control_.style_parts_; *at; at = &(*at)->next_)
    if (*at == this) {
      *at = next_;
      break;
    }
}

// ---- TkxBrushObject ----

const TkxPropertyTable TkxBrushObject::Properties{&TkxObject::Properties,
                                                  {tkObject("Brush", &TkxBrushObject::Brush)}};
const TClassInfo TkxBrushObject::Class =
    tkClass<TkxBrushObject>("TkxBrushObject", &TkxObject::Class, &Properties);
