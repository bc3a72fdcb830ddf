// The names of the cursor shapes, for properties that hold one.
#include "tk/tk_cursors.h"

const TEnumInfo tkCursorInfo{"TCursor",
                             {
#define TK_CURSOR_NAME(name) #name,
                                 TK_CURSORS(TK_CURSOR_NAME)
#undef TK_CURSOR_NAME
                             }};
