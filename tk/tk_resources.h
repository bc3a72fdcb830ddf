// Raw-data resources built into the program, found by name ignoring case, and the picture
// resource format (little-endian width, height, then BGRA rows top to bottom).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

struct TResource {
  const char* Name;
  const uint8_t* Data;
  size_t Size;
};

// Adds resources to the table searched by FindResource; `count` rows from `rows`, which must
// outlive the program (generated tables are static data). Later rows shadow earlier ones of
// the same name, so a test can stand in for a built-in resource.
void RegisterResources(const TResource* rows, size_t count);
// Removes the rows registered from `rows`; nothing when they are not registered.
void UnregisterResources(const TResource* rows);
// The resource named `name` (ignoring ASCII case), or null.
const TResource* FindResource(std::string_view name);

struct TPictureResource {
  int Width = 0;
  int Height = 0;
  std::vector<uint32_t> Pixels;  // 0xAARRGGBB words, rows top to bottom
};

// Loads a picture resource; raises EResNotFound naming it when there is none, and
// EResNotFound with the reason when its header and size disagree.
TPictureResource LoadPictureResource(std::string_view name);
