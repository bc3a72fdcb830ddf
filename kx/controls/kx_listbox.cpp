// kx_listbox: list items; the list box's layout, selection, highlight, pointer and keys.
#include "kx/controls/kx_listbox.h"

#include <algorithm>
#include <cmath>

#include "kx/styles/kx_scene_style.h"
#include "tk/tk_keys.h"
#include "tk/tk_system.h"
#include "tk/tk_utf8.h"

namespace {

// Every second row of AlternatingRowBackground is lightened by this (straight, translucent).
constexpr TkxColor kAlternateRow = 0x0CFFFFFF;

// Maps 'a' to 'z' down by 32, so 'q' (113) becomes 'Q' (81); other code points pass unchanged,
// accented letters included. KeyDown folds the typed character with it and first_char_upper the
// row's, so the two compare without case.
uint32_t upper(uint32_t c) {
  return c >= 'a' && c <= 'z' ? c - 32 : c;
}

// The first character of a UTF-8 text in upper case (ASCII letters only change); 0 when the text
// is empty or starts with a malformed sequence, so that typing never picks such a row.
uint32_t first_char_upper(const std::string& s) {
  const TUtf8Char c = DecodeUtf8(s);
  return c.Valid ? upper(c.CodePoint) : 0;
}

// The comparisons are strict: rectangles that merely share an edge do not intersect. A row ending
// at 40 gets no highlight in a viewport that starts at 40.
bool intersects(const TkxRectF& a, const TkxRectF& b) {
  return a.Left < b.Right && b.Left < a.Right && a.Top < b.Bottom && b.Top < a.Bottom;
}

}  // namespace

const TEnumInfo kxListStyleInfo{"TkxListStyle", {"kxListVertical", "kxListHorizontal"}};

// ---- TkxListBoxItem ----

const TkxPropertyTable TkxListBoxItem::Properties{
    &TkxTextControl::Properties,
    {
        tkBoolean("IsSelected", &TkxListBoxItem::IsSelected, &TkxListBoxItem::SetIsSelected, false),
        tkBoolean("IsChecked", &TkxListBoxItem::IsChecked, &TkxListBoxItem::SetIsChecked, false),
        tkBoolean("AutoTranslate", &TkxListBoxItem::AutoTranslate,
                  &TkxListBoxItem::SetAutoTranslate, true),
    }};
const TClassInfo TkxListBoxItem::Class =
    tkClass<TkxListBoxItem>("TkxListBoxItem", &TkxTextControl::Class, &Properties);

TkxListBoxItem::TkxListBoxItem(TComponent* owner) : TkxTextControl(owner) {
  SetWidth(19);
  SetHeight(19);
  // The pointer goes to the list, which finds the row itself with ItemAt.
  SetHitTest(false);
  SetTextAlign(static_cast<int>(TkxTextAlign::kxTextLeading));
  // Out of sight until a list lays it out.
  Position()->SetPoint({5000, 5000});
}

// Null for an item without a parent, or one whose parent is not the content of a list box; the
// callers here check for that before using the list.
TkxListBox* TkxListBoxItem::ListBox() const {
  auto* content = dynamic_cast<TkxScrollContent*>(Parent());
  return content ? dynamic_cast<TkxListBox*>(content->Box()) : nullptr;
}

// Changes the flag and raises the style trigger, and leaves the list's index and highlight alone.
// The list calls this while it decides a selection itself, so it does not come back through
// SetItemIndex.
void TkxListBoxItem::show_selected(bool v) {
  if (v == is_selected_) return;
  is_selected_ = v;
  if (!IsLoading()) RaiseTrigger("IsSelected");
}

// In a single-selection list the flag is set first and the list's index follows. SetItemIndex then
// deselects the old row, and its own show_selected on this row finds nothing left to change. With
// MultiSelect the index stays where it is and OnChange is not fired.
void TkxListBoxItem::SetIsSelected(bool v) {
  if (v == is_selected_) return;
  show_selected(v);
  TkxListBox* list = ListBox();
  if (!list || IsLoading()) return;
  if (!list->MultiSelect()) {
    if (v)
      list->SetItemIndex(list->IndexOf(this));
    else if (list->IndexOf(this) == list->ItemIndex())
      list->SetItemIndex(-1);
  }
  list->update_selection();
}

// While a stream is loading just the flag is stored: no trigger, no repaint and no OnChangeCheck.
// The event comes last, so its handler sees the new state.
void TkxListBoxItem::SetIsChecked(bool v) {
  if (v == is_checked_) return;
  is_checked_ = v;
  if (IsLoading()) return;
  RaiseTrigger("IsChecked");
  Repaint();
  if (TkxListBox* list = ListBox()) list->OnChangeCheck(this);
}

