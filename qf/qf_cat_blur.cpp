// Blur filters: a separable Gaussian in two passes, a plus-shaped box blur, a directional blur
// and a radial (zoom) blur, each a row of data with its ARB program text, whose repeated taps are
// written by loops.
#include "qf/qf_cat_blur.h"

#include <memory>
#include <string>
#include <vector>

namespace {

// The sum of two fetches at p.xy and p.zw into s, p being `offsets` plus the pixel's own
// coordinate in both halves: the step the tap-pair blurs repeat.
std::string tap_pair(const std::string& offsets) {
  return "MAD p, " + offsets +
         ", fragment.texcoord[0].xyxy;\n"
         "TEX c, p, texture[0], 2D;\n"
         "ADD s, s, c;\n"
         "TEX c, p.zwzw, texture[0], 2D;\n"
         "ADD s, s, c;\n";
}

// "{a, a, b, b}" for the tap-pair blurs along a direction held in one register's xy.
std::string doubled(int a, int b) {
  const std::string x = std::to_string(a), y = std::to_string(b);
  return "{" + x + ", " + x + ", " + y + ", " + y + "}";
}

// The Gaussian's tap table, the same in both passes: 19 taps from 8 steps before the pixel to 10
// after it, weights wa.x (tap -8) to we.z (tap +10). The table is the effect's own: a Gaussian of
// 9 steps centred one step ahead of the pixel, whose tap at +1 weighs what the outermost ones do.
//
// Each tap is clamped to the first or last texel centre of its row (or column), so taps beyond an
// edge read the edge pixel and never the opposite side through the repeating sampler. The
// coordinates are worked out in a space where those two centres are 0 and 1: one saturating MAD
// clamps a tap, a second maps it back to texture coordinates, two taps per register
// (PreparePass supplies both mappings). The coordinate across the pass is the pixel's own centre
// and needs no clamping. `vertical` picks the pass along the columns.
std::string gaussian_program(bool vertical) {
  // Texture coordinate components along (a) and across (b) the pass, and the clamp-space
  // components of a tap pair: "xz" along rows, "yw" along columns.
  const char* along = vertical ? "y" : "x";
  const char* across = vertical ? "x" : "y";
  const char* pair = vertical ? "yw" : "xz";
  const char* const weights[] = {"wa.x", "wa.y", "wa.z", "wa.w", "wb.x", "wb.y", "wb.z",
                                 "wb.w", "wc.x", "wc.y", "wc.z", "wc.w", "wd.x", "wd.y",
                                 "wd.z", "wd.w", "we.x", "we.y", "we.z"};
  std::string text =
      "!!ARBfp1.0\n"
      "PARAM map = program.local[0];\n"
      "PARAM back = program.local[1];\n"
      "PARAM wa = {0.03887254, 0.043173481, 0.04736194, 0.051319249};\n"
      "PARAM wb = {0.05492492, 0.058062654, 0.060626529, 0.062526897};\n"
      "PARAM wc = {0.063695587, 0.03887254, 0.063695587, 0.062526897};\n"
      "PARAM wd = {0.060626529, 0.058062654, 0.05492492, 0.051319249};\n"
      "PARAM we = {0.04736194, 0.043173481, 0.03887254, 0};\n"
      "TEMP base, q, p, c, s;\n";
  text += std::string("MAD base.x, fragment.texcoord[0].") + along + ", map.y, map.z;\n";
  text +=
      std::string("MOV p.") + (vertical ? "xz" : "yw") + ", fragment.texcoord[0]." + across + ";\n";
  for (int tap = -8, w = 0; tap < 10; tap += 2, w += 2) {
    const std::string a = std::to_string(tap), b = std::to_string(tap + 1);
    text += std::string("MAD_SAT q.") + pair + ", " +
            (vertical ? "{0, " + a + ", 0, " + b + "}" : "{" + a + ", 0, " + b + ", 0}") +
            ", map.x, base.x;\n";
    text += std::string("MAD p.") + pair + ", q, back.x, back.y;\n";
    text += "TEX c, p, texture[0], 2D;\n";
    text += w == 0 ? std::string("MUL s, c, ") + weights[w] + ";\n"
                   : std::string("MAD s, c, ") + weights[w] + ", s;\n";
    text += "TEX c, p.zwzw, texture[0], 2D;\n";
    text += std::string("MAD s, c, ") + weights[w + 1] + ", s;\n";
  }
  text += std::string("MAD_SAT q.") + along + ", 10, map.x, base.x;\n";
  text += std::string("MAD p.") + along + ", q, back.x, back.y;\n";
  text += "TEX c, p, texture[0], 2D;\n";
  text += std::string("MAD result.color, c, ") + weights[18] + ", s;\nEND\n";
  return text;
}

// Four times the pixel plus five samples each way along both axes, 0.002 * factor apart, over 24.
// Samples beyond an edge repeat the opposite side.
std::string box_blur_program() {
  std::string text =
      "!!ARBfp1.0\n"
      "PARAM factor = program.local[0];\n"
      "TEMP d, p, c, s;\n"
      "MUL d, factor.x, {0.002, 0, -0.002, 0};\n"
      "TEX c, fragment.texcoord[0], texture[0], 2D;\n"
      "MUL s, c, 4;\n";
  for (int k = 1; k <= 5; ++k) {
    text += tap_pair("d, " + std::to_string(k));
    text += tap_pair("d.yxyz, " + std::to_string(k));
  }
  return text + "MUL result.color, s, 0.041666668;\nEND\n";
}

// Sixteen samples trailing behind the pixel against the direction (cos, sin) of the angle, a
// thousandth of the picture times BlurAmount apart. The angle is brought into [-pi, pi) first,
// the range where SCS is defined on every device.
std::string directional_blur_program() {
  std::string text =
      "!!ARBfp1.0\n"
      "PARAM angle = program.local[0];\n"
      "PARAM amount = program.local[1];\n"
      "TEMP a, v, p, c, s;\n"
      "MAD a.x, angle.x, 0.0027777778, 0.5;\n"
      "FRC a.x, a.x;\n"
      "MAD a.x, a.x, 6.2831855, -3.1415927;\n"
      "SCS v.xy, a.x;\n"
      "MUL a.y, amount.x, -0.001;\n"
      "MUL v.xy, v, a.y;\n"
      "MAD p, v.xyxy, {1, 1, 2, 2}, fragment.texcoord[0].xyxy;\n"
      "TEX s, p, texture[0], 2D;\n"
      "TEX c, p.zwzw, texture[0], 2D;\n"
      "ADD s, s, c;\n";
  for (int k = 3; k < 16; k += 2)
    text += tap_pair("v.xyxy, " + doubled(k, k + 1));
  return text + "MUL result.color, s, 0.0625;\nEND\n";
}

// Fifteen samples on the ray from the centre through the pixel, from the pixel itself outwards
// to 1 + BlurAmount / 50 times its distance from the centre.
std::string radial_blur_program() {
  std::string text =
      "!!ARBfp1.0\n"
      "PARAM center = program.local[0];\n"
      "PARAM amount = program.local[1];\n"
      "TEMP e, p, c, s;\n"
      "SUB e.xy, fragment.texcoord[0], center;\n"
      "MUL e.xy, e, amount.x;\n"
      "MUL e.xy, e, 0.0014285714;\n"
      "TEX s, fragment.texcoord[0], texture[0], 2D;\n";
  for (int k = 1; k < 15; k += 2)
    text += tap_pair("e.xyxy, " + doubled(k, k + 1));
  return text + "MUL result.color, s, 0.06666667;\nEND\n";
}

// Keeps a built program text for the life of the process: rows hold plain text pointers.
const char* kept(std::string (*make)()) {
  static std::vector<std::unique_ptr<std::string>> texts;
  return texts.emplace_back(std::make_unique<std::string>(make()))->c_str();
}

TqfParamRow blur_amount(const char* desc) {
  return {"BlurAmount",          desc, qvFloat, TVariant::SmallInt(1), TVariant::Currency(0.01),
          TVariant::SmallInt(10)};
}

}  // namespace

