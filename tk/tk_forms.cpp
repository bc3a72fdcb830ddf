// The forms layer over SDL2: windows presented through their window surface, the event loop,
// timers as user events, input handed to each form's client.
#include "tk/tk_forms.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "tk/tk_classes_filer.h"
#include "tk/tk_resources.h"
#include "tk/tk_utf8.h"

// Shows forms in SDL windows and drives them from one event loop. Run waits for an event; the
// application's dispatch consumes quit, queue and timer events and passes the rest to the form
// whose window id matches, which turns them into calls on its client. Painting is deferred until
// the pending events are drained, and the client then sends its pixels back through Present.
// Timers and queued calls reach the loop as posted events. A form keeps its caption, size and
// limits itself, so Show and Hide can make and destroy the window repeatedly.
struct TForm::Window {
  SDL_Window* window = nullptr;
};

namespace {

// The KMOD masks cover the left and the right key alike: right Ctrl alone gives ssCtrl (2), left
// Shift with right Alt gives ssShift | ssAlt (5).
unsigned shift_of(uint16_t mod) {
  unsigned s = 0;
  if (mod & KMOD_SHIFT) s |= ssShift;
  if (mod & KMOD_CTRL) s |= ssCtrl;
  if (mod & KMOD_ALT) s |= ssAlt;
  return s;
}

// Returns false and leaves b unset for buttons the toolkit has no name for, such as side buttons;
// the caller must then drop the event.
bool button_of(uint8_t sdl, TMouseButton& b) {
  switch (sdl) {
    case SDL_BUTTON_LEFT:
      b = mbLeft;
      return true;
    case SDL_BUTTON_RIGHT:
      b = mbRight;
      return true;
    case SDL_BUTTON_MIDDLE:
      b = mbMiddle;
      return true;
    default:
      return false;
  }
}

// SDL hands a dropped file's name (or dropped text) over for the receiver to free.
void free_event_data(SDL_Event& e) {
  // Dropped text is freed here although no form handles it, since SDL gives up ownership of both
  // kinds. Clearing the pointer keeps a second call from freeing it twice.
  if (e.type == SDL_DROPFILE || e.type == SDL_DROPTEXT) {
    SDL_free(e.drop.file);
    e.drop.file = nullptr;
  }
}

}  // namespace

// ---- TForm ----

const TPropertyTable TForm::Properties{
    &TComponent::Properties,
    {
        tkString("Caption", &TForm::Caption, &TForm::SetCaption),
        tkInteger("ClientWidth", &TForm::ClientWidth, &TForm::SetClientWidth),
        tkInteger("ClientHeight", &TForm::ClientHeight, &TForm::SetClientHeight),
        tkEvent("OnCreate", &TForm::OnCreate),
        tkEvent("OnDestroy", &TForm::OnDestroy),
        tkEvent("OnClose", &TForm::OnClose),
    }};
const TClassInfo TForm::Class = tkClass<TForm>("TForm", &TComponent::Class, &Properties);

// Only enters the form in the application's list, through which events and paints find it; the
// window waits for Show.
TForm::TForm(TComponent* owner) : TComponent(owner) {
  TApplication::Instance().forms_.push_back(this);
}

// Leaves the list and MainForm before the window goes, so that the application keeps no pointer to
// a freed form.
TForm::~TForm() {
  auto& forms = TApplication::Instance().forms_;
  forms.erase(std::remove(forms.begin(), forms.end(), this), forms.end());
  if (TApplication::Instance().MainForm == this) TApplication::Instance().MainForm = nullptr;
  Hide();
}

void TForm::SetCaption(const std::string& v) {
  caption_ = v;
  if (window_) SDL_SetWindowTitle(window_->window, v.c_str());
}

void TForm::SetResizable(bool v) {
  resizable_ = v;
  apply_size_limits();
}

// Limits first, then growth: with a client 150 wide, a minimum of 200 makes SetClientWidth(200)
// resize it. The cap of 16384 also keeps the bounds of std::clamp in the size setters in order,
// which it requires.
void TForm::SetMinClientSize(int width, int height) {
  min_width_ = std::clamp(width, 0, 16384);
  min_height_ = std::clamp(height, 0, 16384);
  apply_size_limits();
  if (client_width_ < min_width_) SetClientWidth(min_width_);
  if (client_height_ < min_height_) SetClientHeight(min_height_);
}

