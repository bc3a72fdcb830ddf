// Blur filters: a separable Gaussian in two passes, a plus-shaped box blur, a directional blur
// and a radial (zoom) blur, each a row of data with its ARB program text.
#include "qf/qf_cat_blur.h"

namespace {

// The Gaussian's tap table, the same in both passes: 19 taps from 8 steps before the pixel to 10
// after it, weights wa.x (tap -8) to we.z (tap +10). The table is the effect's own: a Gaussian of
// 9 steps centred one step ahead of the pixel, whose tap at +1 weighs what the outermost ones do.
//
// Each tap is clamped to the first or last texel centre of its row (or column), so taps beyond an
// edge read the edge pixel and never the opposite side through the repeating sampler. The
// coordinates are worked out in a space where those two centres are 0 and 1: one saturating MAD
// clamps a tap, a second maps it back to texture coordinates, two taps per register
// (PreparePass supplies both mappings). The coordinate across the pass is the pixel's own centre
// and needs no clamping.
constexpr const char* kGaussianHorizontalProgram = R"(!!ARBfp1.0
PARAM map = program.local[0];
PARAM back = program.local[1];
PARAM wa = {0.03887254, 0.043173481, 0.04736194, 0.051319249};
PARAM wb = {0.05492492, 0.058062654, 0.060626529, 0.062526897};
PARAM wc = {0.063695587, 0.03887254, 0.063695587, 0.062526897};
PARAM wd = {0.060626529, 0.058062654, 0.05492492, 0.051319249};
PARAM we = {0.04736194, 0.043173481, 0.03887254, 0};
TEMP base, q, p, c, s;
MAD base.x, fragment.texcoord[0].x, map.y, map.z;
MOV p.yw, fragment.texcoord[0].y;
MAD_SAT q.xz, {-8, 0, -7, 0}, map.x, base.x;
MAD p.xz, q, back.x, back.y;
TEX c, p, texture[0], 2D;
MUL s, c, wa.x;
TEX c, p.zwzw, texture[0], 2D;
MAD s, c, wa.y, s;
MAD_SAT q.xz, {-6, 0, -5, 0}, map.x, base.x;
MAD p.xz, q, back.x, back.y;
TEX c, p, texture[0], 2D;
MAD s, c, wa.z, s;
TEX c, p.zwzw, texture[0], 2D;
MAD s, c, wa.w, s;
MAD_SAT q.xz, {-4, 0, -3, 0}, map.x, base.x;
MAD p.xz, q, back.x, back.y;
TEX c, p, texture[0], 2D;
MAD s, c, wb.x, s;
TEX c, p.zwzw, texture[0], 2D;
MAD s, c, wb.y, s;
MAD_SAT q.xz, {-2, 0, -1, 0}, map.x, base.x;
MAD p.xz, q, back.x, back.y;
TEX c, p, texture[0], 2D;
MAD s, c, wb.z, s;
TEX c, p.zwzw, texture[0], 2D;
MAD s, c, wb.w, s;
MAD_SAT q.xz, {0, 0, 1, 0}, map.x, base.x;
MAD p.xz, q, back.x, back.y;
TEX c, p, texture[0], 2D;
MAD s, c, wc.x, s;
TEX c, p.zwzw, texture[0], 2D;
MAD s, c, wc.y, s;
MAD_SAT q.xz, {2, 0, 3, 0}, map.x, base.x;
MAD p.xz, q, back.x, back.y;
TEX c, p, texture[0], 2D;
MAD s, c, wc.z, s;
TEX c, p.zwzw, texture[0], 2D;
MAD s, c, wc.w, s;
MAD_SAT q.xz, {4, 0, 5, 0}, map.x, base.x;
MAD p.xz, q, back.x, back.y;
TEX c, p, texture[0], 2D;
MAD s, c, wd.x, s;
TEX c, p.zwzw, texture[0], 2D;
MAD s, c, wd.y, s;
MAD_SAT q.xz, {6, 0, 7, 0}, map.x, base.x;
MAD p.xz, q, back.x, back.y;
TEX c, p, texture[0], 2D;
MAD s, c, wd.z, s;
TEX c, p.zwzw, texture[0], 2D;
MAD s, c, wd.w, s;
MAD_SAT q.xz, {8, 0, 9, 0}, map.x, base.x;
MAD p.xz, q, back.x, back.y;
TEX c, p, texture[0], 2D;
MAD s, c, we.x, s;
TEX c, p.zwzw, texture[0], 2D;
MAD s, c, we.y, s;
MAD_SAT q.x, 10, map.x, base.x;
MAD p.x, q, back.x, back.y;
TEX c, p, texture[0], 2D;
MAD result.color, c, we.z, s;
END
)";

