// TStringList operations.
#include "tk/tk_strings.h"

#include <algorithm>
#include <numeric>

#include "tk/tk_system.h"

// Keeps texts paired with object pointers, in insertion order or in the order CompareStrings
// gives. An edit that can be refused is checked first, then runs between changing() and changed(),
// so a refused edit notifies nobody. update_count_ silences both calls inside an update bracket.
// Lookups scan the list, or use the binary search in Find when sorted_ is set, so that flag relies
// on items_ being in order. Objects are held as bare pointers and are not deleted here.
TStringList::TStringList(const TStringList& other)
    : CaseSensitive(other.CaseSensitive),
      Duplicates(other.Duplicates),
      items_(other.items_),
      sorted_(other.sorted_) {}

// Copies texts, objects and the comparison rules; the handlers stay with their list.
TStringList& TStringList::operator=(const TStringList& other) {
  if (this == &other) return *this;
  changing();
  items_ = other.items_;
  sorted_ = other.sorted_;
  // The case rule travels with sorted_: the copied order is only valid for Find under the rule
  // that produced it.
  CaseSensitive = other.CaseSensitive;
  Duplicates = other.Duplicates;
  changed();
  return *this;
}

size_t TStringList::check(int i) const {
  // Negative values are rejected before the cast, which would turn -1 into a huge index.
  if (i < 0 || i >= Count())
    throw EStringListError("List index out of bounds (" + std::to_string(i) + ")");
  return static_cast<size_t>(i);
}

void TStringList::changing() {
  if (update_count_ == 0 && OnChanging) OnChanging(*this);
}

void TStringList::changed() {
  if (update_count_ == 0 && OnChange) OnChange(*this);
}

void TStringList::BeginUpdate() {
  // Only the outermost call announces the change, and it does so before counting itself; nested
  // calls just raise the count.
  if (update_count_ == 0 && OnChanging) OnChanging(*this);
  ++update_count_;
}

void TStringList::EndUpdate() {
  // An unmatched call is ignored, so the count cannot go below zero.
  if (update_count_ == 0) return;
  // The count drops before the handler runs, so edits made by the handler notify again. OnChange
  // fires even if nothing changed inside the bracket.
  if (--update_count_ == 0 && OnChange) OnChange(*this);
}

int TStringList::CompareStrings(std::string_view a, std::string_view b) const {
  // Bytes decide the order here, so "B" (66) comes before "a" (97); ignoring case, "a" comes
  // before "B".
  if (CaseSensitive) return a.compare(b) < 0 ? -1 : a.compare(b) > 0 ? 1 : 0;
  return CompareText(a, b);
}

std::vector<std::string> TStringList::Items() const {
  std::vector<std::string> out;
  out.reserve(items_.size());
  for (const Entry& e : items_)
    out.push_back(e.text);
  return out;
}

void TStringList::SetObject(int i, TObject* obj) {
  const size_t k = check(i);
  changing();
  items_[k].object = obj;
  changed();
}

void TStringList::Put(int i, std::string_view s) {
  if (sorted_) throw EStringListError("Operation not allowed on sorted list");
  const size_t k = check(i);
  changing();
  items_[k].text = s;
  changed();
}

int TStringList::AddObject(std::string_view s, TObject* obj) {
  // Count() is the append position; on a sorted list Find replaces it with the ordered one.
  int index = Count();
  if (sorted_) {
    // With a, b, b stored and "B" added ignoring case, Find gives 1: dupIgnore returns 1 and drops
    // obj, while dupAccept walks on and inserts at 3.
    if (Find(s, index)) {
      if (Duplicates == TDuplicates::dupIgnore) return index;
      if (Duplicates == TDuplicates::dupError)
        throw EStringListError("String list does not allow duplicates");
      // Accepted duplicates go after the equal ones, so additions keep their order.
      while (index < Count() && CompareStrings(items_[static_cast<size_t>(index)].text, s) == 0)
        ++index;
    }
  } else if (Duplicates != TDuplicates::dupAccept && IndexOf(s) >= 0) {
    if (Duplicates == TDuplicates::dupIgnore) return IndexOf(s);
    throw EStringListError("String list does not allow duplicates");
  }
  changing();
  items_.insert(items_.begin() + index, Entry{std::string(s), obj});
  changed();
  return index;
}

