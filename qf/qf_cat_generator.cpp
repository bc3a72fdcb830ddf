// Generator filters: a solid colour, and a colour poured into the Input's alpha mask.
#include "qf/qf_cat_generator.h"

namespace {

// The colour as it is, not premultiplied; the Input only decides the output size.
constexpr const char* kFillProgram = R"(!!ARBfp1.0
MOV result.color, program.local[0];
END
)";

// The colour's red, green and blue premultiplied by the Input's alpha; the colour's own alpha
// plays no part.
constexpr const char* kFillRGBProgram = R"(!!ARBfp1.0
PARAM color = program.local[0];
TEMP c;
TEX c, fragment.texcoord[0], texture[0], 2D;
MUL result.color.xyz, color, c.a;
MOV result.color.w, c.a;
END
)";

// Alpha 255, red 32, green 48, blue 64; the bounds of a colour play no part.
TqfParamRow fill_colour() {
  return {"Color",
          "The fill color.",
          qvColor,
          TVariant::LongWord(0xFF203040u),
          TVariant::SmallInt(0),
          TVariant::SmallInt(0)};
}

}  // namespace

const TqfFilterRow qfFillFilter{
    "TqfFillFilter", "Fill", "Generates a solid color.", {fill_colour()}, {kFillProgram}};

const TqfFilterRow qfFillOpaqueFilter{"TqfFillOpaqueFilter",
                                      "FillRGB",
                                      "Fill all pixels with not empty alpha.",
                                      {fill_colour()},
                                      {kFillRGBProgram}};

void qfCatGeneratorInitialize() {
  RegisterFilter("Generator", &qfFillFilter);
  RegisterFilter("Generator", &qfFillOpaqueFilter);
}