void TkxListBoxItem::Paint(TkxCanvas& canvas) {
  TkxTextControl::Paint(canvas);
  TkxListBox* list = ListBox();
  if (!list || !list->ShowCheckboxes()) return;
  // MouseDown tests the press against this same rectangle, so what is drawn and what reacts stay
  // together.
  const TkxRectF r = TkxListBox::CheckBoxRect(*this);
  canvas.Fill = {};
  canvas.Fill.Color = 0xFF16171A;
  canvas.Stroke = {};
  canvas.Stroke.Color = 0xFF8E96A2;
  canvas.FillRect(r, 2, 2, 15, AbsoluteOpacity());
  canvas.DrawRect(r, 2, 2, 15, AbsoluteOpacity());
  // The mark is the box inset by 3 on each side: a box of 13 gets a mark of 7.
  if (!is_checked_) return;
  canvas.Fill.Color = 0xFF3D8EE6;
  canvas.FillRect({r.Left + 3, r.Top + 3, r.Right - 3, r.Bottom - 3}, 1, 1, 15, AbsoluteOpacity());
}

// ---- TkxListBox ----

const TkxPropertyTable TkxListBox::Properties{
    &TkxScrollBox::Properties,
    {
        tkFloat("ItemHeight", &TkxListBox::ItemHeight, &TkxListBox::SetItemHeight, 0),
        tkFloat("ItemWidth", &TkxListBox::ItemWidth, &TkxListBox::SetItemWidth, 0),
        tkInteger("Columns", &TkxListBox::Columns, &TkxListBox::SetColumns, 1),
        tkEnum("ListStyle", kxListStyleInfo, &TkxListBox::ListStyle, &TkxListBox::SetListStyle,
               kxListVertical),
        tkBoolean("MultiSelect", &TkxListBox::MultiSelect, &TkxListBox::SetMultiSelect, false),
        tkBoolean("Sorted", &TkxListBox::Sorted, &TkxListBox::SetSorted, false),
        tkBoolean("HideSelectionUnfocused", &TkxListBox::HideSelectionUnfocused,
                  &TkxListBox::SetHideSelectionUnfocused, true),
        tkBoolean("AllowDrag", &TkxListBox::AllowDrag, &TkxListBox::SetAllowDrag, false),
        tkBoolean("AlternatingRowBackground", &TkxListBox::AlternatingRowBackground,
                  &TkxListBox::SetAlternatingRowBackground, false),
        tkBoolean("ShowCheckboxes", &TkxListBox::ShowCheckboxes, &TkxListBox::SetShowCheckboxes,
                  false),
        // After the items' settings: a stream sets the index once the rest is in place.
        tkInteger("ItemIndex", &TkxListBox::ItemIndex, &TkxListBox::SetItemIndex, -1),
        tkEvent("OnChange", &TkxListBox::OnChange),
        tkEvent("OnChangeCheck", &TkxListBox::OnChangeCheck),
        tkEvent("OnDragChange", &TkxListBox::OnDragChange),
    }};
const TClassInfo TkxListBox::Class =
    tkClass<TkxListBox>("TkxListBox", &TkxScrollBox::Class, &Properties);

TkxListBox::TkxListBox(TComponent* owner) : TkxScrollBox(owner) {
  SetCanFocus(true);
  // The list places its items itself.
  Content()->SetDisableAlign(true);
}

// The rows are the content's children that are list items, cached until ContentChanged marks the
// cache stale. Other children are skipped, so a row's index can differ from its index among the
// children. The reference is to the cache itself: code that adds, moves or deletes rows must work
// on a copy.
const std::vector<TkxListBoxItem*>& TkxListBox::items() const {
  if (items_dirty_) {
    items_.clear();
    for (TkxObject* c : Content()->ChildList())
      if (auto* item = dynamic_cast<TkxListBoxItem*>(c)) items_.push_back(item);
    items_dirty_ = false;
  }
  return items_;
}

int TkxListBox::Count() const {
  return static_cast<int>(items().size());
}

// Null for any index outside the rows, -1 included, which lets callers pass item_index_ without
// checking it.
TkxListBoxItem* TkxListBox::ListItem(int i) const {
  const auto& list = items();
  return i >= 0 && static_cast<size_t>(i) < list.size() ? list[static_cast<size_t>(i)] : nullptr;
}

int TkxListBox::IndexOf(const TkxListBoxItem* item) const {
  const auto& list = items();
  const auto it = std::find(list.begin(), list.end(), item);
  return it == list.end() ? -1 : static_cast<int>(it - list.begin());
}

