// Cross-check of shader devices pixel by pixel: the harness itself, the GL device against
// itself on generated programs, and the CPU device against the GL device when both exist.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>
#include <vector>

#include "qf/qf_shader.h"
#include "qf/qf_shader_cpu.h"
#include "qf/qf_shader_gl.h"
#include "qf/qf_startup.h"
#include "qf_crosscheck.h"

namespace {

// Small and odd-sized, so rows are not multiples of any vector width.
constexpr int kWidth = 37;
constexpr int kHeight = 23;
constexpr unsigned kSeed = 20261215;
// 8-bit results of two correct devices differ by rounding and the CPU device's 8-bit bilinear
// weights only.
constexpr int kTolerance = 2;

TqfCrossCheckJob program(const char* body) {
  TqfCrossCheckJob job;
  job.Passes.push_back(std::string("!!ARBfp1.0\nATTRIB tc = fragment.texcoord[0];\n"
                                   "PARAM k0 = program.local[0];\nPARAM k1 = program.local[1];\n"
                                   "TEMP a, b, c;\n") +
                       body + "END\n");
  job.Constants[0] = {0.25f, -0.5f, 0.75f, 1.0f};
  job.Constants[1] = {0.1f, 0.9f, -0.3f, 0.6f};
  return job;
}

// One hand-written case per area of the language; a failing random program becomes one more.
std::vector<TqfCrossCheckJob> fixed_jobs() {
  std::vector<TqfCrossCheckJob> jobs = {
      program("TEX result.color, tc, texture[0], 2D;\n"),
      program("MOV result.color, tc;\n"),
      program("TEX a, tc, texture[0], 2D;\nTEX b, tc, texture[1], 2D;\n"
              "LRP result.color, k1.y, a, b;\n"),
      program("MAD a, tc.yxyx, 2.5, -0.75;\nTEX result.color, a, texture[0], 2D;\n"),
      program("TEX a, tc, texture[0], 2D;\nDP3 b.x, a, k0;\nDP4 b.y, a, k1;\nDPH b.z, a, k0;\n"
              "MOV b.w, 1;\nMAD_SAT result.color, b, 0.5, 0.5;\n"),
      program("TEX a, tc, texture[0], 2D;\nSIN b.x, a.x;\nCOS b.y, a.y;\nEX2 b.z, -a.z;\n"
              "LG2 c.x, k1.y;\nMUL b.w, c.x, -0.5;\nMOV_SAT result.color, b;\n"),
      program("TEX a, tc, texture[1], 2D;\nADD c, a, 0.5;\nRCP b.x, c.x;\nRSQ b.y, c.y;\n"
              "POW b.z, c.z, k1.y;\nSCS c.xy, a.w;\nMOV b.w, c.y;\n"
              "MUL_SAT result.color, b, 0.5;\n"),
      program("SUB c, tc, {0.4865, 0.5217, 0.5, 0.5};\nTEX a, tc, texture[0], 2D;\n"
              "TEX b, tc, texture[1], 2D;\nCMP result.color.xy, c.xyxy, a, b;\n"
              "SLT result.color.z, c.x, 0;\nSGE result.color.w, c.y, 0;\n"),
      program("SUB c, tc, {0.2973, 0.6087, 0, 0};\nKIL c.xyzz;\n"
              "TEX result.color, tc, texture[0], 2D;\n"),
      program("TEX a, tc, texture[0], 2D;\nSWZ b, a, -y,1,x,0;\nXPD c.xyz, a, k0;\n"
              "MOV c.w, b.y;\nADD_SAT result.color, b, c;\n"),
      program("TEX a, tc, texture[0], 2D;\nMIN b, a, k1.wzyx;\nMAX c, -a, -k0;\nABS c, c;\n"
              "FLR a.x, 1.5;\nFRC a.y, 1.25;\nMOV a.zw, b;\nDST b, c, a;\n"
              "MUL_SAT result.color, b, a;\n"),
      program("MOV a, {0.5, 0.5, 0.5, 1.0};\nMOV a.w, 0.0;\nTXP result.color, {0.25, 0.5, 0, 0.5},"
              " texture[0], 2D;\nTXB result.color.w, tc, texture[1], 2D;\n"),
  };
  // Two passes, and padded input.
  TqfCrossCheckJob two_pass = program("TEX a, tc, texture[0], 2D;\nMUL result.color, a, 0.7;\n");
  two_pass.Passes.push_back(two_pass.Passes[0]);
  jobs.push_back(two_pass);
  TqfCrossCheckJob padded = program(
      "ADD a, tc, {0.01, -0.02, 0, 0};\n"
      "TEX result.color, a, texture[0], 2D;\n");
  padded.Padded = true;
  jobs.push_back(padded);
  return jobs;
}

std::vector<TqfCrossCheckJob> random_jobs(int count) {
  std::mt19937 rng(kSeed);
  std::vector<TqfCrossCheckJob> jobs;
  for (int i = 0; i < count; ++i)
    jobs.push_back(RandomArbProgram(rng, kWidth, kHeight));
  return jobs;
}

// Where two correct devices may still differ by more than rounding: pixels whose program
// compares a value against a hard threshold, or amplifies it greatly, while the value lies
// within rounding of the threshold on these pictures. Each is named by filter, Progress (-1:
// the filter has none) and position, with its reason; y = -1 names a whole column.
struct ThresholdPixels {
  const char* filter;
  int progress;
  std::vector<std::array<int, 2>> pixels;
  const char* reason;
};
const ThresholdPixels kThresholdPixels[] = {
    {"Toon",
     -1,
     {{13, 3}, {15, 3}, {7, 5}, {19, 5}, {4, 9}, {10, 9}, {23, 9}, {14, 13}, {28, 13}},
     "the un-premultiplied colour times the level count lands on a whole number, where the "
     "posterising floor steps by a level"},
    {"PaperSketch",
     -1,
     {{31, -1}},
     "the red Laplacian of the smooth picture crosses zero along this column, and its sign "
     "chooses white or the luminance"},
};

bool is_threshold_pixel(const std::string& filter, int progress, int x, int y) {
  for (const ThresholdPixels& t : kThresholdPixels)
    if (filter == t.filter && progress == t.progress)
      for (const auto& p : t.pixels)
        if (p[0] == x && (p[1] == y || p[1] == -1)) return true;
  return false;
}

class CrossCheckTest : public ::testing::Test {
 protected:
  // Both devices, the built-in resources and every filter unit, as the system starts them.
  void SetUp() override {
    qfStartup();
    FillCrossCheckPicture(input_, 1);
    FillCrossCheckPicture(target_, 2);
  }
  void TearDown() override { qfShutdown(); }

