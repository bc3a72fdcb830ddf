// Distortion filters: one-pass programs that resample the input at displaced coordinates, two
// of them also shading it. Every parameter reaches its program by the default upload.
#include "qf/qf_cat_distortion.h"

#include "qf/qf_arb_math_p.h"

namespace {

// Radial ripples around the centre, fading out at distance 1 (aspect-corrected), darkened
// where the wave's cosine is low. r is kept above 0 so the direction at the centre is finite.
constexpr const char* kRippleProgram =
    R"(!!ARBfp1.0
PARAM center = program.local[0];
PARAM amplitude = program.local[1];
PARAM frequency = program.local[2];
PARAM phase = program.local[3];
PARAM aspect = program.local[4];
ATTRIB tc = fragment.texcoord[0];
TEMP d, r, k, c;
SUB d.xy, tc, center;
RCP r.w, aspect.x;
MUL d.y, d.y, r.w;
MUL r.x, d.x, d.x;
MAD r.x, d.y, d.y, r.x;
MAX r.x, r.x, 1e-20;
RSQ r.y, r.x;
MUL r.x, r.x, r.y;
MAD k.x, frequency.x, r.x, phase.x;
)" QF_ARB_WRAP_ANGLE("k.x") R"(SCS k.xy, k.x;
SUB_SAT k.z, 1, r.x;
MUL k.z, k.z, k.z;
MUL k.w, amplitude.x, k.y;
MAD k.w, k.w, k.z, r.x;
MUL d.xy, d, r.y;
MUL d.y, d.y, aspect.x;
MAD d.xy, d, k.w, center;
TEX c, d, texture[0], 2D;
MUL_SAT k.x, k.x, k.z;
SUB k.x, 1, k.x;
MUL k.x, k.x, amplitude.x;
MAD k.x, k.x, -0.2, 1;
MUL result.color.rgb, c, k.x;
MOV result.color.a, c.a;
END
)";

// Vertical bands: adds half the intensity times tan(t.x * density), as sine over cosine.
constexpr const char* kBandsProgram =
    R"(!!ARBfp1.0
PARAM density = program.local[0];
PARAM intensity = program.local[1];
ATTRIB tc = fragment.texcoord[0];
TEMP c, k;
TEX c, tc, texture[0], 2D;
MUL k.x, tc.x, density.x;
)" QF_ARB_WRAP_ANGLE("k.x") R"(SCS k.xy, k.x;
RCP k.x, k.x;
MUL k.y, k.y, intensity.x;
MUL k.y, k.y, k.x;
MUL k.y, k.y, 0.5;
ADD result.color.rgb, c, k.y;
MOV result.color.a, c.a;
END
)";

// Pulls the sample towards and past the centre inside the effective radius |R sin 8R|.
constexpr const char* kPinchProgram =
    R"(!!ARBfp1.0
PARAM center = program.local[0];
PARAM radius = program.local[1];
PARAM strength = program.local[2];
PARAM aspect = program.local[3];
ATTRIB tc = fragment.texcoord[0];
TEMP d, k;
SUB d.xy, center, tc;
RCP k.x, aspect.x;
MUL k.x, d.y, k.x;
MUL k.x, k.x, k.x;
MAD k.x, d.x, d.x, k.x;
RSQ k.x, k.x;
RCP k.x, k.x;
MUL k.y, radius.x, 8;
)" QF_ARB_WRAP_ANGLE("k.y") R"(SIN k.y, k.y;
MUL k.y, k.y, radius.x;
ABS k.y, k.y;
ADD k.y, k.y, 1e-8;
RCP k.y, k.y;
MUL k.x, k.x, k.y;
SUB_SAT k.x, 1, k.x;
MUL k.x, k.x, strength.x;
MAD d.xy, d, k.x, tc;
TEX result.color, d, texture[0], 2D;
END
)";

// Turns each pixel about the centre by an angle growing with its distance. Samples that leave
// the picture sideways are blanked; above and below they wrap.
constexpr const char* kSwirlProgram =
    R"(!!ARBfp1.0
