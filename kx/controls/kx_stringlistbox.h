// TkxStringListBox: the list box whose rows are made from a list of strings.
#pragma once

#include <string>

#include "kx/controls/kx_listbox.h"
#include "tk/tk_strings.h"

// A list box whose items are made from Items, one per string, kept in ascending order ignoring
// case while Sorted (the default).
class TkxStringListBox : public TkxListBox {
 public:
  static const TkxPropertyTable Properties;
  TK_CLASS_INFO()
  explicit TkxStringListBox(TComponent* owner = nullptr);

  TStringList* Items() { return &items_; }
  // Copies the strings.
  void SetItems(const TStringList& v) { items_ = v; }
  TkxFont* Font() { return &font_; }
  int TextAlign() const { return text_align_; }
  void SetTextAlign(int v);
  bool AutoTranslate() const { return auto_translate_; }
  void SetAutoTranslate(bool v) { auto_translate_ = v; }
  // The style name of the items ("listboxitemstyle").
  const std::string& ItemStyle() const { return item_style_; }
  void SetItemStyle(const std::string& v) { item_style_ = v; }

  void SetSorted(bool v) override;
  std::string DefaultStyleName() const override { return "listboxstyle"; }
  // The strings are sorted instead, and the rows made in their order.
  bool SortsRows() const override { return false; }
  void Realign() override;
  void Loaded() override;
  // The string at ItemIndex; setting a text replaces that string.
  TVariant GetData() const override;
  void SetData(const TVariant& value) override;

 private:
  // Makes the items afresh from the strings (sorted first when Sorted).
  void rebuild();
  void pass_look_to_items();

  TStringList items_;
  TkxFont font_;
  std::string item_style_ = "listboxitemstyle";
  int text_align_ = static_cast<int>(TkxTextAlign::kxTextLeading);
  bool auto_translate_ = true;
  bool rebuild_pending_ = false;
  bool rebuilding_ = false;
};
