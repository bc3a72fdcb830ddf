// The shader filter base: Apply's sequence and guard, output sizing, the default constant
// upload, chaining through InputFilter, and behaviour without a device; the device registry's
// choice of the default device, made when it is first asked for, and its probes.
#include <gtest/gtest.h>

#include <array>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "qf/qf_shader.h"
#include "qf_test_support.h"

namespace {

// Records what the pipeline asks of a device; draws nothing.
class RecordingDevice : public TqfShaderDevice {
 public:
  using TqfShaderDevice::TqfShaderDevice;
  void Process(TqfShaderFilter* filter, TObject* input, const TqfAdapter*, TObject* target,
               TObject* output) override {
    ++processed;
    last_input = input;
    last_target = target;
    last_output = output;
    if (fail) throw std::runtime_error("device failure");
    for (int pass = 1; pass <= filter->PassCount; ++pass) {
      filter->Pass = pass;
      filter->PreparePass(*this);
    }
  }
  TqfShaderHandle CreateShader(const TqfProgramPair& program) override {
    return program.ARBCode ? ++next_handle : 0;
  }
  void FreeShader(TqfShaderHandle handle) override { ++freed[handle]; }
  void SetShader(TqfShaderHandle handle) override { current = handle; }
  void SetShaderConstant(int index, float x, float y, float z, float w) override {
    constants[index] = {x, y, z, w};
  }
  const char* DeviceName() const override { return "recording"; }

  int processed = 0;
  bool fail = false;
  TObject* last_input = nullptr;
  TObject* last_target = nullptr;
  TObject* last_output = nullptr;
  TqfShaderHandle next_handle = 0;
  TqfShaderHandle current = 0;
  std::map<TqfShaderHandle, int> freed;
  std::map<int, std::array<float, 4>> constants;
};

RecordingDevice* g_recorder = nullptr;
const TqfShaderDeviceClass kRecordingClass{
    "recording", 0, [](int w, int h) {
      auto device = std::make_unique<RecordingDevice>(w, h);
      g_recorder = device.get();
      return std::unique_ptr<TqfShaderDevice>(std::move(device));
    }};

// Parameters: Angle (float), Amount (float), Amount2 (float), Center (point), Color (colour),
// Target (object); two passes.
class TwoPassFilter : public TqfShaderFilter {
 public:
  TwoPassFilter() : TqfShaderFilter(ClassInfo) {
    CreatePasses({{"!!ARBfp1.0 pass1"}, {"!!ARBfp1.0 pass2"}});
  }
  static void Attr(TqfFilterRec& rec) {
    rec = MakeFilterRec(
        "TwoPass", "",
        {MakeValueRec("Angle", "", qvFloat, 0, 0, 360),
         MakeValueRec("Amount", "", qvFloat, 1, 0, 10),
         MakeValueRec("Amount2", "", qvFloat, TVariant::Currency(2.5), 0, 10),
         MakeValueRec("Center", "", qvPoint, PointToVariant(150, 150), TVariant(), TVariant()),
         MakeValueRec("Color", "", qvColor, TVariant::LongWord(0xFF203040u), 0, 0),
         MakeValueRec("Target", "", qvObject, TVariant(), TVariant(), TVariant())});
  }
  static const TqfClassOf<TwoPassFilter> ClassInfo;
};
const TqfClassOf<TwoPassFilter> TwoPassFilter::ClassInfo{"TwoPassFilter"};

class ShaderFilterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterAdapter(&adapter);
    RegisterShaderDeviceClass(&kRecordingClass);
    qfShaderInitialize();
  }
  void TearDown() override {
    qfShaderFinalize();
    UnregisterShaderDeviceClass(&kRecordingClass);
    qfCoreFinalize();
  }
  TestPictureAdapter adapter;
};

}  // namespace

