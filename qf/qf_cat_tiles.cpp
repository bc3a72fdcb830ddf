// Tile filter: the picture repeated in rows and columns, each copy shifted by an offset.
#include "qf/qf_cat_tiles.h"

namespace {

// x = t.x * HorizontalTileCount, y = t.y * VerticalTileCount; the sample is at the fractional
// part of each (keeping the sign of its argument) plus the offset, where the repeating sampler
// wraps anything beyond 1 to the start of the picture.
constexpr const char* kTilerProgram = R"(!!ARBfp1.0
PARAM vcount = program.local[0];
PARAM hcount = program.local[1];
PARAM hoffset = program.local[2];
PARAM voffset = program.local[3];
TEMP p, f;
MUL p.x, fragment.texcoord[0].x, hcount.x;
MUL p.y, fragment.texcoord[0].y, vcount.x;
ABS f.xy, p;
FRC f.xy, f;
CMP f.xy, p, -f, f;
ADD f.x, f.x, hoffset.x;
ADD f.y, f.y, voffset.x;
TEX result.color, f, texture[0], 2D;
END
)";

TqfParamRow tiler_param(const char* name, const char* desc, int16_t def, int16_t max) {
  return {
      name, desc, qvFloat, TVariant::SmallInt(def), TVariant::SmallInt(0), TVariant::SmallInt(max)};
}

}  // namespace

const TqfFilterRow qfTilerFilter{
    "TqfTilerFilter",
    "Tiler",
    "Pixel shader tiles the image across multiple rows and columns",
    {
        tiler_param("VerticalTileCount",
                    "The number of vertical tiles to add to the output. The higher the value the "
                    "more tiles.",
                    4, 20),
        tiler_param("HorizontalTileCount",
                    "The number of horizontal tiles to add to the output. The higher the value "
                    "the more tiles.",
                    3, 20),
        tiler_param("HorizontalOffset", "Change the horizontal offset of each tile.", 0, 1),
        tiler_param("VerticalOffset", "Change the vertical offset of each tile.", 0, 1),
    },
    {kTilerProgram}};

void qfCatTilesInitialize() {
  RegisterFilter("Tiles", &qfTilerFilter);
}
