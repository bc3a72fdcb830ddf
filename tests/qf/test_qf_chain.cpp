// Chains of filters on the CPU device: the same pictures as the filters run one by one,
// translucent pixels that keep their colour step after step, errors that name their step, and
// result pictures kept from run to run.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "qf/qf_chain.h"
#include "qf_test_support.h"

namespace {

uint32_t argb(int a, int r, int g, int b) {
  return static_cast<uint32_t>(a) << 24 | static_cast<uint32_t>(r) << 16 |
         static_cast<uint32_t>(g) << 8 | static_cast<uint32_t>(b);
}

// A premultiplied picture with translucent and opaque pixels of many colours.
std::unique_ptr<TestPicture> gradient(int width, int height) {
  auto picture = std::make_unique<TestPicture>(width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const int a = 16 + (x * 239) / (width - 1);
      const auto premultiplied = [a](int c) { return (c * a + 127) / 255; };
      picture->pixels[static_cast<size_t>(y * width + x)] =
          argb(a, premultiplied((x * 7 + y * 3) % 256), premultiplied((y * 11) % 256),
               premultiplied(200 - (x + y) % 200));
    }
  return picture;
}

struct Step {
  const char* Filter;
  std::vector<std::pair<const char*, TVariant>> Values;
};

class ChainTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterAdapter(&adapter);
    StartLibraryOnCPU();
  }
  void TearDown() override { qfShutdown(); }

  static std::unique_ptr<TqfChainFilter> chain_of(const std::vector<Step>& steps) {
    auto chain = std::make_unique<TqfChainFilter>();
    for (const Step& step : steps) {
      TqfFilter& filter = chain->AddStep(*FindFilterClass(step.Filter));
      for (const auto& [name, value] : step.Values)
        filter.SetValue(name, value);
    }
    return chain;
  }

  static std::vector<uint32_t> run(TqfChainFilter& chain, TestPicture& input) {
    chain.SetBitmap("Input", &input);
    auto* out = dynamic_cast<TestPicture*>(chain.GetBitmap("Output"));
    EXPECT_NE(out, nullptr);
    return out ? out->pixels : std::vector<uint32_t>{};
  }

  TestPictureAdapter adapter;
};

}  // namespace

TEST_F(ChainTest, GivesWhatTheFiltersGiveOneAfterAnother) {
  const std::vector<Step> steps = {
      {"GaussianBlur", {{"BlurAmount", TVariant(2.0)}}},
      {"HueAdjust", {{"Hue", TVariant(0.3)}}},
      {"Swirl", {{"Strength", TVariant(30.0)}, {"Center", PointToVariant(20, 12)}}},
      {"Crop", {{"LeftTop", PointToVariant(3, 2)}, {"RightBottom", PointToVariant(30, 20)}}},
  };
  const std::unique_ptr<TestPicture> input_ = gradient(40, 24);
  TestPicture& input = *input_;
  std::unique_ptr<TqfChainFilter> chain = chain_of(steps);
  const std::vector<uint32_t> chained = run(*chain, input);

  // The same steps by hand, each reading the previous filter's premultiplied output.
  TObject* picture = &input;
  std::vector<std::unique_ptr<TqfFilter>> filters;
  for (const Step& step : steps) {
    filters.push_back(CreateFilterByName(step.Filter));
    for (const auto& [name, value] : step.Values)
      filters.back()->SetValue(name, value);
    filters.back()->SetBitmap("Input", picture);
    picture = filters.back()->GetBitmap("Output");
  }
  ASSERT_NE(picture, nullptr);
  EXPECT_EQ(GetImageWidth(chain->Output), 27);
  EXPECT_EQ(GetImageHeight(chain->Output), 18);
  EXPECT_EQ(chained, static_cast<TestPicture*>(picture)->pixels);
}

