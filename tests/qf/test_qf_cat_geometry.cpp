// The geometry filters and their matrix routines: storage order, products, inversion and the
// projective point mapping; output sizes of the bounding-box procedure and of Crop; identity
// settings; where pixels land after a rotation, a perspective mapping and a crop.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "qf/qf_cat_geometry.h"
#include "qf_cat_test_support.h"

namespace {

class GeometryTest : public CatalogueTest {};

// Lets the tests write matrices in reading order. The entries are assigned by name because the
// structure stores them in a different order. The list must hold nine values, since its length is
// not checked.
TqfMatrix from_rows(std::initializer_list<float> r) {
  const float* v = r.begin();
  TqfMatrix m;
  m.m00 = v[0], m.m01 = v[1], m.m02 = v[2];
  m.m10 = v[3], m.m11 = v[4], m.m12 = v[5];
  m.m20 = v[6], m.m21 = v[7], m.m22 = v[8];
  return m;
}

// Walks both matrices as nine consecutive floats starting at m00, so the index in a failure
// message is a storage position, not a row and column. A tolerance of 0 demands equal values.
void expect_matrix_near(const TqfMatrix& a, const TqfMatrix& b, float tolerance) {
  const float* x = &a.m00;
  const float* y = &b.m00;
  for (int i = 0; i < 9; ++i)
    EXPECT_NEAR(x[i], y[i], tolerance) << "stored entry " << i;
}

// Four solid quadrants: red top-left, green top-right, blue bottom-right, white bottom-left.
TImage quadrants(int w, int h) {
  return make_picture(w, h, [=](int x, int y) {
    // Integer halves decide the border: in a picture 40 wide, columns 20 to 39 count as right.
    const bool right = x >= w / 2, bottom = y >= h / 2;
    if (!bottom) return right ? argb(255, 0, 255, 0) : argb(255, 255, 0, 0);
    return right ? argb(255, 0, 0, 255) : argb(255, 255, 255, 255);
  });
}

}  // namespace

TEST(GeometryMatrix, StoresItsNineSinglesInTheEffectsOrder) {
  // Nine different values, so any two swapped entries show up. For instance the 4 of m10 must be
  // stored second, ahead of the 2 of m01.
  const TqfMatrix m = from_rows({1, 2, 3, 4, 5, 6, 7, 8, 9});
  float stored[9];
  std::memcpy(stored, &m, sizeof stored);
  // m00, m10, m02, m01, m11, m12, m20, m21, m22
  const float expected[9] = {1, 4, 3, 2, 5, 6, 7, 8, 9};
  for (int i = 0; i < 9; ++i)
    EXPECT_EQ(stored[i], expected[i]) << i;
  expect_matrix_near(IdentityMatrix, from_rows({1, 0, 0, 0, 1, 0, 0, 0, 1}), 0);
}

TEST(GeometryMatrix, MultiplyAppliesTheFirstArgumentFirst) {
  TqfMatrix translate = IdentityMatrix;
  translate.m02 = 10;
  TqfMatrix scale = IdentityMatrix;
  scale.m00 = 2;
  scale.m11 = 3;
  // Translate then scale: (1, 1) -> (11, 1) -> (22, 3).
  const TqfPoint p = TransformPoint({1, 1}, MatrixMultiply(translate, scale));
  EXPECT_FLOAT_EQ(p.X, 22);
  EXPECT_FLOAT_EQ(p.Y, 3);
  // Scale then translate: (1, 1) -> (2, 3) -> (12, 3).
  const TqfPoint q = TransformPoint({1, 1}, MatrixMultiply(scale, translate));
  EXPECT_FLOAT_EQ(q.X, 12);
  EXPECT_FLOAT_EQ(q.Y, 3);
  // A general product against the row-by-column rule.
  const TqfMatrix a = from_rows({1, 2, 3, 4, 5, 6, 7, 8, 10});
  const TqfMatrix b = from_rows({2, 0, 1, 1, 3, 0, 0, 1, 1});
  // The expected matrix is b times a in the usual row-by-column notation: its first entry is 2 * 1
  // + 0 * 4 + 1 * 7 = 9. That order is what makes the first argument act first on a column vector.
  expect_matrix_near(MatrixMultiply(a, b), from_rows({9, 12, 16, 13, 17, 21, 11, 13, 16}), 0);
}

