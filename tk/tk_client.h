// A window's client area as the code that fills it sees it: input, size, repaint and present,
// without the window system behind it.
#pragma once

#include <cstdint>
#include <string>

#include "tk/tk_cursors.h"

enum TMouseButton : int { mbLeft, mbRight, mbMiddle };
// Modifier keys held during an input event (the same bits as the scene's shift states).
enum TShiftStateBits : unsigned { ssShift = 1, ssCtrl = 2, ssAlt = 4 };

// What fills a window's client area and takes its input: the scene host.
class TFormClient {
 public:
  virtual ~TFormClient() = default;
  virtual void ClientResized(int width, int height) = 0;
  // Paints what needs painting and presents it through the window; nothing when nothing changed.
  virtual void ClientPaint() = 0;
  virtual void ClientMouseDown(TMouseButton button, unsigned shift, float x, float y) = 0;
  virtual void ClientMouseMove(unsigned shift, float x, float y) = 0;
  virtual void ClientMouseUp(TMouseButton button, unsigned shift, float x, float y) = 0;
  virtual void ClientMouseLeave() = 0;
  // key: the key code (the forms layer's key codes, which are Unicode for printable keys);
  // key_char: the character typed, 0 for keys that type none.
  virtual void ClientKeyDown(int key, uint32_t key_char, unsigned shift) = 0;
  virtual void ClientKeyUp(int key, unsigned shift) = 0;
  // The wheel turned by `delta` notches (positive away from the user, fractions from precise
  // wheels) with the pointer at x, y. Clients without scrolling ignore it.
  virtual void ClientMouseWheel(unsigned shift, float x, float y, float delta) {
    (void)shift, (void)x, (void)y, (void)delta;
  }
};

// The window side of a client area. The forms layer's TForm is one; a client reaches its window
// only through this, so code that fills windows links no window system until a program shows one.
class TClientWindow {
 public:
  virtual ~TClientWindow() = default;
  virtual int ClientWidth() const = 0;
  virtual int ClientHeight() const = 0;
  // Asks for a ClientPaint at the next idle moment of the event loop.
  virtual void Invalidate() = 0;
  // Copies rows of a buffer of ClientWidth x ClientHeight 0xAARRGGBB words into the window,
  // the rectangle (x, y, w, h) only.
  virtual void Present(const uint32_t* pixels, int x, int y, int w, int h) = 0;
  // Shows the cursor shape while the pointer is over the client area; windows without a
  // pointer ignore it.
  virtual void SetCursor(TCursor shape) { (void)shape; }
  // The window system's clipboard as UTF-8 text. A window without a window system behind it
  // keeps a text of its own, so that copy and paste still meet inside the program.
  virtual std::string ClipboardText() const { return clipboard_; }
  virtual void SetClipboardText(const std::string& text) { clipboard_ = text; }

  TFormClient* Client = nullptr;

 private:
  std::string clipboard_;
};