void TkxListBox::ContentChanged() {
  items_dirty_ = true;
  laid_out_ = false;
  // Sorting moves children during a layout; laying_out_ keeps those changes from starting another
  // one. Inside BeginUpdate and EndUpdate, or while loading or being destroyed, the list is just
  // marked as not laid out.
  if (!laying_out_ && UpdateCount() == 0 && !IsLoading() && !IsDestroying()) Realign();
}

// Makes row `v` current: deselects the old row unless MultiSelect is on, scrolls the new one into
// view, selects it and fires OnChange. An index past the last row is stored too, and OnChange then
// gets null, as it does for -1.
void TkxListBox::SetItemIndex(int v) {
  // Items follow the list in a stream: the index is checked once they are read.
  if (IsLoading()) {
    item_index_ = v;
    return;
  }
  if (v < -1) v = -1;
  if (v == item_index_) return;
  if (!multi_select_)
    if (TkxListBoxItem* old = ListItem(item_index_)) old->show_selected(false);
  // Stored before the trigger and OnChange run, so that handlers reading ItemIndex get the new
  // value.
  item_index_ = v;
  if (TkxListBoxItem* item = ListItem(v)) {
    scroll_into_view(v);
    item->show_selected(true);
  }
  // Silent inside an update; Loaded uses this to restore the index without firing the event.
  if (UpdateCount() == 0) OnChange(ListItem(v));
  update_selection();
}

// Scrolls by the least amount that shows the whole row with its padding. With a viewport of 0 to
// 100 and a row from 90 to 115, the position moves to 15.
void TkxListBox::scroll_into_view(int i) {
  TkxListBoxItem* item = ListItem(i);
  if (!item) return;
  // The row's position means nothing before a layout, and a new item still sits at 5000, so a
  // pending layout is done first.
  if (!laid_out_ && UpdateCount() == 0) Realign();
  const TkxRectF view = ViewportRect();
  const TkxRectF& pad = item->Padding()->Rect();
  const float top = item->Position()->Y() - pad.Top;
  const float bottom = item->Position()->Y() + item->Height() + pad.Bottom;
  const float left = item->Position()->X() - pad.Left;
  const float right = item->Position()->X() + item->Width() + pad.Right;
  TkxPointF to = ScrollPosition();
  if (bottom > view.Bottom) to.Y += bottom - view.Bottom;
  // Tested after the bottom edge so that the start of the row wins when it is larger than the
  // viewport: a row from 90 to 300 in a viewport of 0 to 100 first gives 200, then 90.
  if (top < to.Y) to.Y = top;
  if (right > view.Right) to.X += right - view.Right;
  if (left < to.X) to.X = left;
  ScrollTo(to.X, to.Y);
}

void TkxListBox::SetItemHeight(float v) {
  // Zero is allowed and means no fixed size. NaN, infinity and negative values are ignored, as
  // they would spoil the sums in LayoutItems.
  if (!std::isfinite(v) || v < 0 || v == item_height_) return;
  item_height_ = v;
  Realign();
}

void TkxListBox::SetItemWidth(float v) {
  if (!std::isfinite(v) || v < 0 || v == item_width_) return;
  item_width_ = v;
  Realign();
}

void TkxListBox::SetColumns(int v) {
  // At least one column: LayoutItems divides by this number and steps through the items with it,
  // so zero would loop without end.
  v = std::max(v, 1);
  if (v == columns_) return;
  columns_ = v;
  Realign();
}

void TkxListBox::SetListStyle(int v) {
  // Checked before the cast, so list_style_ holds one of the two styles whatever number comes in.
  if (v == list_style_ || (v != kxListVertical && v != kxListHorizontal)) return;
  list_style_ = static_cast<TkxListStyle>(v);
  Realign();
}

void TkxListBox::SetMultiSelect(bool v) {
  if (v == multi_select_) return;
  multi_select_ = v;
  // Going back to single selection drops every flag but that of the current row. Turning
  // MultiSelect on leaves the flags as they are.
  if (!v) {
    for (TkxListBoxItem* item : items())
      item->show_selected(false);
    if (TkxListBoxItem* item = ListItem(item_index_)) item->show_selected(true);
  }
  update_selection();
}

void TkxListBox::SetSorted(bool v) {
  if (v == sorted_) return;
  sorted_ = v;
  // The sorting happens in LayoutItems and moves the children themselves, so switching it off does
  // not bring an earlier order back.
  Realign();
}

void TkxListBox::SetHideSelectionUnfocused(bool v) {
  if (v == hide_selection_unfocused_) return;
  hide_selection_unfocused_ = v;
  update_selection();
}

void TkxListBox::SetAlternatingRowBackground(bool v) {
  if (v == alternating_) return;
  alternating_ = v;
  Repaint();
}

void TkxListBox::SetShowCheckboxes(bool v) {
  if (v == show_checkboxes_) return;
  show_checkboxes_ = v;
  Repaint();
}

