// Transitions whose irregular patterns come from the cloud noise texture on sampler 2: Blood,
// Crumble, Disolve, Drop, Wiggle, Shape, RotateCrumble and Water. The seed (c1) does not seed
// a generator: it shifts which part of the texture is read.
#include "qf/qf_cat_transition.h"

#include "qf/qf_arb_math_p.h"
#include "qf/qf_cat_transition_p.h"

namespace {

// Columns drop by their own noise-given amount and leave the picture; the Target enters from
// the top, wrapped into place.
constexpr const char* kBloodProgram = QF_TRANSITION_HEAD R"(PARAM seed = program.local[1];
TEMP q, n, s, cin, ctg;
MOV q.x, tc.x;
MOV q.y, seed.x;
TEX n, q, texture[2], 2D;
ADD n.x, n.x, 1;
MUL n.x, n.x, p.x;
MIN n.x, n.x, 1;
MOV s.x, tc.x;
SUB s.y, tc.y, n.x;
TEX cin, s, texture[0], 2D;
FRC q.y, s.y;
TEX ctg, q, texture[1], 2D;
CMP result.color, -s.y, cin, ctg;
END
)";

// Crumbs displaced by the noise's red and green, most at mid-transition; both pictures read
// at the displaced place. Seeds above 0.9 act as 0.9.
constexpr const char* kCrumbleProgram = QF_TRANSITION_HEAD R"(PARAM seed = program.local[1];
TEMP q, n, s, cin, ctg;
MIN p.y, seed.x, 0.9;
MUL q.xy, tc, 0.2;
ADD q.y, q.y, p.y;
FRC q.y, q.y;
TEX n, q, texture[2], 2D;
MAD n.xy, n, 2, -1;
MAD p.z, p.x, 2, -1;
ABS p.z, p.z;
SUB p.z, 1, p.z;
MAD s.xy, n, p.z, tc;
FRC s.xy, s;
TEX cin, s, texture[0], 2D;
TEX ctg, s, texture[1], 2D;
LRP result.color, p.x, ctg, cin;
END
)";

// Pixels switch to the Target in the order of their noise value; the edge is hard.
constexpr const char* kDisolveProgram = QF_TRANSITION_HEAD R"(PARAM seed = program.local[1];
TEMP q, n, cin, ctg;
ADD q.xy, tc, seed.x;
FRC q.xy, q;
TEX n, q, texture[2], 2D;
SUB p.y, p.x, n.x;
TEX cin, tc, texture[0], 2D;
TEX ctg, tc, texture[1], 2D;
CMP result.color, p.y, cin, ctg;
END
)";

// The Input sags column by column and fades; wherever nothing of it is left, the Target shows.
// The drop is never negative, so only the top edge can be crossed.
constexpr const char* kDropProgram = QF_TRANSITION_HEAD R"(PARAM seed = program.local[1];
TEMP q, n, s, c, cin, ctg;
MUL q.x, tc.x, 0.2;
MOV q.y, seed.x;
TEX n, q, texture[2], 2D;
MUL n.x, n.x, p.x;
MOV s.x, tc.x;
SUB s.y, tc.y, n.x;
TEX cin, s, texture[0], 2D;
CMP cin, s.y, 0, cin;
TEX ctg, tc, texture[1], 2D;
LRP c, p.x, ctg, cin;
CMP result.color, -cin.w, c, ctg;
END
)";

// clang-format off

// Centre-relative vector d, its length r.x and its angle mapped to [0, 1) in q.x: the head of
// the two transitions that read the noise by direction.
#define QF_ANGLE_HEAD                             \
  "TEMP d, r, e, q, n, t1, t2, cin, ctg;\n"       \
  "SUB d.xy, tc, 0.5;\n"                          \
  "MUL r.x, d.x, d.x;\n"                          \
  "MAD r.x, d.y, d.y, r.x;\n"                     \
  "RSQ r.x, r.x;\n"                               \
  "RCP r.x, r.x;\n"                               \
  "MOV e.xy, d.yxww;\n"                           \
  QF_ARB_ATAN2("e.x", "e", "t1", "t2")            \
  "ADD e.x, e.x, 3.141592;\n"                     \
  "MUL q.x, e.x, 0.15915498;\n"

// clang-format on

// Both pictures ripple radially by a noise pattern read by direction, the Input more and more
// until Progress 30, the Target less and less from Progress 70. No parameter feeds a seed, so
// the program reads none: the pattern is the one of seed 0.
constexpr const char* kWiggleProgram = QF_TRANSITION_HEAD QF_ANGLE_HEAD R"(TEMP s;
MUL q.y, p.x, 0.33333334;
MAD q.y, r.x, 0.2, q.y;
FRC q.y, q.y;
TEX n, q, texture[2], 2D;
MAD n.x, n.x, 4, -2;
MIN e.y, p.x, 0.3;
SUB e.z, 1, p.x;
MIN e.z, e.z, 0.3;
MAD e.yz, e, n.x, 1;
MAD s.xy, d, e.y, 0.5;
FRC s.xy, s;
TEX cin, s, texture[0], 2D;
MAD s.xy, d, e.z, 0.5;
FRC s.xy, s;
TEX ctg, s, texture[1], 2D;
LRP result.color, p.x, ctg, cin;
END
)";

