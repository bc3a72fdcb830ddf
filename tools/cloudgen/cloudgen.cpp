// cloudgen OUT.bin: writes the "CLOUDS" picture resource (the shipped seed at 512 x 512).
#include "tools/cloudgen/cloud_noise.h"

#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: cloudgen OUT.bin\n");
    return 2;
  }
  const std::filesystem::path out = argv[1];
  // Written beside the target and renamed into place, so an interrupted build never leaves a
  // truncated resource that looks up to date.
  std::filesystem::path temp = out;
  temp += ".tmp";
  try {
    const std::vector<uint8_t> bytes =
        EncodePictureResource(kCloudTextureSize, kCloudTextureSize,
                              GenerateCloudNoise(kCloudTextureSize, kCloudTextureSeed));
    {
      std::ofstream file(temp, std::ios::binary | std::ios::trunc);
      file.write(reinterpret_cast<const char*>(bytes.data()),
                 static_cast<std::streamsize>(bytes.size()));
      file.close();
      if (!file) throw std::runtime_error("cannot write " + temp.string());
    }
    std::filesystem::rename(temp, out);
  } catch (const std::exception& e) {
    std::error_code ignored;
    std::filesystem::remove(temp, ignored);
    std::fprintf(stderr, "cloudgen: %s\n", e.what());
    return 1;
  }
  return 0;
}