// In the item's own coordinates: a square at the right end, 4 from the edge and centred in height.
// An item 19 high gets a side of 13 and a top of 3; one 12 high gets a side of 6, and at 6 or less
// the side is 0.
TkxRectF TkxListBox::CheckBoxRect(const TkxListBoxItem& item) {
  const float side = std::max(std::min(item.Height() - 6, 13.0f), 0.0f);
  const float top = std::round((item.Height() - side) / 2);
  return {item.Width() - side - 4, top, item.Width() - 4, top + side};
}

void TkxListBox::Clear() {
  BeginUpdate();
  // A copy, because deleting an item changes the content and items() may rebuild its cache under
  // the loop. The update around it leaves one layout for the end instead of one for each row.
  const std::vector<TkxListBoxItem*> list = items();
  for (auto it = list.rbegin(); it != list.rend(); ++it)
    delete *it;
  EndUpdate();
}

// Runs at the start of a layout, with laying_out_ set by Realign, so moving the children does not
// start a second one. OnCompare decides the order when it is set, a negative result putting `a`
// first; otherwise the texts are compared.
void TkxListBox::sort_items() {
  const auto& list = items();
  auto less = [this](TkxListBoxItem* a, TkxListBoxItem* b) {
    if (OnCompare) return OnCompare(a, b) < 0;
    return CompareText(a->Text(), b->Text()) < 0;
  };
  // Rows already in order are left alone, which spares moving all the children at every layout.
  if (std::is_sorted(list.begin(), list.end(), less)) return;
  // Sorted in a copy, since AddObject below changes the children the cache is built from. The sort
  // is stable: rows that compare equal keep their order.
  std::vector<TkxListBoxItem*> sorted = list;
  std::stable_sort(sorted.begin(), sorted.end(), less);
  // The current row is remembered by its pointer, as its index changes with the order. The index
  // is corrected afterwards without OnChange, because the same row stays current.
  TkxListBoxItem* selected = ListItem(item_index_);
  // Moving an item to the end of the content, in sorted order, leaves them all in that order.
  for (TkxListBoxItem* item : sorted)
    Content()->AddObject(item);
  items_dirty_ = true;
  if (selected) item_index_ = IndexOf(selected);
}

// Places the items row by row, `columns` to a row, and records the total size in extent_. Each row
// is as large as its largest item plus that item's padding, and the next one starts where it ends.
// Realign calls this with laying_out_ set. Sorting comes before items() is read, so the order laid
// out is the sorted one.
void TkxListBox::LayoutItems() {
  if (SortsRows()) sort_items();
  const auto& list = items();
  // The index may have been set before its row existed; the row gets its flag here.
  if (!multi_select_)
    if (TkxListBoxItem* item = ListItem(item_index_)) item->show_selected(true);
  const bool vertical = list_style_ == kxListVertical;
  // Across is the direction rows fill (the width for the vertical style); the horizontal style
  // is the vertical one with the axes exchanged.
  const TkxRectF view = ViewportRect();
  const float across = std::max(vertical ? view.Right - view.Left : view.Bottom - view.Top, 0.0f);
  const float item_across = vertical ? item_width_ : item_height_;
  const float item_along = vertical ? item_height_ : item_width_;
  // With a fixed item size the room decides the columns, and they are kept in Columns: the keys
  // step by whole rows of them.
  if (item_across > 0) columns_ = std::max(1, static_cast<int>(std::trunc(across / item_across)));
  // With 100 across and a fixed size of 30 this is 3 columns of 30, with 10 left over. Without a
  // fixed size, 3 columns share the room at 33.3 each.
  const int columns = columns_;
  const float column = item_across > 0 ? item_across : across / static_cast<float>(columns);
  auto along_of = [vertical](TkxListBoxItem* it) { return vertical ? it->Height() : it->Width(); };
  // Turns the item's padding into before and after along the list, and the two sides across it, so
  // that the loops below serve both styles.
  auto pads = [vertical](TkxListBoxItem* it, float& before, float& after, float& side_before,
                         float& side_after) {
    const TkxRectF& p = it->Padding()->Rect();
    before = vertical ? p.Top : p.Left;
    after = vertical ? p.Bottom : p.Right;
    side_before = vertical ? p.Left : p.Top;
    side_after = vertical ? p.Right : p.Bottom;
  };
  float row_top = 0;
  for (size_t first = 0; first < list.size(); first += static_cast<size_t>(columns)) {
    const size_t end = std::min(list.size(), first + static_cast<size_t>(columns));
    float row = 0;
    for (size_t i = first; i < end; ++i) {
      float b, a, sb, sa;
      pads(list[i], b, a, sb, sa);
      // Padding is added to a fixed size, not taken from it: a size of 20 with padding of 2 and 3
      // makes a row of 25. Without a fixed size the item's present size is used.
      row = std::max(row, (item_along > 0 ? item_along : along_of(list[i])) + b + a);
    }
    for (size_t i = first; i < end; ++i) {
      float b, a, sb, sa;
      pads(list[i], b, a, sb, sa);
      const float k = static_cast<float>(i - first);
      const float pos_across = sb + k * column, pos_along = row_top + b;
      // Across, the padding comes out of the column and the size stops at 0. Along, the item fills
      // the row less its own padding, so the smaller items of a row stretch to match the largest.
      const float size_across = std::max(column - sb - sa, 0.0f), size_along = row - b - a;
      if (vertical)
        list[i]->SetBoundsFromLayout(pos_across, pos_along, size_across, size_along);
      else
        list[i]->SetBoundsFromLayout(pos_along, pos_across, size_along, size_across);
    }
    row_top += row;
  }
  // Without a fixed size the columns fill the room exactly, so the extent across equals the
  // viewport.
  const float extent_across = item_across > 0 ? item_across * static_cast<float>(columns) : across;
  extent_ = vertical ? TkxPointF{extent_across, row_top} : TkxPointF{row_top, extent_across};
  laid_out_ = true;
}

