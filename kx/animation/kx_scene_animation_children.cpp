// The operations of TkxObject on its child animations: by name, by trigger (walking into the
// parts of an applied style), and the start of the enabled animations of a tree.
#include "kx/animation/kx_scene_animation.h"

#include <deque>

#include "kx/scene/kx_scene_visual.h"

namespace {

// Tells whether any of the watched components was freed while code ran that may free it.
class TFreeWatch : public TComponent {
 public:
  explicit TFreeWatch(std::initializer_list<TComponent*> watched) {
    for (TComponent* c : watched)
      FreeNotification(c);
  }
  bool Gone() const { return gone_; }
  void Notification(TComponent* c, TOperation op) override {
    TComponent::Notification(c, op);
    if (op == opRemove) gone_ = true;
  }

 private:
  bool gone_ = false;
};

// The parts of an applied style: locked, not hit-testing visual objects, which answer the
// triggers of the control they belong to.
bool is_style_part(TkxObject* child) {
  auto* v = dynamic_cast<TkxVisualObject*>(child);
  return v && v->Locked() && !v->HitTest();
}

}  // namespace

// A handler may free children while they are walked: the children are read by index, checked
// against the list's length on every round.

void TkxObject::StartAnimation(std::string_view name) {
  for (int i = 0; i < ChildrenCount(); ++i)
    if (auto* a = dynamic_cast<TkxAnimation*>(Children(i)); a && SameText(a->Name(), name))
      a->Start();
}

void TkxObject::StopAnimation(std::string_view name) {
  for (int i = ChildrenCount() - 1; i >= 0; --i) {
    if (i >= ChildrenCount()) continue;
    if (auto* a = dynamic_cast<TkxAnimation*>(Children(i)); a && SameText(a->Name(), name))
      a->Stop();
  }
}

void TkxObject::StartTriggerAnimation(TkxObject* instance, std::string_view trigger) {
  StopTriggerAnimation(instance);
  for (int i = 0; i < ChildrenCount(); ++i) {
    TkxObject* child = Children(i);
    if (auto* a = dynamic_cast<TkxAnimation*>(child))
      a->StartTrigger(instance, trigger);
    else if (is_style_part(child))
      child->StartTriggerAnimation(instance, trigger);
  }
}

void TkxObject::StartTriggerAnimationWait(TkxObject* instance, std::string_view trigger) {
  StopTriggerAnimation(instance);
  // The event loop runs handlers during the waits: this object or the instance may be freed.
  TFreeWatch watch{this, instance};
  for (int i = 0; i < ChildrenCount(); ++i) {
    TkxObject* child = Children(i);
    if (auto* a = dynamic_cast<TkxAnimation*>(child)) {
      a->StartTrigger(instance, trigger);
      if (watch.Gone()) return;
      WaitForAnimation(*a);
      if (watch.Gone()) return;
    } else if (is_style_part(child)) {
      child->StartTriggerAnimationWait(instance, trigger);
      if (watch.Gone()) return;
    }
  }
}

void TkxObject::StopTriggerAnimation(TkxObject* instance) {
  for (int i = 0; i < ChildrenCount(); ++i) {
    TkxObject* child = Children(i);
    if (auto* a = dynamic_cast<TkxAnimation*>(child)) {
      if (!a->Trigger().empty()) a->Stop();
    } else if (is_style_part(child)) {
      child->StopTriggerAnimation(instance);
    }
  }
}

void StartEnabledAnimations(TkxObject& root) {
  // Collected first: starting can run handlers that change the tree.
  std::vector<TkxAnimation*> found;
  std::vector<TkxObject*> todo{&root};
  while (!todo.empty()) {
    TkxObject* obj = todo.back();
    todo.pop_back();
    if (auto* a = dynamic_cast<TkxAnimation*>(obj); a && a->Enabled()) found.push_back(a);
    for (auto it = obj->ChildList().rbegin(); it != obj->ChildList().rend(); ++it)
      todo.push_back(*it);
  }
  // One animation's handler may free another before its turn.
  std::deque<TkxAnimation::TLifeGuard> guards;
  for (TkxAnimation* a : found)
    guards.emplace_back(a);
  for (size_t i = 0; i < found.size(); ++i)
    if (guards[i].Alive()) found[i]->Start();
}
