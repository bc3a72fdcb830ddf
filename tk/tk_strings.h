// TStringList: an ordered list of texts, compared ignoring ASCII case unless told otherwise.
#pragma once

#include <string>
#include <string_view>
#include <vector>

class TStringList {
 public:
  int Count() const { return static_cast<int>(items_.size()); }
  const std::string& operator[](int i) const { return items_.at(static_cast<size_t>(i)); }
  const std::string& Strings(int i) const { return (*this)[i]; }
  const std::vector<std::string>& Items() const { return items_; }

  int Add(std::string_view s);
  void Clear() { items_.clear(); }
  void Delete(int i);
  // Index of the first entry equal to s under this list's comparison, or -1.
  int IndexOf(std::string_view s) const;

  // Case-sensitive comparison is off by default, as for every plain string list.
  bool CaseSensitive = false;

 private:
  std::vector<std::string> items_;
};
