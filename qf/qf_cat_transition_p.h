// Parameter rows and program text shared by the transition sources.
#pragma once

#include <utility>

#include "qf/qf_filter_rows.h"

constexpr const char* kqfTransitionDesc = "A transition effect.";

// Position 0 of every transition: register c0, read by the programs as P = c0.x / 100.
inline TqfParamRow qfProgressParam() {
  return {"Progress",
          "The amount(%) of the transition from first texture to the second texture.",
          qvFloat,
          TVariant::SmallInt(30),
          TVariant::SmallInt(0),
          TVariant::SmallInt(100)};
}

// The second picture, listed right after a transition's own parameters; it uploads nothing.
inline TqfParamRow qfTargetParam() {
  return {"Target", "The target bitmap.", qvObject, TVariant(), TVariant(), TVariant()};
}

// The seed row of the noise-driven transitions: register c1 shifts where the noise is read.
// Blood's seed shapes its drips; the others' shifts where their pattern lies.
inline TqfParamRow qfRandomSeedParam(
    TVariant default_value, TVariant min_value,
    const char* desc = "The seed value that shifts the random pattern.") {
  return {"RandomSeed",         desc, qvFloat, std::move(default_value), std::move(min_value),
          TVariant::SmallInt(1)};
}

// Point parameters travel in pixels of the Input.
inline TqfParamRow qfPointParam(const char* name, const char* desc, float x, float y, float min) {
  return {name,
          desc,
          qvPoint,
          PointToVariant(x, y),
          PointToVariant(min, min),
          PointToVariant(65535, 65535)};
}

// Program head shared by every transition: the texture coordinate and P in p.x.
#define QF_TRANSITION_HEAD               \
  "!!ARBfp1.0\n"                         \
  "PARAM progress = program.local[0];\n" \
  "ATTRIB tc = fragment.texcoord[0];\n"  \
  "TEMP p;\n"                            \
  "MUL p.x, progress.x, 0.01;\n"