void TkxListBox::Realign() {
  // Placing items and updating the scroll bars can lead back here; laying_out_ ends that at once.
  if (laying_out_ || IsLoading() || IsDestroying()) return;
  laying_out_ = true;
  TkxControl::Realign();
  if (UpdateCount() == 0) {
    // A scroll bar that comes or goes changes the room across: lay out again for it.
    for (int pass = 0; pass < 2; ++pass) {
      // Two passes at most. If the second makes a scroll bar go again, the layout stays as it is
      // instead of switching back and forth.
      const TkxRectF before = ViewportRect();
      LayoutItems();
      UpdateScroll();
      const TkxRectF after = ViewportRect();
      if (after.Right - after.Left == before.Right - before.Left &&
          after.Bottom - after.Top == before.Bottom - before.Top)
        break;
    }
    Content()->Repaint();
    update_selection();
  }
  laying_out_ = false;
}

// Narrows `first` and `last` to the children in the viewport. When it cannot, it leaves both
// untouched, so callers must set them to the whole range beforehand. Lists under 64 children are
// not worth the search.
void TkxListBox::ShownContent(size_t& first, size_t& last) const {
  const auto& children = Content()->ChildList();
  // Only a laid-out list of items alone is ordered along the content.
  if (!laid_out_ || children.size() != items().size() || children.size() < 64) return;
  const TkxRectF view = ViewportRect();
  const bool vertical = list_style_ == kxListVertical;
  // Positions are read through non-const accessors; nothing is changed.
  auto lo = [vertical](const TkxObject* o) {
    // The static cast holds because the size check above proves that every child is a list item.
    auto* v = static_cast<TkxVisualObject*>(const_cast<TkxObject*>(o));
    return vertical ? v->Position()->Y() : v->Position()->X();
  };
  auto hi = [&](const TkxObject* o) {
    auto* v = static_cast<const TkxVisualObject*>(o);
    return lo(o) + (vertical ? v->Height() : v->Width());
  };
  const float start = vertical ? view.Top : view.Left, stop = vertical ? view.Bottom : view.Right;
  // Two binary searches over the ordered positions. With rows of 20 and a viewport of 200 to 300,
  // row 9 ends at 200 and is out, so `first` is 10; row 15 starts at 300, so `last` is 15.
  const auto b = std::partition_point(children.begin(), children.end(),
                                      [&](const TkxObject* o) { return hi(o) <= start; });
  const auto e =
      std::partition_point(b, children.end(), [&](const TkxObject* o) { return lo(o) < stop; });
  first = static_cast<size_t>(b - children.begin());
  last = static_cast<size_t>(e - children.begin());
}

// The highlights are not children of the content but sit beside the style's selection part, so
// scrolling does not carry them along and they are placed anew.
void TkxListBox::Scrolled() {
  update_selection();
}

