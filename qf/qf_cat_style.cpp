// Style filters: blocks, embossing, sharpening, posterisation, sepia and two sketch effects.
// Offsets are fractions of the picture, and no program clamps its coordinates: samples beyond an
// edge read the opposite side.
#include "qf/qf_cat_style.h"

namespace {

// n x n blocks whatever the aspect ratio; each pixel takes the sample at its block's centre.
constexpr const char* kPixellateProgram = R"(!!ARBfp1.0
PARAM count = program.local[0];
TEMP p, r;
MUL p.xy, fragment.texcoord[0], count.x;
FLR p.xy, p;
ADD p.xy, p, 0.5;
RCP r.x, count.x;
MUL p.xy, p, r.x;
TEX result.color, p, texture[0], 2D;
END
)";

// Mid-grey plus Amount times the difference of the bottom-right and top-left diagonal
// neighbours, averaged to grey; alpha from the same sum.
constexpr const char* kEmbossProgram = R"(!!ARBfp1.0
PARAM amount = program.local[0];
PARAM width = program.local[1];
TEMP d, p, a, b;
MUL d.x, width.x, 0.001;
SUB p.xy, fragment.texcoord[0], d.x;
TEX a, p, texture[0], 2D;
ADD p.xy, fragment.texcoord[0], d.x;
TEX b, p, texture[0], 2D;
SUB b, b, a;
MAD b, b, amount.x, {0.5, 0.5, 0.5, 1};
DP3 result.color.xyz, b, 0.33333334;
MOV result.color.w, b.w;
END
)";

// Posterisation of the un-premultiplied colour to floor(Levels) steps.
constexpr const char* kToonProgram = R"(!!ARBfp1.0
PARAM levels = program.local[0];
TEMP c, u, l;
TEX c, fragment.texcoord[0], texture[0], 2D;
FLR l.x, levels.x;
RCP l.y, l.x;
RCP u.w, c.a;
MUL u.xyz, c, u.w;
MUL u.xyz, u, l.x;
FLR u.xyz, u;
MUL u.xyz, u, l.y;
MUL result.color.xyz, u, c.a;
MOV result.color.w, c.a;
END
)";

// The pixel plus Amount times the difference of its top-left and bottom-right diagonal
// neighbours, 0.003 of the picture away.
constexpr const char* kSharpenProgram = R"(!!ARBfp1.0
PARAM amount = program.local[0];
TEMP c, a, b, p;
TEX c, fragment.texcoord[0], texture[0], 2D;
SUB p.xy, fragment.texcoord[0], 0.003;
TEX a, p, texture[0], 2D;
ADD p.xy, fragment.texcoord[0], 0.003;
TEX b, p, texture[0], 2D;
SUB a, a, b;
MAD result.color.xyz, a, amount.x, c;
MOV result.color.w, c.a;
END
)";

// A blend towards the mean of the three channels tinted (0.8, 0.4, 0.2).
constexpr const char* kSepiaProgram = R"(!!ARBfp1.0
PARAM amount = program.local[0];
TEMP c, m, k;
TEX c, fragment.texcoord[0], texture[0], 2D;
DP3 m.x, c, 0.33333334;
MUL m.xyz, m.x, {0.8, 0.4, 0.2, 0};
MUL m.xyz, m, amount.x;
SUB k.x, 1, amount.x;
MAD result.color.xyz, c, k.x, m;
MOV result.color.w, c.a;
END
)";

// Both sketches take the four-neighbour Laplacian of the red channel into l.x, d = step *
// BrushSize away, with the pixel in c. Neighbours are added in pairs, so that a uniform picture
// gives exactly 0. Declares c, d, p, n, l.
#define QF_ARB_RED_LAPLACIAN(step)                 \
  "TEMP c, d, p, n, l;\n"                          \
  "TEX c, fragment.texcoord[0], texture[0], 2D;\n" \
  "MUL d, brush.x, {" step                         \
  ", 0, 0, 0};\n"                                  \
  "ADD p, fragment.texcoord[0].xyxy, d.yxxy;\n"    \
  "TEX n, p, texture[0], 2D;\n"                    \
  "MOV l.x, n.x;\n"                                \
  "TEX n, p.zwzw, texture[0], 2D;\n"               \
  "ADD l.x, l.x, n.x;\n"                           \
  "SUB p, fragment.texcoord[0].xyxy, d.xyyx;\n"    \
  "TEX n, p, texture[0], 2D;\n"                    \
  "MOV l.y, n.x;\n"                                \
  "TEX n, p.zwzw, texture[0], 2D;\n"               \
  "ADD l.y, l.y, n.x;\n"                           \
  "ADD l.x, l.x, l.y;\n"                           \
  "MAD l.x, c.x, -4, l.x;\n"