TEST(GeometryMatrix, RotationTurnsClockwiseOnScreen) {
  // With y pointing down, +90 degrees takes the x axis to the y axis.
  const TqfPoint p = TransformPoint({1, 0}, CreateRotationMatrix(static_cast<float>(M_PI / 2)));
  // The point maps to (cos, sin) of the angle. The tolerance is needed because the
  // single-precision quarter turn is not exact and its cosine is not quite 0.
  EXPECT_NEAR(p.X, 0, 1e-6);
  EXPECT_NEAR(p.Y, 1, 1e-6);
  const TqfMatrix r = CreateRotationMatrix(0.5f);
  EXPECT_FLOAT_EQ(r.m00, std::cos(0.5f));
  EXPECT_FLOAT_EQ(r.m10, std::sin(0.5f));
  EXPECT_FLOAT_EQ(r.m01, -std::sin(0.5f));
  EXPECT_FLOAT_EQ(r.m11, std::cos(0.5f));
  EXPECT_EQ(r.m22, 1);
  EXPECT_EQ(r.m02, 0);
}

// The weight is m20 * x + m21 * y + 1. In the all-zero case the weight is therefore 1, and the (0,
// 0) result comes from the zero rows rather than from the undivided path that the weight 0 case
// takes.
TEST(GeometryMatrix, TransformPointDividesByTheProjectiveWeight) {
  const struct {
    const char* Case;
    TqfMatrix M;
    TqfPoint In, Out;
  } cases[] = {
      // w = 0.5 * 2 + 1 = 2: divided.
      {"weight 2", from_rows({1, 0, 0, 0, 1, 0, 0.5f, 0, 1}), {2, 4}, {1, 2}},
      // w = -1 * 1 + 1 = 0: returned undivided.
      {"weight 0", from_rows({1, 0, 3, 0, 1, 0, -1, 0, 1}), {1, 5}, {4, 5}},
      // The weight's constant is 1, whatever m22 holds.
      {"m22 ignored", from_rows({1, 0, 0, 0, 1, 0, 0, 0, 7}), {3, 4}, {3, 4}},
      {"all zero", from_rows({0, 0, 0, 0, 0, 0, 0, 0, 0}), {1, 1}, {0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Case);
    const TqfPoint p = TransformPoint(c.In, c.M);
    EXPECT_FLOAT_EQ(p.X, c.Out.X);
    EXPECT_FLOAT_EQ(p.Y, c.Out.Y);
  }
}

TEST(GeometryMatrix, DeterminantAdjugateAndInverse) {
  const TqfMatrix a = from_rows({2, 0, 1, 1, 1, 0, 1, 0, 1});
  EXPECT_FLOAT_EQ(MatrixDeterminant(a), 1);
  EXPECT_FLOAT_EQ(MatrixDeterminant(from_rows({1, 2, 3, 4, 5, 6, 7, 8, 10})), -3);
  // The matrix routines below change their argument in place, so each check works on a copy and a
  // keeps its values for the inversion loop.
  TqfMatrix adj = a;
  AdjointMatrix(adj);
  // The adjugate is the transposed cofactor matrix: the cofactor of row 0, column 1 is -1 and
  // appears in row 1, column 0. As the determinant of a is 1, this is also its inverse.
  expect_matrix_near(adj, from_rows({1, 0, -1, -1, 1, 1, -1, 0, 2}), 0);
  TqfMatrix scaled = a;
  // The factor applies to all nine entries, m22 included. Under projective mapping this is not the
  // same as enlarging the picture.
  ScaleMatrix(scaled, 0.5f);
  expect_matrix_near(scaled, from_rows({1, 0, 0.5f, 0.5f, 0.5f, 0, 0.5f, 0, 0.5f}), 0);

  // An inverse times its matrix is the identity.
  for (const TqfMatrix& m : {a, from_rows({1, 2, 3, 4, 5, 6, 7, 8, 10}),
                             from_rows({0.3f, -1.2f, 0.4f, 2, 0.1f, -0.5f, 0.05f, 0.2f, 1})}) {
    TqfMatrix inv = m;
    InvertMatrix(inv);
    // The second matrix has determinant -3, so the check also covers the division by a determinant
    // that is negative and not 1. The tolerance allows for single-precision rounding.
    expect_matrix_near(MatrixMultiply(m, inv), IdentityMatrix, 1e-5f);
  }
  // Singular matrices become the identity.
  for (const TqfMatrix& m :
       {from_rows({1, 2, 3, 2, 4, 6, 0, 1, 1}), from_rows({0, 0, 0, 0, 0, 0, 0, 0, 0})}) {
    TqfMatrix inv = m;
    InvertMatrix(inv);
    // The first matrix has a second row that is twice the first, the other is all zeros. Callers
    // get no error from the inversion, just an identity that they can go on using.
    expect_matrix_near(inv, IdentityMatrix, 0);
  }
}

// The affine size is the bounding box of the turned picture, whatever the centre: 1.5 * (300 * cos
// 30 + 200 * sin 30) = 539.7 gives 540, and 1.5 * (300 * sin 30 + 200 * cos 30) = 484.8 gives 485.
// The perspective size depends on the four points and not on the input, as with x from 20 to 120
// and y from 10 to 95 giving 100 x 85.
TEST_F(GeometryTest, OutputSizes) {
  // The last Crop case shows that the difference is rounded, not the corners: 3 - 0.5 = 2.5
  // becomes 2, while rounding 0.5 and 3 first would give 3. A crop reaching past the picture keeps
  // its full size, so 200..400 of a 300 wide input is still 200 wide.
  const struct {
    const char* Filter;
    int W, H;
    std::vector<std::pair<const char*, TVariant>> Settings;
    int OutW, OutH;
  } cases[] = {
      {"AffineTransform", 300, 200, {}, 300, 200},
      {"AffineTransform", 300, 200, {{"Rotation", 30}, {"Scale", 1.5}}, 540, 485},
      {"AffineTransform",
       300,
       200,
       {{"Rotation", 30}, {"Scale", 1.5}, {"Center", PointToVariant(0, 0)}},
       540,
       485},
      {"AffineTransform",
       300,
       200,
       {{"Rotation", 30}, {"Scale", 1.5}, {"Center", PointToVariant(280, 7)}},
       540,
       485},
      {"AffineTransform", 300, 200, {{"Rotation", 90}}, 200, 300},
      {"AffineTransform", 300, 200, {{"Rotation", -90}}, 200, 300},
      {"AffineTransform", 300, 200, {{"Rotation", 180}, {"Scale", 2}}, 600, 400},
      {"AffineTransform", 300, 200, {{"Scale", 0.05}}, 15, 10},
      {"PerspectiveTransform", 300, 300, {}, 350, 300},
      {"PerspectiveTransform", 100, 50, {}, 350, 300},
      {"PerspectiveTransform", 7, 500, {}, 350, 300},
      {"PerspectiveTransform",
       100,
       100,
       {{"TopLeft", PointToVariant(20, 30)},
        {"TopRight", PointToVariant(120, 10)},
        {"BottomRight", PointToVariant(90, 70)},
        {"BottomLeft", PointToVariant(40, 95)}},
       100,
       85},
      {"Crop", 300, 200, {}, 150, 150},
      {"Crop",
       300,
       200,
       {{"LeftTop", PointToVariant(100, 50)}, {"RightBottom", PointToVariant(250, 150)}},
       150,
       100},
      {"Crop",
       300,
       200,
       {{"LeftTop", PointToVariant(200, 100)}, {"RightBottom", PointToVariant(400, 300)}},
       200,
       200},
      // Halves round to even.
      {"Crop", 30, 20, {{"RightBottom", PointToVariant(10.5f, 11.5f)}}, 10, 12},
      {"Crop",
       30,
       20,
       {{"LeftTop", PointToVariant(0.5f, 1)}, {"RightBottom", PointToVariant(3, 3.5f)}},
       2,
       2},
  };
  // A new filter is created for every case, so settings from an earlier row cannot leak into one
  // that relies on defaults.
  for (const auto& c : cases) {
    std::string trace =
        std::string(c.Filter) + " " + std::to_string(c.W) + "x" + std::to_string(c.H);
    for (const auto& [name, value] : c.Settings)
      trace += std::string(" ") + name + "=" + value.AsString();
    SCOPED_TRACE(trace);
    std::unique_ptr<TqfFilter> filter = create(c.Filter);
    for (const auto& [name, value] : c.Settings)
      filter->SetValue(name, value);
    const TImage out = run(*filter, random_picture(c.W, c.H, 3));
    EXPECT_EQ(out.width, c.OutW);
    EXPECT_EQ(out.height, c.OutH);
  }
}

// Crop draws nothing when its width rounds to 0 (10.4 - 10 = 0.4) or is negative. The three
// collinear points satisfy x + y = 100, so the quadrilateral has no proper projective mapping,
// even though its bounding box is not empty. The value 3e38 is still a finite float, so it has to
// be rejected by size.
TEST_F(GeometryTest, EmptyRectanglesAndFlatQuadrilateralsDrawNothing) {
  const struct {
    const char* Filter;
    std::vector<std::pair<const char*, TVariant>> Settings;
  } cases[] = {
      {"Crop", {{"LeftTop", PointToVariant(100, 50)}, {"RightBottom", PointToVariant(100, 80)}}},
      {"Crop", {{"LeftTop", PointToVariant(100, 50)}, {"RightBottom", PointToVariant(40, 80)}}},
      {"Crop", {{"LeftTop", PointToVariant(10, 10)}, {"RightBottom", PointToVariant(10.4f, 30)}}},
      // TopRight, BottomRight and BottomLeft on one line.
      {"PerspectiveTransform",
       {{"TopRight", PointToVariant(100, 0)},
        {"BottomRight", PointToVariant(50, 50)},
        {"BottomLeft", PointToVariant(0, 100)}}},
      // Points no picture can span.
      {"PerspectiveTransform", {{"BottomRight", PointToVariant(3e38f, 300)}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.Filter) + " " + c.Settings[0].second.AsString() + " " +
                 c.Settings.back().second.AsString());
    std::unique_ptr<TqfFilter> filter = create(c.Filter);
    for (const auto& [name, value] : c.Settings)
      filter->SetValue(name, value);
    // The input is 300 x 200, so a width of 0 can only come from the settings.
    EXPECT_EQ(run(*filter, random_picture(300, 200, 4)).width, 0);
  }
}

TEST_F(GeometryTest, IdentitySettingsReturnTheInput) {
  // Both sides are odd, so the picture's centre falls in the middle of a pixel and a half-pixel
  // shift in a filter would show.
  const TImage in = random_picture(31, 23, 5, false);
  const struct {
    const char* Filter;
    std::vector<std::pair<const char*, TVariant>> Settings;
  } cases[] = {
      {"AffineTransform", {}},
      {"AffineTransform", {{"Center", PointToVariant(3, 20)}}},
      {"AffineTransform", {{"Rotation", 0}, {"Scale", 1}}},
      {"PerspectiveTransform",
       {{"TopLeft", PointToVariant(0, 0)},
        {"TopRight", PointToVariant(31, 0)},
        {"BottomRight", PointToVariant(31, 23)},
        {"BottomLeft", PointToVariant(0, 23)}}},
      // Where the quadrilateral sits does not matter, only its shape.
      {"PerspectiveTransform",
       {{"TopLeft", PointToVariant(100, 40)},
        {"TopRight", PointToVariant(131, 40)},
        {"BottomRight", PointToVariant(131, 63)},
        {"BottomLeft", PointToVariant(100, 63)}}},
      {"Crop", {{"RightBottom", PointToVariant(31, 23)}}},
  };
  for (const auto& c : cases) {
    // The loop variable is a reference into the array, so its address minus the array's start is
    // the case index.
    SCOPED_TRACE(std::string(c.Filter) + " case " + std::to_string(&c - cases));
    std::unique_ptr<TqfFilter> filter = create(c.Filter);
    for (const auto& [name, value] : c.Settings)
      filter->SetValue(name, value);
    const TImage out = run(*filter, in);
    // These assertions stop the test on a wrong size, before the loop indexes the output by the
    // input's pixel count.
    ASSERT_EQ(out.width, 31);
    ASSERT_EQ(out.height, 23);
    for (size_t i = 0; i < in.pixels.size(); ++i)
      EXPECT_PIXEL_NEAR(out.pixels[i], in.pixels[i], 0) << "pixel " << i;
  }
}

TEST_F(GeometryTest, AffineRotationMovesPixelsAndLeavesTheCornersTransparent) {
  // A quarter turn clockwise: input pixel (x, y) lands on output pixel (H - 1 - y, x).
  const TImage in = random_picture(30, 20, 6, false);
  std::unique_ptr<TqfFilter> filter = create("AffineTransform");
  filter->SetValue("Rotation", 90);
  const TImage out = run(*filter, in);
  ASSERT_EQ(out.width, 20);
  ASSERT_EQ(out.height, 30);
  // Input (0, 0) goes to output (19, 0): the top-left corner ends up at the top right. The
  // tolerance of 0 means that a quarter turn must not blend neighbouring pixels.
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 30; ++x)
      EXPECT_PIXEL_NEAR(out.at(19 - y, x), in.at(x, y), 0) << x << "," << y;

  // Turned by 30 degrees and scaled: the four corners of the bounding box lie outside the
  // picture, its centre inside.
  filter->SetValue("Rotation", 30);
  // The same filter is used again, so the new rotation replaces the 90 degrees and the scale is
  // added to it.
  filter->SetValue("Scale", 1.5);
  const TImage opaque = uniform_picture(300, 200, argb(255, 10, 200, 30));
  const TImage turned = run(*filter, opaque);
  ASSERT_EQ(turned.width, 540);
  ASSERT_EQ(turned.height, 485);
  for (const auto& [x, y] : {std::pair{0, 0}, {539, 0}, {0, 484}, {539, 484}})
    EXPECT_EQ(turned.at(x, y), 0u) << x << "," << y;
  // The middle of a 540 x 485 output is (270, 242). It must keep the exact colour, since a uniform
  // picture gives the same value however it is sampled.
  EXPECT_EQ(turned.at(270, 242), argb(255, 10, 200, 30));
}

