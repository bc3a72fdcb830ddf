// TkxStringListBox: its rows made afresh from the strings (sorted while Sorted), their look passed
// on from the list's font and alignment, and the selected string as the binding value.
#include "kx/controls/kx_stringlistbox.h"

const TkxPropertyTable TkxStringListBox::Properties{
    &TkxListBox::Properties,
    {
        tkStrings("Items", &TkxStringListBox::Items),
        tkObject("Font", &TkxStringListBox::Font),
        tkEnum("TextAlign", kxTextAlignInfo, &TkxStringListBox::TextAlign,
               &TkxStringListBox::SetTextAlign),
        tkBoolean("AutoTranslate", &TkxStringListBox::AutoTranslate,
                  &TkxStringListBox::SetAutoTranslate, true),
        tkString("ItemStyle", &TkxStringListBox::ItemStyle, &TkxStringListBox::SetItemStyle,
                 "listboxitemstyle"),
    }};
const TClassInfo TkxStringListBox::Class =
    tkClass<TkxStringListBox>("TkxStringListBox", &TkxListBox::Class, &Properties);

TkxStringListBox::TkxStringListBox(TComponent* owner) : TkxListBox(owner) {
  SetItemHeight(19);
  TkxListBox::SetSorted(true);
  items_.OnChange = [this](TStringList&) { rebuild(); };
  font_.OnChange = [this] { pass_look_to_items(); };
}

void TkxStringListBox::SetSorted(bool v) {
  if (v == Sorted()) return;
  TkxListBox::SetSorted(v);
  rebuild();
}

void TkxStringListBox::SetTextAlign(int v) {
  if (v == text_align_ || v < 0 || v > 2) return;
  text_align_ = v;
  pass_look_to_items();
}

void TkxStringListBox::pass_look_to_items() {
  for (int i = 0; TkxListBoxItem* item = ListItem(i); ++i) {
    item->SetTextAlign(text_align_);
    item->Font()->SetFamily(font_.Family());
    item->Font()->SetSize(font_.Size());
    item->Font()->SetStyle(font_.Style());
  }
}

void TkxStringListBox::rebuild() {
  if (rebuilding_ || IsDestroying()) return;
  if (UpdateCount() > 0 || IsLoading()) {
    rebuild_pending_ = true;
    return;
  }
  rebuild_pending_ = false;
  rebuilding_ = true;
  if (Sorted()) {
    // The strings themselves are kept in order, so Items reads back as the list shows.
    const auto less = [](const std::string& a, const std::string& b) {
      return CompareText(a, b) < 0;
    };
    std::vector<std::string> texts = items_.Items();
    if (!std::is_sorted(texts.begin(), texts.end(), less)) {
      std::stable_sort(texts.begin(), texts.end(), less);
      items_.BeginUpdate();
      items_.Clear();
      for (const std::string& t : texts)
        items_.Add(t);
      items_.EndUpdate();
    }
  }
  BeginUpdate();
  const int index = ItemIndex();
  Clear();
  const float height = ItemHeight() > 0 ? ItemHeight() : 19;
  for (int i = 0; i < items_.Count(); ++i) {
    auto* item = new TkxListBoxItem();
    // Styled on its first paint: of a long list only the rows in view ever are.
    item->BeginUpdate();
    item->SetStored(false);
    item->SetLocked(true);
    item->SetAutoTranslate(auto_translate_);
    item->SetHeight(height);
    item->SetText(items_[i]);
    item->SetTextAlign(text_align_);
    item->Font()->SetFamily(font_.Family());
    item->Font()->SetSize(font_.Size());
    item->Font()->SetStyle(font_.Style());
    item->SetResource(item_style_);
    Content()->AddObject(item);
    item->EndUpdate();
  }
  // The index stays as it was, without a notification.
  SetItemIndexSilently(index);
  rebuilding_ = false;
  EndUpdate();
}

void TkxStringListBox::Realign() {
  if (rebuild_pending_ && UpdateCount() == 0 && !IsLoading()) rebuild();
  TkxListBox::Realign();
}

void TkxStringListBox::Loaded() {
  TkxListBox::Loaded();
  rebuild();
}

TVariant TkxStringListBox::GetData() const {
  const int i = ItemIndex();
  return TVariant(i >= 0 && i < items_.Count() ? items_[i] : std::string());
}

void TkxStringListBox::SetData(const TVariant& value) {
  const int i = ItemIndex();
  if (i >= 0 && i < items_.Count()) items_.Put(i, value.IsNull() ? "" : value.AsString());
}
