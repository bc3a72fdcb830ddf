// Geometry filters: AffineTransform, PerspectiveTransform and Crop, registered under "Geometry",
// and the 3 x 3 matrix routines of the first two.
#pragma once

#include "qf/qf_filter_rows.h"

// A 3 x 3 matrix in the column-vector convention: (x, y) maps to
// ((m00 x + m01 y + m02) / w, (m10 x + m11 y + m12) / w) with w = m20 x + m21 y + m22.
// The nine singles are stored in the order of the fields below, the effect's own layout.
struct TqfMatrix {
  float m00, m10, m02, m01, m11, m12, m20, m21, m22;
};
static_assert(sizeof(TqfMatrix) == 9 * sizeof(float));

extern const TqfMatrix IdentityMatrix;

// The transform that applies `a` first and `b` second: the product b * a.
TqfMatrix MatrixMultiply(const TqfMatrix& a, const TqfMatrix& b);
// Rotation by `angle` radians; with y pointing down a positive angle turns clockwise on screen.
TqfMatrix CreateRotationMatrix(float angle);
// Maps a point. The projective weight is m20 x + m21 y + 1 (not m22), and the coordinates are
// divided by it only when it is neither 0 nor 1.
TqfPoint TransformPoint(TqfPoint p, const TqfMatrix& m);
float MatrixDeterminant(const TqfMatrix& m);
// Replaces m by its adjugate (the transposed cofactor matrix).
void AdjointMatrix(TqfMatrix& m);
void ScaleMatrix(TqfMatrix& m, float f);
// Replaces m by its inverse; a matrix whose determinant is below 1e-40 in magnitude becomes the
// identity.
void InvertMatrix(TqfMatrix& m);

// Affine and perspective transforms: a forward matrix from normalised input coordinates to the
// output's [0, 1] square, and its inverse, which the pixel program applies to every output
// pixel. The output is the bounding box of the transformed picture.
class TqfMatrixFilter : public TqfRowFilter {
 public:
  using TqfRowFilter::TqfRowFilter;

  // The bounding-box procedure; also sets Matrix and InvMatrix.
  void CalcSize(int& width, int& height) override;
  // Binds the pass's program and uploads the first two rows of InvMatrix to c2 and c3.
  void PreparePass(TqfShaderDevice& device) override;
  // Builds Matrix for an input of the given pixel size from the current parameters.
  virtual void CalcMatrix(int width, int height) = 0;

  TqfMatrix Matrix = IdentityMatrix;
  TqfMatrix InvMatrix = IdentityMatrix;
};

class TqfAffineFilter : public TqfMatrixFilter {
 public:
  using TqfMatrixFilter::TqfMatrixFilter;
  void CalcMatrix(int width, int height) override;
};

class TqfPerspectiveFilter : public TqfMatrixFilter {
 public:
  using TqfMatrixFilter::TqfMatrixFilter;
  // Adds the third row of InvMatrix in c4.
  void PreparePass(TqfShaderDevice& device) override;
  void CalcMatrix(int width, int height) override;
};

class TqfCropFilter : public TqfRowFilter {
 public:
  using TqfRowFilter::TqfRowFilter;
  // RightBottom - LeftTop in pixels, each rounded to the nearest integer (halves to even).
  void CalcSize(int& width, int& height) override;
};

extern const TqfFilterRow qfAffineFilter;
extern const TqfFilterRow qfPerspectiveFilter;
extern const TqfFilterRow qfCropFilter;

// Unit initialisation: registers the three filters in their listing order.
void qfCatGeometryInitialize();