  void expect_agreement(std::string_view a, std::string_view b,
                        const std::vector<TqfCrossCheckJob>& jobs, int tolerance) {
    const std::vector<TqfCrossCheckResult> results = CrossCheck(a, b, jobs, input_, target_);
    ASSERT_EQ(results.size(), jobs.size());
    for (size_t i = 0; i < jobs.size(); ++i) {
      SCOPED_TRACE(testing::Message() << "job " << i << ":\n" << jobs[i].Describe());
      EXPECT_EQ(results[i].Error, "");
      EXPECT_LE(results[i].Diff.MaxDiff, tolerance) << results[i].Diff.Describe();
    }
  }

  TestPicture input_{kWidth, kHeight};
  TestPicture target_{kWidth, kHeight};
};

}  // namespace

TEST(CrossCheckHarness, ReportsTheWorstChannelAndWhere) {
  std::vector<uint32_t> a(12, 0x80808080u), b = a;
  b[5] = 0x80808380u;   // green +3 at (1, 1)
  b[10] = 0x7F808080u;  // alpha -1 at (2, 2)
  const TqfPixelDiff diff = ComparePixels(a, b, 4);
  EXPECT_EQ(diff.MaxDiff, 3);
  EXPECT_EQ(diff.X, 1);
  EXPECT_EQ(diff.Y, 1);
  EXPECT_EQ(diff.Channel, 1);
  EXPECT_EQ(diff.Differing, 2u);
  EXPECT_EQ(diff.Beyond(2), 1u);
  EXPECT_EQ(diff.PixelMax[10], 1);
  EXPECT_EQ(ComparePixels(a, a, 4).Describe(), "identical");
  EXPECT_EQ(ComparePixels(a, std::vector<uint32_t>(3), 4).MaxDiff, 255);
}

