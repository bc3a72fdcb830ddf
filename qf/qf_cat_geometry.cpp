// Geometry filters: rotate and scale, map onto a four-cornered shape, and crop. The first two
// compute their matrix and output size on the processor and hand the inverse matrix to their
// program; all three size their output themselves.
#include "qf/qf_cat_geometry.h"

#include <climits>
#include <cmath>

namespace {

// The inverse matrix takes each output pixel back into the input (c2, c3: its first two rows,
// applied to (t.x, t.y, 1)). Pixels that land outside the input (its bounds belong to it) are
// transparent; the padded input's transparent border ring softens the picture's edges.
constexpr const char* kAffineProgram = R"(!!ARBfp1.0
PARAM row0 = program.local[2];
PARAM row1 = program.local[3];
TEMP s, inside, c;
DP3 s.x, fragment.texcoord[0].xyww, row0;
DP3 s.y, fragment.texcoord[0].xyww, row1;
TEX c, s, texture[0], 2D;
SGE inside.xy, s, 0;
SGE inside.zw, 1, s.xyxy;
MUL inside.xy, inside, inside.zwzw;
MUL inside.x, inside.x, inside.y;
MUL result.color, c, inside.x;
END
)";

// The same with the projective weight from the third row (c4). Dividing by a weight of exactly
// 1 changes nothing, so every pixel is divided.
constexpr const char* kPerspectiveProgram = R"(!!ARBfp1.0
PARAM row0 = program.local[2];
PARAM row1 = program.local[3];
PARAM row2 = program.local[4];
TEMP s, w, inside, c;
DP3 s.x, fragment.texcoord[0].xyww, row0;
DP3 s.y, fragment.texcoord[0].xyww, row1;
DP3 w.x, fragment.texcoord[0].xyww, row2;
RCP w.x, w.x;
MUL s.xy, s, w.x;
TEX c, s, texture[0], 2D;
SGE inside.xy, s, 0;
SGE inside.zw, 1, s.xyxy;
MUL inside.xy, inside, inside.zwzw;
MUL inside.x, inside.x, inside.y;
MUL result.color, c, inside.x;
END
)";

// The output's [0, 1] square covers the rectangle from LeftTop (c0) to RightBottom (c1), one
// output pixel per input pixel; where the rectangle reaches beyond the picture it is
// transparent.
constexpr const char* kCropProgram = R"(!!ARBfp1.0
PARAM lt = program.local[0];
PARAM rb = program.local[1];
TEMP s, d, inside, c;
SUB d.xy, rb, lt;
MAD s.xy, fragment.texcoord[0], d, lt;
TEX c, s, texture[0], 2D;
SGE inside.xy, s, 0;
SGE inside.zw, 1, s.xyxy;
MUL inside.xy, inside, inside.zwzw;
MUL inside.x, inside.x, inside.y;
MUL result.color, c, inside.x;
END
)";

TqfParamRow point_param(const char* name, const char* desc, float x, float y) {
  return {name,
          desc,
          qvPoint,
          PointToVariant(x, y),
          PointToVariant(0, 0),
          PointToVariant(65535, 65535)};
}

// A pixel size from a real one, halves to even. Sizes no picture can have (not finite, negative
// or beyond the integer range) give 0: nothing is drawn.
int round_size(double v) {
  if (!(v >= 0) || v > INT_MAX) return 0;
  return static_cast<int>(std::nearbyint(v));
}

TqfMatrix translation(float x, float y) {
  TqfMatrix m = IdentityMatrix;
  m.m02 = x;
  m.m12 = y;
  return m;
}

TqfMatrix scaling(float x, float y) {
  TqfMatrix m = IdentityMatrix;
  m.m00 = x;
  m.m11 = y;
  return m;
}

void upload_row(TqfShaderDevice& device, int reg, float a, float b, float c) {
  device.SetShaderConstant(reg, a, b, c, 0);
}

}  // namespace

const TqfFilterRow qfAffineFilter{
    "TqfAffineFilter",
    "AffineTransform",
    "Applies an affine transform to an image.",
    {
        point_param("Center", "The center point of the rotation.", 150, 150),
        {"Rotation", "Rotation angle in degrees.", qvFloat, TVariant::SmallInt(0),
         TVariant::SmallInt(-180), TVariant::SmallInt(180)},
        {"Scale", "Scale value as floating.", qvFloat, TVariant::SmallInt(1),
         TVariant::Currency(0.05), TVariant::SmallInt(4)},
    },
    {kAffineProgram},
    "",
    true,
    qfCreateRowFilter<TqfAffineFilter>};

const TqfFilterRow qfPerspectiveFilter{
    "TqfPerspectiveFilter",
    "PerspectiveTransform",
    "Applies a perspective transform to an image.",
    {
        point_param("TopLeft", "Top left point of result transformation.", 0, 0),
        point_param("TopRight", "Top right point of result transformation.", 300, 0),
        point_param("BottomRight", "Bottom right point of result transformation.", 350, 300),
        point_param("BottomLeft", "Bottom left point of result transformation.", 0, 300),
    },
    {kPerspectiveProgram},
    "",
    true,
    qfCreateRowFilter<TqfPerspectiveFilter>};

const TqfFilterRow qfCropFilter{
    "TqfCropFilter",
    "Crop",
    "The size and shape of the cropped image depend on the rectangle you specify.",
    {
        point_param("LeftTop", "Left-top corner of cropping rect", 0, 0),
        point_param("RightBottom", "Right-bottom corner of cropping rect", 150, 150),
    },
    {kCropProgram},
    "",
    false,
    qfCreateRowFilter<TqfCropFilter>};