TEST_F(ShaderFilterTest, DeviceStartsAt512AndShadersArePerPass) {
  // The device is made when first asked for, which sets g_recorder.
  TqfShaderDevice* device = ShaderDevice();
  ASSERT_EQ(device, g_recorder);
  EXPECT_EQ(ShaderDevice()->Width, 512);
  EXPECT_EQ(ShaderDevice()->Height, 512);
  {
    TwoPassFilter filter;
    EXPECT_EQ(filter.PassCount, 2);
    EXPECT_EQ(filter.Shaders[1], 1u);
    EXPECT_EQ(filter.Shaders[2], 2u);
  }
  EXPECT_EQ(g_recorder->freed, (std::map<TqfShaderHandle, int>{{1, 1}, {2, 1}}));
}

TEST_F(ShaderFilterTest, DefaultUploadFollowsParameterPositions) {
  TwoPassFilter filter;
  TestPicture in(300, 600), target(4, 4);
  filter.SetBitmap("Input", &in);
  filter.SetBitmap("Target", &target);
  filter.SetValue("Amount2", 7);
  ASSERT_NE(filter.GetBitmap("Output"), nullptr);
  const auto& c = g_recorder->constants;
  EXPECT_EQ(c.at(0), (std::array<float, 4>{0, 0, 0, 0}));
  EXPECT_EQ(c.at(1), (std::array<float, 4>{1, 0, 0, 0}));
  EXPECT_EQ(c.at(2), (std::array<float, 4>{7, 0, 0, 0}));
  EXPECT_EQ(c.at(3), (std::array<float, 4>{0.5f, 0.25f, 0, 0}));
  EXPECT_EQ(c.at(4), (std::array<float, 4>{32 / 255.0f, 48 / 255.0f, 64 / 255.0f, 1}));
  // Target, Input and Output occupy positions 5 to 7 but no register.
  EXPECT_EQ(c.count(5) + c.count(6) + c.count(7), 0u);
  EXPECT_EQ(g_recorder->current, filter.Shaders[2]);
  EXPECT_EQ(g_recorder->last_target, &target);
}

TEST_F(ShaderFilterTest, RunsOncePerChangeAndReusesTheOutput) {
  TwoPassFilter filter;
  TestPicture in(300, 200);
  filter.SetBitmap("Input", &in);
  TObject* out = filter.GetBitmap("Output");
  filter.GetBitmap("Output");
  EXPECT_EQ(g_recorder->processed, 1);
  auto* pic = dynamic_cast<TestPicture*>(out);
  ASSERT_NE(pic, nullptr);
  EXPECT_EQ(pic->width, 300);
  EXPECT_EQ(pic->height, 200);

  TestPicture other(40, 50);
  filter.SetBitmap("Input", &other);
  EXPECT_EQ(filter.GetBitmap("Output"), out);
  EXPECT_EQ(pic->width, 40);
  EXPECT_EQ(g_recorder->processed, 2);
}

TEST_F(ShaderFilterTest, NothingToDoLeavesOutputAndClearsFlags) {
  TwoPassFilter filter;
  EXPECT_EQ(filter.GetBitmap("Output"), nullptr);  // no input
  EXPECT_FALSE(filter.Modified);
  EXPECT_FALSE(filter.Applying);

  TestPicture empty(0, 10);
  filter.SetBitmap("Input", &empty);  // zero size
  EXPECT_EQ(filter.GetBitmap("Output"), nullptr);
  TObject stranger;  // no adapter accepts it
  filter.SetBitmap("Input", &stranger);
  EXPECT_EQ(filter.GetBitmap("Output"), nullptr);
  EXPECT_EQ(g_recorder->processed, 0);
}

TEST_F(ShaderFilterTest, DeviceErrorsReachTheCallerWithFlagsCleared) {
  TwoPassFilter filter;
  TestPicture in(8, 8);
  filter.SetBitmap("Input", &in);
  g_recorder->fail = true;
  EXPECT_THROW(filter.GetBitmap("Output"), std::runtime_error);
  EXPECT_FALSE(filter.Applying);
  EXPECT_FALSE(filter.Modified);
}

