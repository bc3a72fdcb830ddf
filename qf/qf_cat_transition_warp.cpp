// Transitions that warp the pictures geometrically while they cross over: Ripple, BandedSwirl,
// Swirl, Magnify, Slide and Wave.
#include "qf/qf_cat_transition.h"

#include "qf/qf_arb_math_p.h"
#include "qf/qf_cat_transition_p.h"

namespace {

// Distance r.x of the pixel from the centre `c` (a register or "0.5") and the vector d.
#define QF_CENTRE_DISTANCE(c) \
  "SUB d.xy, tc, " c          \
  ";\n"                       \
  "MUL r.x, d.x, d.x;\n"      \
  "MAD r.x, d.y, d.y, r.x;\n" \
  "RSQ r.x, r.x;\n"           \
  "RCP r.x, r.x;\n"

// Concentric ripples that grow on the Input and calm down on the Target. r is kept above 0 so
// the direction at the centre is finite.
constexpr const char* kRippleProgram = QF_TRANSITION_HEAD R"(TEMP d, r, n, w, s, cin, ctg;
SUB d.xy, tc, 0.5;
MUL r.x, d.x, d.x;
MAD r.x, d.y, d.y, r.x;
MAX r.x, r.x, 1e-20;
RSQ r.y, r.x;
MUL r.x, r.x, r.y;
MUL n.xy, d, r.y;
MUL w.x, r.x, 20;
MAD w.x, p.x, -10, w.x;
)" QF_ARB_WRAP_ANGLE("w.x") R"(COS w.x, w.x;
MUL w.y, w.x, 0.05;
MUL w.z, w.y, p.x;
SUB w.w, 1, p.x;
MUL w.w, w.w, w.y;
ADD w.zw, w, r.x;
MAD s.xy, n, w.z, 0.5;
TEX cin, s, texture[0], 2D;
MAD s.xy, n, w.w, 0.5;
TEX ctg, s, texture[1], 2D;
LRP result.color, p.x, ctg, cin;
END
)";

// Rings about Center twist by S P sin(F r), alternating in direction; only the Input turns.
constexpr const char* kBandedSwirlProgram = QF_TRANSITION_HEAD R"(PARAM strength = program.local[1];
PARAM frequency = program.local[2];
PARAM center = program.local[3];
TEMP d, r, a, t1, t2, s, cin, ctg;
)" QF_CENTRE_DISTANCE("center") R"(MOV a.xy, d.yxww;
)" QF_ARB_ATAN2("a.x", "a", "t1", "t2") R"(MUL a.y, frequency.x, r.x;
)" QF_ARB_WRAP_ANGLE("a.y") R"(SIN a.y, a.y;
MUL a.y, a.y, strength.x;
MAD a.x, a.y, p.x, a.x;
)" QF_ARB_WRAP_ANGLE("a.x") R"(SCS a.xy, a.x;
MAD s.xy, a, r.x, center;
FRC s.xy, s;
TEX cin, s, texture[0], 2D;
TEX ctg, tc, texture[1], 2D;
LRP result.color, p.x, ctg, cin;
END
)";

// The Input turns about the picture's centre by S P r^2; samples leaving the picture are
// transparent until the Target covers them.
constexpr const char* kSwirlProgram = QF_TRANSITION_HEAD R"(PARAM strength = program.local[1];
TEMP d, r, a, t1, t2, s, cin, ctg;
)" QF_CENTRE_DISTANCE("0.5") R"(MOV a.xy, d.yxww;
)" QF_ARB_ATAN2("a.x", "a", "t1", "t2") R"(MUL a.y, r.x, r.x;
MUL a.y, a.y, strength.x;
MAD a.x, a.y, p.x, a.x;
)" QF_ARB_WRAP_ANGLE("a.x") R"(SCS a.xy, a.x;
MAD s.xy, a, r.x, 0.5;
TEX cin, s, texture[0], 2D;
CMP cin, s.x, 0, cin;
CMP cin, s.y, 0, cin;
SUB s.xy, 1, s;
CMP cin, s.x, 0, cin;
CMP cin, s.y, 0, cin;
TEX ctg, tc, texture[1], 2D;
LRP result.color, p.x, ctg, cin;
END
)";

