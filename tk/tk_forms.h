// The toolkit's forms layer: the application object and its event loop, forms as windows with
// a client area that shows a pixel buffer, timers on the event loop, input handed to a client.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "tk/tk_classes_component.h"
#include "tk/tk_classes_props.h"
#include "tk/tk_client.h"
#include "tk/tk_cursors.h"
#include "tk/tk_timers.h"

// No window system to show windows on.
class ENoDisplay : public std::runtime_error {
 public:
  ENoDisplay() : std::runtime_error("no display: set DISPLAY, or run under xvfb-run") {}
};

class TForm : public TComponent, public TClientWindow {
 public:
  static const TPropertyTable Properties;
  TK_CLASS_INFO()
  explicit TForm(TComponent* owner = nullptr);
  ~TForm() override;

  const std::string& Caption() const { return caption_; }
  void SetCaption(const std::string& v);
  int ClientWidth() const override { return client_width_; }
  void SetClientWidth(int v);
  int ClientHeight() const override { return client_height_; }
  void SetClientHeight(int v);
  // Whether the user may resize the window, and the smallest client area: the window system is
  // asked to keep to it, and the client is never laid out smaller. Both may be set before or
  // after Show.
  bool Resizable() const { return resizable_; }
  void SetResizable(bool v);
  void SetMinClientSize(int width, int height);

  // Reads the form's stored description, the binary stream resource named after its class,
  // into this form: properties, owned components and handlers bound by name. Raises
  // EResNotFound when there is no such resource.
  void InitFromResource();
  // Run OnCreate and OnDestroy. A form class that reads its description in its constructor
  // calls DoCreate after it, and DoDestroy first thing in its destructor, while its handlers can
  // still run.
  void DoCreate() { OnCreate(this); }
  void DoDestroy() { OnDestroy(this); }

  // Creates the window (raising ENoDisplay without a display) and shows it.
  void Show();
  void Hide();
  bool Showing() const { return window_ != nullptr; }
  // Asks for a ClientPaint at the next idle moment of the event loop.
  void Invalidate() override { needs_paint_ = true; }
  // Copies rows of a buffer of ClientWidth x ClientHeight 0xAARRGGBB words into the window,
  // the rectangle (x, y, w, h) only.
  void Present(const uint32_t* pixels, int x, int y, int w, int h) override;
  // The window's system id, for tests that inject input; 0 when not shown.
  uint32_t WindowID() const;
  // The mouse cursor shown while the pointer is over the client area.
  TCursor Cursor() const { return cursor_; }
  void SetCursor(TCursor v) override;
  // The system clipboard (SDL's, which keeps its own text under drivers without one).
  std::string ClipboardText() const override;
  void SetClipboardText(const std::string& text) override;

  TNotifyEvent OnCreate;
  TNotifyEvent OnDestroy;
  TNotifyEvent OnClose;
  // A file was dropped onto the window (its path, as the window system gives it).
  std::function<void(TForm* sender, const std::string& file_name)> OnDropFile;

 private:
  friend class TApplication;
  void dispatch(const void* sdl_event);
  void paint_if_needed();

  void apply_size_limits();

  std::string caption_;
  int client_width_ = 320, client_height_ = 240;
  int min_width_ = 0, min_height_ = 0;
  bool resizable_ = false;
  struct Window;
  Window* window_ = nullptr;
  bool needs_paint_ = true;
  unsigned shift_ = 0;
  TCursor cursor_ = crDefault;
};

// The application: the window system connection and the event loop.
class TApplication : public TEventLoop {
 public:
  static TApplication& Instance();
  // Connects to the window system; raises ENoDisplay when there is no display.
  void Initialize();
  bool Initialized() const { return initialized_; }
  // Runs the event loop until Terminate (or the main form closes).
  void Run();
  // Handles every pending event, then paints what needs painting.
  void ProcessMessages() override;
  void Terminate() { terminated_ = true; }
  // What becomes of an exception that escapes an event handler: OnException gets it when set,
  // otherwise its message goes to the standard error. The event loop goes on either way.
  void HandleException(const std::exception& e);
  std::function<void(const std::exception&)> OnException;
  bool Terminated() const { return terminated_; }
  TForm* MainForm = nullptr;

  // Puts synthetic input on the event queue, as the window system would (for tests).
  void PostMouseButton(const TForm& form, TMouseButton button, bool down, int x, int y);
  void PostMouseMotion(const TForm& form, int x, int y, bool left_held);
  // A key with the modifiers `shift` (TShiftStateBits) held.
  void PostKey(const TForm& form, int key, bool down, unsigned shift = 0);
  // The window's close button.
  void PostClose(const TForm& form);
  void PostText(const TForm& form, const std::string& text);
  // A wheel turn of `delta` notches (positive away from the user) over (x, y).
  void PostMouseWheel(const TForm& form, int x, int y, float delta);
  // A file dropped onto the window.
  void PostDropFile(const TForm& form, const std::string& file_name);
  // Closes the window system connection (forms must be freed first).
  void Shutdown();

  // Runs `proc` on the event loop's thread at its next turn. Safe to call from any thread: this
  // is how a worker hands its result to the window. `owner` tags the call, so that an owner
  // about to go can drop what it queued and was not run yet (Unqueue, from the loop's thread).
  void Queue(const void* owner, std::function<void()> proc);
  void Unqueue(const void* owner);

 private:
  friend class TForm;
  void StartTimer(TTimer& timer) override;
  void StopTimer(TTimer& timer) override;
  void dispatch(const void* sdl_event);
  // dispatch, handing an escaping exception to HandleException.
  void dispatch_safely(const void* sdl_event);
  std::vector<TForm*> forms_;
  // Running timers by the serial their ticks carry, so that a tick of a timer freed in between
  // finds nothing; and each running timer's SDL timer and serial.
  std::map<uint32_t, TTimer*> timers_;
  struct TRunning {
    int sdl_id;
    uint32_t serial;
  };
  std::map<TTimer*, TRunning> running_;
  uint32_t next_timer_serial_ = 1;
  uint32_t timer_event_ = 0;
  // The calls Queue put in, in order, and the event that wakes the loop for them.
  void run_queued();
  std::mutex queue_lock_;
  std::vector<std::pair<const void*, std::function<void()>>> queued_;
  uint32_t queue_event_ = 0;
  bool initialized_ = false;
  bool terminated_ = false;
};

// Frees the system cursors the forms made (before the window system connection closes).
void tkFreeCursors();

// Unit initialisation of the forms layer: registers TForm and TTimer with the class registry.
void tkFormsStartup();
