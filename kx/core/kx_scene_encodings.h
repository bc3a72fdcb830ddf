// The scene framework's text encodings: numbers (FloatToText), points and rectangles, colour
// texts, and the "kxmet" and "kxobj" binding values.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "kx/core/kx_scene_color.h"
#include "kx/core/kx_scene_types.h"
#include "tk/tk_classes_props.h"
#include "tk/tk_variant.h"

// "." as decimal separator; three decimals when the value has a fractional part, else the
// integer digits: 0.01 -> "0.010", 2.35 -> "2.350", 3 -> "3", -0.5 -> "-0.500". Not-a-number
// and infinities give "NAN", "INF" and "-INF".
std::string FloatToText(double v);

// "(x,y)" and "(left,top,right,bottom)", numbers by FloatToText. Reading accepts blanks around
// the numbers; text that does not parse gives all zeros.
std::string PointToText(const TkxPointF& p);
TkxPointF TextToPoint(std::string_view text);
std::string RectToText(const TkxRectF& r);
TkxRectF TextToRect(std::string_view text);

// Colour text: "#" and the eight upper-case hexadecimal digits of 0xAARRGGBB.
std::string ColorToText(TkxColor c);
// An empty text gives 0; "#" and one to eight hexadecimal digits give their value; otherwise
// one of the 147 CSS Color Level 3 keywords, ignoring case, as an opaque colour; anything else 0.
TkxColor TextToColor(std::string_view text);
// The keyword's opaque colour, or false when `name` is no keyword.
bool ColorKeywordToColor(std::string_view name, TkxColor& color);
// The 147 keywords in alphabetical order (lower case), for pickers that offer them: keyword i
// of ColorKeywordCount(), false when i is out of range.
size_t ColorKeywordCount();
bool ColorKeywordAt(size_t i, std::string_view& name, TkxColor& color);

// Method references: "kxmet", then 8 upper-case hexadecimal digits naming the handler's object
// and 8 naming its code entry (21 characters). The digits are handles, not addresses.
TVariant MethodToBindingVariant(TObject* data, const TMethodEntry* code);
inline TVariant MethodToBindingVariant(const TNotifyEvent& e) {
  return MethodToBindingVariant(e.Data, e.Code);
}
// A string variant beginning with "kxmet".
bool IsMethodBindingVariant(const TVariant& v);
// The handler named by a method reference; a null handler when v is none or names nothing
// (a malformed text, or a handler object that has since been destroyed).
TNotifyEvent BindingVariantToMethod(const TVariant& v);

// Object references: "kxobj" and the object's address in decimal; 0 is null.
TVariant ObjectToBindingVariant(const TObject* obj);
// A variant whose text begins with "kxobj".
bool IsObjectBindingVariant(const TVariant& v);
// The object named by an object reference; null when v is none or its number does not parse.
TObject* BindingVariantToObject(const TVariant& v);