void TForm::apply_size_limits() {
  if (!window_) return;
  SDL_SetWindowResizable(window_->window, resizable_ ? SDL_TRUE : SDL_FALSE);
  // SDL accepts only positive minimums, so the window learns of them when both are set. A minimum
  // on one side alone is kept by the clamps in the size setters and in the resize event.
  if (min_width_ > 0 && min_height_ > 0)
    SDL_SetWindowMinimumSize(window_->window, min_width_, min_height_);
}

// With no minimum, 0 becomes 1 and 20000 becomes 16384. An unchanged width returns early, so the
// client is not laid out again for nothing. The client hears of the new size at once, window or
// not, without waiting for SDL's resize event.
void TForm::SetClientWidth(int v) {
  v = std::clamp(v, std::max(1, min_width_), 16384);
  if (v == client_width_) return;
  client_width_ = v;
  if (window_) SDL_SetWindowSize(window_->window, client_width_, client_height_);
  if (Client) Client->ClientResized(client_width_, client_height_);
  Invalidate();
}

void TForm::SetClientHeight(int v) {
  v = std::clamp(v, std::max(1, min_height_), 16384);
  if (v == client_height_) return;
  client_height_ = v;
  if (window_) SDL_SetWindowSize(window_->window, client_width_, client_height_);
  if (Client) Client->ClientResized(client_width_, client_height_);
  Invalidate();
}

// The resource is found by the class name, so a form class and its resource must share it. A
// missing resource raises before any property of the form is changed.
void TForm::InitFromResource() {
  const TResource* res = FindResource(ClassType().ClassName);
  if (!res) throw EResNotFound(std::string("Resource ") + ClassType().ClassName + " not found");
  ReadComponentFromStream(std::span<const uint8_t>(res->Data, res->Size), this);
}

// Does nothing for a form already shown. A failure to connect or to create the window raises with
// window_ still null, so the form stays hidden and Show can be tried again.
void TForm::Show() {
  if (window_) return;
  TApplication::Instance().Initialize();
  SDL_Window* w =
      SDL_CreateWindow(caption_.c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                       client_width_, client_height_, SDL_WINDOW_SHOWN);
  if (!w) throw std::runtime_error(std::string("cannot create a window: ") + SDL_GetError());
  window_ = new Window{w};
  // Must follow the assignment of window_, as it returns early without a window; this is where
  // limits set before Show take effect.
  apply_size_limits();
  if (Client) Client->ClientResized(client_width_, client_height_);
  Invalidate();
}

void TForm::Hide() {
  if (!window_) return;
  SDL_DestroyWindow(window_->window);
  delete window_;
  window_ = nullptr;
}

// 0 stands for a form without a window; SDL gives no real window that id.
uint32_t TForm::WindowID() const {
  return window_ ? SDL_GetWindowID(window_->window) : 0;
}

std::string TForm::ClipboardText() const {
  if (!TApplication::Instance().Initialized()) return TClientWindow::ClipboardText();
  char* text = SDL_GetClipboardText();
  std::string out = text ? text : "";
  // SDL hands over a copy that the caller must free with SDL_free, after its text has been copied
  // out.
  SDL_free(text);
  return out;
}

void TForm::SetClipboardText(const std::string& text) {
  if (!TApplication::Instance().Initialized()) {
    TClientWindow::SetClipboardText(text);
    return;
  }
  SDL_SetClipboardText(text.c_str());
}

