// Colour adjustment filters: hue rotation through HSV, brightness and contrast, and the bloom and
// gloom tone curves. All keep the input alpha.
#include "qf/qf_cat_color_adjust.h"

namespace {

// RGB to HSV on the premultiplied values (alpha scales V and leaves H and S alone), the hue
// turned by Hue / 2 of a full turn, and back. The hue of the largest channel (red before green
// before blue on ties) is chosen with CMP; a grey (V = min) has H = S = 0, selected before its
// infinite reciprocals can reach the result. k holds (V, p, q, r') and each of the six sectors
// is a swizzle of it, chosen from the top sector down.
// The turned hue is wrapped into [0, 1) by FRC, but a hue a hair below a whole turn (a red with
// a trace more blue than green, or Hue a hair below 0) comes out of FRC, or out of the product
// by 6, as exactly 1 or 6 in single precision. That is sector 0 again, at f = 0: a hue of 6 or
// more takes 6 off before the sector is chosen, so such a red stays red instead of reading the
// missing seventh sector.
constexpr const char* kHueAdjustProgram = R"(!!ARBfp1.0
PARAM hue = program.local[0];
TEMP c, k, h, m, u, s, res;
TEX c, fragment.texcoord[0], texture[0], 2D;
MAX k.x, c.r, c.g;
MAX k.x, k.x, c.b;
MIN m.x, c.r, c.g;
MIN m.x, m.x, c.b;
SUB m.y, k.x, m.x;
RCP m.z, m.y;
RCP m.w, k.x;
MUL h.w, m.y, m.w;
SUB h.xyz, c.gbrr, c.brgg;
MUL m.z, m.z, 0.16666667;
MAD h.xyz, h, m.z, {0, 0.33333334, 0.66666669, 0};
SUB s.xy, c, k.x;
CMP h.y, s.y, h.z, h.y;
CMP h.x, s.x, h.y, h.x;
CMP h.xw, -m.y, h, 0;
MAD h.x, hue.x, 0.5, h.x;
FRC h.x, h.x;
MUL h.x, h.x, 6;
SGE h.y, h.x, 6;
MAD h.x, h.y, -6, h.x;
FLR h.y, h.x;
SUB h.z, h.x, h.y;
MOV u.y, 1;
MOV u.z, h.z;
SUB u.w, 1, h.z;
MAD u.yzw, -h.w, u, 1;
MUL k.yzw, u, k.x;
SUB s, h.y, {0.5, 1.5, 2.5, 3.5};
SUB m.x, h.y, 4.5;
MOV res.xyz, k.xyzz;
CMP res.xyz, m.x, k.wyxx, res;
CMP res.xyz, s.w, k.yzxx, res;
CMP res.xyz, s.z, k.yxww, res;
CMP res.xyz, s.y, k.zxyy, res;
CMP result.color.xyz, s.x, k.xwyy, res;
MOV result.color.w, c.a;
END
)";

// On the un-premultiplied colour u: (u - 0.5) * max(Contrast, 0) + Brightness + 0.5, then
// premultiplied again. Results beyond [0, 1] are clamped by the store.
constexpr const char* kContrastProgram = R"(!!ARBfp1.0
PARAM brightness = program.local[0];
PARAM contrast = program.local[1];
TEMP c, u, k;
TEX c, fragment.texcoord[0], texture[0], 2D;
RCP u.w, c.a;
MUL u.xyz, c, u.w;
MAX k.x, contrast.x, 0;
ADD k.y, brightness.x, 0.5;
ADD u.xyz, u, -0.5;
MAD u.xyz, u, k.x, k.y;
MUL result.color.xyz, u, c.a;
MOV result.color.w, c.a;
END
)";

// The bright part b = saturate((u - 0.25) / 0.75) is desaturated towards its luminance and
// scaled; the base likewise; the base is darkened where the bloom is bright, then the bloom is
// added.
constexpr const char* kBloomProgram = R"(!!ARBfp1.0
PARAM bloomIntensity = program.local[0];
PARAM baseIntensity = program.local[1];
PARAM bloomSaturation = program.local[2];
PARAM baseSaturation = program.local[3];
PARAM luma = {0.3, 0.59, 0.11, 0};
TEMP c, u, b, g, l;
TEX c, fragment.texcoord[0], texture[0], 2D;
RCP u.w, c.a;
MUL u.xyz, c, u.w;
ADD b.xyz, u, -0.25;
MUL_SAT b.xyz, b, 1.3333334;
DP3 l.x, b, luma;
LRP g.xyz, bloomSaturation.x, b, l.x;
MUL g.xyz, g, bloomIntensity.x;
DP3 l.x, u, luma;
LRP b.xyz, baseSaturation.x, u, l.x;
MUL b.xyz, b, baseIntensity.x;
MOV_SAT l.xyz, g;
SUB l.xyz, 1, l;
MAD b.xyz, b, l, g;
MUL result.color.xyz, b, c.a;
MOV result.color.w, c.a;
END
)";