// Draws the selection with copies of the style's selection part. It gathers one rectangle for each
// run of selected rows in view, makes more copies if there are too few, then places a copy on each
// rectangle and hides the rest. Without a part or a layout, or when an unfocused list hides its
// selection, no rectangle is gathered and all copies are hidden.
void TkxListBox::update_selection() {
  if (style_going_) return;
  TkxVisualObject* part = selection_.Get();
  TkxVisualObject* holder = part ? part->ParentVisual() : nullptr;
  std::vector<TkxRectF> rects;
  if (holder && !(hide_selection_unfocused_ && !IsFocused()) && laid_out_) {
    // The part serves as the pattern for the copies and is not shown itself.
    part->SetVisible(false);
    size_t first = 0, last = Content()->ChildList().size();
    ShownContent(first, last);
    const TkxRectF view = ViewportRect();
    const auto& children = Content()->ChildList();
    // From the content's coordinates, which scroll, to those of the part's parent, where the
    // copies are placed.
    auto to_holder = [&](TkxPointF p) {
      return holder->AbsoluteToLocal(Content()->LocalToAbsolute(p));
    };
    // Not -1, which would make row 0 look like the follower of a selected row.
    int previous = -2;
    for (size_t i = first; i < last && i < children.size(); ++i) {
      auto* item = dynamic_cast<TkxListBoxItem*>(children[i]);
      if (!item || !item->IsSelected() || !item->Visible()) continue;
      const TkxRectF& pad = item->Padding()->Rect();
      TkxRectF r{item->Position()->X() - pad.Left, item->Position()->Y() - pad.Top,
                 item->Position()->X() + item->Width() + pad.Right,
                 item->Position()->Y() + item->Height() + pad.Bottom};
      if (!intersects(r, view)) continue;
      // Kept within the viewport, so that a half-scrolled row's highlight stays in the frame.
      r = {std::max(r.Left, view.Left), std::max(r.Top, view.Top), std::min(r.Right, view.Right),
           std::min(r.Bottom, view.Bottom)};
      const TkxPointF tl = to_holder({r.Left, r.Top}), br = to_holder({r.Right, r.Bottom});
      const TkxRectF hr{tl.X, tl.Y, br.X, br.Y};
      // Consecutive selected rows of one column make one highlight.
      if (static_cast<int>(i) == previous + 1 && !rects.empty() && rects.back().Left == hr.Left &&
          rects.back().Right == hr.Right && std::fabs(rects.back().Bottom - hr.Top) < 0.5f)
        rects.back().Bottom = hr.Bottom;
      else
        rects.push_back(hr);
      // The index among the children. Selected rows 3, 4 and 6 of one column give two highlights:
      // 4 extends that of 3, while 6 does not follow 4 and starts its own.
      previous = static_cast<int>(i);
    }
    while (selection_copies_.size() < rects.size()) {
      TkxVisualObject* copy = CopyStyleObject(*part, *this);
      if (!copy) break;
      copy->SetStored(false);
      copy->SetLocked(true);
      // Next to the part, so the copies take its place in the order of the holder's children.
      holder->InsertObject(part->Index() + 1, copy);
      selection_copies_.push_back(copy);
    }
  }
  for (size_t i = 0; i < selection_copies_.size(); ++i) {
    TkxVisualObject* copy = selection_copies_[i];
    // Spare copies are hidden and kept, ready for the next time more rows are selected.
    if (i >= rects.size()) {
      copy->SetVisible(false);
      continue;
    }
    const TkxRectF& r = rects[i];
    copy->SetBounds(r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top);
    copy->SetVisible(true);
  }
}

void TkxListBox::ApplyStyle() {
  TkxScrollBox::ApplyStyle();
  // After the base call, since the highlights are copied from a part of the style it applies.
  update_selection();
}

void TkxListBox::FreeStyle() {
  // The copies live in the style copy that is about to go; moving the content out of it must
  // not make new ones there.
  style_going_ = true;
  TkxScrollBox::FreeStyle();
  // The pointers are dropped without deleting: the copies went with the style. Keeping them would
  // leave update_selection writing to freed objects.
  selection_copies_.clear();
  style_going_ = false;
}

void TkxListBox::Loaded() {
  TkxScrollBox::Loaded();
  const int index = item_index_;
  // The index from the stream was stored unchecked. Starting again from -1 makes SetItemIndex see
  // a change and select the row, unless the stored index is -1 itself.
  item_index_ = -1;
  BeginUpdate();
  SetItemIndex(index);
  EndUpdate();
}

void TkxListBox::EnterFocus() {
  TkxScrollBox::EnterFocus();
  // HideSelectionUnfocused makes the highlight depend on the focus, so it is worked out again here
  // and in LeaveFocus.
  update_selection();
}

void TkxListBox::LeaveFocus() {
  TkxScrollBox::LeaveFocus();
  update_selection();
}

