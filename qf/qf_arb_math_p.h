// ARB fragment program fragments for the math the format lacks (atan2) or leaves undefined
// outside a range (SCS), spliced into the filters' program texts by string concatenation.
// Arguments are register names with their swizzle or mask, as string literals: "ang.x".
#pragma once

// clang-format off

// Wraps angles into [-pi, pi) without changing their sines and cosines: `dst` is the register
// with its write mask, `src` the same register as a source ("a.xyz", "a"). SCS is only defined
// on that range, and SIN, COS and large arguments are where devices differ most, so every
// program reduces its angles first: x - 2pi * floor(x / 2pi + 1/2).
#define QF_ARB_WRAP_ANGLES(dst, src)                  \
  "MAD " dst ", " src ", 0.15915494, 0.5;\n"          \
  "FRC " dst ", " src ";\n"                           \
  "MAD " dst ", " src ", 6.2831853, -3.1415927;\n"

// The same for one component: QF_ARB_WRAP_ANGLE("k.x").
#define QF_ARB_WRAP_ANGLE(reg) QF_ARB_WRAP_ANGLES(reg, reg)

// atan2: `dst` (one component) := the angle of the vector (x, y) in (-pi, pi]; `src` is a
// temporary's bare name holding y in .x and x in .y; `tmp1` and `tmp2` are temporaries it may
// overwrite whole, and `dst` may be `src`.x. The octant angle atan(min / max) comes from an odd
// polynomial of degree 11 (error below 2e-6 radians); the quadrant fix-up then mirrors it about
// pi/4 when |y| > |x|, about pi/2 when x < 0, and negates it when y < 0. (0, 0) gives 0.
#define QF_ARB_ATAN2(dst, src, tmp1, tmp2)                      \
  "ABS " tmp1 ".xy, " src ";\n"                                 \
  "MAX " tmp1 ".z, " tmp1 ".x, " tmp1 ".y;\n"                   \
  "MIN " tmp1 ".w, " tmp1 ".x, " tmp1 ".y;\n"                   \
  "MAX " tmp1 ".z, " tmp1 ".z, 1e-30;\n"                        \
  "RCP " tmp2 ".x, " tmp1 ".z;\n"                               \
  "MUL " tmp2 ".x, " tmp1 ".w, " tmp2 ".x;\n"                   \
  "MUL " tmp2 ".y, " tmp2 ".x, " tmp2 ".x;\n"                   \
  "MAD " tmp2 ".z, " tmp2 ".y, -0.01172120, 0.05265332;\n"      \
  "MAD " tmp2 ".z, " tmp2 ".z, " tmp2 ".y, -0.11643287;\n"      \
  "MAD " tmp2 ".z, " tmp2 ".z, " tmp2 ".y, 0.19354346;\n"       \
  "MAD " tmp2 ".z, " tmp2 ".z, " tmp2 ".y, -0.33262347;\n"      \
  "MAD " tmp2 ".z, " tmp2 ".z, " tmp2 ".y, 0.99997726;\n"       \
  "MUL " tmp2 ".z, " tmp2 ".z, " tmp2 ".x;\n"                   \
  "SUB " tmp2 ".w, 1.5707964, " tmp2 ".z;\n"                    \
  "SUB " tmp1 ".w, " tmp1 ".y, " tmp1 ".x;\n"                   \
  "CMP " tmp2 ".z, " tmp1 ".w, " tmp2 ".w, " tmp2 ".z;\n"       \
  "SUB " tmp2 ".w, 3.1415927, " tmp2 ".z;\n"                    \
  "CMP " tmp2 ".z, " src ".y, " tmp2 ".w, " tmp2 ".z;\n"        \
  "CMP " dst ", " src ".x, -" tmp2 ".z, " tmp2 ".z;\n"

// clang-format on
