// List boxes and the scroll box driven through the scene host: keys, pointer and typed
// characters select and scroll the selection into view, rows are laid out by height and column,
// string lists sort and rebuild, the highlight follows the selection, and the wheel and ScrollTo
// scroll.
#include "kx/controls/kx_listbox.h"
#include "kx/controls/kx_stringlistbox.h"

#include <algorithm>
#include <string>

#include "tests/kx/kx_test_controls.h"

namespace {

class ListTest : public ControlHostTest {
 protected:
  void SetUp() override {
    ControlHostTest::SetUp();
    log.read = [](TObject* s) {
      auto* item = dynamic_cast<TkxListBoxItem*>(s);
      return item && item->ListBox() ? item->ListBox()->IndexOf(item) : -2;
    };
  }
  // A plain list at (10, 10), 120 wide, whose viewport shows five rows of 19.
  TkxListBox* list_of(int n) {
    auto* list = add<TkxListBox>(10, 10, 120, 5 * 19 + 4);
    for (int i = 0; i < n; ++i) {
      auto* item = new TkxListBoxItem();
      item->SetText("Item " + std::to_string(i));
      list->AddObject(item);
    }
    list->OnChange = {&log, &kLogChange};
    return list;
  }
  // The viewport's top and bottom in content coordinates.
  static std::pair<float, float> shown(TkxListBox& list) {
    const TkxRectF v = list.ViewportRect();
    return {v.Top, v.Bottom};
  }
};

TEST_F(ListTest, RowsStackAtTheirOwnHeightOrItemHeightAndColumns) {
  TkxListBox* list = list_of(0);
  for (float h : {64.0f, 30.0f, 64.0f}) {
    auto* row = new TkxListBoxItem();
    row->SetHeight(h);
    list->AddObject(row);
  }
  ASSERT_EQ(list->Count(), 3);
  const float width = list->ViewportRect().Right - list->ViewportRect().Left;
  EXPECT_EQ(list->ListItem(1)->Position()->Y(), 64);
  EXPECT_EQ(list->ListItem(2)->Position()->Y(), 94);
  EXPECT_EQ(list->ListItem(2)->Width(), width);
  // The rows do not fit: a scroll bar takes room beside them.
  EXPECT_TRUE(list->VScrollBar()->Visible());
  EXPECT_LT(width, 120 - 4);

  list->SetItemHeight(19);
  EXPECT_EQ(list->ListItem(2)->Position()->Y(), 38);
  list->SetItemWidth(30);  // three or so columns of 30
  const int columns = static_cast<int>(list->ViewportRect().Right / 30);
  EXPECT_EQ(list->ListItem(1)->Position()->X(), 30);
  EXPECT_EQ(list->ListItem(1)->Position()->Y(), 0);
  EXPECT_GE(columns, 3);
  EXPECT_EQ(list->ListItem(1)->Width(), 30);
}

TEST_F(ListTest, ARestyledListKeepsItsRowsAndSelection) {
  TkxListBox* list = list_of(8);
  list->SetItemIndex(6);
  const float scrolled = list->ScrollPosition().Y;
  EXPECT_GT(scrolled, 0);
  // Focused, the list shows a highlight: its copies go with the old style, none are left in it.
  scene->SetFocused(list);
  scene->UpdateStyle();
  scene->UpdateStyle();
  ASSERT_EQ(list->Count(), 8);
  EXPECT_EQ(list->Content()->Parent(), list->Viewport());
  EXPECT_NE(list->Viewport(), list);
  EXPECT_EQ(list->ItemIndex(), 6);
  EXPECT_FLOAT_EQ(list->ListItem(6)->Position()->Y(), 6 * 19);
  EXPECT_FLOAT_EQ(list->ScrollPosition().Y, scrolled);
}

TEST_F(ListTest, KeysSelectAndScrollTheSelectionIntoView) {
  TkxListBox* list = list_of(10);
  click(20, 15);
  ASSERT_EQ(scene->Focused(), list);
  EXPECT_EQ(list->ItemIndex(), 0);
  struct Row {
    int key;
    int index;
  };
  for (const Row& row :
       {Row{tk_key::kDown, 1}, Row{tk_key::kEnd, 9}, Row{tk_key::kDown, 9}, Row{tk_key::kUp, 8},
        Row{tk_key::kHome, 0}, Row{tk_key::kUp, 0}, Row{tk_key::kPageDown, 5},
        Row{tk_key::kRight, 6}, Row{tk_key::kLeft, 5}, Row{tk_key::kPageUp, 0}}) {
    SCOPED_TRACE(row.key);
    key(row.key);
    EXPECT_EQ(list->ItemIndex(), row.index);
    // The selected row is always within the viewport.
    TkxListBoxItem* item = list->Selected();
    const auto [top, bottom] = shown(*list);
    EXPECT_GE(item->Position()->Y(), top);
    EXPECT_LE(item->Position()->Y() + item->Height(), bottom + 0.01f);
  }
  // Item 7 scrolls the content so that its bottom is the viewport's bottom.
  list->SetItemIndex(7);
  EXPECT_FLOAT_EQ(shown(*list).second, 8 * 19);
  // One notification per change of index, each with the newly selected item as sender.
  const std::vector<double> senders = log.values("change");
  EXPECT_EQ(senders, (std::vector<double>{0, 1, 9, 8, 0, 5, 6, 5, 0, 7}));
}

// A fixed item width lays out as many columns as fit and keeps that count in Columns, so Up and
// Down step by a whole row and End goes to the start of the last row's worth of items.
TEST_F(ListTest, ColumnsOfAFixedItemWidthSteerTheKeys) {
  auto* list = add<TkxListBox>(10, 10, 150, 200);
  for (int i = 0; i < 12; ++i) {
    auto* item = new TkxListBoxItem();
    item->SetText("Item " + std::to_string(i));
    list->AddObject(item);
  }
  list->SetItemHeight(19);
  list->SetItemWidth(40);
  EXPECT_EQ(list->Columns(), 3);
  EXPECT_EQ(list->ListItem(4)->Position()->X(), 40);
  EXPECT_EQ(list->ListItem(4)->Position()->Y(), 19);
  click(20, 15);
  ASSERT_EQ(scene->Focused(), list);
  ASSERT_EQ(list->ItemIndex(), 0);
  struct Row {
    int key;
    int index;
  };
  for (const Row& row : {Row{tk_key::kDown, 3}, Row{tk_key::kDown, 6}, Row{tk_key::kRight, 7},
                         Row{tk_key::kUp, 4}, Row{tk_key::kEnd, 9}, Row{tk_key::kDown, 11},
                         Row{tk_key::kDown, 11}, Row{tk_key::kUp, 8}, Row{tk_key::kHome, 0}}) {
    SCOPED_TRACE(row.key);
    key(row.key);
    EXPECT_EQ(list->ItemIndex(), row.index);
  }
  // A narrower list has fewer columns, and the keys follow.
  list->SetWidth(90);
  EXPECT_EQ(list->Columns(), 2);
  key(tk_key::kDown);
  EXPECT_EQ(list->ItemIndex(), 2);
}

TEST_F(ListTest, IndexRulesAndClear) {
  TkxListBox* list = list_of(4);
  list->SetItemIndex(2);
  list->SetItemIndex(2);
  EXPECT_EQ(log.count("change"), 1);
  EXPECT_TRUE(list->ListItem(2)->IsSelected());
  list->SetItemIndex(-1);
  EXPECT_FALSE(list->ListItem(2)->IsSelected());
  EXPECT_EQ(log.entries.back().sender, nullptr);
  // An item's IsSelected selects through the list.
  list->ListItem(3)->SetIsSelected(true);
  EXPECT_EQ(list->ItemIndex(), 3);
  list->ListItem(3)->SetIsSelected(false);
  EXPECT_EQ(list->ItemIndex(), -1);
  list->SetItemIndex(2);
  list->Clear();
  EXPECT_EQ(list->Count(), 0);
  EXPECT_EQ(list->ItemIndex(), 2);
  log.entries.clear();
  list->SetItemIndex(-1);
  EXPECT_EQ(log.count("change"), 1);
}

TEST_F(ListTest, PointerSelectsAndMultiSelectTakesCtrlAndShift) {
  TkxListBox* list = list_of(6);
  click(20, 12 + 19 * 2 + 5);
  EXPECT_EQ(list->ItemIndex(), 2);
  list->SetMultiSelect(true);
  const float y = 12 + 5;
  auto press_row = [&](int row, unsigned shift) {
    scene->ClientMouseDown(mbLeft, shift, 20, y + 19 * static_cast<float>(row));
    scene->ClientMouseUp(mbLeft, shift, 20, y + 19 * static_cast<float>(row));
  };
  auto selected = [&] {
    std::string s;
    for (int i = 0; i < list->Count(); ++i)
      s += list->ListItem(i)->IsSelected() ? '1' : '0';
    return s;
  };
  press_row(1, 0);
  EXPECT_EQ(selected(), "010000");
  press_row(3, kxCtrl);
  EXPECT_EQ(selected(), "010100");
  press_row(4, kxShift);
  EXPECT_EQ(selected(), "000110");
  EXPECT_EQ(list->ItemIndex(), 4);
  key(tk_key::kDown);
  EXPECT_EQ(selected(), "000001");
  // A drag with the button held selects the range from where it began.
  list->ScrollTo(0, 0);
  scene->ClientMouseDown(mbLeft, 0, 20, y);
  scene->ClientMouseMove(0, 20, y + 19 * 2);
  scene->ClientMouseUp(mbLeft, 0, 20, y + 19 * 2);
  EXPECT_EQ(selected(), "111000");
  list->SetMultiSelect(false);
  EXPECT_EQ(selected(), "001000");
}

TEST_F(ListTest, TheHighlightCoversTheSelectionWhileFocused) {
  TkxListBox* list = list_of(6);
  list->SetItemIndex(1);
  auto highlights = [&] {
    std::vector<TkxRectF> r;
    auto* part = dynamic_cast<TkxVisualObject*>(list->FindResource("selection"));
    for (TkxObject* c : part->ParentVisual()->ChildList())
      if (auto* v = dynamic_cast<TkxVisualObject*>(c);
          v && v != part && v->Visible() && SameText(v->ResourceName(), "selection"))
        r.push_back(v->AbsoluteRect());
    std::sort(r.begin(), r.end(),
              [](const TkxRectF& a, const TkxRectF& b) { return a.Top < b.Top; });
    return r;
  };
  // Hidden while the list has no focus.
  EXPECT_TRUE(highlights().empty());
  scene->SetFocused(list);
  std::vector<TkxRectF> h = highlights();
  ASSERT_EQ(h.size(), 1u);
  const TkxRectF item = list->ListItem(1)->AbsoluteRect();
  EXPECT_FLOAT_EQ(h[0].Top, item.Top);
  EXPECT_FLOAT_EQ(h[0].Bottom, item.Bottom);
  // Rows next to each other share one highlight; others get their own.
  list->SetMultiSelect(true);
  list->ListItem(2)->SetIsSelected(true);
  list->ListItem(4)->SetIsSelected(true);
  h = highlights();
  ASSERT_EQ(h.size(), 2u);
  EXPECT_FLOAT_EQ(h[0].Bottom - h[0].Top, 38);
  list->SetHideSelectionUnfocused(false);
  scene->SetFocused(nullptr);
  EXPECT_EQ(highlights().size(), 2u);
}

TEST_F(ListTest, StringListSortsRebuildsAndPicksByTypedCharacter) {
  auto* list = add<TkxStringListBox>(10, 10, 120, 99);
  list->OnChange = {&log, &kLogChange};
  list->Items()->SetText("Blur\ngeometry\nColor\ncomposite\n");
  EXPECT_EQ(list->Items()->Text(), "Blur\nColor\ncomposite\ngeometry\n");
  ASSERT_EQ(list->Count(), 4);
  EXPECT_EQ(list->ListItem(1)->Text(), "Color");
  EXPECT_EQ(list->ListItem(3)->Height(), 19);
  list->SetItemIndex(3);
  EXPECT_EQ(list->GetData().AsString(), "geometry");
  // Typing picks the first row that begins with the character, in either case.
  scene->SetFocused(list);
  type("c");
  EXPECT_EQ(list->ItemIndex(), 1);
  type("G");
  EXPECT_EQ(list->ItemIndex(), 3);
  // A rebuild keeps the index without a notification.
  log.entries.clear();
  list->Items()->Add("Aardvark");
  EXPECT_EQ(list->ItemIndex(), 3);
  EXPECT_EQ(list->ListItem(0)->Text(), "Aardvark");
  EXPECT_EQ(log.count("change"), 0);
  list->SetData(TVariant(std::string("Distort")));
  EXPECT_EQ(list->Items()->Strings(3), "Distort");
  // Unsorted, the strings keep their order.
  list->SetSorted(false);
  list->Items()->SetText("b\na\n");
  EXPECT_EQ(list->ListItem(0)->Text(), "b");
  // A row that starts with a malformed sequence (an overlong "A", a stray continuation byte that
  // would read as "!") is never picked by typing; a well-formed one after it is.
  list->Items()->SetText(
      "\xC1\x81lpha\n\xA1"
      "bang\nAlpha\n!bang\n");
  type("a");
  EXPECT_EQ(list->ItemIndex(), 2);
  type("!");
  EXPECT_EQ(list->ItemIndex(), 3);
}

TEST_F(ListTest, ScrollBoxScrollsByWheelAndScrollTo) {
  auto* box = add<TkxScrollBox>(10, 10, 100, 100);
  auto* big = new TkxRectangle();
  big->SetBounds(0, 0, 80, 400);
  box->AddObject(big);
  EXPECT_EQ(big->Parent(), box->Content());
  EXPECT_TRUE(box->VScrollBar()->Visible());
  EXPECT_FALSE(box->HScrollBar()->Visible());
  wheel(50, 50, -1);
  EXPECT_FLOAT_EQ(box->ScrollPosition().Y, box->WheelStep());
  EXPECT_FLOAT_EQ(big->AbsoluteRect().Top, 10 - box->WheelStep());
  box->ScrollTo(0, 1000);
  const float view_h = box->ViewportRect().Bottom - box->ViewportRect().Top;
  EXPECT_FLOAT_EQ(box->ScrollPosition().Y, 400 - view_h);
  wheel(50, 50, 100);
  EXPECT_FLOAT_EQ(box->ScrollPosition().Y, 0);
  // Content that fits shows no bars and does not move.
  big->SetHeight(50);
  box->Realign();
  EXPECT_FALSE(box->VScrollBar()->Visible());
  box->ScrollTo(10, 10);
  EXPECT_EQ(box->ScrollPosition(), (TkxPointF{0, 0}));
  // With mouse tracking, a drag on the box (here through content that takes no pointer) moves
  // the content.
  big->SetHitTest(false);
  big->SetHeight(400);
  box->Realign();
  box->SetMouseTracking(true);
  down(50, 80);
  move(50, 40);
  up(50, 40);
  EXPECT_FLOAT_EQ(box->ScrollPosition().Y, 40);
}

TEST_F(ListTest, AlternatingRowBackgroundShadesEverySecondRow) {
  TkxListBox* list = list_of(4);
  // The colour at the right end of a row, right of its text, in the scene's picture.
  auto row_colour = [&](int row) {
    scene->PaintScene();
    const TkxRectF r = list->ListItem(row)->AbsoluteRect();
    return scene->Picture().ScanLine(
        static_cast<int>((r.Top + r.Bottom) / 2))[static_cast<int>(r.Right) - 4];
  };
  EXPECT_EQ(row_colour(0), row_colour(1));
  list->SetAlternatingRowBackground(true);
  EXPECT_EQ(row_colour(0), row_colour(2));
  EXPECT_NE(row_colour(0), row_colour(1));
  EXPECT_EQ(row_colour(1), row_colour(3));
  list->SetAlternatingRowBackground(false);
  EXPECT_EQ(row_colour(0), row_colour(1));
}

TEST_F(ListTest, ALongListScrollsByTheWheelAndPaintsOnlyWhatShows) {
  auto* list = add<TkxStringListBox>(10, 10, 120, 99);
  std::string text;
  for (int i = 0; i < 2000; ++i)
    text += "row " + std::to_string(100000 + i) + "\n";
  list->Items()->SetText(text);
  ASSERT_EQ(list->Count(), 2000);
  wheel(50, 50, -3);
  EXPECT_FLOAT_EQ(list->ScrollPosition().Y, 3 * list->WheelStep());
  scene->PaintScene();
  // Only the rows in view were styled (styles apply on first paint).
  int styled = 0;
  for (int i = 0; i < list->Count(); ++i)
    styled += list->ListItem(i)->ResourceLink() != nullptr;
  EXPECT_GT(styled, 3);
  EXPECT_LT(styled, 12);
  // A click picks the row under the pointer, scrolled or not.
  click(30, 12 + 5);
  EXPECT_EQ(list->ItemIndex(), static_cast<int>(3 * list->WheelStep() / 19));
}

}  // namespace