void TkxListBox::PaintContent(TkxCanvas& canvas) {
  if (!alternating_) return;
  size_t first = 0, last = Content()->ChildList().size();
  ShownContent(first, last);
  const auto& children = Content()->ChildList();
  canvas.Fill = {};
  canvas.Fill.Color = kAlternateRow;
  // `first | 1` is the first odd index from `first` on: 10 gives 11, and 7 stays 7. Counting from
  // the start of the content keeps the stripes on the same rows while the list scrolls.
  for (size_t i = first | 1; i < last && i < children.size(); i += 2)
    if (auto* v = dynamic_cast<TkxVisualObject*>(children[i])) {
      const TkxRectF& pad = v->Padding()->Rect();
      canvas.FillRect({0, v->Position()->Y() - pad.Top, Content()->Width(),
                       v->Position()->Y() + v->Height() + pad.Bottom},
                      0, 0, 0, AbsoluteOpacity());
    }
}

// Takes a point in the list's coordinates and gives the index of the row there, or -1. The result
// counts items, not children.
int TkxListBox::ItemAt(TkxPointF p) const {
  const TkxPointF c = Content()->AbsoluteToLocal(LocalToAbsolute(p));
  const TkxRectF view = ViewportRect();
  // Rows scrolled out of view still have positions in the content, so a point outside the viewport
  // must be turned away before the search.
  if (c.X < view.Left || c.X >= view.Right || c.Y < view.Top || c.Y >= view.Bottom) return -1;
  size_t first = 0, last = Content()->ChildList().size();
  ShownContent(first, last);
  const auto& children = Content()->ChildList();
  for (size_t i = first; i < last && i < children.size(); ++i) {
    auto* item = dynamic_cast<TkxListBoxItem*>(children[i]);
    if (!item || !item->Visible()) continue;
    if (item->PointInObject({c.X - item->Position()->X(), c.Y - item->Position()->Y()}) ||
        // A disabled row still counts as the row under the pointer.
        (c.X >= item->Position()->X() && c.X < item->Position()->X() + item->Width() &&
         c.Y >= item->Position()->Y() && c.Y < item->Position()->Y() + item->Height()))
      return IndexOf(item);
  }
  return -1;
}

// Chooses row `i` for the mouse and the keys. With MultiSelect, Ctrl toggles the row if
// `ctrl_toggles` is set, Shift selects a range, Ctrl alone otherwise adds the row, and no modifier
// selects it alone. As the toggle is tested first, Ctrl with Shift toggles for a click but selects
// a range for a key.
void TkxListBox::select_with(int i, unsigned shift, bool ctrl_toggles) {
  TkxListBoxItem* item = ListItem(i);
  if (!item) return;
  if (!multi_select_) {
    SetItemIndex(i);
    return;
  }
  const auto& list = items();
  if ((shift & kxCtrl) && ctrl_toggles) {
    item->show_selected(!item->IsSelected());
    anchor_ = i;
  } else if (shift & kxShift) {
    // The anchor is not moved here, so ranges keep turning about the same row: with the anchor at
    // 3, Shift to 6 selects 3 to 6, and Shift to 1 then selects 1 to 3. Without an anchor the
    // current row serves, or row 0.
    const int from = anchor_ >= 0 ? anchor_ : std::max(item_index_, 0);
    const int lo = std::min(from, i), hi = std::max(from, i);
    for (int k = 0; k < static_cast<int>(list.size()); ++k)
      list[static_cast<size_t>(k)]->show_selected(k >= lo && k <= hi);
  } else if (shift & kxCtrl) {
    // Ctrl with a key moves and adds the row to the selection.
    item->show_selected(true);
  } else {
    for (TkxListBoxItem* other : list)
      other->show_selected(other == item);
    anchor_ = i;
  }
  // The flags may have changed though the index did not: the highlight is renewed, but OnChange is
  // not fired.
  if (i == item_index_) {
    scroll_into_view(i);
    update_selection();
    return;
  }
  // The index moves without deselecting: the flags above are the selection.
  item_index_ = i;
  scroll_into_view(i);
  if (UpdateCount() == 0) OnChange(item);
  update_selection();
}

void TkxListBox::MouseDown(TkxMouseButton button, unsigned shift, float x, float y) {
  TkxScrollBox::MouseDown(button, shift, x, y);
  if (button != kxMbLeft || !Enabled()) return;
  pressed_ = true;
  // With mouse tracking the press may start a scroll: the row is chosen on release.
  if (MouseTracking()) return;
  const int i = ItemAt({x, y});
  // Kept even when it is -1, for a press beside the rows; a drag from there has no anchor and
  // starts at the current row.
  drag_item_ = i;
  TkxListBoxItem* item = ListItem(i);
  if (!item) return;
  if (show_checkboxes_) {
    const TkxPointF p = item->AbsoluteToLocal(LocalToAbsolute({x, y}));
    // The press is compared in the item's coordinates. A press on the check box toggles it and
    // then goes on to select the row as any other press does.
    const TkxRectF box = CheckBoxRect(*item);
    if (p.X >= box.Left && p.X < box.Right && p.Y >= box.Top && p.Y < box.Bottom)
      item->SetIsChecked(!item->IsChecked());
  }
  // With AllowDrag, a press on the row that is already current starts a drag instead of choosing
  // it again.
  if (!multi_select_ && i == item_index_ && allow_drag_)
    OnDragChange(item);
  else
    select_with(i, shift, true);
  // The handler may have emptied the list.
  if (ListItem(i) == item) item->Click();
}