PARAM center = program.local[0];
PARAM strength = program.local[1];
PARAM aspect = program.local[2];
ATTRIB tc = fragment.texcoord[0];
TEMP d, a, t1, t2, c;
SUB d.xy, tc, center;
RCP a.w, aspect.x;
MUL d.y, d.y, a.w;
MUL a.z, d.x, d.x;
MAD a.z, d.y, d.y, a.z;
RSQ a.z, a.z;
RCP a.z, a.z;
MOV a.xy, d.yxww;
)" QF_ARB_ATAN2("a.x", "a", "t1", "t2") R"(MAD a.x, strength.x, a.z, a.x;
)" QF_ARB_WRAP_ANGLE("a.x") R"(SCS a.xy, a.x;
MUL a.y, a.y, aspect.x;
MAD d.xy, a, a.z, center;
TEX c, d, texture[0], 2D;
CMP c, d.x, 0, c;
SUB a.x, 1, d.x;
CMP result.color, a.x, 0, c;
END
)";

// Swirl whose twist follows a trapezoid wave over the distance: neighbouring bands turn in
// opposite directions. Nothing is blanked.
constexpr const char* kBandedSwirlProgram =
    R"(!!ARBfp1.0
PARAM center = program.local[0];
PARAM bands = program.local[1];
PARAM strength = program.local[2];
PARAM aspect = program.local[3];
ATTRIB tc = fragment.texcoord[0];
TEMP d, a, t1, t2;
SUB d.xy, tc, center;
RCP a.w, aspect.x;
MUL d.y, d.y, a.w;
MUL a.z, d.x, d.x;
MAD a.z, d.y, d.y, a.z;
RSQ a.z, a.z;
RCP a.z, a.z;
MOV a.xy, d.yxww;
)" QF_ARB_ATAN2("a.x", "a", "t1", "t2") R"(MUL a.y, a.z, bands.x;
FRC a.y, a.y;
MAD t1.x, a.y, -8, 3;
MAD t1.y, a.y, 8, -7;
SUB t1.z, a.y, 0.5;
CMP t1.x, t1.z, t1.x, t1.y;
MIN t1.x, t1.x, 1;
MAX t1.x, t1.x, -1;
MUL t1.x, t1.x, strength.x;
MAD a.x, t1.x, a.z, a.x;
)" QF_ARB_WRAP_ANGLE("a.x") R"(SCS a.xy, a.x;
MUL a.y, a.y, aspect.x;
MAD d.xy, a, a.z, center;
TEX result.color, d, texture[0], 2D;
END
)";

// Three circular wave sources, two moving with time; the summed sines move the sample along
// the diagonal by up to 3 / size.
constexpr const char* kWaveProgram =
    R"(!!ARBfp1.0
PARAM time = program.local[0];
PARAM size = program.local[1];
ATTRIB tc = fragment.texcoord[0];
TEMP d, e, a, w;
ADD d.x, tc.x, time.x;
MOV d.y, tc.y;
SUB d.xy, d, 0.128;
SUB e.xy, tc, 0.64;
MUL a.x, d.x, d.x;
MAD a.x, d.y, d.y, a.x;
MUL a.y, e.x, e.x;
MAD a.y, e.y, e.y, a.y;
SUB d.x, tc.x, 0.192;
MAD d.y, time.x, 0.14285715, tc.y;
SUB d.y, d.y, 0.64;
MUL a.z, d.x, d.x;
MAD a.z, d.y, d.y, a.z;
RSQ a.x, a.x;
RSQ a.y, a.y;
RSQ a.z, a.z;
RCP a.x, a.x;
RCP a.y, a.y;
RCP a.z, a.z;
MUL a.xyz, a, size.x;
)" QF_ARB_WRAP_ANGLES("a.xyz", "a") R"(SIN w.x, a.x;
SIN w.y, a.y;
SIN w.z, a.z;
ADD w.x, w.x, w.y;
ADD w.x, w.x, w.z;
RCP w.y, size.x;
MUL w.x, w.x, w.y;
ADD d.xy, tc, w.x;
TEX result.color, d, texture[0], 2D;
END
)";