constexpr const char* kGaussianVerticalProgram = R"(!!ARBfp1.0
PARAM map = program.local[0];
PARAM back = program.local[1];
PARAM wa = {0.03887254, 0.043173481, 0.04736194, 0.051319249};
PARAM wb = {0.05492492, 0.058062654, 0.060626529, 0.062526897};
PARAM wc = {0.063695587, 0.03887254, 0.063695587, 0.062526897};
PARAM wd = {0.060626529, 0.058062654, 0.05492492, 0.051319249};
PARAM we = {0.04736194, 0.043173481, 0.03887254, 0};
TEMP base, q, p, c, s;
MAD base.x, fragment.texcoord[0].y, map.y, map.z;
MOV p.xz, fragment.texcoord[0].x;
MAD_SAT q.yw, {0, -8, 0, -7}, map.x, base.x;
MAD p.yw, q, back.x, back.y;
TEX c, p, texture[0], 2D;
MUL s, c, wa.x;
TEX c, p.zwzw, texture[0], 2D;
MAD s, c, wa.y, s;
MAD_SAT q.yw, {0, -6, 0, -5}, map.x, base.x;
MAD p.yw, q, back.x, back.y;
TEX c, p, texture[0], 2D;
MAD s, c, wa.z, s;
TEX c, p.zwzw, texture[0], 2D;
MAD s, c, wa.w, s;
MAD_SAT q.yw, {0, -4, 0, -3}, map.x, base.x;
MAD p.yw, q, back.x, back.y;
TEX c, p, texture[0], 2D;
MAD s, c, wb.x, s;
TEX c, p.zwzw, texture[0], 2D;
MAD s, c, wb.y, s;
MAD_SAT q.yw, {0, -2, 0, -1}, map.x, base.x;
MAD p.yw, q, back.x, back.y;
TEX c, p, texture[0], 2D;
MAD s, c, wb.z, s;
TEX c, p.zwzw, texture[0], 2D;
MAD s, c, wb.w, s;
MAD_SAT q.yw, {0, 0, 0, 1}, map.x, base.x;
MAD p.yw, q, back.x, back.y;
TEX c, p, texture[0], 2D;
MAD s, c, wc.x, s;
TEX c, p.zwzw, texture[0], 2D;
MAD s, c, wc.y, s;
MAD_SAT q.yw, {0, 2, 0, 3}, map.x, base.x;
MAD p.yw, q, back.x, back.y;
TEX c, p, texture[0], 2D;
MAD s, c, wc.z, s;
TEX c, p.zwzw, texture[0], 2D;
MAD s, c, wc.w, s;
MAD_SAT q.yw, {0, 4, 0, 5}, map.x, base.x;
MAD p.yw, q, back.x, back.y;
TEX c, p, texture[0], 2D;
MAD s, c, wd.x, s;
TEX c, p.zwzw, texture[0], 2D;
MAD s, c, wd.y, s;
MAD_SAT q.yw, {0, 6, 0, 7}, map.x, base.x;
MAD p.yw, q, back.x, back.y;
TEX c, p, texture[0], 2D;
MAD s, c, wd.z, s;
TEX c, p.zwzw, texture[0], 2D;
MAD s, c, wd.w, s;
MAD_SAT q.yw, {0, 8, 0, 9}, map.x, base.x;
MAD p.yw, q, back.x, back.y;
TEX c, p, texture[0], 2D;
MAD s, c, we.x, s;
TEX c, p.zwzw, texture[0], 2D;
MAD s, c, we.y, s;
MAD_SAT q.y, 10, map.x, base.x;
MAD p.y, q, back.x, back.y;
TEX c, p, texture[0], 2D;
MAD result.color, c, we.z, s;
END
)";