const TqfFilterRow qfGaussianBlurFilter{
    "TqfGaussianBlurFilter",
    "GaussianBlur",
    "An effect that applies a Gaussian blur.",
    {blur_amount("The GaussianBlur factor.")},
    {kept([] { return gaussian_program(false); }), kept([] { return gaussian_program(true); })},
    "",
    false,
    qfCreateRowFilter<TqfGaussianBlurFilter>};

const TqfFilterRow qfBlurFilter{"TqfBlurFilter",
                                "BoxBlur",
                                "An effect that blurs.",
                                {blur_amount("The blur factor.")},
                                {kept(box_blur_program)}};

const TqfFilterRow qfDirectionalBlurFilter{
    "TqfDirectionalBlurFilter",
    "DirectionalBlur",
    "An effect that blurs in a single direction.",
    {
        {"Angle", "The direction of the blur (in degrees).", qvFloat, TVariant::SmallInt(0),
         TVariant::SmallInt(0), TVariant::SmallInt(360)},
        blur_amount("The scale of the blur (as a fraction of the input size)."),
    },
    {kept(directional_blur_program)}};

const TqfFilterRow qfZoomBlurFilter{
    "TqfZoomBlurFilter",
    "RadialBlur",
    "An effect that applies a radial blur to the input.",
    {
        qfCenterParam("The center point of the blur."),
        blur_amount("The scale of the blur (as a fraction of the input size)."),
    },
    {kept(radial_blur_program)}};

void TqfGaussianBlurFilter::PreparePass(TqfShaderDevice& device) {
  device.SetShader(Shaders[Pass]);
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
  device.SetShaderConstant(0, static_cast<float>(step), static_cast<float>(scale),
                           static_cast<float>(bias), 0);
  device.SetShaderConstant(1, static_cast<float>(span), static_cast<float>(first), 0, 0);
}

void qfCatBlurInitialize() {
  for (const TqfFilterRow* row :
       {&qfGaussianBlurFilter, &qfBlurFilter, &qfDirectionalBlurFilter, &qfZoomBlurFilter})
    RegisterFilter("Blur", row);
}