// A ragged blob of the Target grows from the centre, its radius per direction read from the
// noise. Like Wiggle it reads no seed.
constexpr const char* kShapeProgram = QF_TRANSITION_HEAD QF_ANGLE_HEAD R"(MUL q.y, p.x, 0.2;
FRC q.y, q.y;
TEX n, q, texture[2], 2D;
ADD n.x, n.x, 0.70710677;
MUL n.x, n.x, p.x;
SUB n.x, r.x, n.x;
TEX cin, tc, texture[0], 2D;
TEX ctg, tc, texture[1], 2D;
CMP result.color, n.x, ctg, cin;
END
)";

// Noise offset o = 2 N(0.1 t.x, frac(0.1 t.y + min(seed, 0.9))).rg - 1, in n.xy.
#define QF_FLOW_NOISE           \
  "MIN p.y, seed.x, 0.9;\n"     \
  "MUL q.xy, tc, 0.1;\n"        \
  "ADD q.y, q.y, p.y;\n"        \
  "FRC q.y, q.y;\n"             \
  "TEX n, q, texture[2], 2D;\n" \
  "MAD n.xy, n, 2, -1;\n"

// Each pixel turns one full circle about a centre placed near it by the noise.
constexpr const char* kRotateCrumbleProgram = QF_TRANSITION_HEAD R"(PARAM seed = program.local[1];
TEMP q, n, m, e, r, f, t1, t2, s, cin, ctg;
)" QF_FLOW_NOISE R"(MAD m.xy, n, 0.1, tc;
MUL e.xy, n, -0.1;
MUL r.x, e.x, e.x;
MAD r.x, e.y, e.y, r.x;
RSQ r.x, r.x;
RCP r.x, r.x;
MOV f.xy, e.yxww;
)" QF_ARB_ATAN2("f.x", "f", "t1", "t2") R"(MAD f.x, p.x, 6.2831841, f.x;
)" QF_ARB_WRAP_ANGLE("f.x") R"(SCS f.xy, f.x;
MAD s.xy, f, r.x, m;
FRC s.xy, s;
TEX cin, s, texture[0], 2D;
TEX ctg, s, texture[1], 2D;
LRP result.color, p.x, ctg, cin;
END
)";

// The Input flows along the noise and fades; wherever it is transparent the Target shows.
constexpr const char* kWaterProgram = QF_TRANSITION_HEAD R"(PARAM seed = program.local[1];
TEMP q, n, s, c, cin, ctg;
)" QF_FLOW_NOISE R"(MAD s.xy, n, p.x, tc;
FRC s.xy, s;
TEX cin, s, texture[0], 2D;
TEX ctg, tc, texture[1], 2D;
LRP c, p.x, ctg, cin;
CMP result.color, -cin.w, c, ctg;
END
)";

// A cloud transition's row: its texture is the cloud noise.
TqfFilterRow cloud_row(const char* class_name, const char* name,
                       std::initializer_list<TqfParamRow> params, const char* program) {
  return TqfFilterRow(class_name, name, kqfTransitionDesc, params, {program}, kqfCloudTextureName);
}

}  // namespace

const TqfFilterRow qfBloodTransition =
    cloud_row("TqfBloodTransition", "BloodTransition",
              {qfProgressParam(),
               qfRandomSeedParam(TVariant::Currency(0.3), TVariant::SmallInt(0),
                                 "The seed value that determines dripiness."),
               qfTargetParam()},
              kBloodProgram);

const TqfFilterRow qfCrumbleTransition =
    cloud_row("TqfCrumbleTransition", "CrumbleTransition",
              {qfProgressParam(), qfRandomSeedParam(TVariant::SmallInt(0), TVariant::SmallInt(-1)),
               qfTargetParam()},
              kCrumbleProgram);

const TqfFilterRow qfDisolveTransition =
    cloud_row("TqfDisolveTransition", "DisolveTransition",
              {qfProgressParam(), qfRandomSeedParam(TVariant::SmallInt(0), TVariant::SmallInt(-1)),
               qfTargetParam()},
              kDisolveProgram);

const TqfFilterRow qfDropTransition =
    cloud_row("TqfDropTransition", "DropTransition",
              {qfProgressParam(), qfRandomSeedParam(TVariant::SmallInt(0), TVariant::SmallInt(-1)),
               qfTargetParam()},
              kDropProgram);

const TqfFilterRow qfWiggleTransition =
    cloud_row("TqfWiggleTransition", "WiggleTransition", {qfProgressParam(), qfTargetParam()},
              kWiggleProgram);

const TqfFilterRow qfShapeTransition = cloud_row(
    "TqfShapeTransition", "ShapeTransition", {qfProgressParam(), qfTargetParam()}, kShapeProgram);

const TqfFilterRow qfRotateCrumbleTransition =
    cloud_row("TqfRotateCrumbleTransition", "RotateCrumbleTransition",
              {qfProgressParam(), qfRandomSeedParam(TVariant::SmallInt(0), TVariant::SmallInt(-1)),
               qfTargetParam()},
              kRotateCrumbleProgram);

const TqfFilterRow qfWaterTransition =
    cloud_row("TqfWaterTransition", "WaterTransition",
              {qfProgressParam(), qfRandomSeedParam(TVariant::Currency(0.3), TVariant::SmallInt(0)),
               qfTargetParam()},
              kWaterProgram);
