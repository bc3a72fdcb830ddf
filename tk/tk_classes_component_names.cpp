// The component name index: linear probing with backward-shift removal, so no slot is ever a
// tombstone and a long life of renames keeps probes short.
#include "tk/tk_classes_component_names.h"

#include <utility>

#include "tk/tk_classes_component.h"
#include "tk/tk_system.h"

namespace {

constexpr size_t kNone = ~size_t{0};

// FNV-1a over the upper-case bytes, finished with a multiply-shift mix so that the low bits
// that pick the slot depend on every byte.
uint64_t name_hash(std::string_view name) {
  uint64_t h = 0xCBF29CE484222325ull;
  for (const char ch : name) {
    const auto c = static_cast<unsigned char>(ch);
    h = (h ^ (c >= 'a' && c <= 'z' ? c - 32u : c)) * 0x100000001B3ull;
  }
  h ^= h >> 32;
  h *= 0xD6E8FEB86659FD93ull;
  return h ^ (h >> 32);
}

}  // namespace

size_t TComponentNames::find_slot(std::string_view name, uint64_t hash) const {
  if (slots_.empty()) return kNone;
  const size_t mask = slots_.size() - 1;
  for (size_t i = hash & mask;; i = (i + 1) & mask) {
    const Slot& s = slots_[i];
    if (!s.Component) return kNone;
    if (s.Hash == hash && SameText(s.Component->Name(), name)) return i;
  }
}

TComponent* TComponentNames::Find(std::string_view name) const {
  if (name.empty() || count_ == 0) return nullptr;
  const size_t i = find_slot(name, name_hash(name));
  return i == kNone ? nullptr : slots_[i].Component;
}

void TComponentNames::grow() {
  std::vector<Slot> old = std::move(slots_);
  slots_.assign(old.empty() ? 16 : old.size() * 2, Slot{});
  const size_t mask = slots_.size() - 1;
  for (const Slot& s : old) {
    if (!s.Component) continue;
    size_t i = s.Hash & mask;
    while (slots_[i].Component)
      i = (i + 1) & mask;
    slots_[i] = s;
  }
}

void TComponentNames::Add(TComponent* c) {
  if (!c || c->Name().empty()) return;
  if ((count_ + 1) * 2 > slots_.size()) grow();
  const uint64_t hash = name_hash(c->Name());
  const size_t mask = slots_.size() - 1;
  size_t i = hash & mask;
  while (slots_[i].Component)
    i = (i + 1) & mask;
  slots_[i] = {hash, c};
  ++count_;
}

void TComponentNames::Remove(TComponent* c) {
  if (!c || c->Name().empty() || count_ == 0) return;
  size_t hole = find_slot(c->Name(), name_hash(c->Name()));
  if (hole == kNone || slots_[hole].Component != c) return;
  // Backward shift: every entry after the hole whose home slot does not lie between the hole
  // and itself moves into the hole, so later probes still reach it.
  const size_t mask = slots_.size() - 1;
  for (size_t j = (hole + 1) & mask; slots_[j].Component; j = (j + 1) & mask) {
    const size_t home = slots_[j].Hash & mask;
    if (((j - home) & mask) >= ((j - hole) & mask)) {
      slots_[hole] = slots_[j];
      hole = j;
    }
  }
  slots_[hole] = Slot{};
  --count_;
}

void TComponentNames::Clear() {
  slots_.clear();
  count_ = 0;
}