// A disc of the Target opens from Center (radius R = 0.7071 P) and pushes the Input outwards
// into the ring up to m = max(|n.x|, |n.y|). The centre gets a tiny m and the divisors are
// kept above 0, so the undefined places (the centre, the diagonals at Progress 100) stay finite.
constexpr const char* kMagnifyProgram = QF_TRANSITION_HEAD R"(PARAM center = program.local[1];
TEMP d, r, n, m, k, s, cin, ctg;
MUL p.y, p.x, 0.70710677;
SUB d.xy, tc, center;
MUL r.x, d.x, d.x;
MAD r.x, d.y, d.y, r.x;
MAX r.x, r.x, 1e-20;
RSQ r.y, r.x;
MUL r.x, r.x, r.y;
MUL n.xy, d, r.y;
ABS m.xy, n;
MAX m.x, m.x, m.y;
MAX m.x, m.x, 1e-10;
SUB k.x, m.x, p.y;
MAX k.x, k.x, 1e-30;
RCP k.x, k.x;
SUB k.y, r.x, p.y;
MUL k.x, k.x, k.y;
MUL k.x, k.x, m.x;
MAD s.xy, n, k.x, center;
TEX cin, s, texture[0], 2D;
MUL m.y, m.x, 0.5;
MIN k.x, m.y, p.y;
MAX k.x, k.x, 1e-30;
RCP k.x, k.x;
MUL m.y, m.y, r.x;
MUL k.x, k.x, m.y;
MAD s.xy, n, k.x, center;
TEX ctg, s, texture[1], 2D;
CMP result.color, k.y, ctg, cin;
END
)";

// The Input slides by -P A; where the moved sample leaves the picture the Target shows,
// wrapped into place.
constexpr const char* kSlideProgram = QF_TRANSITION_HEAD R"(PARAM amount = program.local[1];
TEMP s, f, cin, ctg;
MAD s.xy, amount, p.x, tc;
TEX cin, s, texture[0], 2D;
FRC f.xy, s;
TEX ctg, f, texture[1], 2D;
CMP cin, s.x, ctg, cin;
CMP cin, s.y, ctg, cin;
SUB s.xy, 1, s;
CMP cin, s.x, ctg, cin;
CMP result.color, s.y, ctg, cin;
END
)";

// Horizontal waves on the Input; samples leaving the sides are transparent.
constexpr const char* kWaveProgram = QF_TRANSITION_HEAD R"(TEMP w, s, cin, ctg;
MUL w.x, tc.y, 20;
MAD w.x, p.x, 14, w.x;
)" QF_ARB_WRAP_ANGLE("w.x") R"(SIN w.x, w.x;
MUL w.x, w.x, p.x;
MUL w.x, w.x, 0.1;
ADD s.x, tc.x, w.x;
MOV s.y, tc.y;
TEX cin, s, texture[0], 2D;
CMP cin, s.x, 0, cin;
SUB s.x, 1, s.x;
CMP cin, s.x, 0, cin;
TEX ctg, tc, texture[1], 2D;
LRP result.color, p.x, ctg, cin;
END
)";

}  // namespace

const TqfFilterRow qfRippleTransition{"TqfRippleTransition",
                                      "RippleTransition",
                                      kqfTransitionDesc,
                                      {qfProgressParam(), qfTargetParam()},
                                      {kRippleProgram}};

const TqfFilterRow qfBandedSwirlTransition{
    "TqfBandedSwirlTransition",
    "BandedSwirlTransition",
    kqfTransitionDesc,
    {
        qfProgressParam(),
        {"Strength", "The amount of twist to the spiral.", qvFloat, TVariant::SmallInt(1),
         TVariant::SmallInt(0), TVariant::SmallInt(10)},
        {"Frequency", "The frequency of the spiral.", qvFloat, TVariant::SmallInt(20),
         TVariant::SmallInt(0), TVariant::SmallInt(100)},
        qfPointParam("Center", "The center point of the swirl.", 150, 150, 0),
        qfTargetParam(),
    },
    {kBandedSwirlProgram}};

const TqfFilterRow qfSwirlTransition{
    "TqfSwirlTransition",
    "SwirlTransition",
    kqfTransitionDesc,
    {
        qfProgressParam(),
        {"Strength", "The amount of twist to the spiral.", qvFloat, TVariant::SmallInt(30),
         TVariant::SmallInt(-70), TVariant::SmallInt(70)},
        qfTargetParam(),
    },
    {kSwirlProgram}};

const TqfFilterRow qfMagnifyTransition{
    "TqfMagnifyTransition",
    "MagnifyTransition",
    kqfTransitionDesc,
    {
        qfProgressParam(),
        qfPointParam("Center", "The center point of effect.", 150, 150, 0),
        qfTargetParam(),
    },
    {kMagnifyProgram}};

const TqfFilterRow qfSlideInTransition{
    "TqfSlideInTransition",
    "SlideTransition",
    kqfTransitionDesc,
    {
        qfProgressParam(),
        qfPointParam(
            "SlideAmount",
            "How far, in pixels (x, y), the pictures slide by the end; they move against it.", 150,
            150, -65535),
        qfTargetParam(),
    },
    {kSlideProgram}};

const TqfFilterRow qfWaveTransition{"TqfWaveTransition",
                                    "WaveTransition",
                                    kqfTransitionDesc,
                                    {qfProgressParam(), qfTargetParam()},
                                    {kWaveProgram}};
