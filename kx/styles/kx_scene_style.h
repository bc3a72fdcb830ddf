// Finding the style object of a control (scene style, default style, live objects, then names
// derived from the class) and copying it through a component stream; the built-in default style.
#pragma once

#include <string>
#include <string_view>

class TkxObject;
class TkxControl;
class TkxVisualObject;
struct TClassInfo;

// The name of the resource that holds the built-in default style.
inline constexpr std::string_view kDefaultStyleResource = "defaultkxstyle";

// "Buttonstyle" for TkxButton: the class name without its three-letter prefix, then "style".
std::string ClassStyleName(const TClassInfo& cls);

// The style object for `control`, or null: none is found, the control's Resource names its own
// ResourceName, or the object found is the control or one of its ancestors.
TkxObject* FindControlStyle(const TkxControl& control);
// A copy of `source` owned by `owner`, made through the binary component stream: names dropped,
// reading errors ignored, in design state while it is read. Null when `source` is no visual
// object or cannot be copied.
TkxVisualObject* CopyStyleObject(TkxObject& source, TkxControl& owner);

// The default style root, read from the resource the first time it is asked for with
// `read` true; null when there is no such resource or it does not read.
TkxObject* DefaultStyleRoot(bool read = true);
// Frees the default style root; the next need reads it again (unit finalisation, tests).
void ResetDefaultStyle();