// `pixels` is the whole client buffer, not the rectangle: its rows are client_width_ words apart,
// while the surface has a pitch of its own.
void TForm::Present(const uint32_t* pixels, int x, int y, int w, int h) {
  if (!window_ || !pixels) return;
  // Fetched anew for each call, because resizing the window invalidates the surface SDL returned
  // earlier.
  SDL_Surface* s = SDL_GetWindowSurface(window_->window);
  if (!s) return;
  x = std::max(x, 0);
  y = std::max(y, 0);
  // Keeps the copy inside both the buffer and the surface, which differ when the window is smaller
  // than the minimum client size. With a client 800 wide, a surface 640 wide, x = 600 and w = 300,
  // the width is min(300, 200, 40) = 40.
  w = std::min({w, client_width_ - x, s->w - x});
  h = std::min({h, client_height_ - y, s->h - y});
  if (w <= 0 || h <= 0) return;
  if (SDL_MUSTLOCK(s)) SDL_LockSurface(s);
  // The window surface is XRGB8888: rows copy straight from the 0xAARRGGBB buffer.
  for (int row = y; row < y + h; ++row) {
    auto* dst = static_cast<uint8_t*>(s->pixels) +
                static_cast<size_t>(row) * static_cast<size_t>(s->pitch) +
                static_cast<size_t>(x) * 4;
    std::memcpy(dst, pixels + static_cast<size_t>(row) * static_cast<size_t>(client_width_) + x,
                static_cast<size_t>(w) * 4);
  }
  if (SDL_MUSTLOCK(s)) SDL_UnlockSurface(s);
  SDL_Rect r{x, y, w, h};
  SDL_UpdateWindowSurfaceRects(window_->window, &r, 1);
}

void TForm::paint_if_needed() {
  if (!window_ || !needs_paint_) return;
  // Cleared before painting, so that a repaint asked for during ClientPaint is kept for the next
  // pass.
  needs_paint_ = false;
  if (Client) Client->ClientPaint();
}

void TForm::dispatch(const void* event) {
  const auto& e = *static_cast<const SDL_Event*>(event);
  TMouseButton b;
  switch (e.type) {
    case SDL_WINDOWEVENT:
      switch (e.window.event) {
        case SDL_WINDOWEVENT_CLOSE:
          // OnClose runs while the window still exists and cannot keep it open. Closing hides the
          // form without freeing it; closing the main form also ends the loop.
          OnClose(this);
          if (TApplication::Instance().MainForm == this) TApplication::Instance().Terminate();
          Hide();
          break;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
          // Without a window manager to keep to the minimum size, the client is laid out at
          // the minimum and the window shows what fits.
          client_width_ = std::max({e.window.data1, min_width_, 1});
          client_height_ = std::max({e.window.data2, min_height_, 1});
          if (Client) Client->ClientResized(client_width_, client_height_);
          Invalidate();
          break;
        case SDL_WINDOWEVENT_EXPOSED:
          Invalidate();
          if (Client) Client->ClientResized(client_width_, client_height_);
          break;
        case SDL_WINDOWEVENT_LEAVE:
          if (Client) Client->ClientMouseLeave();
          break;
        default:
          break;
      }
      break;
    // SDL's mouse events carry no modifier keys, so mouse calls pass shift_ as the last key event
    // left it.
    case SDL_MOUSEBUTTONDOWN:
      if (Client && button_of(e.button.button, b))
        Client->ClientMouseDown(b, shift_, static_cast<float>(e.button.x),
                                static_cast<float>(e.button.y));
      break;
    case SDL_MOUSEBUTTONUP:
      if (Client && button_of(e.button.button, b))
        Client->ClientMouseUp(b, shift_, static_cast<float>(e.button.x),
                              static_cast<float>(e.button.y));
      break;
    case SDL_MOUSEMOTION:
      if (Client)
        Client->ClientMouseMove(shift_, static_cast<float>(e.motion.x),
                                static_cast<float>(e.motion.y));
      break;
    case SDL_MOUSEWHEEL: {
      // Flipped wheels report the opposite sign; the client always sees "away from the user"
      // as positive.
      const float sign = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1.0f : 1.0f;
      // A purely horizontal turn has preciseY 0 and is dropped. On a flipped wheel, -1.5 reaches
      // the client as 1.5.
      if (Client && e.wheel.preciseY != 0)
        Client->ClientMouseWheel(shift_, static_cast<float>(e.wheel.mouseX),
                                 static_cast<float>(e.wheel.mouseY), sign * e.wheel.preciseY);
      break;
    }
    case SDL_KEYDOWN:
      // Modifier state comes from the events themselves: pushed events do not update SDL's own.
      shift_ = shift_of(e.key.keysym.mod);
      // key_char is 0 here because the character comes separately as text input: typing "a" gives
      // ClientKeyDown('a', 0) and then ClientKeyDown(0, 0x61).
      if (Client) Client->ClientKeyDown(e.key.keysym.sym, 0, shift_);
      break;
    case SDL_KEYUP:
      shift_ = shift_of(e.key.keysym.mod);
      if (Client) Client->ClientKeyUp(e.key.keysym.sym, shift_);
      break;
    case SDL_DROPFILE:
      // The name belongs to the event and is freed as soon as dispatch is over.
      if (OnDropFile && e.drop.file) OnDropFile(this, e.drop.file);
      break;
    case SDL_TEXTINPUT: {
      // One key per character; a byte of no well-formed sequence types U+FFFD, so that no
      // surrogate or out-of-range code point reaches a text.
      std::string_view text(e.text.text, strnlen(e.text.text, sizeof(e.text.text)));
      while (!text.empty()) {
        const TUtf8Char c = DecodeUtf8(text);
        text.remove_prefix(c.Length);
        if (Client) Client->ClientKeyDown(0, c.CodePoint, shift_);
      }
      break;
    }
    default:
      break;
  }
}