void TqfMatrixFilter::CalcSize(int& width, int& height) {
  width = 0;
  height = 0;
  const int input_width = GetImageWidth(Input);
  const int input_height = GetImageHeight(Input);
  if (input_width <= 0 || input_height <= 0) return;
  CalcMatrix(input_width, input_height);

  // The bounds start at +-100 picture sizes, not at infinity: corners further out than that
  // leave the bound where it started.
  float max_x = -100, max_y = -100, min_x = 100, min_y = 100;
  for (const TqfPoint corner : {TqfPoint{1, 1}, TqfPoint{0, 1}, TqfPoint{0, 0}, TqfPoint{1, 0}}) {
    const TqfPoint p = TransformPoint(corner, Matrix);
    if (p.X > max_x) max_x = p.X;
    if (p.X < min_x) min_x = p.X;
    if (p.Y > max_y) max_y = p.Y;
    if (p.Y < min_y) min_y = p.Y;
  }
  width = round_size(static_cast<double>(input_width) * (max_x - min_x));
  height = round_size(static_cast<double>(input_height) * (max_y - min_y));
  if (width == 0 || height == 0) return;

  // Normalise last: the bounding box becomes the output's [0, 1] square.
  TqfMatrix normalise = scaling(static_cast<float>(input_width) / static_cast<float>(width),
                                static_cast<float>(input_height) / static_cast<float>(height));
  normalise.m02 = -min_x * normalise.m00;
  normalise.m12 = -min_y * normalise.m11;
  Matrix = MatrixMultiply(Matrix, normalise);
  InvMatrix = Matrix;
  InvertMatrix(InvMatrix);
}

void TqfMatrixFilter::PreparePass(TqfShaderDevice& device) {
  device.SetShader(Shaders[Pass]);
  upload_row(device, 2, InvMatrix.m00, InvMatrix.m01, InvMatrix.m02);
  upload_row(device, 3, InvMatrix.m10, InvMatrix.m11, InvMatrix.m12);
}

void TqfAffineFilter::CalcMatrix(int width, int height) {
  const auto w = static_cast<float>(width);
  const auto h = static_cast<float>(height);
  const TqfPoint centre = VariantToPoint(Values[0].Value);
  const auto theta = static_cast<float>(Values[1].Value.AsDouble()) * 0.0174532924f;
  const auto scale = static_cast<float>(Values[2].Value.AsDouble());
  const float cx = centre.X / w;
  const float cy = centre.Y / h;
  // Rotate about the centre in pixels (so the angle is true whatever the aspect ratio), then
  // scale about the origin.
  TqfMatrix m = translation(-cx, -cy);
  m = MatrixMultiply(m, scaling(w, h));
  m = MatrixMultiply(m, CreateRotationMatrix(theta));
  m = MatrixMultiply(m, scaling(1 / w, 1 / h));
  m = MatrixMultiply(m, translation(cx, cy));
  Matrix = MatrixMultiply(m, scaling(scale, scale));
}

void TqfPerspectiveFilter::PreparePass(TqfShaderDevice& device) {
  TqfMatrixFilter::PreparePass(device);
  upload_row(device, 4, InvMatrix.m20, InvMatrix.m21, InvMatrix.m22);
}

void TqfPerspectiveFilter::CalcMatrix(int width, int height) {
  // The projective mapping of the unit square onto the quadrilateral: corners (0, 0), (1, 0),
  // (1, 1), (0, 1) land on TopLeft, TopRight, BottomRight, BottomLeft.
  const double w = width;
  const double h = height;
  double x[4], y[4];
  for (int i = 0; i < 4; ++i) {
    const TqfPoint p = VariantToPoint(Values[static_cast<size_t>(i)].Value);
    x[i] = p.X / w;
    y[i] = p.Y / h;
  }
  const double sx = x[0] - x[1] + x[2] - x[3];
  const double sy = y[0] - y[1] + y[2] - y[3];
  const double dx1 = x[1] - x[2], dx2 = x[3] - x[2];
  const double dy1 = y[1] - y[2], dy2 = y[3] - y[2];
  const double den = dx1 * dy2 - dx2 * dy1;
  if (den == 0) {
    // Three corners on one line: every corner then maps to (0, 0) and nothing is drawn.
    Matrix = {0, 0, 0, 0, 0, 0, 0, 0, 0};
    return;
  }
  const double g = (sx * dy2 - sy * dx2) / den;
  const double k = (dx1 * sy - dy1 * sx) / den;
  auto f = [](double v) { return static_cast<float>(v); };
  Matrix.m00 = f(x[1] - x[0] + g * x[1]);
  Matrix.m01 = f(x[3] - x[0] + k * x[3]);
  Matrix.m02 = f(x[0]);
  Matrix.m10 = f(y[1] - y[0] + g * y[1]);
  Matrix.m11 = f(y[3] - y[0] + k * y[3]);
  Matrix.m12 = f(y[0]);
  Matrix.m20 = f(g);
  Matrix.m21 = f(k);
  Matrix.m22 = 1;
}

void TqfCropFilter::CalcSize(int& width, int& height) {
  const TqfPoint lt = VariantToPoint(Values[0].Value);
  const TqfPoint rb = VariantToPoint(Values[1].Value);
  width = round_size(static_cast<double>(rb.X) - lt.X);
  height = round_size(static_cast<double>(rb.Y) - lt.Y);
}

void qfCatGeometryInitialize() {
  for (const TqfFilterRow* row : {&qfAffineFilter, &qfPerspectiveFilter, &qfCropFilter})
    RegisterFilter("Geometry", row);
}
