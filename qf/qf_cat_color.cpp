// Colour filters: per-pixel programs that work on each pixel's premultiplied colour alone.
#include "qf/qf_cat_color.h"

namespace {

// Inverts in premultiplied form: a - colour keeps alpha, and transparent stays transparent.
constexpr const char* kInvertProgram = R"(!!ARBfp1.0
TEMP c;
TEX c, fragment.texcoord[0], texture[0], 2D;
SUB result.color.rgb, c.a, c;
MOV result.color.a, c.a;
END
)";

// BT.709 luma; the weights are the single-precision values the effect has always used.
constexpr const char* kMonochromeProgram = R"(!!ARBfp1.0
TEMP c;
TEX c, fragment.texcoord[0], texture[0], 2D;
DP3 result.color.rgb, c, {0.21259999, 0.71520001, 0.0722};
MOV result.color.a, c.a;
END
)";

// A pixel whose three colour differences to the key are all strictly below the tolerance
// becomes transparent black. |d| - T < 0 exactly when |d| < T, so the largest of the three
// differences less T decides.
constexpr const char* kColorKeyAlphaProgram = R"(!!ARBfp1.0
PARAM key = program.local[0];
PARAM tolerance = program.local[1];
TEMP c, d;
TEX c, fragment.texcoord[0], texture[0], 2D;
SUB d, c, key;
ABS d, d;
SUB d, d, tolerance.x;
MAX d.x, d.x, d.y;
MAX d.x, d.x, d.z;
CMP result.color, d.x, 0, c;
END
)";

// Un-premultiplies by the reciprocal of alpha and makes the red channel the alpha.
constexpr const char* kMaskToAlphaProgram = R"(!!ARBfp1.0
TEMP c, inv;
TEX c, fragment.texcoord[0], texture[0], 2D;
RCP inv.x, c.a;
MUL result.color.rgb, c, inv.x;
MOV result.color.a, c.r;
END
)";

}  // namespace

const TqfFilterRow qfInvertFilter{
    "TqfInvertFilter", "Invert", "An effect that inverts all colors.", {}, {kInvertProgram}};

const TqfFilterRow qfMonochromeFilter{"TqfMonochromeFilter",
                                      "Monochrome",
                                      "Remaps colors so they fall within shades of a single color.",
                                      {},
                                      {kMonochromeProgram}};

const TqfFilterRow qfColorKeyAlphaFilter{
    "TqfColorKeyAlphaFilter",
    "ColorKeyAlpha",
    "An effect that makes pixels of a particular color transparent.",
    {
        {"ColorKey", "The color that becomes transparent.", qvFloat, TVariant::SmallInt(0),
         TVariant::SmallInt(-1), TVariant::SmallInt(1)},
        {"Tolerance", "The tolerance in color differences.", qvFloat, TVariant::Currency(0.3),
         TVariant::SmallInt(0), TVariant::SmallInt(1)},
    },
    {kColorKeyAlphaProgram}};

const TqfFilterRow qfMaskToAlphaFilter{
    "TqfMaskToAlphaFilter",
    "MaskToAlpha",
    "Converts a grayscale image to a white image that is masked by alpha.",
    {},
    {kMaskToAlphaProgram}};

void qfCatColorInitialize() {
  for (const TqfFilterRow* row :
       {&qfInvertFilter, &qfMonochromeFilter, &qfColorKeyAlphaFilter, &qfMaskToAlphaFilter})
    RegisterFilter("Color", row);
}
