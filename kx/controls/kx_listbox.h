// Unit kx_listbox: list items, the list box that lays them out in rows and columns inside a
// scroll box and selects them, and the string list box that makes its items from strings.
#pragma once

#include <functional>
#include <vector>

#include "kx/controls/kx_controls.h"
#include "kx/controls/kx_controls_scrollbox.h"
#include "tk/tk_strings.h"

class TkxListBox;

// A row of a list box: a text control that shows whether it is selected ("IsSelected").
class TkxListBoxItem : public TkxTextControl {
 public:
  static const TkxPropertyTable Properties;
  TK_CLASS_INFO()
  explicit TkxListBoxItem(TComponent* owner = nullptr);
  bool IsSelected() const { return is_selected_; }
  // True selects this item through its list (the only one, without MultiSelect); false on the
  // selected item leaves the list without selection.
  void SetIsSelected(bool v);
  bool IsChecked() const { return is_checked_; }
  void SetIsChecked(bool v);
  bool AutoTranslate() const { return auto_translate_; }
  void SetAutoTranslate(bool v) { auto_translate_ = v; }
  // The list this item is a row of, or null.
  TkxListBox* ListBox() const;

 protected:
  void Paint(TkxCanvas& canvas) override;

 private:
  friend class TkxListBox;
  // Sets the flag and shows it, without asking the list.
  void show_selected(bool v);

  bool is_selected_ = false;
  bool is_checked_ = false;
  bool auto_translate_ = true;
};

enum TkxListStyle : int { kxListVertical, kxListHorizontal };
extern const TEnumInfo kxListStyleInfo;

// A scroll box whose content holds list items, laid out in rows of Columns (or, in the
// horizontal style, columns of rows), with a selected index, keyboard and mouse selection and
// the style's "selection" part shown under every selected item in view.
class TkxListBox : public TkxScrollBox {
 public:
  static const TkxPropertyTable Properties;
  TK_CLASS_INFO()
  explicit TkxListBox(TComponent* owner = nullptr);

  int Count() const;
  // The item at `i` among the content's list items, or null.
  TkxListBoxItem* ListItem(int i) const;
  int IndexOf(const TkxListBoxItem* item) const;
  TkxListBoxItem* Selected() const { return ListItem(item_index_); }

  int ItemIndex() const { return item_index_; }
  void SetItemIndex(int v);
  float ItemHeight() const { return item_height_; }
  void SetItemHeight(float v);
  float ItemWidth() const { return item_width_; }
  void SetItemWidth(float v);
  int Columns() const { return columns_; }
  void SetColumns(int v);
  int ListStyle() const { return list_style_; }
  void SetListStyle(int v);
  bool MultiSelect() const { return multi_select_; }
  void SetMultiSelect(bool v);
  bool Sorted() const { return sorted_; }
  virtual void SetSorted(bool v);
  bool HideSelectionUnfocused() const { return hide_selection_unfocused_; }
  void SetHideSelectionUnfocused(bool v);
  bool AllowDrag() const { return allow_drag_; }
  void SetAllowDrag(bool v) { allow_drag_ = v; }
  bool AlternatingRowBackground() const { return alternating_; }
  void SetAlternatingRowBackground(bool v);
  bool ShowCheckboxes() const { return show_checkboxes_; }
  void SetShowCheckboxes(bool v);
  TNotifyEvent OnChange;
  TNotifyEvent OnChangeCheck;
  TNotifyEvent OnDragChange;
  // Orders two items for Sorted (negative, zero, positive); texts ignoring case without it.
  std::function<int(TkxListBoxItem*, TkxListBoxItem*)> OnCompare;

  // Frees every item, last first, inside an update bracket; ItemIndex stays as it was.
  void Clear();

  void Realign() override;
  void ApplyStyle() override;
  void FreeStyle() override;
  void Loaded() override;
  void EnterFocus() override;
  void LeaveFocus() override;
  void MouseDown(TkxMouseButton button, unsigned shift, float x, float y) override;
  void MouseMove(unsigned shift, float x, float y) override;
  void MouseUp(TkxMouseButton button, unsigned shift, float x, float y) override;
  void KeyDown(int& key, uint32_t& key_char, unsigned shift) override;
  // The selected item's text; setting a text sets the selected item's text.
  TVariant GetData() const override;
  void SetData(const TVariant& value) override;

  // The check box of a row when ShowCheckboxes is on: a square at the left, in item coordinates.
  static TkxRectF CheckBoxRect(const TkxListBoxItem& item);

 protected:
  void ContentChanged() override;
  void Scrolled() override;
  // Shades every second row that shows when AlternatingRowBackground is on.
  void PaintContent(TkxCanvas& canvas) override;
  TkxPointF ContentExtent() const override { return extent_; }
  void ShownContent(size_t& first, size_t& last) const override;
  // Lays the items out (and sorts them when SortsRows).
  virtual void LayoutItems();
  // Whether the layout sorts the rows themselves: a plain list does while Sorted.
  virtual bool SortsRows() const { return sorted_; }
  // The item under `p` (this list's coordinates), or -1.
  int ItemAt(TkxPointF p) const;
  // Sets the index without selecting, scrolling or notifying (a rebuilt list keeps its index).
  void SetItemIndexSilently(int v) { item_index_ = v; }

 private:
  friend class TkxListBoxItem;
  const std::vector<TkxListBoxItem*>& items() const;
  void sort_items();
  // Selects item `i` as a press or a key does, with Shift and Ctrl under MultiSelect.
  void select_with(int i, unsigned shift, bool ctrl_toggles);
  void scroll_into_view(int i);
  // Shows copies of the "selection" part under the selected items in view.
  void update_selection();

  TkxStylePart<TkxVisualObject> selection_{*this, "selection"};
  mutable std::vector<TkxListBoxItem*> items_;
  mutable bool items_dirty_ = true;
  std::vector<TkxVisualObject*> selection_copies_;
  TkxPointF extent_;
  float item_height_ = 0;
  float item_width_ = 0;
  int item_index_ = -1;
  int columns_ = 1;
  int anchor_ = -1;
  int drag_item_ = -1;
  TkxListStyle list_style_ = kxListVertical;
  bool multi_select_ = false;
  bool sorted_ = false;
  bool hide_selection_unfocused_ = true;
  bool allow_drag_ = false;
  bool alternating_ = false;
  bool show_checkboxes_ = false;
  bool laid_out_ = false;
  bool laying_out_ = false;
  bool pressed_ = false;
  bool style_going_ = false;
};