// A hard-rimmed magnifying glass.
constexpr const char* kMagnifyProgram =
    R"(!!ARBfp1.0
PARAM center = program.local[0];
PARAM radius = program.local[1];
PARAM magnification = program.local[2];
PARAM aspect = program.local[3];
ATTRIB tc = fragment.texcoord[0];
TEMP d, k, s;
SUB d.xy, tc, center;
RCP k.x, aspect.x;
MUL k.x, d.y, k.x;
MUL k.x, k.x, k.x;
MAD k.x, d.x, d.x, k.x;
RSQ k.x, k.x;
RCP k.x, k.x;
SUB k.x, k.x, radius.x;
RCP k.y, magnification.x;
MAD s.xy, d, k.y, center;
CMP s.xy, k.x, s, tc;
TEX result.color, s, texture[0], 2D;
END
)";

// A magnifying glass whose rim blends from full magnification at the inner radius to none at
// the outer one (smooth step). With no room between the radii the rim is hard at the inner
// one: the divisor is kept above 0 so the step stays a finite 0 or 1.
constexpr const char* kSmoothMagnifyProgram =
    R"(!!ARBfp1.0
PARAM center = program.local[0];
PARAM inner = program.local[1];
PARAM outer = program.local[2];
PARAM magnification = program.local[3];
PARAM aspect = program.local[4];
ATTRIB tc = fragment.texcoord[0];
TEMP d, k, s;
SUB d.xy, tc, center;
RCP k.x, aspect.x;
MUL k.x, d.y, k.x;
MUL k.x, k.x, k.x;
MAD k.x, d.x, d.x, k.x;
RSQ k.x, k.x;
RCP k.x, k.x;
MAX k.y, inner.x, outer.x;
SUB k.y, k.y, inner.x;
MAX k.y, k.y, 1e-30;
RCP k.y, k.y;
SUB k.x, k.x, inner.x;
MUL_SAT k.x, k.x, k.y;
MAD k.y, k.x, -2, 3;
MUL k.x, k.x, k.x;
MUL k.x, k.x, k.y;
RCP k.z, magnification.x;
MAD s.xy, d, k.z, center;
LRP s.xy, k.x, tc, s;
TEX result.color, s, texture[0], 2D;
END
)";

// Squeezes each row of the padded input between two cubic Bezier curves; outside them the
// output is transparent. Where the curves meet or cross the divisor is kept above 0, so the
// sample stays finite (such rows are blank or a single column anyway).
constexpr const char* kWrapProgram =
    R"(!!ARBfp1.0
PARAM lp0 = program.local[0];
PARAM lp1 = program.local[1];
PARAM lp2 = program.local[2];
PARAM lp3 = program.local[3];
PARAM rp0 = program.local[4];
PARAM rp1 = program.local[5];
PARAM rp2 = program.local[6];
PARAM rp3 = program.local[7];
ATTRIB tc = fragment.texcoord[0];
TEMP y, b, e, s, c;
SUB y.x, 1, tc.y;
MUL y.y, tc.y, tc.y;
MUL y.z, y.x, y.x;
MUL b.x, y.z, y.x;
MUL b.y, y.z, tc.y;
MUL b.y, b.y, 3;
MUL b.z, y.y, y.x;
MUL b.z, b.z, 3;
MUL b.w, y.y, tc.y;
MUL e.x, b.x, lp0.x;
MAD e.x, b.y, lp1.x, e.x;
MAD e.x, b.z, lp2.x, e.x;
MAD e.x, b.w, lp3.x, e.x;
MUL e.y, b.x, rp0.x;
MAD e.y, b.y, rp1.x, e.y;
MAD e.y, b.z, rp2.x, e.y;
MAD e.y, b.w, rp3.x, e.y;
SUB e.z, e.y, e.x;
MAX e.z, e.z, 1e-30;
RCP e.z, e.z;
SUB e.w, tc.x, e.x;
MUL s.x, e.w, e.z;
MOV s.y, tc.y;
TEX c, s, texture[0], 2D;
CMP c, e.w, 0, c;
SUB e.w, e.y, tc.x;
CMP result.color, e.w, 0, c;
END
)";

