// libtiff as the TIFF codec reaches it: loaded when a TIFF picture is first read or written,
// since it brings six compression libraries of its own that every program would otherwise map
// and relocate at start, whether it ever meets a TIFF or not.
#pragma once

#include <tiffio.h>

namespace kx_codec {

// The functions of libtiff's interface the codec calls, resolved once.
struct TTiffLib {
  decltype(&TIFFClientOpenExt) ClientOpenExt;
  decltype(&TIFFClose) Close;
  decltype(&TIFFDefaultStripSize) DefaultStripSize;
  decltype(&TIFFFlush) Flush;
  decltype(&TIFFGetField) GetField;
  decltype(&TIFFSetField) SetField;
  decltype(&TIFFOpenOptionsAlloc) OpenOptionsAlloc;
  decltype(&TIFFOpenOptionsFree) OpenOptionsFree;
  decltype(&TIFFOpenOptionsSetErrorHandlerExtR) OpenOptionsSetErrorHandlerExtR;
  decltype(&TIFFOpenOptionsSetMaxSingleMemAlloc) OpenOptionsSetMaxSingleMemAlloc;
  decltype(&TIFFOpenOptionsSetWarningHandlerExtR) OpenOptionsSetWarningHandlerExtR;
  decltype(&TIFFReadRGBAImageOriented) ReadRGBAImageOriented;
  decltype(&TIFFWriteScanline) WriteScanline;
};

// The loaded library; raises EInvalidGraphic("TIFF: ...") when it cannot be loaded.
const TTiffLib& TiffLib();

}  // namespace kx_codec
