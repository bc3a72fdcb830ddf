// TComponentNames: the index of an owner's named components by name, ignoring ASCII case.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

class TComponent;

// An open-addressing table of components keyed by their own names: each slot keeps the name's
// hash beside the component, so that a probe compares names only when the hashes agree and no
// key string is copied or allocated. Loading many named siblings then costs one probe per name
// and a table that grows by doubling, instead of a node allocation per name.
class TComponentNames {
 public:
  // The component named `name` (ignoring case), or null.
  TComponent* Find(std::string_view name) const;
  // Adds `c` under its current name; a component without a name is not indexed. The caller
  // makes sure that no other component of the index has the same name.
  void Add(TComponent* c);
  // Removes `c` when it is indexed under its current name.
  void Remove(TComponent* c);
  void Clear();
  bool Empty() const { return count_ == 0; }

 private:
  struct Slot {
    uint64_t Hash = 0;
    TComponent* Component = nullptr;  // null: the slot is free
  };
  size_t find_slot(std::string_view name, uint64_t hash) const;
  void grow();

  std::vector<Slot> slots_;  // a power of two long, at most half full
  size_t count_ = 0;
};
