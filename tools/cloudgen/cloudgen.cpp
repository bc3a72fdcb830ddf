// cloudgen OUT.bin: writes the "CLOUDS" picture resource (the shipped seed at 512 x 512).
#include "tools/cloudgen/cloud_noise.h"

#include <cstdio>
#include <exception>
#include <string>

#include "tk/tk_files.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: cloudgen OUT.bin\n");
    return 2;
  }
  // The safe writer renames a complete file into place, so an interrupted build never leaves a
  // truncated resource that looks up to date.
  try {
    WriteFileSafely(
        argv[1], EncodePictureResource(kCloudTextureSize, kCloudTextureSize,
                                       GenerateCloudNoise(kCloudTextureSize, kCloudTextureSeed)));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "cloudgen: %s\n", e.what());
    return 1;
  }
  return 0;
}
