// Transitions that blend the two pictures in place or through simple sampling patterns: Fade,
// Blind, Circle, Line, Saturate, Pixellate, Blur and Bright.
#include "qf/qf_cat_transition.h"

#include "qf/qf_cat_transition_p.h"

namespace {

constexpr const char* kFadeProgram = QF_TRANSITION_HEAD R"(TEMP cin, ctg;
TEX cin, tc, texture[0], 2D;
TEX ctg, tc, texture[1], 2D;
LRP result.color, p.x, ctg, cin;
END
)";

// Horizontal strips, each closed from its top edge: the Target where frac(t.y N) < P.
constexpr const char* kBlindProgram = QF_TRANSITION_HEAD R"(PARAM blinds = program.local[1];
TEMP cin, ctg;
MUL p.y, tc.y, blinds.x;
FRC p.y, p.y;
SUB p.y, p.y, p.x;
TEX cin, tc, texture[0], 2D;
TEX ctg, tc, texture[1], 2D;
CMP result.color, p.y, ctg, cin;
END
)";

// A growing disc of the Target with a soft rim of width 2F. A rim of width 0 is hard: the
// divisor is kept above 0 so the mix stays a finite 0 or 1.
constexpr const char* kCircleProgram = QF_TRANSITION_HEAD R"(PARAM fuzzy = program.local[1];
PARAM size = program.local[2];
PARAM center = program.local[3];
TEMP d, cin, ctg;
MAD p.y, fuzzy.x, 2, size.x;
MUL p.y, p.y, p.x;
SUB p.y, p.y, fuzzy.x;
SUB d.xy, tc, center;
MUL d.z, d.x, d.x;
MAD d.z, d.y, d.y, d.z;
RSQ d.z, d.z;
RCP d.z, d.z;
SUB d.z, d.z, p.y;
ADD d.z, d.z, fuzzy.x;
MUL d.w, fuzzy.x, 2;
MAX d.w, d.w, 1e-30;
RCP d.w, d.w;
MUL_SAT d.z, d.z, d.w;
TEX cin, tc, texture[0], 2D;
TEX ctg, tc, texture[1], 2D;
LRP result.color, d.z, cin, ctg;
END
)";

// A soft line moving from Origin to Offset: the Input on the side the normal points to. A zero
// normal gives an even mix rather than an undefined one.
constexpr const char* kLineProgram = QF_TRANSITION_HEAD R"(PARAM origin = program.local[1];
PARAM normal = program.local[2];
PARAM offset = program.local[3];
PARAM fuzzy = program.local[4];
TEMP q, n, e, cin, ctg;
SUB q.xy, offset, origin;
MAD q.xy, q, p.x, origin;
MUL n.z, normal.x, normal.x;
MAD n.z, normal.y, normal.y, n.z;
MAX n.z, n.z, 1e-30;
RSQ n.z, n.z;
MUL n.xy, normal, n.z;
SUB q.xy, tc, q;
MUL e.x, q.x, n.x;
MAD e.x, q.y, n.y, e.x;
ADD e.x, e.x, fuzzy.x;
MUL e.y, fuzzy.x, 2;
MAX e.y, e.y, 1e-30;
RCP e.y, e.y;
MUL_SAT e.x, e.x, e.y;
TEX cin, tc, texture[0], 2D;
TEX ctg, tc, texture[1], 2D;
LRP result.color, e.x, cin, ctg;
END
)";

// Brightens the Input up to three times (alpha too); the last fifth fades to the Target.
constexpr const char* kSaturateProgram = QF_TRANSITION_HEAD R"(TEMP cin, ctg;
TEX cin, tc, texture[0], 2D;
TEX ctg, tc, texture[1], 2D;
MAD p.y, p.x, 2, 1;
MUL_SAT cin, cin, p.y;
MAD_SAT p.z, p.x, 5, -4;
LRP result.color, p.z, ctg, cin;
END
)";

// Both pictures snapped to a grid of 1000 a^2 + 5 points per side, coarsest at the middle,
// cross-faded between Progress 40 and 60.
constexpr const char* kPixellateProgram = QF_TRANSITION_HEAD R"(TEMP g, cin, ctg;
MAD p.y, p.x, 2, -1;
ABS p.y, p.y;
MUL p.y, p.y, p.y;
MAD p.y, p.y, 1000, 5;
MAD g.xy, tc, p.y, 0.5;
FLR g.xy, g;
RCP p.z, p.y;
MUL g.xy, g, p.z;
TEX cin, g, texture[0], 2D;
TEX ctg, g, texture[1], 2D;
SUB p.w, p.x, 0.4;
MUL_SAT p.w, p.w, 5;
LRP result.color, p.w, ctg, cin;
END
)";

// clang-format off

// One tap of the blur towards the centre: the j-th sample lies j k (t - 0.5) from the pixel.
#define QF_BLUR_TAP(j)              \
  "MAD s.xy, d, -" #j ", tc;\n"     \
  "TEX c, s, texture[0], 2D;\n"     \
  "ADD acc, acc, c;\n"

