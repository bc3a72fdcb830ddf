// Loads libtiff at the first TIFF picture and resolves the functions the codec calls.
#include "kx/picture/kx_scene_codec_tiff_lib_p.h"

#include <dlfcn.h>

#include <mutex>
#include <string>

#include "kx/picture/kx_scene_codec_p.h"

namespace kx_codec {
namespace {

// The ABI the codec is compiled against (libtiff 4.5 and later).
constexpr const char* kLibrary = "libtiff.so.6";

struct TLoaded {
  TTiffLib lib{};
  std::string error;  // empty when every function resolved
};

template <typename F>
void resolve(void* handle, const char* name, F& f, std::string& error) {
  f = reinterpret_cast<F>(dlsym(handle, name));
  if (!f && error.empty()) error = std::string(kLibrary) + " has no " + name;
}

TLoaded load() {
  TLoaded l;
  // Never unloaded: libtiff's codecs register state of their own.
  void* h = dlopen(kLibrary, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
  if (!h) {
    const char* why = dlerror();
    l.error = why ? why : std::string(kLibrary) + " could not be loaded";
    return l;
  }
  TTiffLib& t = l.lib;
  resolve(h, "TIFFClientOpenExt", t.ClientOpenExt, l.error);
  resolve(h, "TIFFClose", t.Close, l.error);
  resolve(h, "TIFFDefaultStripSize", t.DefaultStripSize, l.error);
  resolve(h, "TIFFFlush", t.Flush, l.error);
  resolve(h, "TIFFGetField", t.GetField, l.error);
  resolve(h, "TIFFSetField", t.SetField, l.error);
  resolve(h, "TIFFOpenOptionsAlloc", t.OpenOptionsAlloc, l.error);
  resolve(h, "TIFFOpenOptionsFree", t.OpenOptionsFree, l.error);
  resolve(h, "TIFFOpenOptionsSetErrorHandlerExtR", t.OpenOptionsSetErrorHandlerExtR, l.error);
  resolve(h, "TIFFOpenOptionsSetMaxSingleMemAlloc", t.OpenOptionsSetMaxSingleMemAlloc, l.error);
  resolve(h, "TIFFOpenOptionsSetWarningHandlerExtR", t.OpenOptionsSetWarningHandlerExtR, l.error);
  resolve(h, "TIFFReadRGBAImageOriented", t.ReadRGBAImageOriented, l.error);
  resolve(h, "TIFFWriteScanline", t.WriteScanline, l.error);
  return l;
}

}  // namespace

const TTiffLib& TiffLib() {
  static const TLoaded loaded = load();
  if (!loaded.error.empty()) Fail("TIFF", loaded.error);
  return loaded.lib;
}

}  // namespace kx_codec