// Four times the pixel plus five samples each way along both axes, 0.002 * factor apart, over 24.
// Samples beyond an edge repeat the opposite side.
constexpr const char* kBoxBlurProgram = R"(!!ARBfp1.0
PARAM factor = program.local[0];
TEMP d, p, c, s;
MUL d, factor.x, {0.002, 0, -0.002, 0};
TEX c, fragment.texcoord[0], texture[0], 2D;
MUL s, c, 4;
MAD p, d, 1, fragment.texcoord[0].xyxy;
TEX c, p, texture[0], 2D;
ADD s, s, c;
TEX c, p.zwzw, texture[0], 2D;
ADD s, s, c;
MAD p, d.yxyz, 1, fragment.texcoord[0].xyxy;
TEX c, p, texture[0], 2D;
ADD s, s, c;
TEX c, p.zwzw, texture[0], 2D;
ADD s, s, c;
MAD p, d, 2, fragment.texcoord[0].xyxy;
TEX c, p, texture[0], 2D;
ADD s, s, c;
TEX c, p.zwzw, texture[0], 2D;
ADD s, s, c;
MAD p, d.yxyz, 2, fragment.texcoord[0].xyxy;
TEX c, p, texture[0], 2D;
ADD s, s, c;
TEX c, p.zwzw, texture[0], 2D;
ADD s, s, c;
MAD p, d, 3, fragment.texcoord[0].xyxy;
TEX c, p, texture[0], 2D;
ADD s, s, c;
TEX c, p.zwzw, texture[0], 2D;
ADD s, s, c;
MAD p, d.yxyz, 3, fragment.texcoord[0].xyxy;
TEX c, p, texture[0], 2D;
ADD s, s, c;
TEX c, p.zwzw, texture[0], 2D;
ADD s, s, c;
MAD p, d, 4, fragment.texcoord[0].xyxy;
TEX c, p, texture[0], 2D;
ADD s, s, c;
TEX c, p.zwzw, texture[0], 2D;
ADD s, s, c;
MAD p, d.yxyz, 4, fragment.texcoord[0].xyxy;
TEX c, p, texture[0], 2D;
ADD s, s, c;
TEX c, p.zwzw, texture[0], 2D;
ADD s, s, c;
MAD p, d, 5, fragment.texcoord[0].xyxy;
TEX c, p, texture[0], 2D;
ADD s, s, c;
TEX c, p.zwzw, texture[0], 2D;
ADD s, s, c;
MAD p, d.yxyz, 5, fragment.texcoord[0].xyxy;
TEX c, p, texture[0], 2D;
ADD s, s, c;
TEX c, p.zwzw, texture[0], 2D;
ADD s, s, c;
MUL result.color, s, 0.041666668;
END
)";

