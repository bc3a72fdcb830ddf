// Key codes of the forms layer: SDL's key codes, which are the Unicode code point for keys that
// type one and 0x40000000 plus the USB usage id for the others.
#pragma once

namespace tk_key {
inline constexpr int kBackspace = 8;
inline constexpr int kTab = 9;
inline constexpr int kReturn = 13;
inline constexpr int kEscape = 27;
inline constexpr int kSpace = 32;
inline constexpr int kDelete = 127;
inline constexpr int kF2 = 0x4000003B;
inline constexpr int kF4 = 0x4000003D;
inline constexpr int kHome = 0x4000004A;
inline constexpr int kPageUp = 0x4000004B;
inline constexpr int kEnd = 0x4000004D;
inline constexpr int kPageDown = 0x4000004E;
inline constexpr int kRight = 0x4000004F;
inline constexpr int kLeft = 0x40000050;
inline constexpr int kDown = 0x40000051;
inline constexpr int kUp = 0x40000052;
inline constexpr int kKeypadMinus = 0x40000056;
inline constexpr int kKeypadPlus = 0x40000057;
}  // namespace tk_key
