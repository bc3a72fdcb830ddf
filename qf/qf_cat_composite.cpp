// Composite filter: the Target laid over the Input with the "over" operator.
#include "qf/qf_cat_composite.h"

namespace {

// Premultiplied "over", Target on top: g + (1 - g.a) * i. The Target is read at the Input's
// coordinate, so it is stretched over the output whatever its own size.
constexpr const char* kNormalBlendProgram = R"(!!ARBfp1.0
TEMP i, g, k;
TEX i, fragment.texcoord[0], texture[0], 2D;
TEX g, fragment.texcoord[0], texture[1], 2D;
SUB k.x, 1, g.a;
MAD result.color, i, k.x, g;
END
)";

}  // namespace

const TqfFilterRow qfNormalBlendFilter{
    "TqfNormalBlendFilter",
    "NormalBlend",
    "Normal blending of two images.",
    {{"Target", "The target bitmap.", qvObject, TVariant(), TVariant(), TVariant()}},
    {kNormalBlendProgram}};

void qfCatCompositeInitialize() {
  RegisterFilter("Composite", &qfNormalBlendFilter);
}