// Sixteen samples trailing behind the pixel against the direction (cos, sin) of the angle, a
// thousandth of the picture times BlurAmount apart. The angle is brought into [-pi, pi) first,
// the range where SCS is defined on every device.
constexpr const char* kDirectionalBlurProgram = R"(!!ARBfp1.0
PARAM angle = program.local[0];
PARAM amount = program.local[1];
TEMP a, v, p, c, s;
MAD a.x, angle.x, 0.0027777778, 0.5;
FRC a.x, a.x;
MAD a.x, a.x, 6.2831855, -3.1415927;
SCS v.xy, a.x;
MUL a.y, amount.x, -0.001;
MUL v.xy, v, a.y;
MAD p, v.xyxy, {1, 1, 2, 2}, fragment.texcoord[0].xyxy;
TEX s, p, texture[0], 2D;
TEX c, p.zwzw, texture[0], 2D;
ADD s, s, c;
MAD p, v.xyxy, {3, 3, 4, 4}, fragment.texcoord[0].xyxy;
TEX c, p, texture[0], 2D;
ADD s, s, c;
TEX c, p.zwzw, texture[0], 2D;
ADD s, s, c;
MAD p, v.xyxy, {5, 5, 6, 6}, fragment.texcoord[0].xyxy;
TEX c, p, texture[0], 2D;
ADD s, s, c;
TEX c, p.zwzw, texture[0], 2D;
ADD s, s, c;
MAD p, v.xyxy, {7, 7, 8, 8}, fragment.texcoord[0].xyxy;
TEX c, p, texture[0], 2D;
ADD s, s, c;
TEX c, p.zwzw, texture[0], 2D;
ADD s, s, c;
MAD p, v.xyxy, {9, 9, 10, 10}, fragment.texcoord[0].xyxy;
TEX c, p, texture[0], 2D;
ADD s, s, c;
TEX c, p.zwzw, texture[0], 2D;
ADD s, s, c;
MAD p, v.xyxy, {11, 11, 12, 12}, fragment.texcoord[0].xyxy;
TEX c, p, texture[0], 2D;
ADD s, s, c;
TEX c, p.zwzw, texture[0], 2D;
ADD s, s, c;
MAD p, v.xyxy, {13, 13, 14, 14}, fragment.texcoord[0].xyxy;
TEX c, p, texture[0], 2D;
ADD s, s, c;
TEX c, p.zwzw, texture[0], 2D;
ADD s, s, c;
MAD p, v.xyxy, {15, 15, 16, 16}, fragment.texcoord[0].xyxy;
TEX c, p, texture[0], 2D;
ADD s, s, c;
TEX c, p.zwzw, texture[0], 2D;
ADD s, s, c;
MUL result.color, s, 0.0625;
END
)";

// Fifteen samples on the ray from the centre through the pixel, from the pixel itself outwards
// to 1 + BlurAmount / 50 times its distance from the centre.
constexpr const char* kRadialBlurProgram = R"(!!ARBfp1.0
PARAM center = program.local[0];
PARAM amount = program.local[1];
TEMP e, p, c, s;
SUB e.xy, fragment.texcoord[0], center;
MUL e.xy, e, amount.x;
MUL e.xy, e, 0.0014285714;
TEX s, fragment.texcoord[0], texture[0], 2D;
MAD p, e.xyxy, {1, 1, 2, 2}, fragment.texcoord[0].xyxy;
TEX c, p, texture[0], 2D;
ADD s, s, c;
TEX c, p.zwzw, texture[0], 2D;
ADD s, s, c;
MAD p, e.xyxy, {3, 3, 4, 4}, fragment.texcoord[0].xyxy;
TEX c, p, texture[0], 2D;
ADD s, s, c;
TEX c, p.zwzw, texture[0], 2D;
ADD s, s, c;
MAD p, e.xyxy, {5, 5, 6, 6}, fragment.texcoord[0].xyxy;
TEX c, p, texture[0], 2D;
ADD s, s, c;
TEX c, p.zwzw, texture[0], 2D;
ADD s, s, c;
MAD p, e.xyxy, {7, 7, 8, 8}, fragment.texcoord[0].xyxy;
TEX c, p, texture[0], 2D;
ADD s, s, c;
TEX c, p.zwzw, texture[0], 2D;
ADD s, s, c;
MAD p, e.xyxy, {9, 9, 10, 10}, fragment.texcoord[0].xyxy;
TEX c, p, texture[0], 2D;
ADD s, s, c;
TEX c, p.zwzw, texture[0], 2D;
ADD s, s, c;
MAD p, e.xyxy, {11, 11, 12, 12}, fragment.texcoord[0].xyxy;
TEX c, p, texture[0], 2D;
ADD s, s, c;
TEX c, p.zwzw, texture[0], 2D;
ADD s, s, c;
MAD p, e.xyxy, {13, 13, 14, 14}, fragment.texcoord[0].xyxy;
TEX c, p, texture[0], 2D;
ADD s, s, c;
TEX c, p.zwzw, texture[0], 2D;
ADD s, s, c;
MUL result.color, s, 0.06666667;
END
)";

