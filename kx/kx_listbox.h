// Unit kx_listbox: list items and the list box that places them in rows and selects one.
#pragma once

#include "kx/kx_controls.h"

// A row of a list box: a text control that shows whether it is selected ("IsSelected").
class TkxListBoxItem : public TkxTextControl {
 public:
  static const TkxPropertyTable Properties;
  TK_CLASS_INFO()
  explicit TkxListBoxItem(TComponent* owner = nullptr);
  bool IsSelected() const { return is_selected_; }
  void SetIsSelected(bool v);

 private:
  bool is_selected_ = false;
};

// A list of items, one under another at ItemHeight inside the style's "content" part (the
// whole control without one), with one selected item shown by the style's "selection" part.
class TkxListBox : public TkxControl {
 public:
  static const TkxPropertyTable Properties;
  TK_CLASS_INFO()
  explicit TkxListBox(TComponent* owner = nullptr);

  float ItemHeight() const { return item_height_; }
  void SetItemHeight(float v);
  int Count() const;
  TkxListBoxItem* ListItem(int i) const;
  // -1 for none; out-of-range values select nothing.
  int ItemIndex() const { return item_index_; }
  void SetItemIndex(int v);
  TNotifyEvent OnChange;

  void Realign() override;
  void ApplyStyle() override;
  void Loaded() override;
  void MouseDown(TkxMouseButton button, unsigned shift, float x, float y) override;
  void KeyDown(int& key, uint32_t& key_char, unsigned shift) override;
  // The selected item's text; setting a text sets the selected item's text.
  TVariant GetData() const override;
  void SetData(const TVariant& value) override;

 private:
  TkxRectF content_rect() const;
  void place_selection();

  float item_height_ = 19;
  int item_index_ = -1;
  bool placing_ = false;
};