// PaperSketch: where the Laplacian is negative 1 - 1 / L, above 1 and stored as white;
// elsewhere the pixel's luminance.
constexpr const char* kPaperSketchProgram = R"(!!ARBfp1.0
PARAM brush = program.local[0];
)" QF_ARB_RED_LAPLACIAN("0.001") R"(DP3 l.y, c, {0.3, 0.59, 0.11, 0};
RCP l.z, l.x;
SUB l.z, 1, l.z;
CMP result.color.xyz, l.x, l.z, l.y;
MOV result.color.w, c.a;
END
)";

// PencilStroke: 1 - L, ten times PaperSketch's step: flat regions white, edges dark.
constexpr const char* kPencilStrokeProgram = R"(!!ARBfp1.0
PARAM brush = program.local[0];
)" QF_ARB_RED_LAPLACIAN("0.01") R"(SUB result.color.xyz, 1, l.x;
MOV result.color.w, c.a;
END
)";

TqfParamRow float_param(const char* name, const char* desc, TVariant def, TVariant min,
                        TVariant max) {
  return {name, desc, qvFloat, def, min, max};
}

TVariant small(int16_t v) {
  return TVariant::SmallInt(v);
}

}  // namespace

const TqfFilterRow qfPixellateFilter{
    "TqfPixellateFilter",
    "Pixellate",
    "An effect that turns the input into blocks of one color each.",
    {float_param("BlockCount", "The number of pixel blocks.", small(25), small(1), small(1000))},
    {kPixellateProgram}};

const TqfFilterRow qfEmbossFilter{
    "TqfEmbossFilter",
    "Emboss",
    "An effect that embosses the input.",
    {
        float_param("Amount", "The amplitude of the embossing.", TVariant::Currency(0.5), small(0),
                    small(1)),
        float_param("Width", "The separation between samples (as a fraction of input size).",
                    small(3), small(0), small(10)),
    },
    {kEmbossProgram}};

const TqfFilterRow qfToonFilter{
    "TqfToonFilter",
    "Toon",
    "An effect that applies cartoon-like shading (posterization).",
    {float_param("Levels", "The number of color levels to use.", small(5), small(3), small(15))},
    {kToonProgram}};

const TqfFilterRow qfSharpenFilter{
    "TqfSharpenFilter",
    "Sharpen",
    "An effect that sharpens the input.",
    {float_param("Amount", "The amount of sharpening.", small(1), small(0), small(2))},
    {kSharpenProgram}};

const TqfFilterRow qfSepiaFilter{"TqfSepiaFilter",
                                 "Sepia",
                                 "Sepia effect.",
                                 {float_param("Amount", "The strength of the sepia tone.",
                                              TVariant::Currency(0.5), small(0), small(1))},
                                 {kSepiaProgram}};

const TqfFilterRow qfPaperSketchFilter{
    "TqfPaperSketchFilter",
    "PaperSketch",
    "A paper sketch effect.",
    {float_param("BrushSize", "The brush size of the sketch effect.", small(3),
                 TVariant::Currency(0.6), small(10))},
    {kPaperSketchProgram}};

const TqfFilterRow qfPencilStrokeFilter{
    "TqfPencilStrokeFilter",
    "PencilStroke",
    "A pencil stroke effect.",
    {float_param("BrushSize", "The brush size of the sketch effect.", small(5), small(1),
                 small(19))},
    {kPencilStrokeProgram}};

void qfCatStyleInitialize() {
  for (const TqfFilterRow* row :
       {&qfPixellateFilter, &qfEmbossFilter, &qfSharpenFilter, &qfToonFilter, &qfSepiaFilter,
        &qfPaperSketchFilter, &qfPencilStrokeFilter})
    RegisterFilter("Style", row);
}
