// The cairo canvas unit of the shared library: the back end is a module beside the library,
// loaded when the first canvas is made, so that a program pays for mapping cairo, pango,
// fontconfig and glib only once it draws.
#include "kx/kx_units_p.h"

#include <dlfcn.h>

#include <atomic>
#include <cstdio>
#include <mutex>
#include <string>

#include "kx/canvas/kx_canvas_cairo_back_end_p.h"

namespace {

std::once_flag load_once;
std::atomic<const TkxCairoBackEnd*> back_end{nullptr};

// The module sits in the folder this library was loaded from, in the build tree and installed.
std::string module_path() {
  Dl_info info{};
  if (!dladdr(reinterpret_cast<void*>(&kxCanvasCairoInitialize), &info) || !info.dli_fname)
    return KX_CAIRO_MODULE;
  const std::string library = info.dli_fname;
  const size_t slash = library.rfind('/');
  return slash == std::string::npos ? KX_CAIRO_MODULE
                                    : library.substr(0, slash + 1) + KX_CAIRO_MODULE;
}

void load() {
  const std::string path = module_path();
  // Never unloaded: glib and fontconfig keep state that outlives any one canvas.
  void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
  if (module) {
    auto entry =
        reinterpret_cast<const TkxCairoBackEnd* (*)()>(dlsym(module, KX_CAIRO_BACK_END_ENTRY));
    if (entry) back_end = entry();
  }
  if (!back_end) {
    const char* error = dlerror();
    std::fprintf(stderr, "talvoro: the cairo canvas did not load from %s: %s\n", path.c_str(),
                 error ? error : "no entry point");
  }
}

// A bitmap without a canvas is what a failed load leaves: nothing draws, and the message above
// says why once.
std::unique_ptr<TkxCanvas> create_canvas(TkxBitmap& bitmap) {
  std::call_once(load_once, load);
  const TkxCairoBackEnd* loaded = back_end;
  return loaded ? loaded->Create(bitmap) : nullptr;
}

}  // namespace

void kxCanvasCairoInitialize() {
  SetDefaultCanvasClass(create_canvas);
}

void kxCanvasCairoFinalize() {
  if (DefaultCanvasClass() == create_canvas) SetDefaultCanvasClass(nullptr);
  if (const TkxCairoBackEnd* loaded = back_end) loaded->ForgetTextLayouts();
}
