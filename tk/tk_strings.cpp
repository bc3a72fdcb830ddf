// TStringList operations.
#include "tk/tk_strings.h"

#include "tk/tk_system.h"

int TStringList::Add(std::string_view s) {
  items_.emplace_back(s);
  return Count() - 1;
}

void TStringList::Delete(int i) {
  items_.erase(items_.begin() + i);
}

int TStringList::IndexOf(std::string_view s) const {
  for (int i = 0; i < Count(); ++i)
    if (CaseSensitive ? items_[static_cast<size_t>(i)] == s
                      : SameText(items_[static_cast<size_t>(i)], s))
      return i;
  return -1;
}
