// kx_listbox: list items and the list box's rows, selection, mouse and keys.
#include "kx/kx_listbox.h"

#include <algorithm>
#include <cmath>

namespace {
// Key codes of the forms layer (SDL's).
constexpr int kKeyUp = 0x40000052;
constexpr int kKeyDown = 0x40000051;
}  // namespace

// ---- TkxListBoxItem ----

const TkxPropertyTable TkxListBoxItem::Properties{
    &TkxTextControl::Properties,
    {
        tkBoolean("IsSelected", &TkxListBoxItem::IsSelected, &TkxListBoxItem::SetIsSelected, false),
    }};
const TClassInfo TkxListBoxItem::Class =
    tkClass<TkxListBoxItem>("TkxListBoxItem", &TkxTextControl::Class, &Properties);

TkxListBoxItem::TkxListBoxItem(TComponent* owner) : TkxTextControl(owner) {
  SetWidth(19);
  SetHeight(19);
  // Rows take no mouse hits themselves; the list box's MouseDown finds the row from y.
  SetHitTest(false);
  SetTextAlign(static_cast<int>(TkxTextAlign::kxTextLeading));
}

void TkxListBoxItem::SetIsSelected(bool v) {
  if (v == is_selected_) return;
  is_selected_ = v;
  if (!IsLoading()) RaiseTrigger("IsSelected");
}

// ---- TkxListBox ----

const TkxPropertyTable TkxListBox::Properties{
    &TkxControl::Properties,
    {
        tkFloat("ItemHeight", &TkxListBox::ItemHeight, &TkxListBox::SetItemHeight, 19),
        tkInteger("ItemIndex", &TkxListBox::ItemIndex, &TkxListBox::SetItemIndex, -1),
        tkEvent("OnChange", &TkxListBox::OnChange),
    }};
const TClassInfo TkxListBox::Class =
    tkClass<TkxListBox>("TkxListBox", &TkxControl::Class, &Properties);

TkxListBox::TkxListBox(TComponent* owner) : TkxControl(owner) {
  SetWidth(100);
  SetHeight(100);
  SetCanFocus(true);
}

int TkxListBox::Count() const {
  int n = 0;
  for (TkxObject* c : ChildList())
    n += dynamic_cast<TkxListBoxItem*>(c) != nullptr;
  return n;
}

// Counts i down once per list item met, so children of other classes don't shift the indices: with
// the children item, other, item, ListItem(1) gives the third. A negative i or one past the last
// gives null, which the loops over rows use as their end.
TkxListBoxItem* TkxListBox::ListItem(int i) const {
  for (TkxObject* c : ChildList())
    if (auto* item = dynamic_cast<TkxListBoxItem*>(c); item && i-- == 0) return item;
  return nullptr;
}

void TkxListBox::SetItemHeight(float v) {
  v = std::max(v, 1.0f);
  if (v == item_height_) return;
  item_height_ = v;
  Realign();
}

void TkxListBox::SetItemIndex(int v) {
  // Items follow the list in a stream: the index is checked once they are read.
  if (IsLoading()) {
    item_index_ = v;
    return;
  }
  // Clamping comes before the comparison, so with 3 items and none selected, an index of 7 becomes
  // -1 and returns without OnChange.
  if (v < -1 || v >= Count()) v = -1;
  if (v == item_index_) return;
  item_index_ = v;
  // Each row is told, which clears the old selection as it sets the new one; rows and highlight
  // are up to date before OnChange runs.
  for (int i = 0; TkxListBoxItem* item = ListItem(i); ++i)
    item->SetIsSelected(i == item_index_);
  place_selection();
  OnChange(this);
}

TkxRectF TkxListBox::content_rect() const {
  // The "content" part of the style says where the rows go, in this control's coordinates.
  if (auto* content = dynamic_cast<TkxVisualObject*>(FindResource("content"))) {
    // The part may sit deeper in the style than a direct child, so its origin goes through
    // absolute coordinates.
    const TkxPointF tl = AbsoluteToLocal(content->LocalToAbsolute({0, 0}));
    return {tl.X, tl.Y, tl.X + content->Width(), tl.Y + content->Height()};
  }
  return LocalRect();
}

void TkxListBox::Realign() {
  // A Realign that arrives while rows are being placed returns here instead of recursing.
  if (placing_) return;
  placing_ = true;
  TkxControl::Realign();
  const TkxRectF r = content_rect();
  float y = r.Top;
  for (int i = 0; TkxListBoxItem* item = ListItem(i); ++i) {
    // With a top of 2 and an ItemHeight of 19, rows start at 2, 21 and 40.
    item->SetBounds(r.Left, y, std::max(r.Right - r.Left, 0.0f), item_height_);
    y += item_height_;
  }
  place_selection();
  placing_ = false;
}

void TkxListBox::place_selection() {
  auto* part = dynamic_cast<TkxVisualObject*>(FindResource("selection"));
  if (!part) return;
  TkxListBoxItem* item = ListItem(item_index_);
  // An ItemIndex of -1 finds no item, which hides the highlight.
  part->SetVisible(item != nullptr);
  auto* parent = part->ParentVisual();
  if (!item || !parent) return;
  // The item's rectangle in the coordinates of the part's parent.
  const TkxPointF tl = parent->AbsoluteToLocal(item->LocalToAbsolute({0, 0}));
  part->SetBounds(tl.X, tl.Y, item->Width(), item->Height());
}

void TkxListBox::ApplyStyle() {
  TkxControl::ApplyStyle();
  // A new style can bring other "content" and "selection" parts, so rows and highlight are placed
  // again.
  Realign();
}

void TkxListBox::Loaded() {
  TkxControl::Loaded();
  const int index = item_index_;
  // Resetting to -1 lets the index read from the stream count as a change; otherwise SetItemIndex
  // would return early with no row marked. A stored 5 with 3 items ends as -1.
  item_index_ = -1;
  SetItemIndex(index);
}

void TkxListBox::MouseDown(TkxMouseButton button, unsigned shift, float x, float y) {
  TkxControl::MouseDown(button, shift, x, y);
  if (button != kxMbLeft) return;
  for (int i = 0; TkxListBoxItem* item = ListItem(i); ++i) {
    const float top = item->Position()->Y();
    // The range is half-open, so a y on the border of two rows picks the lower one. A click below
    // the last row keeps the selection.
    if (y >= top && y < top + item->Height()) {
      SetItemIndex(i);
      return;
    }
  }
}

void TkxListBox::KeyDown(int& key, uint32_t& key_char, unsigned shift) {
  TkxControl::KeyDown(key, key_char, shift);
  // The key is zeroed only when the selection moves; Up on the first row leaves it set. With
  // nothing selected, Down goes from -1 to row 0.
  if (key == kKeyUp && item_index_ > 0) {
    SetItemIndex(item_index_ - 1);
    key = 0;
  } else if (key == kKeyDown && item_index_ + 1 < Count()) {
    SetItemIndex(item_index_ + 1);
    key = 0;
  }
}

TVariant TkxListBox::GetData() const {
  TkxListBoxItem* item = ListItem(item_index_);
  return TVariant(item ? item->Text() : std::string());
}

void TkxListBox::SetData(const TVariant& value) {
  // Without a selected item the value is dropped; a null value empties the text.
  if (TkxListBoxItem* item = ListItem(item_index_))
    item->SetText(value.IsNull() ? std::string() : value.AsString());
}