void TkxListBox::MouseMove(unsigned shift, float x, float y) {
  TkxScrollBox::MouseMove(shift, x, y);
  if (!pressed_ || MouseTracking() || !Enabled()) return;
  const int i = ItemAt({x, y});
  // Moving within the current row does nothing, so a drag acts once for each row it enters.
  if (i < 0 || i == item_index_) return;
  if (multi_select_ && !(shift & kxCtrl)) {
    // A drag selects the range from the row where it began.
    anchor_ = drag_item_;
    // Shift is passed whatever keys are held, to reach the range branch. A drag from row 2 to 5
    // selects 2 to 5, and going back to 3 leaves 2 to 3.
    select_with(i, kxShift, false);
  } else {
    select_with(i, shift, true);
  }
}

void TkxListBox::MouseUp(TkxMouseButton button, unsigned shift, float x, float y) {
  // Read before the base call, which handles the release and may end the tracking. A row is chosen
  // if the pointer stayed still; otherwise the gesture was a scroll.
  const bool tracked = IsTrackingMouse() && DragIsStill();
  TkxScrollBox::MouseUp(button, shift, x, y);
  if (button != kxMbLeft) return;
  pressed_ = false;
  if (MouseTracking() && tracked) {
    const int i = ItemAt({x, y});
    if (i >= 0) select_with(i, shift, true);
  }
}

// Clears `key` or `key_char` once the list has used it and leaves other keys as they are. The
// arrows and page keys work out a target row, and select_with at the end applies it with the
// modifiers.
void TkxListBox::KeyDown(int& key, uint32_t& key_char, unsigned shift) {
  TkxScrollBox::KeyDown(key, key_char, shift);
  const int n = Count();
  const int i = item_index_;
  if (key == 0 && key_char != 0) {
    // A typed character picks the first row that begins with it.
    const uint32_t want = upper(key_char);
    // The search starts at the top each time, so typing the same letter again stays on the first
    // match. The character is used up even when no row matches.
    for (int k = 0; k < n; ++k)
      if (first_char_upper(ListItem(k)->Text()) == want) {
        select_with(k, 0, false);
        break;
      }
    key_char = 0;
    return;
  }
  // Rows of one page: what the viewport shows of the rows' size.
  auto page = [&] {
    TkxListBoxItem* item = ListItem(std::max(i, 0));
    const TkxRectF view = ViewportRect();
    const float row =
        item ? item->Height() + item->Padding()->Top() + item->Padding()->Bottom() : 0;
    // Whole rows only: a viewport of 110 with rows of 20 gives 5, and with 2 columns the page is
    // 10 items. At least one row is stepped, however small the viewport.
    const int rows = row > 0 ? static_cast<int>((view.Bottom - view.Top) / row) : 1;
    return std::max(rows, 1) * columns_;
  };
  int to = i;
  switch (key) {
    case tk_key::kHome:
      to = 0;
      break;
    case tk_key::kEnd:
      to = std::max(n - columns_, 0);
      break;
    case tk_key::kLeft:
      if (i > 0) to = i - 1;
      break;
    case tk_key::kUp:
      if (i > 0) to = std::max(i - columns_, 0);
      break;
    case tk_key::kRight:
      if (i < n - 1) to = i + 1;
      break;
    case tk_key::kDown:
      // Stops at the last item: with 10 items in 3 columns, Down from 8 goes to 9, not 11. With no
      // current row (-1) and one column it goes to row 0.
      if (i < n - 1) to = std::min(i + columns_, n - 1);
      break;
    case tk_key::kPageUp:
      if (i > 0) to = std::max(i - page(), 0);
      break;
    case tk_key::kPageDown:
      if (i < n - 1) to = std::min(i + page(), n - 1);
      break;
    default:
      return;
  }
  // Used up even when the selection cannot move, as with Up on the first row.
  key = 0;
  if (n > 0 && to != i) select_with(to, shift, false);
}

TVariant TkxListBox::GetData() const {
  TkxListBoxItem* item = ListItem(item_index_);
  return TVariant(item ? item->Text() : std::string());
}

// Changes the text of the current row and does not look for a row with that text. Without a
// current row nothing happens; null empties the text.
void TkxListBox::SetData(const TVariant& value) {
  if (TkxListBoxItem* item = ListItem(item_index_))
    item->SetText(value.IsNull() ? std::string() : value.AsString());
}