// The Input averaged over 24 samples on the line towards the centre, unrolled; the Target
// fades in unblurred.
constexpr const char* kBlurProgram = QF_TRANSITION_HEAD R"(TEMP d, s, c, acc, ctg;
MUL p.y, p.x, 0.02;
SUB d.xy, tc, 0.5;
MUL d.xy, d, p.y;
TEX acc, tc, texture[0], 2D;
)"
    QF_BLUR_TAP(1) QF_BLUR_TAP(2) QF_BLUR_TAP(3) QF_BLUR_TAP(4) QF_BLUR_TAP(5) QF_BLUR_TAP(6)
    QF_BLUR_TAP(7) QF_BLUR_TAP(8) QF_BLUR_TAP(9) QF_BLUR_TAP(10) QF_BLUR_TAP(11) QF_BLUR_TAP(12)
    QF_BLUR_TAP(13) QF_BLUR_TAP(14) QF_BLUR_TAP(15) QF_BLUR_TAP(16) QF_BLUR_TAP(17)
    QF_BLUR_TAP(18) QF_BLUR_TAP(19) QF_BLUR_TAP(20) QF_BLUR_TAP(21) QF_BLUR_TAP(22)
    QF_BLUR_TAP(23)
    R"(MUL acc, acc, 0.041666668;
TEX ctg, tc, texture[1], 2D;
LRP result.color, p.x, ctg, acc;
END
)";

// One further sample of Bright: it replaces the candidate only when strictly less bright than
// the running minimum m.x.
#define QF_BRIGHT_TAP(i, j)                        \
  "MAD s.xy, p.y, {" #i ", " #j ", 0, 0}, tc;\n"   \
  "TEX c, s, texture[0], 2D;\n"                    \
  "DP3 m.y, c, weights;\n"                         \
  "SUB m.z, m.y, m.x;\n"                           \
  "CMP cand, m.z, c, cand;\n"                      \
  "MIN m.x, m.x, m.y;\n"

// The least bright of twelve samples in a 3 x 4 block (one step up, two down), found in row
// order. The first sample is the first candidate whatever its brightness, as in the form
// users have always seen.
constexpr const char* kBrightProgram = QF_TRANSITION_HEAD R"(PARAM weights = {1, 1.1, 0.9, 0};
TEMP s, c, m, cand, ctg;
MUL p.y, progress.x, 0.0001;
MAD s.xy, p.y, {-1, -1, 0, 0}, tc;
TEX cand, s, texture[0], 2D;
DP3 m.x, cand, weights;
MIN m.x, m.x, 1;
)"
    QF_BRIGHT_TAP(0, -1) QF_BRIGHT_TAP(1, -1)
    QF_BRIGHT_TAP(-1, 0) QF_BRIGHT_TAP(0, 0) QF_BRIGHT_TAP(1, 0)
    QF_BRIGHT_TAP(-1, 1) QF_BRIGHT_TAP(0, 1) QF_BRIGHT_TAP(1, 1)
    QF_BRIGHT_TAP(-1, 2) QF_BRIGHT_TAP(0, 2) QF_BRIGHT_TAP(1, 2)
    R"(TEX ctg, tc, texture[1], 2D;
LRP result.color, p.x, ctg, cand;
END
)";

// clang-format on

}  // namespace

const TqfFilterRow qfFadeTransition{"TqfFadeTransition",
                                    "FadeTransition",
                                    kqfTransitionDesc,
                                    {qfProgressParam(), qfTargetParam()},
                                    {kFadeProgram}};

const TqfFilterRow qfBlindTransition{
    "TqfBlindTransition",
    "BlindTransition",
    kqfTransitionDesc,
    {
        qfProgressParam(),
        {"NumberOfBlinds", "The number of Blinds strips", qvFloat, TVariant::SmallInt(5),
         TVariant::SmallInt(2), TVariant::SmallInt(15)},
        qfTargetParam(),
    },
    {kBlindProgram}};

const TqfFilterRow qfCircleTransition{
    "TqfCircleTransition",
    "CircleTransition",
    kqfTransitionDesc,
    {
        qfProgressParam(),
        {"FuzzyAmount", "The fuzziness factor.", qvFloat, TVariant::Currency(0.1),
         TVariant::SmallInt(0), TVariant::SmallInt(1)},
        {"Size", "The size of the circle.", qvFloat, TVariant::SmallInt(1), TVariant::SmallInt(0),
         TVariant::SmallInt(2)},
        qfPointParam("Center", "The center point of effect.", 150, 150, 0),
        qfTargetParam(),
    },
    {kCircleProgram}};

const TqfFilterRow qfLineTransition{
    "TqfLineTransition",
    "LineTransition",
    kqfTransitionDesc,
    {
        qfProgressParam(),
        qfPointParam("Origin", "The line origin.", 0, 0, 0),
        qfPointParam("Normal", "The line normal.", 150, 150, 0),
        qfPointParam("Offset", "The line offset.", 400, 400, 0),
        {"FuzzyAmount", "The fuzziness factor.", qvFloat, TVariant::Currency(0.1),
         TVariant::SmallInt(0), TVariant::SmallInt(1)},
        qfTargetParam(),
    },
    {kLineProgram}};

const TqfFilterRow qfSaturateTransition{"TqfSaturateTransition",
                                        "SaturateTransition",
                                        kqfTransitionDesc,
                                        {qfProgressParam(), qfTargetParam()},
                                        {kSaturateProgram}};

const TqfFilterRow qfPixellateTransition{"TqfPixellateTransition",
                                         "PixellateTransition",
                                         kqfTransitionDesc,
                                         {qfProgressParam(), qfTargetParam()},
                                         {kPixellateProgram}};

const TqfFilterRow qfBlurTransition{"TqfBlurTransition",
                                    "BlurTransition",
                                    kqfTransitionDesc,
                                    {qfProgressParam(), qfTargetParam()},
                                    {kBlurProgram}};

const TqfFilterRow qfBrightTransition{"TqfBrightTransition",
                                      "BrightTransition",
                                      kqfTransitionDesc,
                                      {qfProgressParam(), qfTargetParam()},
                                      {kBrightProgram}};
