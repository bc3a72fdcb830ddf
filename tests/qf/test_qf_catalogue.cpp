// The whole filter catalogue on the CPU device: what the golden description of the tools
// cannot see. Every registered filter is described by its row under its own name, an instance
// runs the row's passes with the row's texture and border, every pass compiles, every parameter
// starts at its default, and values out of bounds are clamped to them. Names, classes,
// descriptions and parameter rows themselves are checked once, against
// tests/fixtures/describe.json (QfapplyDescribe in the tools' tests).
#include <gtest/gtest.h>

#include <cctype>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "qf/arb/qf_arb_program_p.h"
#include "qf/qf_shader_cpu.h"
#include "qf_cat_test_support.h"

namespace {

// Whether a program text names SIN, COS or SCS as a word.
bool uses_trigonometry(const std::string& text) {
  std::string word;
  for (const char c : text + ' ') {
    if (std::isalnum(static_cast<unsigned char>(c)) || c == '_') {
      word += c;
      continue;
    }
    if (word == "SIN" || word == "COS" || word == "SCS") return true;
    word.clear();
  }
  return false;
}

class CatalogueRowsTest : public CatalogueTest {};

// Every registered filter, category by category in registry order.
std::vector<TqfCatalogueFilter> catalogue() {
  std::vector<TqfCatalogueFilter> out;
  for (const TqfFilterCategory& category : GetFilterCatalogue())
    out.insert(out.end(), category.Filters.begin(), category.Filters.end());
  return out;
}

}  // namespace

TEST_F(CatalogueRowsTest, EveryFilterRunsItsRowOnTheDevice) {
  size_t filters = 0;
  for (const TqfCatalogueFilter& entry : catalogue()) {
    SCOPED_TRACE(entry.Name);
    ++filters;
    const TqfFilterClass* cls = entry.Class;
    // Its own name finds it: no earlier filter takes the name.
    EXPECT_EQ(FindFilterClass(entry.Name), cls);
    const auto* row = dynamic_cast<const TqfFilterRow*>(cls);
    ASSERT_NE(row, nullptr);
    TqfFilterRec rec;
    cls->FilterAttr(rec);
    for (const TqfValueRec& v : rec.Values) {
      SCOPED_TRACE(v.Name);
      EXPECT_EQ(v.Value.VarType(), v.Default.VarType());
      EXPECT_TRUE(v.Value == v.Default) << v.Value.AsString();
    }

    std::unique_ptr<TqfFilter> filter(cls->Create());
    auto* shader = dynamic_cast<TqfShaderFilter*>(filter.get());
    ASSERT_NE(shader, nullptr);
    EXPECT_EQ(shader->PassCount, static_cast<int>(row->Passes().size()));
    EXPECT_EQ(shader->TextureName, row->TextureName());
    EXPECT_EQ(shader->PaddedInput, row->PaddedInput());
    for (int pass = 1; pass <= shader->PassCount; ++pass) {
      std::string error;
      EXPECT_NE(ArbCompile(row->Passes()[static_cast<size_t>(pass - 1)].ARBCode, error), nullptr)
          << "pass " << pass << ": " << error;
      EXPECT_NE(shader->Shaders[pass], 0u)
          << "pass " << pass << ": " << ShaderDevice()->LastError();
    }
  }
  EXPECT_EQ(filters, 57u);
}

TEST_F(CatalogueRowsTest, ValuesOutOfBoundsAreClampedToThem) {
  const struct {
    const char* Filter;
    const char* Param;
    double Set;
    double Held;
  } rows[] = {
      // The Gaussian never divides by zero.
      {"GaussianBlur", "BlurAmount", 0, 0.01},
      {"GaussianBlur", "BlurAmount", 50, 10},
      {"ColorKeyAlpha", "ColorKey", 2, 1},
      // Swirl's strength accepts negative values; the clamp applies the minimum first.
      {"Swirl", "Strength", -100, -70},
      {"FadeTransition", "Progress", 250, 100},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(row.Filter) + "." + row.Param);
    std::unique_ptr<TqfFilter> filter = create(row.Filter);
    ASSERT_NE(filter, nullptr);
    filter->SetValue(row.Param, row.Set);
    EXPECT_EQ(filter->GetValue(row.Param).AsDouble(), row.Held);
  }
}