// ---- Timers ----

namespace {

// Runs on SDL's timer thread: it only posts an event that names the timer by its serial, so a
// timer freed in between is never touched.
Uint32 timer_callback(Uint32 interval, void* param) {
  // Undoes the packing of StartTimer: the event type sits in the upper 32 bits and the serial in
  // the lower, which needs 64-bit pointers. Type 0x8000 and serial 5 travel as 0x800000000005.
  SDL_Event ev{};
  ev.type = static_cast<Uint32>(reinterpret_cast<uintptr_t>(param) >> 32);
  ev.user.code = static_cast<Sint32>(reinterpret_cast<uintptr_t>(param) & 0xFFFFFFFF);
  SDL_PushEvent(&ev);
  // Returning the interval makes SDL call again after the same time; 0 would end the timer.
  return interval;
}

}  // namespace

// Each start takes a fresh serial, so an event still queued from the timer's earlier run finds no
// entry in timers_ and is dropped.
void TApplication::StartTimer(TTimer& timer) {
  StopTimer(timer);
  const uint32_t serial = next_timer_serial_++;
  timers_[serial] = &timer;
  const uintptr_t param = static_cast<uintptr_t>(timer_event_) << 32 | serial;
  const int id = SDL_AddTimer(static_cast<Uint32>(timer.Interval()), timer_callback,
                              reinterpret_cast<void*>(param));
  running_[&timer] = {id, serial};
}

void TApplication::StopTimer(TTimer& timer) {
  const auto it = running_.find(&timer);
  if (it == running_.end()) return;
  // SDL_AddTimer returns 0 when it fails, so an id of 0 has no SDL timer to remove, only the two
  // map entries.
  if (it->second.sdl_id) SDL_RemoveTimer(it->second.sdl_id);
  timers_.erase(it->second.serial);
  running_.erase(it);
}

// ---- TApplication ----

TApplication& TApplication::Instance() {
  static TApplication app;
  return app;
}

// Every failure raises ENoDisplay with initialized_ still false, so a later call tries again.
void TApplication::Initialize() {
  if (initialized_) return;
  // Present through the window surface without a GL-backed framebuffer: cheaper without a GPU,
  // and SDL then makes no GL context that could clash with the shader device's EGL context.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  const char* driver = SDL_getenv("SDL_VIDEODRIVER");
  // Without a display SDL would quietly pick an offscreen driver and show nothing.
  if (!driver && !SDL_getenv("DISPLAY") && !SDL_getenv("WAYLAND_DISPLAY")) throw ENoDisplay();
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_TIMER) != 0) throw ENoDisplay();
  // A driver named in SDL_VIDEODRIVER passes, even "offscreen"; only SDL's own choice of it counts
  // as having no display.
  if (driver == nullptr && std::strcmp(SDL_GetCurrentVideoDriver(), "offscreen") == 0) {
    SDL_Quit();
    throw ENoDisplay();
  }
  timer_event_ = SDL_RegisterEvents(1);
  queue_event_ = SDL_RegisterEvents(1);
  initialized_ = true;
  terminated_ = false;
  // Timers made before the connection start now.
  SetEventLoop(this);
}

