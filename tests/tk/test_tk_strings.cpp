// TStringList: sorting, duplicates, change notification and update brackets.
#include "tk/tk_strings.h"

#include <gtest/gtest.h>

namespace {

// Each test builds a fresh list, sets its switches, feeds it through Add or SetText and compares
// the stored items, so no state passes between tests. Sorting and duplicate handling are read back
// through item order, search results and exceptions. Notification is checked with counters that
// the list's two callbacks raise while updates nest.
TEST(StringList, SortedListsInsertInOrderIgnoringCase) {
  TStringList list;
  list.SetSorted(true);
  for (const char* s : {"delta", "Alpha", "charlie", "bravo", "alpha"})
    list.Add(s);
  // Equal texts keep the order they were added in.
  EXPECT_EQ(list.Items(),
            (std::vector<std::string>{"Alpha", "alpha", "bravo", "charlie", "delta"}));
  int index = -1;
  EXPECT_TRUE(list.Find("CHARLIE", index));
  EXPECT_EQ(index, 3);
  // A failed search still sets the index to where the text would go: "c" sorts after "Alpha",
  // "alpha" and "bravo", so it gets 3.
  EXPECT_FALSE(list.Find("c", index));
  EXPECT_EQ(index, 3);
  EXPECT_EQ(list.IndexOf("ALPHA"), 0);
  EXPECT_THROW(list.Insert(0, "zulu"), EStringListError);
  EXPECT_THROW(list.Put(0, "zulu"), EStringListError);
}

TEST(StringList, DuplicatesFollowTheirRule) {
  struct Row {
    TDuplicates rule;
    bool sorted;
    int count;
    bool raises;
  } rows[] = {
      {TDuplicates::dupAccept, true, 3, false},  {TDuplicates::dupIgnore, true, 2, false},
      {TDuplicates::dupError, true, 2, true},    {TDuplicates::dupAccept, false, 3, false},
      {TDuplicates::dupIgnore, false, 2, false}, {TDuplicates::dupError, false, 2, true},
  };
  for (const Row& row : rows) {
    // The trace number carries the rule in the tens and the sorted flag in the units.
    SCOPED_TRACE(static_cast<int>(row.rule) * 10 + row.sorted);
    TStringList list;
    list.SetSorted(row.sorted);
    list.Duplicates = row.rule;
    list.Add("b");
    list.Add("a");
    if (row.raises)
      EXPECT_THROW(list.Add("B"), EStringListError);
    else
      list.Add("B");
    // Raising rows still expect 2, so a refused Add must leave the list unchanged.
    EXPECT_EQ(list.Count(), row.count);
  }
}

TEST(StringList, SortingMakesCaseSensitiveOrderOnRequest) {
  TStringList list;
  list.CaseSensitive = true;
  for (const char* s : {"b", "B", "a", "A"})
    list.Add(s);
  // The four items were added unsorted; this call reorders them, capitals first.
  list.SetSorted(true);
  EXPECT_EQ(list.Items(), (std::vector<std::string>{"A", "B", "a", "b"}));
  EXPECT_EQ(list.IndexOf("a"), 2);
}

TEST(StringList, ChangesNotifyOnceOutsideAndOncePerBracket) {
  TStringList list;
  int changing = 0;
  int changed = 0;
  list.OnChanging = [&](TStringList&) { ++changing; };
  list.OnChange = [&](TStringList& l) {
    ++changed;
    // The nesting count must already be back to 0 when the handler runs.
    EXPECT_EQ(l.UpdateCount(), 0);
  };
  list.Add("a");
  list.Delete(0);
  EXPECT_EQ(changing, 2);
  EXPECT_EQ(changed, 2);

  list.BeginUpdate();
  list.BeginUpdate();
  list.Add("x");
  list.Add("y");
  list.EndUpdate();
  EXPECT_EQ(changed, 2);  // still inside the outer bracket
  list.EndUpdate();
  // Two single edits plus one for the whole nested bracket make 3.
  EXPECT_EQ(changing, 3);
  EXPECT_EQ(changed, 3);
  list.EndUpdate();  // unbalanced: nothing
  EXPECT_EQ(changed, 3);
}

TEST(StringList, TextSplitsOnEveryLineBreak) {
  TStringList list;
  // "\r\n" is one break, while "\n\n" encloses an empty item.
  list.SetText("one\r\ntwo\nthree\rfour\n\nsix");
  EXPECT_EQ(list.Items(), (std::vector<std::string>{"one", "two", "three", "four", "", "six"}));
  EXPECT_EQ(list.Text(), "one\ntwo\nthree\nfour\n\nsix\n");
  TStringList copy = list;
  EXPECT_EQ(copy.Items(), list.Items());
  EXPECT_THROW(list.Objects(99), EStringListError);
}

}  // namespace
