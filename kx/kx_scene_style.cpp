// Style lookup in its fixed order, the stream copy of a style object and the default style root.
#include "kx/kx_scene_style.h"

#include <memory>
#include <span>
#include <stdexcept>

#include "kx/kx_scene_control.h"
#include "kx/kx_scene_host.h"
#include "kx/kx_scene_resources.h"
#include "tk/tk_classes_filer.h"
#include "tk/tk_resources.h"

namespace {

// A style copy may hold controls that are styled in turn; a style that (through a control of
// its own) names itself would nest copies without end. Deeper than this, controls stay plain.
constexpr int kMaxStyleNesting = 8;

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

int style_nesting(const TkxObject& obj) {
  int depth = 0;
  for (const TkxObject* p = &obj; p->Parent(); p = p->Parent())
    if (auto* c = dynamic_cast<const TkxControl*>(p->Parent()); c && c->ResourceLink() == p)
      ++depth;
  return depth;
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
  if (style_nesting(control) >= kMaxStyleNesting) return nullptr;
  // Only visual objects can be a control's look, and never the control itself or what holds it.
  auto usable = [&](TkxObject* hit) {
    return hit && dynamic_cast<TkxVisualObject*>(hit) && !is_self_or_ancestor(hit, control);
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
  const std::string own = ClassStyleName(control.ClassType());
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
  return nullptr;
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