TqfParamRow blur_amount(const char* desc) {
  return {"BlurAmount",          desc, qvFloat, TVariant::SmallInt(1), TVariant::Currency(0.01),
          TVariant::SmallInt(10)};
}

TqfParamRow center_point(const char* desc) {
  return {"Center",
          desc,
          qvPoint,
          PointToVariant(150, 150),
          PointToVariant(0, 0),
          PointToVariant(65535, 65535)};
}

}  // namespace

const TqfFilterRow qfGaussianBlurFilter{"TqfGaussianBlurFilter",
                                        "GaussianBlur",
                                        "An effect that GaussianBlurs.",
                                        {blur_amount("The GaussianBlur factor.")},
                                        {kGaussianHorizontalProgram, kGaussianVerticalProgram},
                                        "",
                                        false,
                                        qfCreateRowFilter<TqfGaussianBlurFilter>};

const TqfFilterRow qfBlurFilter{"TqfBlurFilter",
                                "BoxBlur",
                                "An effect that blurs.",
                                {blur_amount("The blur factor.")},
                                {kBoxBlurProgram}};

const TqfFilterRow qfDirectionalBlurFilter{
    "TqfDirectionalBlurFilter",
    "DirectionalBlur",
    "An effect that blurs in a single direction.",
    {
        {"Angle", "The direction of the blur (in degrees).", qvFloat, TVariant::SmallInt(0),
         TVariant::SmallInt(0), TVariant::SmallInt(360)},
        blur_amount("The scale of the blur (as a fraction of the input size)."),
    },
    {kDirectionalBlurProgram}};

const TqfFilterRow qfZoomBlurFilter{
    "TqfZoomBlurFilter",
    "RadialBlur",
    "An effect that applies a radial blur to the input.",
    {
        center_point("The center point of the ripples."),
        blur_amount("The scale of the blur (as a fraction of the input size)."),
    },
    {kRadialBlurProgram}};

void TqfGaussianBlurFilter::PreparePass() {
  TqfShaderDevice* device = ShaderDevice();
  if (!device) return;
  device->SetShader(Shaders[Pass]);
  // Pass 1 runs along the rows, pass 2 along the columns; one tap step is BlurAmount pixels.
  const double n = Pass == 1 ? GetImageWidth(Input) : GetImageHeight(Input);
  const double amount = Values[0].Value.AsDouble();
  // In the clamp space the first texel centre (0.5 / n) is 0 and the last (1 - 0.5 / n) is 1:
  // q = t * scale + bias + j * step, and back to texture coordinates u = first + span * q. A
  // picture one texel across has a single centre, where every tap lands.
  double step = 0, scale = 0, bias = 0, span = 0, first = 0.5;
  if (n > 1) {
    step = amount / (n - 1);
    scale = n / (n - 1);
    bias = -0.5 / (n - 1);
    span = (n - 1) / n;
    first = 0.5 / n;
  }
  device->SetShaderConstant(0, static_cast<float>(step), static_cast<float>(scale),
                            static_cast<float>(bias), 0);
  device->SetShaderConstant(1, static_cast<float>(span), static_cast<float>(first), 0, 0);
}

void qfCatBlurInitialize() {
  for (const TqfFilterRow* row :
       {&qfGaussianBlurFilter, &qfBlurFilter, &qfDirectionalBlurFilter, &qfZoomBlurFilter})
    RegisterFilter("Blur", row);
}
