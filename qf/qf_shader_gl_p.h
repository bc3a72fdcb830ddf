// Private to the GL shader device: EGL and GL entry points loaded at run time, the EGL display
// of the process, contexts and the scope that makes one current.
#pragma once

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/gl.h>
#include <GL/glext.h>

#include <string>

// Every entry point the device calls, as (type, name). The headers are read for their types and
// constants only: nothing links against libEGL or libGL, every address comes from
// eglGetProcAddress at run time, so the program starts on machines without them.
#define QF_EGL_FUNCTIONS(X)                                  \
  X(decltype(&::eglGetError), eglGetError)                   \
  X(decltype(&::eglQueryString), eglQueryString)             \
  X(decltype(&::eglGetDisplay), eglGetDisplay)               \
  X(decltype(&::eglInitialize), eglInitialize)               \
  X(decltype(&::eglTerminate), eglTerminate)                 \
  X(decltype(&::eglBindAPI), eglBindAPI)                     \
  X(decltype(&::eglQueryAPI), eglQueryAPI)                   \
  X(decltype(&::eglChooseConfig), eglChooseConfig)           \
  X(decltype(&::eglCreateContext), eglCreateContext)         \
  X(decltype(&::eglDestroyContext), eglDestroyContext)       \
  X(decltype(&::eglMakeCurrent), eglMakeCurrent)             \
  X(decltype(&::eglGetCurrentContext), eglGetCurrentContext) \
  X(decltype(&::eglGetCurrentDisplay), eglGetCurrentDisplay) \
  X(decltype(&::eglGetCurrentSurface), eglGetCurrentSurface) \
  X(decltype(&::eglReleaseThread), eglReleaseThread)

#define QF_GL_FUNCTIONS(X)                                             \
  X(decltype(&::glGetString), glGetString)                             \
  X(decltype(&::glGetIntegerv), glGetIntegerv)                         \
  X(decltype(&::glGetError), glGetError)                               \
  X(decltype(&::glEnable), glEnable)                                   \
  X(decltype(&::glDisable), glDisable)                                 \
  X(decltype(&::glViewport), glViewport)                               \
  X(decltype(&::glClearColor), glClearColor)                           \
  X(decltype(&::glClear), glClear)                                     \
  X(decltype(&::glFinish), glFinish)                                   \
  X(decltype(&::glPixelStorei), glPixelStorei)                         \
  X(decltype(&::glReadBuffer), glReadBuffer)                           \
  X(decltype(&::glReadPixels), glReadPixels)                           \
  X(decltype(&::glGenTextures), glGenTextures)                         \
  X(decltype(&::glDeleteTextures), glDeleteTextures)                   \
  X(decltype(&::glBindTexture), glBindTexture)                         \
  X(decltype(&::glTexImage2D), glTexImage2D)                           \
  X(decltype(&::glTexSubImage2D), glTexSubImage2D)                     \
  X(decltype(&::glGetTexLevelParameteriv), glGetTexLevelParameteriv)   \
  X(decltype(&::glTexParameteri), glTexParameteri)                     \
  X(decltype(&::glTexEnvi), glTexEnvi)                                 \
  X(decltype(&::glBegin), glBegin)                                     \
  X(decltype(&::glEnd), glEnd)                                         \
  X(decltype(&::glTexCoord2f), glTexCoord2f)                           \
  X(decltype(&::glVertex2f), glVertex2f)                               \
  X(PFNGLACTIVETEXTUREPROC, glActiveTexture)                           \
  X(PFNGLGENFRAMEBUFFERSPROC, glGenFramebuffers)                       \
  X(PFNGLDELETEFRAMEBUFFERSPROC, glDeleteFramebuffers)                 \
  X(PFNGLBINDFRAMEBUFFERPROC, glBindFramebuffer)                       \
  X(PFNGLFRAMEBUFFERTEXTURE2DPROC, glFramebufferTexture2D)             \
  X(PFNGLCHECKFRAMEBUFFERSTATUSPROC, glCheckFramebufferStatus)         \
  X(PFNGLGENPROGRAMSARBPROC, glGenProgramsARB)                         \
  X(PFNGLDELETEPROGRAMSARBPROC, glDeleteProgramsARB)                   \
  X(PFNGLBINDPROGRAMARBPROC, glBindProgramARB)                         \
  X(PFNGLPROGRAMSTRINGARBPROC, glProgramStringARB)                     \
  X(PFNGLPROGRAMLOCALPARAMETER4FARBPROC, glProgramLocalParameter4fARB) \
  X(PFNGLGETPROGRAMIVARBPROC, glGetProgramivARB)

struct TqfGLApi {
#define QF_GL_MEMBER(type, name) type name = nullptr;
  QF_EGL_FUNCTIONS(QF_GL_MEMBER)
  QF_GL_FUNCTIONS(QF_GL_MEMBER)
#undef QF_GL_MEMBER
  PFNEGLGETPLATFORMDISPLAYEXTPROC eglGetPlatformDisplayEXT = nullptr;  // may stay null
};

// The loaded library and the display every GL device of the process shares.
struct TqfGLRuntime {
  TqfGLApi Api;
  EGLDisplay Display = EGL_NO_DISPLAY;
  EGLConfig Config = nullptr;  // null with EGL_KHR_no_config_context
  std::string Renderer;        // GL_RENDERER of a probe context
};

// Whether a GPU driver could serve this process: true when a DRM render node exists. Without
// one, EGL can only give a software renderer, which never beats the CPU device. Cheap: it loads
// nothing.
bool qfGLHardwareMayExist();
// Loads libEGL, opens a display and checks that a context with GL_ARB_fragment_program can be
// made; false (and everything released again) when any step fails.
bool qfGLLoad();
// Terminates the display and unloads the library.
void qfGLUnload();
// The runtime while loaded, otherwise null.
const TqfGLRuntime* qfGLRuntime();
// A new compatibility-profile (or legacy) desktop GL context, or EGL_NO_CONTEXT.
EGLContext qfGLCreateContext();
void qfGLDestroyContext(EGLContext context);

// Makes `context` current for the lifetime of the scope and restores whatever was current
// before (another EGL context, perhaps of a window host, or none), so the device's context is
// current only during its own calls. Nesting is cheap: an inner scope finds it current already.
class TqfGLCurrent {
 public:
  explicit TqfGLCurrent(EGLContext context);
  ~TqfGLCurrent();
  TqfGLCurrent(const TqfGLCurrent&) = delete;
  TqfGLCurrent& operator=(const TqfGLCurrent&) = delete;
  // False when the context could not be made current; issue no GL call then.
  explicit operator bool() const { return current_; }

 private:
  bool current_ = false;
  bool switched_ = false;
  EGLenum api_ = EGL_NONE;
  EGLDisplay display_ = EGL_NO_DISPLAY;
  EGLSurface draw_ = EGL_NO_SURFACE;
  EGLSurface read_ = EGL_NO_SURFACE;
  EGLContext context_ = EGL_NO_CONTEXT;
};
