// Mouse cursor shapes of the toolkit: one list that makes the enumeration and its value names.
#pragma once

#include "tk/tk_classes_props.h"

// crDefault leaves the choice to what lies below (the parent object, in the end the arrow).
// clang-format off
#define TK_CURSORS(X)                                                              \
  X(crDefault) X(crArrow) X(crIBeam) X(crCross) X(crHandPoint) X(crHourGlass) \
  X(crNo) X(crSizeAll) X(crSizeWE) X(crSizeNS) X(crSizeNWSE) X(crSizeNESW)   \
  X(crHSplit) X(crVSplit)
// clang-format on
#define TK_CURSOR_VALUE(name) name,
enum TCursor : int { TK_CURSORS(TK_CURSOR_VALUE) };
#undef TK_CURSOR_VALUE
extern const TEnumInfo tkCursorInfo;