// Steps hand their pictures on premultiplied: no step divides and multiplies by alpha again, so
// translucent pixels do not lose a level at every step.
TEST_F(ChainTest, TranslucentPixelsDoNotDarkenStepAfterStep) {
  const std::unique_ptr<TestPicture> input_ = gradient(64, 4);
  TestPicture& input = *input_;
  // Inverting twice gives every pixel back exactly, however many times it is done.
  std::vector<Step> inverts(12, Step{"Invert", {}});
  std::unique_ptr<TqfChainFilter> chain = chain_of(inverts);
  EXPECT_EQ(run(*chain, input), input.pixels);

  // A colour adjustment that changes nothing stays within a level of the input after many
  // steps, on the faintest pixels too.
  std::vector<Step> neutral(10, Step{"Contrast", {{"Contrast", TVariant(1.0)}}});
  chain = chain_of(neutral);
  EXPECT_LE(MaxChannelDifference(run(*chain, input), input.pixels), 1);
}

TEST_F(ChainTest, AFailedStepIsNamedAndLeavesNoResult) {
  const std::unique_ptr<TestPicture> input_ = gradient(16, 8);
  TestPicture& input = *input_;
  std::unique_ptr<TqfChainFilter> chain = chain_of(
      {{"Invert", {}},
       {"Crop", {{"LeftTop", PointToVariant(10, 6)}, {"RightBottom", PointToVariant(2, 2)}}},
       {"Invert", {}}});
  std::vector<size_t> checked;
  chain->CheckStep = [&](size_t index, TqfFilter&) { checked.push_back(index); };
  chain->SetBitmap("Input", &input);
  try {
    chain->Apply();
    FAIL() << "an empty crop went through";
  } catch (const EqfChainError& e) {
    EXPECT_EQ(e.Step, 1u);
    EXPECT_EQ(std::string(e.what()).rfind("steps[1] (Crop): ", 0), 0u) << e.what();
  }
  EXPECT_EQ(chain->Output, nullptr);
  EXPECT_TRUE(chain->Modified);
  EXPECT_EQ(checked, (std::vector<size_t>{0, 1}));

  // Put right, the same chain runs, and gives the inverted inverse: the crop.
  chain->Step(1).SetValue("LeftTop", PointToVariant(2, 2));
  chain->Step(1).SetValue("RightBottom", PointToVariant(10, 6));
  const std::vector<uint32_t> out = run(*chain, input);
  ASSERT_EQ(out.size(), 8u * 4u);
  EXPECT_EQ(out[0], input.pixels[2 * 16 + 2]);
}

// Steps before the last write into two pictures by turns, the same two in every run, and the
// result stays the same picture: a chain of any length holds three besides its input.
TEST_F(ChainTest, ReusesItsPicturesWithinAndBetweenRuns) {
  const std::unique_ptr<TestPicture> first = gradient(32, 8);
  const std::unique_ptr<TestPicture> second = gradient(32, 8);
  std::unique_ptr<TqfChainFilter> chain = chain_of(
      {{"Invert", {}}, {"Monochrome", {}}, {"Invert", {}}, {"Monochrome", {}}, {"Invert", {}}});
  std::vector<const TObject*> handed_on;  // what each step after the first was given
  chain->CheckStep = [&](size_t index, TqfFilter& step) {
    if (index > 0) handed_on.push_back(step.Input);
  };
  const std::vector<uint32_t> once = run(*chain, *first);
  const TObject* result = chain->Output;
  ASSERT_EQ(handed_on.size(), 4u);
  EXPECT_NE(handed_on[0], handed_on[1]);
  EXPECT_EQ(handed_on[2], handed_on[0]);
  EXPECT_EQ(handed_on[3], handed_on[1]);
  const std::vector<const TObject*> first_run = handed_on;

  handed_on.clear();
  EXPECT_EQ(run(*chain, *second), once);
  EXPECT_EQ(handed_on, first_run);
  EXPECT_EQ(chain->Output, result);
}

TEST_F(ChainTest, NoStepsGiveACopyOfTheInput) {
  const std::unique_ptr<TestPicture> input_ = gradient(5, 3);
  TestPicture& input = *input_;
  TqfChainFilter chain;
  EXPECT_EQ(run(chain, input), input.pixels);
  EXPECT_NE(chain.Output, &input);
}
