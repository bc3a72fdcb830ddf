// TStringList: an ordered list of texts with attached objects, compared ignoring ASCII case unless
// told otherwise, optionally kept sorted, with change notification.
#pragma once

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

class TObject;

// Index or operation errors of string lists (an index out of range, inserting into a sorted list,
// a duplicate refused by dupError).
class EStringListError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

enum class TDuplicates : uint8_t {
  dupIgnore,  // Add of a text already present returns the existing index and changes nothing
  dupAccept,  // duplicates are kept (the default)
  dupError,   // Add of a text already present raises EStringListError
};

class TStringList {
 public:
  TStringList() = default;
  TStringList(const TStringList& other);
  TStringList& operator=(const TStringList& other);

  int Count() const { return static_cast<int>(items_.size()); }
  const std::string& operator[](int i) const { return items_.at(check(i)).text; }
  const std::string& Strings(int i) const { return (*this)[i]; }
  // The texts in order (a copy; the list keeps texts and objects side by side).
  std::vector<std::string> Items() const;
  TObject* Objects(int i) const { return items_.at(check(i)).object; }
  void SetObject(int i, TObject* obj);
  // Replaces the text at i; not allowed on a sorted list.
  void Put(int i, std::string_view s);

  // Appends (or, when sorted, inserts in order) and returns the index; see Duplicates.
  int Add(std::string_view s) { return AddObject(s, nullptr); }
  int AddObject(std::string_view s, TObject* obj);
  void Insert(int i, std::string_view s, TObject* obj = nullptr);
  void Clear();
  void Delete(int i);
  void Move(int from, int to);
  void Exchange(int a, int b);
  // Index of the first entry equal to s under this list's comparison, or -1.
  int IndexOf(std::string_view s) const;
  int IndexOfObject(const TObject* obj) const;
  // Binary search of a sorted list: true when found; `index` is where s is or would go.
  bool Find(std::string_view s, int& index) const;

  // Sorting. Setting Sorted sorts the list at once; a sorted list stays sorted on Add. The sort is
  // stable, so equal texts keep their order.
  bool Sorted() const { return sorted_; }
  void SetSorted(bool v);
  void Sort();
  void CustomSort(const std::function<int(const TStringList&, int, int)>& compare);
  // Case-sensitive comparison is off by default, as for every plain string list. Set it before
  // sorting: a sorted list is not re-sorted when it changes.
  bool CaseSensitive = false;
  TDuplicates Duplicates = TDuplicates::dupAccept;
  // Compares two texts under this list's case rule: negative, zero or positive.
  int CompareStrings(std::string_view a, std::string_view b) const;

  // The texts joined with line breaks ("\n" after each), and split back (on "\n", "\r\n" or "\r").
  std::string Text() const;
  void SetText(std::string_view text);

  // Change notification: OnChanging before and OnChange after every change, except inside a
  // BeginUpdate/EndUpdate bracket, which reports one change at its outermost end.
  std::function<void(TStringList&)> OnChanging;
  std::function<void(TStringList&)> OnChange;
  void BeginUpdate();
  void EndUpdate();
  int UpdateCount() const { return update_count_; }

 private:
  struct Entry {
    std::string text;
    TObject* object = nullptr;
  };
  size_t check(int i) const;
  void changing();
  void changed();

  std::vector<Entry> items_;
  bool sorted_ = false;
  int update_count_ = 0;
};