TEST_F(CatalogueRowsTest, FiltersRunFromByteTablesGiveTheEnginesPixels) {
  // The per-pixel filters run from tables made for a draw of any size, and without them: the
  // same pixels, on a picture of mixed, opaque and banded alpha.
  auto* device = dynamic_cast<TqfShaderDeviceCPU*>(ShaderDevice());
  ASSERT_NE(device, nullptr);
  const TImage input = make_picture(67, 5, [](int x, int y) {
    std::mt19937 rng(static_cast<uint32_t>(y * 67 + x));
    const int a = y == 0 ? static_cast<int>(rng() % 256) : (y == 1 ? 255 : 64 * (x / 32) + 3);
    const auto c = [&] { return static_cast<int>(rng() % static_cast<uint32_t>(a + 1)); };
    return argb(a, c(), c(), c());
  });
  int tabled = 0;
  for (const TqfCatalogueFilter& entry : catalogue()) {
    SCOPED_TRACE(entry.Name);
    std::unique_ptr<TqfFilter> filter(entry.Class->Create());
    const auto* row = dynamic_cast<const TqfFilterRow*>(entry.Class);
    ASSERT_NE(row, nullptr);
    std::string error;
    bool per_pixel = false;
    for (const TqfProgramPair& pass : row->Passes())
      per_pixel |= ArbCompile(pass.ARBCode, error)->PixelForm.Kind != TArbPixelKind::Engine;
    if (!per_pixel) continue;
    ++tabled;
    device->SetTablePixels(std::numeric_limits<int64_t>::max());
    const TImage expected = run(*filter, input, &input);
    device->SetTablePixels(0);
    filter->Modified = true;
    EXPECT_EQ(run(*filter, input, &input).pixels, expected.pixels);
  }
  device->SetTablePixels(TqfShaderDeviceCPU::kDefaultTablePixels);
  EXPECT_GE(tabled, 4);  // at least Invert, Contrast, Fill and FillRGB
}

TEST_F(CatalogueRowsTest, EveryFilterStaysWithinOneLevelOfTheReferenceOnAnyThreadCount) {
  // The CPU device's contract: within 1 level of the reference interpreter on every channel
  // (exact where no specialised kernel runs, which the engine's own suites check), and the same
  // bytes whatever the thread count, for every filter with its numeric parameters at their
  // minimum, a value between and their maximum. Widths leave partial vectors and edge columns.
  auto* device = dynamic_cast<TqfShaderDeviceCPU*>(ShaderDevice());
  ASSERT_NE(device, nullptr);
  device->SetOneThreadWork(0);
  const TImage input = make_picture(97, 41, [](int x, int y) {
    std::mt19937 rng(static_cast<uint32_t>(y * 97 + x));
    const int a = x % 7 == 0 ? static_cast<int>(rng() % 256) : 255;
    const auto c = [&] { return static_cast<int>(rng() % static_cast<uint32_t>(a + 1)); };
    return argb(a, c(), c(), c());
  });
  const TImage target = make_picture(
      97, 41, [](int x, int y) { return argb(255, (x * 5) & 255, (y * 9) & 255, (x * y) & 255); });
  int tap_sums = 0;
  for (const TqfCatalogueFilter& entry : catalogue()) {
    std::unique_ptr<TqfFilter> filter(entry.Class->Create());
    auto* shaded = dynamic_cast<TqfShaderFilter*>(filter.get());
    ASSERT_NE(shaded, nullptr);
    int kernels = 0;
    for (TqfShaderHandle h : shaded->Shaders)
      kernels += h != 0 && !device->Program(h)->Plan.TapSum.Taps.empty();
    tap_sums += kernels;
    // The engine's sine and cosine (SIN, COS, SCS) are not the reference's correctly rounded
    // ones: an ulp in a swirl's angle can move a coordinate across a 1/256 texel step, 1 level
    // on noise. Everything else is exact where no kernel runs.
    bool trigonometry = false;
    for (const TqfProgramPair& pass : dynamic_cast<const TqfFilterRow&>(*entry.Class).Passes())
      trigonometry |= uses_trigonometry(pass.ARBCode);
    const int tolerance = kernels || trigonometry ? 1 : 0;
    TqfFilterRec rec;
    entry.Class->FilterAttr(rec);
    for (const double at : {0.0, 0.37, 1.0}) {
      SCOPED_TRACE(std::string(entry.Name) + " at " + std::to_string(at));
      for (const TqfValueRec& v : rec.Values)
        if (v.ValueType == qvFloat)
          filter->SetValue(v.Name, v.Min.AsDouble() + at * (v.Max.AsDouble() - v.Min.AsDouble()));
      device->SetReferencePath(true);
      filter->Modified = true;
      const TImage expected = run(*filter, input, &target);
      device->SetReferencePath(false);
      std::vector<uint32_t> first;
      for (int threads : {1, 2, 3}) {
        device->SetThreadCount(threads);
        filter->Modified = true;
        const TImage actual = run(*filter, input, &target);
        EXPECT_LE(MaxChannelDifference(actual.pixels, expected.pixels), tolerance)
            << threads << " threads";
        if (first.empty()) first = actual.pixels;
        EXPECT_EQ(actual.pixels, first) << threads << " threads";
      }
    }
  }
  device->SetThreadCount(0);
  device->SetOneThreadWork(TqfShaderDeviceCPU::kDefaultOneThreadWork);
  EXPECT_GE(tap_sums, 3);  // both Gaussian passes and the directional blur at least
}
