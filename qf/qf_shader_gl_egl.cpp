// GL shader device, platform side: whether a GPU may be there, libEGL loaded at run time, the
// surfaceless display, contexts and the scope that keeps a context current only during the
// device's own calls.
#include "qf/qf_shader_gl_p.h"

#include <dirent.h>
#include <dlfcn.h>

#include <cstring>
#include <optional>
#include <string_view>

#if defined(__SANITIZE_ADDRESS__)
#define QF_KEEP_DRIVER_MAPPED
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QF_KEEP_DRIVER_MAPPED
#endif
#endif

namespace {

void* g_library = nullptr;
std::optional<TqfGLRuntime> g_runtime;

// True when the space-separated extension list `list` holds `name` as a whole word.
bool has_extension(const char* list, std::string_view name) {
  if (!list) return false;
  std::string_view rest(list);
  while (!rest.empty()) {
    const size_t end = rest.find(' ');
    if (rest.substr(0, end) == name) return true;
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  return false;
}

bool load_entry_points(TqfGLApi& api) {
  using GetProc = decltype(&::eglGetProcAddress);
  auto get_proc = reinterpret_cast<GetProc>(dlsym(g_library, "eglGetProcAddress"));
  if (!get_proc) return false;
  bool complete = true;
#define QF_GL_LOAD(type, name)                        \
  api.name = reinterpret_cast<type>(get_proc(#name)); \
  complete = complete && api.name != nullptr;
  QF_EGL_FUNCTIONS(QF_GL_LOAD)
  QF_GL_FUNCTIONS(QF_GL_LOAD)
#undef QF_GL_LOAD
  api.eglGetPlatformDisplayEXT =
      reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(get_proc("eglGetPlatformDisplayEXT"));
  return complete;
}

// The surfaceless platform needs no window system at all; the default display is the fallback
// for EGL implementations without it (a GPU driver on a desktop).
EGLDisplay open_display(const TqfGLApi& api) {
  const char* client_extensions = api.eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
  if (api.eglGetPlatformDisplayEXT &&
      has_extension(client_extensions, "EGL_MESA_platform_surfaceless")) {
    EGLDisplay display =
        api.eglGetPlatformDisplayEXT(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (display != EGL_NO_DISPLAY && api.eglInitialize(display, nullptr, nullptr)) return display;
  }
  EGLDisplay display = api.eglGetDisplay(EGL_DEFAULT_DISPLAY);
  if (display != EGL_NO_DISPLAY && api.eglInitialize(display, nullptr, nullptr)) return display;
  return EGL_NO_DISPLAY;
}

// Renders only into framebuffer objects, so any config that can make a desktop GL context
// will do; with EGL_KHR_no_config_context none is needed at all.
bool choose_config(const TqfGLApi& api, EGLDisplay display, EGLConfig& config) {
  const char* extensions = api.eglQueryString(display, EGL_EXTENSIONS);
  if (!has_extension(extensions, "EGL_KHR_surfaceless_context")) return false;
  if (has_extension(extensions, "EGL_KHR_no_config_context")) {
    config = nullptr;
    return true;
  }
  const EGLint attributes[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_SURFACE_TYPE, EGL_DONT_CARE,
                               EGL_NONE};
  EGLint count = 0;
  return api.eglChooseConfig(display, attributes, &config, 1, &count) && count == 1;
}

// The probe: a context, current, with the one extension the device cannot do without.
bool probe_context(TqfGLRuntime& runtime) {
  EGLContext context = qfGLCreateContext();
  if (context == EGL_NO_CONTEXT) return false;
  bool usable = false;
  {
    TqfGLCurrent current(context);
    if (current) {
      const TqfGLApi& api = runtime.Api;
      const auto* extensions = reinterpret_cast<const char*>(api.glGetString(GL_EXTENSIONS));
      const auto* renderer = reinterpret_cast<const char*>(api.glGetString(GL_RENDERER));
      // Framebuffer objects are called through their core names, which come with the ARB
      // extension (the older EXT one has other entry points).
      usable = has_extension(extensions, "GL_ARB_fragment_program") &&
               has_extension(extensions, "GL_ARB_framebuffer_object");
      runtime.Renderer = renderer ? renderer : "";
    }
  }
  qfGLDestroyContext(context);
  return usable;
}

// Terminates the display (when one is open) and unloads the library.
void unload(const TqfGLApi& api, EGLDisplay display) {
#ifdef QF_KEEP_DRIVER_MAPPED
  // LeakSanitizer reports at exit; a driver unloaded by then leaves its own allocations
  // unattributed, and Mesa unloads its driver at eglTerminate. Sanitizer builds keep it all.
  (void)api;
  (void)display;
#else
  if (display != EGL_NO_DISPLAY) api.eglTerminate(display);
  if (api.eglReleaseThread) api.eglReleaseThread();
  dlclose(g_library);
#endif
  g_library = nullptr;
}

}  // namespace

bool qfGLHardwareMayExist() {
  DIR* dir = opendir("/dev/dri");
  if (!dir) return false;
  bool found = false;
  while (const dirent* entry = readdir(dir))
    if (std::strncmp(entry->d_name, "renderD", 7) == 0) {
      found = true;
      break;
    }
  closedir(dir);
  return found;
}

bool qfGLLoad() {
  if (g_runtime) return true;
  g_library = dlopen("libEGL.so.1", RTLD_NOW | RTLD_LOCAL);
  if (!g_library) return false;
  TqfGLRuntime runtime;
  if (load_entry_points(runtime.Api)) {
    runtime.Display = open_display(runtime.Api);
    if (runtime.Display != EGL_NO_DISPLAY &&
        choose_config(runtime.Api, runtime.Display, runtime.Config)) {
      g_runtime = runtime;
      if (probe_context(*g_runtime)) return true;
      g_runtime.reset();
    }
  }
  unload(runtime.Api, runtime.Display);
  return false;
}

void qfGLUnload() {
  if (!g_runtime) return;
  const TqfGLRuntime runtime = *g_runtime;
  g_runtime.reset();
  unload(runtime.Api, runtime.Display);
}

const TqfGLRuntime* qfGLRuntime() {
  return g_runtime ? &*g_runtime : nullptr;
}

EGLContext qfGLCreateContext() {
  if (!g_runtime) return EGL_NO_CONTEXT;
  const TqfGLApi& api = g_runtime->Api;
  // eglCreateContext makes a context of the thread's bound API; bind desktop GL for it and put
  // back whatever the thread had bound.
  const EGLenum saved_api = api.eglQueryAPI();
  if (!api.eglBindAPI(EGL_OPENGL_API)) return EGL_NO_CONTEXT;
  // ARB fragment programs and fixed-function texturing live in the compatibility profile; a
  // driver without profiles gets a plain legacy context instead.
  const EGLint compatibility[] = {EGL_CONTEXT_OPENGL_PROFILE_MASK,
                                  EGL_CONTEXT_OPENGL_COMPATIBILITY_PROFILE_BIT, EGL_NONE};
  EGLContext context =
      api.eglCreateContext(g_runtime->Display, g_runtime->Config, EGL_NO_CONTEXT, compatibility);
  if (context == EGL_NO_CONTEXT)
    context = api.eglCreateContext(g_runtime->Display, g_runtime->Config, EGL_NO_CONTEXT, nullptr);
  if (saved_api != EGL_NONE) api.eglBindAPI(saved_api);
  return context;
}

void qfGLDestroyContext(EGLContext context) {
  if (!g_runtime || context == EGL_NO_CONTEXT) return;
  g_runtime->Api.eglDestroyContext(g_runtime->Display, context);
}

TqfGLCurrent::TqfGLCurrent(EGLContext context) {
  if (!g_runtime || context == EGL_NO_CONTEXT) return;
  const TqfGLApi& api = g_runtime->Api;
  api_ = api.eglQueryAPI();
  if (api_ == EGL_OPENGL_API && api.eglGetCurrentContext() == context) {
    current_ = true;  // an outer scope of ours made it current
    return;
  }
  display_ = api.eglGetCurrentDisplay();
  draw_ = api.eglGetCurrentSurface(EGL_DRAW);
  read_ = api.eglGetCurrentSurface(EGL_READ);
  context_ = api.eglGetCurrentContext();
  if (!api.eglBindAPI(EGL_OPENGL_API)) return;
  switched_ = true;
  current_ = api.eglMakeCurrent(g_runtime->Display, EGL_NO_SURFACE, EGL_NO_SURFACE, context);
}

TqfGLCurrent::~TqfGLCurrent() {
  if (!switched_) return;
  const TqfGLApi& api = g_runtime->Api;
  if (current_) {
    // Release ours first: what was current before may belong to another display or API.
    api.eglMakeCurrent(g_runtime->Display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
  }
  if (api_ != EGL_NONE) api.eglBindAPI(api_);
  if (context_ != EGL_NO_CONTEXT) api.eglMakeCurrent(display_, draw_, read_, context_);
}
