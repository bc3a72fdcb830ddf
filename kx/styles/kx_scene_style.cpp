// Style lookup in its fixed order, the stream copy of a style object and the default style root.
#include "kx/styles/kx_scene_style.h"

#include <memory>
#include <span>
#include <stdexcept>

#include "kx/scene/kx_scene_host.h"
#include "kx/scene/kx_scene_resources.h"
#include "kx/styles/kx_scene_control.h"
#include "tk/tk_classes_filer.h"
#include "tk/tk_resources.h"

namespace {

// A style copy may hold controls that are styled in turn (a scroll bar's track holds a thumb),
// a few levels deep. A style that, through a control of its own, names itself would nest copies
// without end: such a control stays plain, and so does any control deeper than this.
constexpr int kMaxStyleNesting = 4;
// Styled controls inside style copies multiply: however the styles name each other, the copies
// inside one outermost copy stop growing at about this many objects.
constexpr int kMaxObjectsInCopy = 4096;

// A plain pointer, freed by unit finalisation: a static owner would free the tree at exit,
// possibly after the live-object registry its objects leave on destruction.
TkxObject*& default_root() {
  static TkxObject* root = nullptr;
  return root;
}
bool& default_tried() {
  static bool tried = false;
  return tried;
}

// How many style copies hold `obj`, whether one of them was copied from `source`, and the
// outermost of them.
int style_nesting(const TkxObject& obj, const TkxObject* source, bool& within_source,
                  const TkxObject** outermost = nullptr) {
  int depth = 0;
  within_source = false;
  for (const TkxObject* p = &obj; p->Parent(); p = p->Parent())
    if (auto* c = dynamic_cast<const TkxControl*>(p->Parent()); c && c->ResourceLink() == p) {
      ++depth;
      within_source |= source && c->StyleSource() == source;
      if (outermost) *outermost = p;
    }
  return depth;
}

// The objects of the tree under `obj`, counted up to `limit`.
int count_objects(const TkxObject& obj, int limit) {
  int n = 1;
  for (const TkxObject* child : obj.ChildList()) {
    if (n >= limit) break;
    n += count_objects(*child, limit - n);
  }
  return n;
}

bool is_self_or_ancestor(const TkxObject* hit, const TkxObject& control) {
  for (const TkxObject* p = &control; p; p = p->Parent())
    if (p == hit) return true;
  return false;
}

TkxObject* scene_style_root(const TkxControl& control) {
  auto* scene = dynamic_cast<TkxScene*>(control.Scene());
  if (!scene || !scene->Style()) return nullptr;
  return scene->Style()->Root();
}

}  // namespace

std::string ClassStyleName(const TClassInfo& cls) {
  const std::string_view name = cls.ClassName;
  return std::string(name.size() > 3 ? name.substr(3) : std::string_view{}) + "style";
}

TkxObject* FindControlStyle(const TkxControl& control) {
  const std::string& resource = control.Resource();
  if (!resource.empty() && SameText(resource, control.ResourceName())) return nullptr;
  bool unused = false;
  const TkxObject* outermost = nullptr;
  const int depth = style_nesting(control, nullptr, unused, &outermost);
  if (depth >= kMaxStyleNesting) return nullptr;
  if (outermost && count_objects(*outermost, kMaxObjectsInCopy) >= kMaxObjectsInCopy)
    return nullptr;
  // Only visual objects can be a control's look, and never the control itself, what holds it, or
  // a style this control already sits in a copy of.
  auto usable = [&](TkxObject* hit) {
    if (!hit || !dynamic_cast<TkxVisualObject*>(hit) || is_self_or_ancestor(hit, control))
      return false;
    bool within = false;
    style_nesting(control, hit, within);
    return !within;
  };
  TkxObject* scene_root = scene_style_root(control);

  // The name given, in the scene's style, the default style (when already read) and the live
  // objects: the first of these that has it decides.
  if (!resource.empty()) {
    TkxObject* hit = scene_root ? scene_root->FindResource(resource) : nullptr;
    if (!hit && default_root()) hit = default_root()->FindResource(resource);
    if (!hit) hit = TkxObject::FindStoredResource(resource);
    if (usable(hit)) return hit;
  }

  // Then by the name and by the class in the scene's style and in the default style.
  TkxObject* defaults = DefaultStyleRoot(true);
  const std::string own = control.DefaultStyleName();
  auto look = [&](TkxObject* root, std::string_view name) -> TkxObject* {
    if (!root || name.empty()) return nullptr;
    TkxObject* hit = root->FindResource(name);
    return usable(hit) ? hit : nullptr;
  };
  if (TkxObject* hit = look(scene_root, resource)) return hit;
  if (TkxObject* hit = look(scene_root, own)) return hit;
  if (TkxObject* hit = look(defaults, resource)) return hit;
  if (TkxObject* hit = look(defaults, own)) return hit;
  if (const TClassInfo* parent = control.ClassType().Parent)
    if (TkxObject* hit = look(defaults, ClassStyleName(*parent))) return hit;
  const std::string_view fallback = control.FallbackStyleName();
  if (TkxObject* hit = look(scene_root, fallback)) return hit;
  return look(defaults, fallback);
}

TkxVisualObject* CopyStyleObject(TkxObject& source, TkxControl& owner) {
  if (!dynamic_cast<TkxVisualObject*>(&source)) return nullptr;
  std::unique_ptr<TComponent> copy;
  try {
    copy.reset(CloneComponent(source, &owner));
  } catch (const std::exception&) {
    // A style that cannot be written or read back leaves the control as it is.
    return nullptr;
  }
  auto* visual = dynamic_cast<TkxVisualObject*>(copy.get());
  if (!visual) return nullptr;
  copy.release();
  return visual;
}

TkxObject* DefaultStyleRoot(bool read) {
  if (default_root() || default_tried() || !read) return default_root();
  default_tried() = true;
  const TResource* res = ::FindResource(kDefaultStyleResource);
  if (!res) return nullptr;
  try {
    TReader reader(std::span<const uint8_t>(res->Data, res->Size));
    // Style objects are templates: nothing in them runs, and a class this program lacks
    // costs only the objects of that class.
    reader.IgnoreErrors = true;
    reader.Designing = true;
    std::unique_ptr<TComponent> root(reader.ReadRootComponent(nullptr));
    if (auto* obj = dynamic_cast<TkxObject*>(root.get())) {
      root.release();
      default_root() = obj;
    }
  } catch (const std::exception&) {
    // A default style that does not read leaves controls unstyled, as a missing one does.
  }
  return default_root();
}

void ResetDefaultStyle() {
  delete default_root();
  default_root() = nullptr;
  default_tried() = false;
}
