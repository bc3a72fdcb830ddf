// The row copy (a fetch on texel centres at an integer offset, as it stands or masked by tests
// of its own coordinates, drawn as copies of texture rows): which programs and draws take it,
// and that it gives the reference interpreter's bytes exactly, on every thread count and
// instruction set, where it runs and where it hands the draw back to the steps.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "qf/arb/qf_arb.h"
#include "qf/arb/qf_arb_program_p.h"
#include "qf/arb/qf_arb_row_copy_p.h"
#include "qf/qf_cat_geometry.h"
#include "qf/qf_filter_rows.h"
#include "qf_arb_test_support.h"
#include "qf_cpu_device_test.h"

namespace {

constexpr const char* kCopy =
    "!!ARBfp1.0\nTEX result.color, fragment.texcoord, texture[0], 2D;\nEND\n";
// a * texcoord + b, then the fetch: a window of the texture.
constexpr const char* kWindow =
    "!!ARBfp1.0\nTEMP p;\nMAD p, fragment.texcoord, program.local[0], program.local[1];\n"
    "TEX result.color, p, texture[0], 2D;\nEND\n";
// The same, times "inside [0, 1]" on both axes, as a crop writes it.
constexpr const char* kMasked =
    "!!ARBfp1.0\nTEMP p, c, m;\nMAD p, fragment.texcoord, program.local[0], program.local[1];\n"
    "TEX c, p, texture[0], 2D;\nSGE m.xy, p, 0;\nSGE m.zw, 1, p.xyxy;\nMUL m.xy, m, m.zwzw;\n"
    "MUL m.x, m.x, m.y;\nMUL result.color, c, m.x;\nEND\n";
// A mask on the fetch's own coordinate that is 0 on the top half.
constexpr const char* kHalfMask =
    "!!ARBfp1.0\nTEMP c, m;\nTEX c, fragment.texcoord, texture[0], 2D;\n"
    "SGE m.x, fragment.texcoord.y, 0.5;\nMUL result.color, c, m.x;\nEND\n";
// A mask that reads the pixel's position, not the coordinates of the fetch.
constexpr const char* kOtherMask =
    "!!ARBfp1.0\nTEMP c, m;\nTEX c, fragment.texcoord, texture[0], 2D;\n"
    "SGE m.x, fragment.position.y, 0;\nMUL result.color, c, m.x;\nEND\n";
// Something besides the fetch.
constexpr const char* kScaled =
    "!!ARBfp1.0\nTEMP c;\nTEX c, fragment.texcoord, texture[0], 2D;\n"
    "MUL result.color, c, 0.5;\nEND\n";

TEST(ArbRowCopy, TakesOnlyDrawsThatLandOnTexelsAndMatchesTheReference) {
  // Texture 48 x 36; the window's locals in texels: a = output size / 48 or 36 (times a stretch),
  // b = left-top / size.
  constexpr int kTw = 48, kTh = 36;
  const struct {
    const char* Name;
    const char* Text;
    int W, H;
    float Left, Top, Stretch;
    bool Planned, Copied;
  } kCases[] = {
      {"copy", kCopy, kTw, kTh, 0, 0, 1, true, true},
      {"window", kWindow, 20, 11, 7, 5, 1, true, true},
      {"window at the far corner", kWindow, 20, 11, 28, 25, 1, true, true},
      {"window across the right edge (repeats)", kWindow, 20, 11, 30, 5, 1, true, false},
      {"window half a texel off", kWindow, 20, 11, 7.5f, 5, 1, true, false},
      {"window stretched twice", kWindow, 20, 11, 0, 0, 0.5f, true, false},
      {"masked inside", kMasked, 20, 11, 7, 5, 1, true, true},
      {"masked at the edge", kMasked, 20, 11, 28, 25, 1, true, true},
      {"masked across the bottom", kMasked, 20, 11, 7, 30, 1, true, false},
      {"masked across the left", kMasked, 20, 11, -3, 5, 1, true, false},
      {"mask 0 on some rows", kHalfMask, kTw, kTh, 0, 0, 1, true, false},
      {"mask of the position", kOtherMask, kTw, kTh, 0, 0, 1, false, false},
      {"scaled", kScaled, kTw, kTh, 0, 0, 1, false, false},
  };
  std::mt19937 rng(20261218);
  std::vector<uint32_t> texels(kTw * kTh);
  for (uint32_t& t : texels) {
    // Premultiplied: no channel above alpha.
    const uint32_t a = rng() & 0xFF;
    t = a << 24;
    for (int c = 0; c < 3; ++c)
      t |= (rng() % (a + 1)) << (8 * c);
  }
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.Name);
    std::string error;
    const TArbProgramPtr program = ArbCompile(c.Text, error);
    ASSERT_NE(program, nullptr) << error;
    EXPECT_EQ(program->Plan.RowCopy.Found, c.Planned);
    const std::vector<float> locals = {static_cast<float>(c.W) / kTw / c.Stretch,
                                       static_cast<float>(c.H) / kTh / c.Stretch,
                                       0,
                                       0,
                                       c.Left / kTw,
                                       c.Top / kTh,
                                       0,
                                       0};
    TArbTestDraw test;
    ArbSetUpTestDraw(test, *program, c.W, c.H, locals);
    test.Draw.Textures[0] = {texels.data(), kTw, kTh};
    const size_t pixels = static_cast<size_t>(c.W) * static_cast<size_t>(c.H);
    std::vector<uint32_t> expected(pixels, 0x12345678u), copied(pixels, 0x12345678u);
    test.Draw.Output = expected.data();
    ArbRunRowsReference(test.Draw, 0, c.H);
    // A range of rows that starts inside the draw, as a worker's does.
    test.Draw.Output = copied.data();
    EXPECT_EQ(ArbRowCopyRows(test.Draw, 3, c.H), c.Copied);
    if (c.Copied) {
      EXPECT_EQ(ArbRowCopyRows(test.Draw, 0, 3), true);
      EXPECT_EQ(copied, expected);
    } else {
      EXPECT_EQ(copied, std::vector<uint32_t>(pixels, 0x12345678u)) << "wrote though it refused";
    }
  }
}

