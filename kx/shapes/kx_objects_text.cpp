// kx_objects: TkxText, a text in a rectangle with font, colour, alignment and wrapping.
#include "kx/shapes/kx_objects.h"

// Keeps a string with its font, fill and layout settings and draws it with a single canvas call.
// The setters store a value that differs and ask for a repaint, while edits inside the font or
// fill arrive through OnChange. GetData and SetData exchange the string as a variant.
const TkxPropertyTable TkxText::Properties{
    &TkxVisualObject::Properties,
    {
        tkString("Text", &TkxText::Text, &TkxText::SetText),
        tkObject("Font", &TkxText::Font),
        tkObject("Fill", &TkxText::Fill),
        tkEnum("HorzTextAlign", kxTextAlignInfo, &TkxText::HorzTextAlign,
               &TkxText::SetHorzTextAlign, 0),
        tkEnum("VertTextAlign", kxTextAlignInfo, &TkxText::VertTextAlign,
               &TkxText::SetVertTextAlign, 0),
        tkBoolean("WordWrap", &TkxText::WordWrap, &TkxText::SetWordWrap, false),
        tkEnum("Trimming", kxTextTrimmingInfo, &TkxText::Trimming, &TkxText::SetTrimming, 0),
    }};
const TClassInfo TkxText::Class = tkClass<TkxText>("TkxText", &TkxVisualObject::Class, &Properties);

TkxText::TkxText(TComponent* owner) : TkxVisualObject(owner) {
  font_.OnChange = [this] { Repaint(); };
  fill_.OnChange = [this] { Repaint(); };
}

void TkxText::SetText(const std::string& v) {
  if (v == text_) return;
  text_ = v;
  Repaint();
}
TVariant TkxText::GetData() const {
  return TVariant(text_);
}

// Goes through SetText, so data equal to the current text causes no repaint.
void TkxText::SetData(const TVariant& value) {
  SetText(value.AsString());
}

void TkxText::SetHorzTextAlign(int v) {
  // Numbers outside 0 to 2 are ignored, which keeps the previous alignment.
  if (v < 0 || v > 2 || v == HorzTextAlign()) return;
  horz_ = static_cast<TkxTextAlign>(v);
  Repaint();
}
void TkxText::SetVertTextAlign(int v) {
  if (v < 0 || v > 2 || v == VertTextAlign()) return;
  vert_ = static_cast<TkxTextAlign>(v);
  Repaint();
}
void TkxText::SetWordWrap(bool v) {
  if (v == word_wrap_) return;
  word_wrap_ = v;
  Repaint();
}
void TkxText::SetTrimming(int v) {
  if (v < 0 || v > 2 || v == Trimming()) return;
  trimming_ = static_cast<TkxTextTrimming>(v);
  Repaint();
}

void TkxText::Paint(TkxCanvas& canvas) {
  // FillText has no argument for brush or font, so both must be on the canvas before the call.
  canvas.Fill = fill_.Data();
  canvas.Font = font_.Data();
  canvas.FillText(LocalRect(), text_, word_wrap_, AbsoluteOpacity(), horz_, vert_, trimming_);
}