TEST_F(ShaderFilterTest, ChainedFilterReadsTheUpstreamsCurrentResult) {
  TwoPassFilter upstream, downstream;
  TestPicture in(16, 8);
  upstream.SetBitmap("Input", &in);
  downstream.InputFilter = &upstream;

  downstream.GetBitmap("Output");
  EXPECT_EQ(g_recorder->processed, 2);  // upstream, then downstream
  EXPECT_EQ(g_recorder->last_input, upstream.Output);
  EXPECT_FALSE(upstream.KeepOnDevice);
  EXPECT_EQ(downstream.Input, nullptr);

  // The upstream is unchanged: it does not run again, and its kept output is read again,
  // even after the device was resized in between.
  ShaderDevice()->SetSize(64, 64);
  downstream.SetValue("Angle", 10);
  downstream.GetBitmap("Output");
  EXPECT_EQ(g_recorder->processed, 3);
  EXPECT_EQ(g_recorder->last_input, upstream.Output);
}

TEST_F(ShaderFilterTest, OutputOfAnotherKindIsReplacedNotMisused) {
  class OtherPicture : public TestPicture {
   public:
    using TestPicture::TestPicture;
  };
  class OtherAdapter : public TestPictureAdapter {
   public:
    bool Accepts(const TObject* obj) const override {
      return dynamic_cast<const OtherPicture*>(obj) != nullptr;
    }
    TObject* CreateImage(int w, int h) const override { return new OtherPicture(w, h); }
  } other_adapter;
  UnregisterAdapter(&adapter);
  RegisterAdapter(&other_adapter);
  RegisterAdapter(&adapter);

  TwoPassFilter filter;
  TestPicture plain(4, 4);
  filter.SetBitmap("Input", &plain);
  TObject* first = filter.GetBitmap("Output");
  OtherPicture special(6, 6);
  filter.SetBitmap("Input", &special);
  TObject* second = filter.GetBitmap("Output");
  EXPECT_NE(dynamic_cast<OtherPicture*>(second), nullptr);
  EXPECT_NE(first, nullptr);
  UnregisterAdapter(&other_adapter);
}

TEST(ShaderFilterWithoutDevice, OutputIsCreatedAndLeftAsCreated) {
  TestPictureAdapter adapter;
  RegisterAdapter(&adapter);
  qfShaderInitialize();  // no device class registered
  ASSERT_EQ(ShaderDevice(), nullptr);
  {
    TwoPassFilter filter;
    EXPECT_EQ(filter.Shaders[1], 0u);
    TestPicture in(5, 3);
    in.pixels.assign(15, 0xFFFFFFFFu);
    filter.SetBitmap("Input", &in);
    auto* out = dynamic_cast<TestPicture*>(filter.GetBitmap("Output"));
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->width, 5);
    EXPECT_EQ(out->pixels, std::vector<uint32_t>(15, 0));
  }
  qfShaderFinalize();
  qfCoreFinalize();
}

TEST_F(ShaderFilterTest, OutputsOfAbsurdSizeAreNotMade) {
  class Sized : public TwoPassFilter {
   public:
    void CalcSize(int& width, int& height) override {
      width = size_w;
      height = size_h;
    }
    int size_w = 0, size_h = 0;
  } filter;
  TestPicture in(4, 4);
  filter.SetBitmap("Input", &in);
  // A side beyond the limit is refused even when the pixel count is small: no picture file of
  // that size could be read back.
  for (auto [w, h] : {std::pair{65535, 65535}, std::pair{16385, 16384}, std::pair{16385, 2},
                      std::pair{2, 65535}}) {
    SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(h));
    filter.size_w = w;
    filter.size_h = h;
    filter.Modified = true;
    EXPECT_EQ(filter.GetBitmap("Output"), nullptr);
  }
  // As wide as the limit: made.
  filter.size_w = 16384;
  filter.size_h = 2;
  filter.Modified = true;
  EXPECT_NE(filter.GetBitmap("Output"), nullptr);
  EXPECT_EQ(g_recorder->processed, 1);
}

