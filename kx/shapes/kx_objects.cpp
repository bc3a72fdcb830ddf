// kx_objects: published brushes and fonts, their enumerations, layouts, backgrounds and the
// unit's class registration.
#include "kx/shapes/kx_objects.h"

#include "kx/kx_units_p.h"

#include <algorithm>

#include "kx/core/kx_scene_encodings.h"

// Gives the brush, font, layout and background classes their property tables and class records,
// and holds the setters behind those tables. A change travels one way: the setter stores the value
// and calls OnChange, and TkxBackground ties its brush's OnChange to Repaint, so that the next
// Paint reads the new brush data. Brushes and fonts know nothing of their listener, and an unset
// OnChange is skipped. kxObjectsInitialize hands the class records to the registry.
const TEnumInfo kxBrushKindInfo{"TkxBrushKind", {"kxBrushNone", "kxBrushSolid", "kxBrushGradient"}};
const TEnumInfo kxStrokeDashInfo{"TkxStrokeDash",
                                 {"kxDashSolid", "kxDashDash", "kxDashDot", "kxDashDashDot"}};
// The four names match the four bits that TkxFont::SetStyle keeps with its mask of 15; a fifth
// style needs a wider mask as well.
const TEnumInfo kxFontStyleInfo{
    "TkxFontStyles", {"kxFontBold", "kxFontItalic", "kxFontUnderline", "kxFontStrikeOut"}};
const TEnumInfo kxTextAlignInfo{"TkxTextAlign",
                                {"kxTextCenter", "kxTextLeading", "kxTextTrailing"}};
const TEnumInfo kxTextTrimmingInfo{"TkxTextTrimming",
                                   {"kxTrimNone", "kxTrimCharacter", "kxTrimWord"}};
const TEnumInfo kxCornerInfo{
    "TkxCorners",
    {"kxCornerTopLeft", "kxCornerTopRight", "kxCornerBottomLeft", "kxCornerBottomRight"}};
const TEnumInfo kxImageWrapInfo{"TkxImageWrap",
                                {"kxImageOriginal", "kxImageFit", "kxImageStretch", "kxImageTile"}};
const TEnumInfo kxLineTypeInfo{"TkxLineType", {"kxLineDiagonal", "kxLineTop", "kxLineLeft"}};

// ---- TkxBrush ----

const TPropertyTable TkxBrush::Properties{
    &TPersistent::Properties,
    {
        tkEnum("Kind", kxBrushKindInfo, &TkxBrush::Kind, &TkxBrush::SetKind),
        tkColor("Color", &TkxBrush::ColorText, &TkxBrush::SetColorText),
    }};
const TClassInfo TkxBrush::Class = tkClass<TkxBrush>("TkxBrush", &TPersistent::Class, &Properties);

TkxBrush::TkxBrush(TkxBrushKind kind, TkxColor color) {
  data_.Kind = kind;
  data_.Color = color;
}

// The limit 2 is the last of the three names in kxBrushKindInfo, so a new kind must raise it. A
// value outside 0..2 is dropped and the old kind stays.
void TkxBrush::SetKind(int v) {
  if (v < 0 || v > 2 || v == Kind()) return;
  data_.Kind = static_cast<TkxBrushKind>(v);
  if (OnChange) OnChange();
}

std::string TkxBrush::ColorText() const {
  return ColorToText(data_.Color);
}

// Goes through SetColor, so text that parses to the present colour raises no OnChange.
void TkxBrush::SetColorText(const std::string& v) {
  SetColor(TextToColor(v));
}

void TkxBrush::SetColor(TkxColor c) {
  if (c == data_.Color) return;
  data_.Color = c;
  if (OnChange) OnChange();
}

// Compares nothing, unlike the setters above: OnChange runs even when d equals the stored data.
void TkxBrush::SetData(const TkxBrushData& d) {
  data_ = d;
  if (OnChange) OnChange();
}

// ---- TkxFont ----

const TPropertyTable TkxFont::Properties{
    &TPersistent::Properties,
    {
        tkString("Family", &TkxFont::Family, &TkxFont::SetFamily, "Tahoma"),
        tkFloat("Size", &TkxFont::Size, &TkxFont::SetSize, 11),
        tkSet("Style", kxFontStyleInfo, &TkxFont::Style, &TkxFont::SetStyle, 0),
    }};
const TClassInfo TkxFont::Class = tkClass<TkxFont>("TkxFont", &TPersistent::Class, &Properties);

void TkxFont::SetFamily(const std::string& v) {
  if (v == data_.Family) return;
  data_.Family = v;
  changed();
}
// Clamping comes before the comparison, so a request past a limit counts as the limit: with 1000
// stored, 5000 becomes 1000 and no change is reported.
void TkxFont::SetSize(float v) {
  v = std::clamp(v, 1.0f, 1000.0f);
  if (v == data_.Size) return;
  data_.Size = v;
  changed();
}
// Bits above the lowest four are cut off before comparing: 19 is 16 + 3, so it counts as 3.
void TkxFont::SetStyle(int64_t v) {
  if (static_cast<unsigned>(v & 15) == data_.Style) return;
  data_.Style = static_cast<unsigned>(v & 15);
  changed();
}

// ---- TkxLayout, TkxBackground ----

const TkxPropertyTable TkxLayout::Properties{&TkxVisualObject::Properties, {}};
const TClassInfo TkxLayout::Class =
    tkClass<TkxLayout>("TkxLayout", &TkxVisualObject::Class, &Properties);

const TkxPropertyTable TkxBackground::Properties{&TkxVisualObject::Properties,
                                                 {tkObject("Fill", &TkxBackground::Fill)}};
const TClassInfo TkxBackground::Class =
    tkClass<TkxBackground>("TkxBackground", &TkxVisualObject::Class, &Properties);

// The callback keeps a bare pointer to this object, but it is stored in the member fill_ and so
// goes away with it.
TkxBackground::TkxBackground(TComponent* owner) : TkxVisualObject(owner) {
  fill_.OnChange = [this] { Repaint(); };
}

void TkxBackground::Paint(TkxCanvas& canvas) {
  // FillRect paints with the canvas's current brush, so the brush is set first.
  canvas.Fill = fill_.Data();
  canvas.FillRect(LocalRect(), 0, 0, 0, AbsoluteOpacity());
}

void kxObjectsInitialize() {
  RegisterKXObjects("Shapes", {&TkxRectangle::Class, &TkxRoundRect::Class, &TkxEllipse::Class,
                               &TkxCircle::Class, &TkxLine::Class, &TkxPath::Class, &TkxText::Class,
                               &TkxImage::Class, &TkxBackground::Class});
  // The selection point is a handle for placing things, offered with the design aids.
  RegisterKXObjects("Design", {&TkxSelectionPoint::Class});
  RegisterKXObjects("Layout", {&TkxLayout::Class});
  // The base class is registered without a group name, unlike those above.
  RegisterClasses({&TkxVisualObject::Class});
}