TEST(CrossCheckHarness, GeneratorIsRepeatableAndVaried) {
  std::mt19937 first(kSeed), second(kSeed);
  const TqfCrossCheckJob a = RandomArbProgram(first, kWidth, kHeight);
  EXPECT_EQ(a.Passes, RandomArbProgram(second, kWidth, kHeight).Passes);
  EXPECT_NE(a.Passes, RandomArbProgram(first, kWidth, kHeight).Passes);
  EXPECT_EQ(a.Passes.at(0).rfind("!!ARBfp1.0\n", 0), 0u);
}

// Every generated program is valid ARB text (the driver accepts it) and a device repeats its
// own results exactly: the harness and generator work before a second device exists.
TEST_F(CrossCheckTest, GLAcceptsGeneratedProgramsAndRepeatsItself) {
  if (!FindShaderDeviceClass("gl")) GTEST_SKIP() << "no GL device here";
  std::vector<TqfCrossCheckJob> jobs = fixed_jobs();
  for (TqfCrossCheckJob& job : random_jobs(60))
    jobs.push_back(std::move(job));
  expect_agreement("gl", "gl", jobs, 0);
}

// The CPU device against the GL device on the hand-written and generated programs.
TEST_F(CrossCheckTest, CPUMatchesGL) {
  if (!FindShaderDeviceClass("cpu") || !FindShaderDeviceClass("gl"))
    GTEST_SKIP() << "needs both a \"cpu\" and a \"gl\" device class";
  std::vector<TqfCrossCheckJob> jobs = fixed_jobs();
  for (TqfCrossCheckJob& job : random_jobs(300))
    jobs.push_back(std::move(job));
  expect_agreement("cpu", "gl", jobs, kTolerance);
}

// Every registered filter at Progress 0, 30, 50 and 100 (filters without a Progress once, at
// their defaults): both devices agree within the tolerance everywhere but on named threshold
// pixels.
TEST_F(CrossCheckTest, EveryFilterAgreesAtEveryProgress) {
  if (!FindShaderDeviceClass("cpu") || !FindShaderDeviceClass("gl"))
    GTEST_SKIP() << "needs both a \"cpu\" and a \"gl\" device class";
  std::vector<TqfCrossCheckJob> jobs;
  std::vector<int> progress_of;
  size_t filter_count = 0;
  for (const TqfFilterCategory& category : GetFilterCatalogue()) {
    for (const TqfCatalogueFilter& entry : category.Filters) {
      ++filter_count;
      const std::unique_ptr<TqfFilter> filter(entry.Class->Create());
      const bool has_progress =
          std::any_of(filter->Values.begin(), filter->Values.end(),
                      [](const TqfValueRec& v) { return v.Name == "Progress"; });
      for (int progress : has_progress ? std::vector<int>{0, 30, 50, 100} : std::vector<int>{-1}) {
        TqfCrossCheckJob job;
        job.Filter = entry.Name;
        if (progress >= 0) job.Params = {{"Progress", TVariant(progress)}};
        // Its default centre lies some five widths of this small picture away, where the bands'
        // slope times the strength moves the sample by about a pixel per ulp of the radius:
        // devices whose RSQ rounds apart could not agree there. Inside the picture they do.
        if (entry.Name == std::string("BandedSwirl"))
          job.Params = {{"Center", PointToVariant(kWidth / 3, kHeight / 2)}};
        jobs.push_back(job);
        progress_of.push_back(progress);
      }
    }
  }
  EXPECT_EQ(filter_count, 57u);
  const std::vector<TqfCrossCheckResult> results = CrossCheck("cpu", "gl", jobs, input_, target_);
  ASSERT_EQ(results.size(), jobs.size());
  for (size_t i = 0; i < jobs.size(); ++i) {
    SCOPED_TRACE(testing::Message() << jobs[i].Filter << " at Progress " << progress_of[i]);
    EXPECT_EQ(results[i].Error, "");
    const TqfPixelDiff& diff = results[i].Diff;
    size_t beyond = 0;
    for (size_t p = 0; p < diff.PixelMax.size(); ++p) {
      if (diff.PixelMax[p] <= kTolerance) continue;
      const int x = static_cast<int>(p % kWidth), y = static_cast<int>(p / kWidth);
      if (is_threshold_pixel(jobs[i].Filter, progress_of[i], x, y)) continue;
      ++beyond;
      ADD_FAILURE() << "pixel (" << x << ", " << y << ") differs by " << int{diff.PixelMax[p]}
                    << " levels; " << diff.Describe();
    }
    EXPECT_EQ(beyond, 0u);
  }
}