// The input's width over its height, so that circles stay round.
TqfParamRow aspect_ratio() {
  // Shared by the filters that measure a round distance, and placed last in each of their lists
  // because their programs read it from the last local slot. The programs divide the vertical
  // offset by it, so distances and radii come out in picture widths: at 1.5, a vertical offset of
  // 0.3 counts as 0.2. It is a divisor, so it must not be 0. It is a plain parameter that nothing
  // here derives from the input, so circles stay round only when the caller sets it to the real
  // width over height.
  return {"AspectRatio",
          "The aspect ratio (width / height) of the input.",
          qvFloat,
          TVariant::Currency(1.5),
          TVariant::Currency(0.5),
          TVariant::SmallInt(2)};
}

}  // namespace

const TqfFilterRow qfRippleFilter{
    "TqfRippleFilter",
    "Ripple",
    "An effect that superimposes rippling waves upon the input.",
    {
        qfCenterParam("The center point of the ripples."),
        {"Amplitude", "The amplitude of the ripples.", qvFloat, TVariant::Currency(0.1),
         TVariant::SmallInt(0), TVariant::SmallInt(1)},
        {"Frequency", "The frequency of the ripples.", qvFloat, TVariant::SmallInt(70),
         TVariant::SmallInt(0), TVariant::SmallInt(100)},
        {"Phase", "The phase of the ripples.", qvFloat, TVariant::SmallInt(0),
         TVariant::SmallInt(-20), TVariant::SmallInt(20)},
        aspect_ratio(),
    },
    {kRippleProgram}};

// Strength is in radians per unit of distance and is added to the pixel's own angle: at 10, a
// pixel 0.25 from the centre samples from 2.5 radians further round, at the same distance. The
// sign sets the direction, and 0 leaves each angle as it was. The vertical part is divided by the
// aspect ratio before the angle is taken and multiplied by it afterwards; both steps are needed
// for the turn to follow a circle.
const TqfFilterRow qfSwirlFilter{
    "TqfSwirlFilter",
    "Swirl",
    "An effect that swirls the input in a spiral.",
    {
        qfCenterParam("The center point of the swirl."),
        {"Strength", "The amount of twist to the spiral.", qvFloat, TVariant::SmallInt(10),
         TVariant::SmallInt(-70), TVariant::SmallInt(70)},
        aspect_ratio(),
    },
    {kSwirlProgram}};

const TqfFilterRow qfMagnifyFilter{
    "TqfMagnifyFilter",
    "Magnify",
    "An effect that magnifies a circular region.",
    {
        qfCenterParam("The center point of the magnified region."),
        {"Radius", "The radius of the magnified region.", qvFloat, TVariant::Currency(0.25),
         TVariant::SmallInt(0), TVariant::SmallInt(1)},
        {"Magnification", "The magnification factor.", qvFloat, TVariant::SmallInt(2),
         TVariant::SmallInt(1), TVariant::SmallInt(5)},
        aspect_ratio(),
    },
    {kMagnifyProgram}};

