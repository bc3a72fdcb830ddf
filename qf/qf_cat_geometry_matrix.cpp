// The 3 x 3 matrix routines of the geometry filters. Products are formed in double precision
// and stored as singles.
#include "qf/qf_cat_geometry.h"

#include <array>
#include <cmath>

namespace {

using TRows = std::array<std::array<double, 3>, 3>;

// Fields are picked by name because TqfMatrix doesn't store them row by row: m02 comes before m01.
TRows rows_of(const TqfMatrix& m) {
  return {{{m.m00, m.m01, m.m02}, {m.m10, m.m11, m.m12}, {m.m20, m.m21, m.m22}}};
}

// The initialiser is positional, so its order must match the field order of TqfMatrix; a swapped
// pair would still compile.
TqfMatrix matrix_of(const TRows& r) {
  auto f = [](double v) { return static_cast<float>(v); };
  return {f(r[0][0]), f(r[1][0]), f(r[0][2]), f(r[0][1]), f(r[1][1]),
          f(r[1][2]), f(r[2][0]), f(r[2][1]), f(r[2][2])};
}

}  // namespace

const TqfMatrix IdentityMatrix{1, 0, 0, 0, 1, 0, 0, 0, 1};

// With a moving by (1, 0) and b doubling, r[0][2] = 2 * 1 = 2, so the origin lands at (2, 0);
// swapping the arguments gives (1, 0).
TqfMatrix MatrixMultiply(const TqfMatrix& a, const TqfMatrix& b) {
  const TRows ra = rows_of(a);
  const TRows rb = rows_of(b);
  TRows r{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      r[i][j] = rb[i][0] * ra[0][j] + rb[i][1] * ra[1][j] + rb[i][2] * ra[2][j];
  return matrix_of(r);
}

// A quarter turn gives m10 = 1 and m01 = -1, taking (1, 0) to (0, 1) up to rounding.
TqfMatrix CreateRotationMatrix(float angle) {
  TqfMatrix m = IdentityMatrix;
  const double c = std::cos(static_cast<double>(angle));
  const double s = std::sin(static_cast<double>(angle));
  m.m00 = static_cast<float>(c);
  m.m10 = static_cast<float>(s);
  m.m01 = static_cast<float>(-s);
  m.m11 = static_cast<float>(c);
  return m;
}

TqfPoint TransformPoint(TqfPoint p, const TqfMatrix& m) {
  const double x = p.X;
  const double y = p.Y;
  double tx = m.m00 * x + m.m01 * y + m.m02;
  double ty = m.m10 * x + m.m11 * y + m.m12;
  const double w = m.m20 * x + m.m21 * y + 1;
  // A weight of 0 leaves the point undivided, which avoids infinite coordinates.
  if (w != 0 && w != 1) {
    tx *= 1 / w;
    ty *= 1 / w;
  }
  return {static_cast<float>(tx), static_cast<float>(ty)};
}

// Expands along the first row, rounding to single only at the end.
float MatrixDeterminant(const TqfMatrix& m) {
  const TRows r = rows_of(m);
  return static_cast<float>(r[0][0] * (r[1][1] * r[2][2] - r[1][2] * r[2][1]) -
                            r[0][1] * (r[1][0] * r[2][2] - r[1][2] * r[2][0]) +
                            r[0][2] * (r[1][0] * r[2][1] - r[1][1] * r[2][0]));
}

void AdjointMatrix(TqfMatrix& m) {
  const TRows r = rows_of(m);
  // The cofactor of (i, j) from the rows and columns other than i and j, cyclically, which
  // carries its sign; the adjugate is its transpose.
  auto cofactor = [&](int i, int j) {
    // For (0, 1) the indices are 1, 2 and 2, 0, giving r12 r20 - r10 r22, already negated.
    const int i1 = (i + 1) % 3, i2 = (i + 2) % 3, j1 = (j + 1) % 3, j2 = (j + 2) % 3;
    return r[i1][j1] * r[i2][j2] - r[i1][j2] * r[i2][j1];
  };
  TRows adj{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      adj[j][i] = cofactor(i, j);
  m = matrix_of(adj);
}

void ScaleMatrix(TqfMatrix& m, float f) {
  for (float* v : {&m.m00, &m.m10, &m.m02, &m.m01, &m.m11, &m.m12, &m.m20, &m.m21, &m.m22})
    *v *= f;
}

void InvertMatrix(TqfMatrix& m) {
  // Must be taken before AdjointMatrix overwrites m. For diag(2, 4, 1) it is 8, the adjugate is
  // diag(4, 2, 8), and scaling by 1/8 gives diag(0.5, 0.25, 1).
  const float d = MatrixDeterminant(m);
  if (std::fabs(d) < 1e-40f) {
    m = IdentityMatrix;
    return;
  }
  AdjointMatrix(m);
  ScaleMatrix(m, 1 / d);
}