TEST_F(GeometryTest, AffineScaleShrinksAboutTheBoundingBox) {
  // Scale 0.5 of a 40 x 20 quadrant picture: 20 x 10, each quadrant 10 x 5.
  std::unique_ptr<TqfFilter> filter = create("AffineTransform");
  filter->SetValue("Scale", 0.5);
  const TImage out = run(*filter, quadrants(40, 20));
  ASSERT_EQ(out.width, 20);
  ASSERT_EQ(out.height, 10);
  // The quadrants meet at x = 10 and y = 5. The four probes stay at least two pixels away from
  // those borders, so blending between colours cannot affect them.
  EXPECT_PIXEL_NEAR(out.at(2, 2), argb(255, 255, 0, 0), 0);
  EXPECT_PIXEL_NEAR(out.at(17, 2), argb(255, 0, 255, 0), 0);
  EXPECT_PIXEL_NEAR(out.at(17, 7), argb(255, 0, 0, 255), 0);
  EXPECT_PIXEL_NEAR(out.at(2, 7), argb(255, 255, 255, 255), 0);
}

TEST_F(GeometryTest, PerspectiveMapsTheCornersOntoTheFourPoints) {
  // A 60 x 60 picture onto a trapezoid narrower at the top: the output is its bounding box,
  // each quadrant shows near the corner its point moved to, and outside the trapezoid the
  // output is transparent.
  std::unique_ptr<TqfFilter> filter = create("PerspectiveTransform");
  filter->SetValue("TopLeft", PointToVariant(30, 0));
  filter->SetValue("TopRight", PointToVariant(90, 0));
  filter->SetValue("BottomRight", PointToVariant(120, 80));
  filter->SetValue("BottomLeft", PointToVariant(0, 80));
  const TImage out = run(*filter, quadrants(60, 60));
  ASSERT_EQ(out.width, 120);
  ASSERT_EQ(out.height, 80);
  // The probes lie just inside the slanted sides. At row 3 the sides are near x = 29 and x = 91,
  // so 33 and 86 are inside, while 3 and 116 further down are outside and must be transparent.
  EXPECT_EQ(out.at(33, 3), argb(255, 255, 0, 0));
  EXPECT_EQ(out.at(86, 3), argb(255, 0, 255, 0));
  EXPECT_EQ(out.at(112, 76), argb(255, 0, 0, 255));
  EXPECT_EQ(out.at(8, 76), argb(255, 255, 255, 255));
  EXPECT_EQ(out.at(3, 3), 0u);
  EXPECT_EQ(out.at(116, 3), 0u);
  // The perspective division: the picture's middle row lands a third of the way down, not
  // halfway, because the narrower top is farther away.
  EXPECT_EQ(out.at(80, 22), argb(255, 0, 255, 0));
  // The top edge is 60 wide and the bottom 120, which puts the picture's middle row at 80 / 3,
  // about 26.7. Rows 22 and 31 lie on either side of it; under an even vertical mapping both would
  // be above row 40 and show green.
  EXPECT_EQ(out.at(80, 31), argb(255, 0, 0, 255));
}

