// The handle table behind HandleOf and HandleTarget.
#include "tk/tk_classes_handles.h"

#include <stdexcept>
#include <unordered_map>

namespace {

struct Target {
  const void* ptr;
  THandleKind kind;
};

struct Table {
  std::unordered_map<uint32_t, Target> by_handle;
  std::unordered_map<const void*, uint32_t> by_ptr;
  uint32_t next = 1;
};

Table& table() {
  static Table t;
  return t;
}

}  // namespace

uint32_t HandleOf(const void* p, THandleKind kind) {
  if (!p) return 0;
  Table& t = table();
  if (auto it = t.by_ptr.find(p); it != t.by_ptr.end()) {
    Target& target = t.by_handle.at(it->second);
    if (target.kind == kind) return it->second;
    // The address now holds something of another kind: give it a fresh handle.
    t.by_handle.erase(it->second);
    t.by_ptr.erase(it);
  }
  // Handles are never reused, so an old text never names a newer object.
  if (t.next == 0) throw std::length_error("handle table exhausted");
  const uint32_t h = t.next++;
  t.by_handle.emplace(h, Target{p, kind});
  t.by_ptr.emplace(p, h);
  return h;
}

const void* HandleTarget(uint32_t handle, THandleKind kind) {
  const Table& t = table();
  auto it = t.by_handle.find(handle);
  if (it == t.by_handle.end() || it->second.kind != kind) return nullptr;
  return it->second.ptr;
}

void ReleaseHandle(const void* p) {
  Table& t = table();
  if (t.by_ptr.empty()) return;
  auto it = t.by_ptr.find(p);
  if (it == t.by_ptr.end()) return;
  t.by_handle.erase(it->second);
  t.by_ptr.erase(it);
}