class RowCopyDeviceTest : public CpuDeviceTest {
 protected:
  void TearDown() override {
    const char* wanted = std::getenv("QF_SIMD_TARGET");
    ArbPinSimdTarget(wanted ? wanted : "");
    CpuDeviceTest::TearDown();
  }
};

// Crop's corners, in input pixels of a 61 x 47 picture: inside, at the edges, across them, on
// half pixels (which round the output's size but not the offset) and beyond the picture.
const std::pair<TVariant, TVariant> kCrops[] = {
    {PointToVariant(0, 0), PointToVariant(61, 47)},
    {PointToVariant(5, 7), PointToVariant(40, 30)},
    {PointToVariant(20, 10), PointToVariant(61, 47)},
    {PointToVariant(0.5f, 1), PointToVariant(30, 21.5f)},
    {PointToVariant(40, 30), PointToVariant(90, 60)},
    {PointToVariant(10, 30), PointToVariant(40, 60)},
    {PointToVariant(3, 2), PointToVariant(4, 3)},
};

TEST_F(RowCopyDeviceTest, CropGivesTheReferenceBytesOnEveryThreadCountAndTarget) {
  TestPicture in(61, 47);
  randomize(in, 41);
  for (const auto& [left_top, right_bottom] : kCrops) {
    SCOPED_TRACE(left_top.AsString() + " " + right_bottom.AsString());
    std::unique_ptr<TqfFilter> filter(qfCropFilter.Create());
    filter->SetValue("LeftTop", left_top);
    filter->SetValue("RightBottom", right_bottom);
    expect_matches_reference(*filter, in, {1, 2, 3});
  }
  // Every instruction set the engine is compiled for and this processor runs gives the bytes
  // the first gives (the copy itself is the same code on all; the draws it hands back are not).
  const char* const kTargets[] = {"AVX3_DL", "AVX3", "AVX2", "SSE4", "SSSE3", "EMU128", "SCALAR"};
  std::vector<std::vector<uint32_t>> first(std::size(kCrops));
  for (const char* target : kTargets) {
    if (ArbPinSimdTarget(target) == TArbSimdPin::Missing) continue;
    for (size_t k = 0; k < std::size(kCrops); ++k) {
      SCOPED_TRACE(std::string(target) + " crop " + std::to_string(k));
      std::unique_ptr<TqfFilter> filter(qfCropFilter.Create());
      filter->SetValue("LeftTop", kCrops[k].first);
      filter->SetValue("RightBottom", kCrops[k].second);
      const std::vector<uint32_t> out = run(*filter, in).pixels;
      if (first[k].empty())
        first[k] = out;
      else
        EXPECT_EQ(out, first[k]);
    }
  }
}

}  // namespace
