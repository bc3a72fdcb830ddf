// Seeded, tileable cloud noise: the generator behind the "CLOUDS" picture resource.
#pragma once

#include <cstdint>
#include <vector>

// The shipped texture: the transitions sample it with wrap addressing, so it must tile. One
// 512 x 512 picture scatters around the designed correlations by a few hundredths; of the seeds
// ...0001 to ...0010 this one comes closest to them in all three channels.
constexpr int kCloudTextureSize = 512;
constexpr uint64_t kCloudTextureSeed = 0x636c6f7564730008ull;

// Largest side the generator accepts; it keeps a few float planes of side x side in memory.
constexpr int kCloudNoiseMaxSize = 4096;

// A size x size picture of 0xAARRGGBB words, rows top to bottom: opaque, with red, green and
// blue three independent smooth noise fields that wrap around in both directions. The same
// size and seed give the same words: the noise comes from our own generator, never from a
// standard library's random engines, and no step depends on the order of a parallel sum. Throws
// std::invalid_argument when size is outside 1..kCloudNoiseMaxSize.
std::vector<uint32_t> GenerateCloudNoise(int size, uint64_t seed);

// The raw picture resource: little-endian 32-bit width and height, then the pixel words as
// little-endian bytes (blue, green, red, alpha). Throws std::invalid_argument when the pixel
// count does not match width x height.
std::vector<uint8_t> EncodePictureResource(int width, int height,
                                           const std::vector<uint32_t>& pixels);