TEST_F(GeometryTest, CropShowsExactlyItsRectangle) {
  const TImage in = random_picture(300, 200, 8, false);
  std::unique_ptr<TqfFilter> filter = create("Crop");
  // Runs before anything is set, so it also pins the default rectangle: 150 wide and starting at
  // the picture's top-left corner.
  const TImage top_left = run(*filter, in);
  ASSERT_EQ(top_left.width, 150);
  for (int y = 0; y < 150; y += 7)
    for (int x = 0; x < 150; x += 3)
      EXPECT_EQ(top_left.at(x, y), in.at(x, y)) << x << "," << y;

  filter->SetValue("LeftTop", PointToVariant(100, 50));
  filter->SetValue("RightBottom", PointToVariant(250, 150));
  const TImage middle = run(*filter, in);
  ASSERT_EQ(middle.width, 150);
  ASSERT_EQ(middle.height, 100);
  // Exact comparison over the whole rectangle: a crop at whole pixels has to copy values without
  // resampling, with (0, 0) taken from (100, 50).
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 150; ++x)
      EXPECT_EQ(middle.at(x, y), in.at(100 + x, 50 + y)) << x << "," << y;

  // Beyond the picture the output is transparent.
  filter->SetValue("LeftTop", PointToVariant(200, 100));
  filter->SetValue("RightBottom", PointToVariant(400, 300));
  const TImage beyond = run(*filter, in);
  ASSERT_EQ(beyond.width, 200);
  ASSERT_EQ(beyond.height, 200);
  for (int y = 0; y < 200; y += 3)
    for (int x = 0; x < 200; x += 3) {
      // The picture ends at 300 x 200, so just the upper-left 100 x 100 of the output has a source
      // pixel. The test comes first in the expression below, which keeps the lookup within the
      // input.
      const bool inside = 200 + x < 300 && 100 + y < 200;
      EXPECT_EQ(beyond.at(x, y), inside ? in.at(200 + x, 100 + y) : 0u) << x << "," << y;
    }
}