void TStringList::Insert(int i, std::string_view s, TObject* obj) {
  if (sorted_) throw EStringListError("Operation not allowed on sorted list");
  // Not check(), because i == Count() is valid here and appends.
  if (i < 0 || i > Count())
    throw EStringListError("List index out of bounds (" + std::to_string(i) + ")");
  changing();
  items_.insert(items_.begin() + i, Entry{std::string(s), obj});
  changed();
}

void TStringList::Clear() {
  // Clearing an empty list sends no notification.
  if (items_.empty()) return;
  changing();
  items_.clear();
  changed();
}

void TStringList::Delete(int i) {
  const size_t k = check(i);
  changing();
  items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(k));
  changed();
}

void TStringList::Move(int from, int to) {
  if (from == to) return;
  const size_t a = check(from);
  const size_t b = check(to);
  changing();
  Entry e = std::move(items_[a]);
  items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(a));
  // The index is the final position, counted after the removal: Move(0, 2) on a, b, c, d leaves b,
  // c, d, then gives b, c, a, d. The last index equals the shortened size, so it appends.
  items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(b), std::move(e));
  changed();
}

void TStringList::Exchange(int a, int b) {
  const size_t x = check(a);
  const size_t y = check(b);
  changing();
  std::swap(items_[x], items_[y]);
  changed();
}

int TStringList::IndexOf(std::string_view s) const {
  if (sorted_) {
    int index = 0;
    return Find(s, index) ? index : -1;
  }
  for (int i = 0; i < Count(); ++i)
    if (CompareStrings(items_[static_cast<size_t>(i)].text, s) == 0) return i;
  return -1;
}

int TStringList::IndexOfObject(const TObject* obj) const {
  for (int i = 0; i < Count(); ++i)
    if (items_[static_cast<size_t>(i)].object == obj) return i;
  return -1;
}

bool TStringList::Find(std::string_view s, int& index) const {
  // Lower bound, so that the first of several equal entries is found.
  auto it = std::lower_bound(
      items_.begin(), items_.end(), s,
      [this](const Entry& e, std::string_view v) { return CompareStrings(e.text, v) < 0; });
  index = static_cast<int>(it - items_.begin());
  // The search only finds the first entry not less than s. For "b" in a, c it stops at 1, and this
  // test reports it absent.
  return it != items_.end() && CompareStrings(it->text, s) == 0;
}

void TStringList::SetSorted(bool v) {
  if (v == sorted_) return;
  // Sorting comes before the flag is set, so sorted_ is not true over unordered items.
  if (v) Sort();
  sorted_ = v;
}

void TStringList::Sort() {
  CustomSort(
      [](const TStringList& list, int a, int b) { return list.CompareStrings(list[a], list[b]); });
}

void TStringList::CustomSort(const std::function<int(const TStringList&, int, int)>& compare) {
  if (items_.size() < 2) return;
  // Indices are sorted instead of entries because compare reads the list by position, so items_
  // must stay put meanwhile. For c, a, b the order becomes 1, 2, 0.
  std::vector<int> order(items_.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(),
                   [&](int a, int b) { return compare(*this, a, b) < 0; });
  // Notified after the comparisons, so a compare that throws leaves the list untouched and
  // unannounced.
  changing();
  std::vector<Entry> sorted;
  sorted.reserve(items_.size());
  for (int i : order)
    sorted.push_back(std::move(items_[static_cast<size_t>(i)]));
  items_ = std::move(sorted);
  changed();
}

std::string TStringList::Text() const {
  std::string out;
  for (const Entry& e : items_) {
    out += e.text;
    out += '\n';
  }
  return out;
}

void TStringList::SetText(std::string_view text) {
  BeginUpdate();
  items_.clear();
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find_first_of("\r\n", start);
    if (end == std::string_view::npos) end = text.size();
    // Add applies the sorting and duplicate rules to each line, so the result may be reordered or
    // shorter than the text.
    Add(text.substr(start, end - start));
    start = end;
    // "a\r\n\nb" gives a, an empty text and b: the pair counts as one break. A break at the very
    // end adds no empty entry.
    if (start < text.size()) start += text.compare(start, 2, "\r\n") == 0 ? 2 : 1;
  }
  EndUpdate();
}