// Windows and cursors go while SDL still runs, and SDL_Quit comes last. Queued calls are dropped
// without being run.
void TApplication::Shutdown() {
  if (!initialized_) return;
  SetEventLoop(nullptr);
  for (TForm* f : forms_)
    f->Hide();
  tkFreeCursors();
  {
    std::lock_guard lock(queue_lock_);
    queued_.clear();
  }
  SDL_Quit();
  initialized_ = false;
}

void TApplication::dispatch(const void* event) {
  const auto& e = *static_cast<const SDL_Event*>(event);
  if (e.type == SDL_QUIT) {
    terminated_ = true;
    return;
  }
  if (e.type == queue_event_) {
    run_queued();
    return;
  }
  if (e.type == timer_event_) {
    auto it = timers_.find(static_cast<uint32_t>(e.user.code));
    // The timer was stopped after its event was posted.
    if (it == timers_.end()) return;
    it->second->Fire();
    return;
  }
  uint32_t id = 0;
  switch (e.type) {
    case SDL_WINDOWEVENT:
      id = e.window.windowID;
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      id = e.button.windowID;
      break;
    case SDL_MOUSEMOTION:
      id = e.motion.windowID;
      break;
    case SDL_MOUSEWHEEL:
      id = e.wheel.windowID;
      break;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      id = e.key.windowID;
      break;
    case SDL_TEXTINPUT:
      id = e.text.windowID;
      break;
    case SDL_DROPFILE:
      id = e.drop.windowID;
      break;
    default:
      return;
  }
  // A handler may free forms: look the form up for every event.
  for (TForm* f : forms_)
    if (f->WindowID() == id) {
      // Return at once: the handler may have added or freed forms, which would leave the loop's
      // iterators invalid.
      f->dispatch(&e);
      return;
    }
}

// `proc` runs in the event loop, not in the caller. `owner` is only a tag that Unqueue compares,
// never dereferenced.
void TApplication::Queue(const void* owner, std::function<void()> proc) {
  {
    std::lock_guard lock(queue_lock_);
    queued_.emplace_back(owner, std::move(proc));
  }
  // One wake-up per call; a wake-up that finds the list already run does nothing.
  if (queue_event_ == 0) return;
  SDL_Event e{};
  e.type = queue_event_;
  SDL_PushEvent(&e);
}

// Drops the owner's waiting calls; one that run_queued has already taken out still runs to its
// end.
void TApplication::Unqueue(const void* owner) {
  std::lock_guard lock(queue_lock_);
  std::erase_if(queued_, [owner](const auto& q) { return q.first == owner; });
}

void TApplication::run_queued() {
  // One at a time, the lock released while each runs: a call may queue or unqueue others.
  for (;;) {
    std::function<void()> proc;
    {
      std::lock_guard lock(queue_lock_);
      if (queued_.empty()) return;
      proc = std::move(queued_.front().second);
      // Removed before it runs, so a call that throws or pumps messages itself is not run twice.
      // The loop ends only on an empty list, so calls queued meanwhile run in the same pass.
      queued_.erase(queued_.begin());
    }
    try {
      proc();
    } catch (const std::exception& ex) {
      HandleException(ex);
    }
  }
}

void TApplication::HandleException(const std::exception& e) {
  if (OnException) {
    // A display that fails itself must not take the loop down: its error goes to stderr.
    try {
      OnException(e);
      return;
    } catch (const std::exception& inner) {
      std::fprintf(stderr, "%s\n", inner.what());
    }
  }
  std::fprintf(stderr, "%s\n", e.what());
}

// Stops exceptions here so that the caller still reaches free_event_data and the loop goes on.
void TApplication::dispatch_safely(const void* event) {
  try {
    dispatch(event);
  } catch (const std::exception& ex) {
    HandleException(ex);
  }
}

void TApplication::ProcessMessages() {
  if (!initialized_) return;
  SDL_Event e;
  // All pending events are handled before any painting, so a burst of mouse moves costs one paint
  // per form.
  while (SDL_PollEvent(&e)) {
    dispatch_safely(&e);
    free_event_data(e);
  }
  // Painting may create or free forms, so the walk uses a copy and checks that each form is still
  // listed before touching it.
  const std::vector<TForm*> forms = forms_;
  for (TForm* f : forms)
    if (std::find(forms_.begin(), forms_.end(), f) != forms_.end()) {
      try {
        f->paint_if_needed();
      } catch (const std::exception& ex) {
        HandleException(ex);
      }
    }
}