// The rim weight is t * t * (3 - 2t), with t running from 0 at InnerRadius to 1 at OuterRadius,
// and it mixes the magnified coordinate with the plain one. With the defaults, a pixel 0.3 from
// the centre has t = 0.5 and weight 0.5, so it samples at 0.225, halfway between 0.15 and 0.3. The
// two radii have independent ranges and may be set in either order; an OuterRadius below
// InnerRadius is treated as equal to it.
const TqfFilterRow qfSmoothMagnifyFilter{
    "TqfSmoothMagnifyFilter",
    "SmoothMagnify",
    "An effect that magnifies a circular region.",
    {
        qfCenterParam("The center point of the magnified region."),
        {"InnerRadius", "The inner radius of the magnified region.", qvFloat,
         TVariant::Currency(0.2), TVariant::SmallInt(0), TVariant::SmallInt(1)},
        {"OuterRadius", "The outer radius of the magnified region.", qvFloat,
         TVariant::Currency(0.4), TVariant::SmallInt(0), TVariant::SmallInt(1)},
        {"Magnification", "The magnification factor.", qvFloat, TVariant::SmallInt(2),
         TVariant::SmallInt(1), TVariant::SmallInt(5)},
        aspect_ratio(),
    },
    {kSmoothMagnifyProgram}};

// The tangent repeats every pi, so a BandDensity of 65 gives about 65 / 3.14 = 20.7 bands across
// the width. Each band both darkens and brightens, since the tangent runs from negative to
// positive: where it is 1, the default intensity adds 0.2 * 0.5 = 0.1 to red, green and blue, and
// where it is -1 it takes the same away. A density of 0 leaves the picture as it is.
const TqfFilterRow qfBandsFilter{
    "TqfBandsFilter",
    "Bands",
    "An effect that creates bands of bright regions.",
    {
        {"BandDensity",
         "The number of vertical bands to add to the output. The higher the value the more bands.",
         qvFloat, TVariant::SmallInt(65), TVariant::SmallInt(0), TVariant::SmallInt(150)},
        {"BandIntensity", "Intensity of each band.", qvFloat, TVariant::Currency(0.2),
         TVariant::SmallInt(0), TVariant::SmallInt(1)},
    },
    {kBandsProgram}};

// Time shifts the first source left by its full value and the third one up by a seventh of it,
// while the second stays at (0.64, 0.64). WaveSize sets both spacing and depth: at 64 the rings
// are 2 pi / 64, about 0.1, apart and the sample moves by at most 3 / 64, about 0.047, so a larger
// value gives closer and shallower waves. It is also a divisor, so it must stay above 0. With no
// aspect ratio here, the rings stretch with the picture.
const TqfFilterRow qfWaveFilter{
    "TqfWaveFilter",
    "Wave",
    "An effect that applies a wave pattern to the input.",
    {
        {"Time",
         "The moment in time. Animate this value over a long period of time. The speed depends "
         "on the size. The larger the size, the larger the increase in time on every frame, thus "
         "from 0 to 2048 in a smaller amount of time.",
         qvFloat, TVariant::SmallInt(0), TVariant::SmallInt(0), TVariant::SmallInt(2048)},
        {"WaveSize",
         "The distance between waves. (the higher the value the closer the waves are to their "
         "neighbor).",
         qvFloat, TVariant::SmallInt(64), TVariant::SmallInt(32), TVariant::SmallInt(256)},
    },
    {kWaveProgram}};

// The four left values fill locals 0 to 3 and the four right ones 4 to 7. Each is a horizontal
// position only: the row's own height, 0 at the start point and 1 at the end point, serves as the
// curve parameter. With the defaults the middle row runs from 0.1875 to 0.8125, so the full input
// row is squeezed into 0.625 of the width, and x = 0.25 samples at 0.1. Control points equal to
// their end points, 0 on the left and 1 on the right, give straight edges and an unchanged
// picture.
const TqfFilterRow qfWrapFilter{
    "TqfWrapFilter",
    "Wrap",
    "Wrap image by two Bezier curves.",
    {
        {"LeftStart", "Left wrap curve start point", qvFloat, TVariant::SmallInt(0),
         TVariant::SmallInt(0), TVariant::SmallInt(1)},
        {"LeftControl1", "Left wrap curve control point 1", qvFloat, TVariant::Currency(0.25),
         TVariant::SmallInt(0), TVariant::SmallInt(1)},
        {"LeftControl2", "Left wrap curve control point 2", qvFloat, TVariant::Currency(0.25),
         TVariant::SmallInt(0), TVariant::SmallInt(1)},
        {"LeftEnd", "Left wrap curve end point", qvFloat, TVariant::SmallInt(0),
         TVariant::SmallInt(0), TVariant::SmallInt(1)},
        {"RightStart", "Right wrap curve start point", qvFloat, TVariant::SmallInt(1),
         TVariant::SmallInt(0), TVariant::SmallInt(1)},
        {"RightControl1", "Right wrap curve control point 1", qvFloat, TVariant::Currency(0.75),
         TVariant::SmallInt(0), TVariant::SmallInt(1)},
        {"RightControl2", "Right wrap curve control point 2", qvFloat, TVariant::Currency(0.75),
         TVariant::SmallInt(0), TVariant::SmallInt(1)},
        {"RightEnd", "Right wrap curve end point", qvFloat, TVariant::SmallInt(1),
         TVariant::SmallInt(0), TVariant::SmallInt(1)},
    },
    {kWrapProgram},
    "",
    /*padded_input=*/true};

