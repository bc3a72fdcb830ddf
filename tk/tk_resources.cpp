// The table of built-in resources and the picture resource loader.
#include "tk/tk_resources.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string>

#include "tk/tk_system.h"

namespace {

// Keeps one process-wide list of resource blocks and decodes pictures found through it.
// Registering stores only a pointer and a count, so the rows stay with the caller and must outlive
// their entry. Lookup walks the blocks comparing names, and the picture loader builds on it,
// checking the stored size against the header before copying the pixels into a vector of its own.
struct TResourceBlock {
  const TResource* rows;
  size_t count;
};

// A function-local static is built on the first call, so static initialisers in other files can
// register rows whatever order they run in.
std::vector<TResourceBlock>& blocks() {
  static std::vector<TResourceBlock> table;
  return table;
}

// Joining single bytes needs no alignment of the data: 40 01 00 00 in hex gives 0x140, which is
// 320.
uint32_t read_le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

}  // namespace

void RegisterResources(const TResource* rows, size_t count) {
  blocks().push_back({rows, count});
}

void UnregisterResources(const TResource* rows) {
  auto& table = blocks();
  // Blocks are matched by the address of their rows, and one call drops one entry, the oldest with
  // that address.
  auto it = std::find_if(table.begin(), table.end(),
                         [rows](const TResourceBlock& b) { return b.rows == rows; });
  if (it != table.end()) table.erase(it);
}

// The result points at the caller's row, not into the list, so later registrations do not
// invalidate it.
const TResource* FindResource(std::string_view name) {
  const auto& table = blocks();
  // Newest first, so a later registration shadows an earlier one of the same name.
  for (auto block = table.rbegin(); block != table.rend(); ++block)
    for (size_t i = block->count; i-- > 0;)
      if (SameText(block->rows[i].Name, name)) return &block->rows[i];
  return nullptr;
}

TPictureResource LoadPictureResource(std::string_view name) {
  const TResource* res = FindResource(name);
  if (!res) throw EResNotFound("Resource \"" + std::string(name) + "\" not found");
  auto malformed = [&](const std::string& why) {
    return EResNotFound("Resource \"" + std::string(name) + "\" is not a picture: " + why);
  };
  if (res->Size < 8) throw malformed("it is shorter than its 8-byte header");
  const uint32_t w = read_le32(res->Data);
  const uint32_t h = read_le32(res->Data + 4);
  if (w > INT32_MAX || h > INT32_MAX) throw malformed("its width or height is negative");
  // 64-bit arithmetic: two 31-bit factors times 4 cannot overflow.
  const uint64_t pixel_bytes = uint64_t{w} * h * 4;
  // The size is at least 8 here, so the subtraction cannot wrap. A 2 x 3 picture needs 24 pixel
  // bytes, hence a resource of exactly 32.
  if (pixel_bytes != res->Size - 8)
    throw malformed("a " + std::to_string(w) + " x " + std::to_string(h) + " picture needs " +
                    std::to_string(pixel_bytes + 8) + " bytes, the resource has " +
                    std::to_string(res->Size));
  TPictureResource pic;
  pic.Width = static_cast<int>(w);
  pic.Height = static_cast<int>(h);
  pic.Pixels.resize(static_cast<size_t>(pixel_bytes / 4));
  // Little-endian words are our pixel words on the machines we build for.
  static_assert(std::endian::native == std::endian::little);
  // An empty picture skips the copy, since data() of an empty vector may be null.
  if (pixel_bytes) std::memcpy(pic.Pixels.data(), res->Data + 8, static_cast<size_t>(pixel_bytes));
  return pic;
}