void TApplication::Run() {
  Initialize();
  // Initialize returns early when already connected, so a second Run after Terminate needs the
  // flag reset here.
  terminated_ = false;
  while (!terminated_) {
    SDL_Event e;
    // Sleeps until an event comes, but at most 100 ms, so that terminated_ and pending repaints
    // are looked at even when no events arrive.
    if (SDL_WaitEventTimeout(&e, 100)) {
      dispatch_safely(&e);
      free_event_data(e);
    }
    ProcessMessages();
  }
}

// Like the other Post functions, it only queues an event, which takes the path of real input when
// the loop next runs. The form must be shown, as its window id is the address.
void TApplication::PostMouseButton(const TForm& form, TMouseButton button, bool down, int x,
                                   int y) {
  SDL_Event e{};
  e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
  e.button.windowID = form.WindowID();
  e.button.button = button == mbLeft    ? SDL_BUTTON_LEFT
                    : button == mbRight ? SDL_BUTTON_RIGHT
                                        : SDL_BUTTON_MIDDLE;
  e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
  e.button.clicks = 1;
  e.button.x = x;
  e.button.y = y;
  SDL_PushEvent(&e);
}

void TApplication::PostMouseMotion(const TForm& form, int x, int y, bool left_held) {
  SDL_Event e{};
  e.type = SDL_MOUSEMOTION;
  e.motion.windowID = form.WindowID();
  e.motion.state = left_held ? SDL_BUTTON_LMASK : 0;
  e.motion.x = x;
  e.motion.y = y;
  SDL_PushEvent(&e);
}

void TApplication::PostKey(const TForm& form, int key, bool down, unsigned shift) {
  SDL_Event e{};
  e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  e.key.windowID = form.WindowID();
  e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
  e.key.keysym.sym = key;
  // The modifiers travel in the event: ssShift | ssCtrl (3) becomes left Shift and left Ctrl,
  // which shift_of turns back into 3. The form keeps that state for later mouse events, so a
  // Ctrl-click is a PostKey with ssCtrl followed by PostMouseButton.
  e.key.keysym.mod =
      static_cast<Uint16>(((shift & ssShift) ? KMOD_LSHIFT : 0) |
                          ((shift & ssCtrl) ? KMOD_LCTRL : 0) | ((shift & ssAlt) ? KMOD_LALT : 0));
  SDL_PushEvent(&e);
}

// Takes the same way as the user closing the window: OnClose, the end of the loop for the main
// form, then Hide.
void TApplication::PostClose(const TForm& form) {
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.windowID = form.WindowID();
  e.window.event = SDL_WINDOWEVENT_CLOSE;
  SDL_PushEvent(&e);
}

void TApplication::PostText(const TForm& form, const std::string& text) {
  SDL_Event e{};
  e.type = SDL_TEXTINPUT;
  e.text.windowID = form.WindowID();
  // Copies one byte less than the array holds, so the zero from `e{}` always ends the text; longer
  // text is cut.
  std::strncpy(e.text.text, text.c_str(), sizeof(e.text.text) - 1);
  SDL_PushEvent(&e);
}

void TApplication::PostMouseWheel(const TForm& form, int x, int y, float delta) {
  SDL_Event e{};
  e.type = SDL_MOUSEWHEEL;
  e.wheel.windowID = form.WindowID();
  e.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
  // The whole-notch field loses fractions (0.5 becomes 0); the form reads preciseY, which keeps
  // them.
  e.wheel.y = static_cast<Sint32>(delta);
  e.wheel.preciseY = delta;
  e.wheel.mouseX = x;
  e.wheel.mouseY = y;
  SDL_PushEvent(&e);
}

void TApplication::PostDropFile(const TForm& form, const std::string& file_name) {
  SDL_Event e{};
  e.type = SDL_DROPFILE;
  e.drop.windowID = form.WindowID();
  // The receiver frees it, as it frees the names SDL itself hands over.
  e.drop.file = SDL_strdup(file_name.c_str());
  SDL_PushEvent(&e);
}

void tkFormsStartup() {
  RegisterClasses({&TForm::Class, &TTimer::Class});
}