// Bands comes before Strength here, unlike the order in Swirl, to match the program's locals. The
// twist is Strength * distance * wave, where the wave depends on the fraction f of distance *
// Bands: +1 up to f = 0.25, falling to -1 at 0.5, held to 0.75, then back to +1 at 1. With the
// defaults, distance 0.22 turns by +6.6 radians and 0.26 by -7.8. The ramps keep neighbouring
// bands joined without a jump. Bands = 0 gives a swirl in one direction.
const TqfFilterRow qfBandedSwirlFilter{
    "TqfBandedSwirlFilter",
    "BandedSwirl",
    "An effect that swirls the input in alternating clockwise and counterclockwise bands.",
    {
        qfCenterParam("The center point of the swirl."),
        {"Bands", "The number of bands in the swirl.", qvFloat, TVariant::SmallInt(10),
         TVariant::SmallInt(0), TVariant::SmallInt(20)},
        {"Strength", "The amount of twist to the spiral.", qvFloat, TVariant::SmallInt(30),
         TVariant::SmallInt(-70), TVariant::SmallInt(70)},
        aspect_ratio(),
    },
    {kBandedSwirlProgram}};

// Radius is not the visible radius: the default 0.25 gives |0.25 * sin 2|, about 0.227, and near
// 0.39 the circle almost vanishes because the sine passes through 0. The pull is Strength * (1 -
// distance / effective radius), as a multiple of the way to the centre. At Strength 10 it reaches
// 1, the centre itself, at nine tenths of the effective radius; at half of it the pull is 5, so
// the sample lies four times as far out on the opposite side.
const TqfFilterRow qfPinchFilter{
    "TqfPinchFilter",
    "Pinch",
    "An effect that pinches a circular region.",
    {
        qfCenterParam("The center point of the pinched region."),
        {"Radius", "The radius of the pinched region.", qvFloat, TVariant::Currency(0.25),
         TVariant::SmallInt(0), TVariant::SmallInt(1)},
        {"Strength", "The amount of pinching.", qvFloat, TVariant::SmallInt(10),
         TVariant::SmallInt(0), TVariant::SmallInt(20)},
        aspect_ratio(),
    },
    {kPinchProgram}};

// The rows are filled by calls such as aspect_ratio(), so code that runs during another unit's
// static initialisation cannot count on their contents being ready yet.
void qfCatDistortionInitialize() {
  // This list alone sets the registration order, which differs from the order of the programs
  // above. A new row has to be added here as well, since defining it registers nothing. The
  // pointers refer to namespace-scope constants, so they stay valid until the program shuts down.
  for (const TqfFilterRow* row :
       {&qfRippleFilter, &qfSwirlFilter, &qfMagnifyFilter, &qfSmoothMagnifyFilter, &qfBandsFilter,
        &qfWaveFilter, &qfWrapFilter, &qfBandedSwirlFilter, &qfPinchFilter})
    RegisterFilter("Distortion", row);
}
