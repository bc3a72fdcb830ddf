// The forms layer's mouse cursors: each toolkit shape shown as one of SDL's system cursors.
#include "tk/tk_cursors.h"

#include <SDL.h>

#include <array>
#include <iterator>

#include "tk/tk_forms.h"

namespace {

// The system cursor of every shape, in the order of TCursor. The split cursors are the resize
// arrows across the split line: SDL has no cursor of their own.
constexpr SDL_SystemCursor kSystemCursors[] = {
    SDL_SYSTEM_CURSOR_ARROW,     SDL_SYSTEM_CURSOR_ARROW,    SDL_SYSTEM_CURSOR_IBEAM,
    SDL_SYSTEM_CURSOR_CROSSHAIR, SDL_SYSTEM_CURSOR_HAND,     SDL_SYSTEM_CURSOR_WAIT,
    SDL_SYSTEM_CURSOR_NO,        SDL_SYSTEM_CURSOR_SIZEALL,  SDL_SYSTEM_CURSOR_SIZEWE,
    SDL_SYSTEM_CURSOR_SIZENS,    SDL_SYSTEM_CURSOR_SIZENWSE, SDL_SYSTEM_CURSOR_SIZENESW,
    SDL_SYSTEM_CURSOR_SIZEWE,    SDL_SYSTEM_CURSOR_SIZENS,
};
static_assert(std::size(kSystemCursors) == static_cast<size_t>(crVSplit) + 1,
              "one system cursor per TCursor value");

// Made on first use and kept until the window system connection closes: SDL frees a cursor
// only when asked, and a cursor change on every pointer move must not allocate.
std::array<SDL_Cursor*, std::size(kSystemCursors)>& cursor_cache() {
  static std::array<SDL_Cursor*, std::size(kSystemCursors)> cache{};
  return cache;
}

}  // namespace

void TForm::SetCursor(TCursor v) {
  if (v < crDefault || v > crVSplit || v == cursor_) return;
  cursor_ = v;
  if (!window_) return;
  SDL_Cursor*& c = cursor_cache()[static_cast<size_t>(v)];
  if (!c) c = SDL_CreateSystemCursor(kSystemCursors[static_cast<size_t>(v)]);
  // A driver without cursors (the dummy one) keeps its own.
  if (c) SDL_SetCursor(c);
}

void tkFreeCursors() {
  for (SDL_Cursor*& c : cursor_cache()) {
    if (c) SDL_FreeCursor(c);
    c = nullptr;
  }
}