// Bloom of the inverted picture, inverted back: dark regions play the part of the bright ones.
constexpr const char* kGloomProgram = R"(!!ARBfp1.0
PARAM gloomIntensity = program.local[0];
PARAM baseIntensity = program.local[1];
PARAM gloomSaturation = program.local[2];
PARAM baseSaturation = program.local[3];
PARAM luma = {0.3, 0.59, 0.11, 0};
TEMP c, w, b, g, l;
TEX c, fragment.texcoord[0], texture[0], 2D;
RCP w.w, c.a;
MUL w.xyz, c, w.w;
SUB w.xyz, 1, w;
ADD b.xyz, w, -0.25;
MUL_SAT b.xyz, b, 1.3333334;
DP3 l.x, b, luma;
LRP g.xyz, gloomSaturation.x, b, l.x;
MUL g.xyz, g, gloomIntensity.x;
DP3 l.x, w, luma;
LRP b.xyz, baseSaturation.x, w, l.x;
MUL b.xyz, b, baseIntensity.x;
MOV_SAT l.xyz, g;
SUB l.xyz, 1, l;
MAD b.xyz, b, l, g;
SUB b.xyz, 1, b;
MUL result.color.xyz, b, c.a;
MOV result.color.w, c.a;
END
)";

TqfParamRow unit_param(const char* name, const char* desc, TVariant def) {
  return {name, desc, qvFloat, def, TVariant::SmallInt(0), TVariant::SmallInt(1)};
}

}  // namespace

const TqfFilterRow qfHueAdjustFilter{"TqfHueAdjustFilter",
                                     "HueAdjust",
                                     "Changes the overall hue, or tint, of the source pixels.",
                                     {{"Hue", "The hue offset.", qvFloat, TVariant::SmallInt(0),
                                       TVariant::ShortInt(-1), TVariant::SmallInt(1)}},
                                     {kHueAdjustProgram}};

const TqfFilterRow qfContrastFilter{
    "TqfContrastFilter",
    "Contrast",
    "An effect that controls brightness and contrast.",
    {
        {"Brightness", "The brightness offset.", qvFloat, TVariant::SmallInt(0),
         TVariant::ShortInt(-1), TVariant::SmallInt(1)},
        {"Contrast", "The contrast multiplier.", qvFloat, TVariant::Currency(1.5),
         TVariant::SmallInt(0), TVariant::SmallInt(2)},
    },
    {kContrastProgram}};

const TqfFilterRow qfBloomFilter{
    "TqfBloomFilter",
    "Bloom",
    "An effect that intensifies bright regions.",
    {
        unit_param("BloomIntensity", "Intensity of the bloom image.", TVariant::SmallInt(1)),
        unit_param("BaseIntensity", "Intensity of the base image.", TVariant::Currency(0.5)),
        unit_param("BloomSaturation", "Saturation of the bloom image.", TVariant::SmallInt(1)),
        unit_param("BaseSaturation", "Saturation of the base image.", TVariant::Currency(0.5)),
    },
    {kBloomProgram}};

const TqfFilterRow qfGloomFilter{
    "TqfGloomFilter",
    "Gloom",
    "An effect that intensifies dark regions.",
    {
        unit_param("GloomIntensity", "Intensity of the gloom image.", TVariant::SmallInt(1)),
        unit_param("BaseIntensity", "Intensity of the base image.", TVariant::Currency(0.5)),
        unit_param("GloomSaturation", "Saturation of the gloom image.", TVariant::SmallInt(1)),
        unit_param("BaseSaturation", "Saturation of the base image.", TVariant::Currency(0.5)),
    },
    {kGloomProgram}};

void qfCatColorAdjustInitialize() {
  for (const TqfFilterRow* row :
       {&qfHueAdjustFilter, &qfContrastFilter, &qfBloomFilter, &qfGloomFilter})
    RegisterFilter("Color Adjust", row);
}