namespace {

// A device class that is always usable ("plain", preference 100) and one behind a probe
// ("probed"), whose answers each case sets.
int g_plain_made = 0;
int g_probe_runs = 0;
bool g_could_win = false;
const TqfShaderDeviceClass* g_probe_gives = nullptr;

template <const char* kName>
std::unique_ptr<TqfShaderDevice> make_named(int w, int h) {
  struct Named : RecordingDevice {
    using RecordingDevice::RecordingDevice;
    const char* DeviceName() const override { return kName; }
  };
  if (std::string_view(kName) == "plain") ++g_plain_made;
  return std::make_unique<Named>(w, h);
}
constexpr char kPlain[] = "plain";
constexpr char kProbed[] = "probed";
const TqfShaderDeviceClass kPlainClass{kPlain, 100, make_named<kPlain>};
const TqfShaderDeviceClass kProbedLow{kProbed, 50, make_named<kProbed>};
const TqfShaderDeviceClass kProbedEqual{kProbed, 100, make_named<kProbed>};
const TqfShaderDeviceClass kProbedHigh{kProbed, 200, make_named<kProbed>};
const TqfShaderDeviceProbe kProbe{kProbed, [] { return g_could_win; },
                                  []() -> const TqfShaderDeviceClass* {
                                    ++g_probe_runs;
                                    return g_probe_gives;
                                  }};

}  // namespace

TEST(ShaderDeviceRegistry, TheDefaultDeviceIsMadeWhenFirstAskedFor) {
  g_plain_made = 0;
  RegisterShaderDeviceClass(&kPlainClass);
  qfShaderInitialize();
  EXPECT_EQ(g_plain_made, 0);
  TqfShaderDevice* device = ShaderDevice();
  ASSERT_NE(device, nullptr);
  EXPECT_STREQ(device->DeviceName(), "plain");
  EXPECT_EQ(ShaderDevice(), device);
  EXPECT_EQ(g_plain_made, 1);
  // An unknown name leaves the device alone; a known one replaces it.
  EXPECT_FALSE(SelectShaderDevice("quantum"));
  EXPECT_EQ(ShaderDevice(), device);
  EXPECT_TRUE(SelectShaderDevice("PLAIN"));
  EXPECT_EQ(g_plain_made, 2);
  qfShaderFinalize();
  EXPECT_EQ(ShaderDevice(), nullptr);
  UnregisterShaderDeviceClass(&kPlainClass);
}

// The probe runs when the default device is chosen only if it could win, and at most once;
// looking its class up by name always runs it. Equal preferences go to the class registered
// first, as they did when every class was known at start-up.
TEST(ShaderDeviceRegistry, ProbesRunOnlyWhenTheirClassMightWinOrIsNamed) {
  struct Case {
    bool could_win;
    const TqfShaderDeviceClass* gives;
    bool probe_first;
    const char* chosen;
  };
  const Case cases[] = {
      {false, &kProbedHigh, false, "plain"}, {true, &kProbedHigh, false, "probed"},
      {true, &kProbedLow, false, "plain"},   {true, nullptr, false, "plain"},
      {true, &kProbedEqual, true, "probed"}, {true, &kProbedEqual, false, "plain"},
      {false, &kProbedEqual, true, "plain"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.could_win ? "could win" : "could not win") + ", gives " +
                 (c.gives ? std::to_string(c.gives->Preference) : "nothing") +
                 (c.probe_first ? ", probe first" : ""));
    g_could_win = c.could_win;
    g_probe_gives = c.gives;
    g_probe_runs = 0;
    if (c.probe_first) RegisterShaderDeviceProbe(&kProbe);
    RegisterShaderDeviceClass(&kPlainClass);
    if (!c.probe_first) RegisterShaderDeviceProbe(&kProbe);
    qfShaderInitialize();
    EXPECT_EQ(g_probe_runs, 0);  // nothing is found out before a device is needed
    ASSERT_NE(ShaderDevice(), nullptr);
    EXPECT_STREQ(ShaderDevice()->DeviceName(), c.chosen);
    EXPECT_EQ(g_probe_runs, c.could_win ? 1 : 0);
    EXPECT_EQ(FindShaderDeviceClass("Probed"), c.gives);
    EXPECT_EQ(FindShaderDeviceClass("probed"), c.gives);
    EXPECT_EQ(g_probe_runs, 1);
    qfShaderFinalize();
    UnregisterShaderDeviceProbe(&kProbe);
    EXPECT_EQ(FindShaderDeviceClass("probed"), nullptr);
    EXPECT_EQ(FindShaderDeviceClass("plain"), &kPlainClass);
    UnregisterShaderDeviceClass(&kPlainClass);
  }
}
