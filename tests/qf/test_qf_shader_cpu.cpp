// The CPU shader device against the device contract: passes, samplers, resizing, padding,
// texture coordinates, clearing, shaders that fail, pictures with gaps between rows, and the
// SIMD engine against the reference interpreter on random programs and thread counts.
#include <gtest/gtest.h>

#include <initializer_list>
#include <limits>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "qf/arb/qf_arb_program_p.h"
#include "qf/qf_filter_rows.h"
#include "qf/qf_shader_cpu.h"
#include "qf_test_support.h"

namespace {

constexpr const char* kCopy =
    "!!ARBfp1.0\nTEX result.color, fragment.texcoord, texture[0], 2D;\nEND";

// A picture whose rows are `Gap` words apart beyond their width, so nothing can treat it as one
// block of memory.
class GappedPicture : public TObject {
 public:
  static constexpr int Gap = 3;
  GappedPicture(int w, int h) { Resize(w, h); }
  void Resize(int w, int h) {
    width = w;
    height = h;
    words.assign(static_cast<size_t>(w + Gap) * static_cast<size_t>(h), 0xDEADBEEFu);
  }
  uint32_t& At(int x, int y) { return words[static_cast<size_t>(y) * (width + Gap) + x]; }
  int width = 0;
  int height = 0;
  std::vector<uint32_t> words;
};

class GappedAdapter : public TqfAdapter {
 public:
  const char* ClassName() const override { return "GappedAdapter"; }
  bool Accepts(const TObject* obj) const override {
    return dynamic_cast<const GappedPicture*>(obj) != nullptr;
  }
  TObject* CreateImage(int w, int h) const override { return new GappedPicture(w, h); }
  int GetWidth(TObject* obj) const override { return pic(obj).width; }
  int GetHeight(TObject* obj) const override { return pic(obj).height; }
  uint32_t* GetScanline(TObject* obj, int row) const override { return &pic(obj).At(0, row); }
  void BeginUpdate(TObject*) const override { ++updates; }
  void SetSize(TObject* obj, int w, int h) const override { pic(obj).Resize(w, h); }
  mutable int updates = 0;

 private:
  static GappedPicture& pic(TObject* obj) { return *static_cast<GappedPicture*>(obj); }
};

TqfParamRow target_param() {
  return {"Target", "", qvObject, TVariant(), TVariant(), TVariant()};
}

// A filter of one pass running an ARB program text, whose float parameter "Offset" (0.37) is
// program.local[0]; the text and the row live as long as the filter.
struct OffsetProgram {
  OffsetProgram(const char* name, std::string text)
      : Text(std::move(text)),
        Row(name, name, "",
            {{"Offset", "", qvFloat, TVariant::Currency(0.37), TVariant::SmallInt(-5),
              TVariant::SmallInt(5)}},
            {Text.c_str()}),
        Filter(Row.Create()) {}
  TqfShaderHandle Shader() const { return static_cast<TqfShaderFilter*>(Filter.get())->Shaders[1]; }

  const std::string Text;
  const TqfFilterRow Row;
  const std::unique_ptr<TqfFilter> Filter;
};

class CpuDeviceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterAdapter(&adapter);
    RegisterAdapter(&gapped);
    qfShaderCPUInitialize();
    qfShaderInitialize();
    device = dynamic_cast<TqfShaderDeviceCPU*>(ShaderDevice());
    ASSERT_NE(device, nullptr);
    // The pictures here are small; spreading even their draws over the threads keeps the
    // row ranges and thread counts the tests choose.
    device->SetOneThreadWork(0);
  }
  void TearDown() override {
    qfShaderFinalize();
    qfShaderCPUFinalize();
    qfCoreFinalize();
  }

  // Runs the filter of `row` on `input` and returns its output picture.
  static TestPicture& run(TqfFilter& filter, TestPicture& input) {
    filter.SetBitmap("Input", &input);
    auto* out = dynamic_cast<TestPicture*>(filter.GetBitmap("Output"));
    EXPECT_NE(out, nullptr);
    return *out;
  }

  // The SIMD engine's output of `filter` on `input` must be the reference interpreter's, with
  // each of `threads` worker counts (none: as the device stands).
  void expect_matches_reference(TqfFilter& filter, TestPicture& input,
                                std::initializer_list<int> threads = {}) {
    device->SetReferencePath(true);
    filter.Modified = true;
    const std::vector<uint32_t> expected = run(filter, input).pixels;
    device->SetReferencePath(false);
    if (threads.size() == 0) {
      filter.Modified = true;
      EXPECT_EQ(run(filter, input).pixels, expected);
    }
    for (int count : threads) {
      device->SetThreadCount(count);
      filter.Modified = true;
      EXPECT_EQ(run(filter, input).pixels, expected) << count << " threads";
    }
  }

  static void randomize(TestPicture& pic, uint32_t seed) {
    std::mt19937 rng(seed);
    for (uint32_t& p : pic.pixels)
      p = static_cast<uint32_t>(rng());
  }

  TestPictureAdapter adapter;
  GappedAdapter gapped;
  TqfShaderDeviceCPU* device = nullptr;
};

}  // namespace

TEST_F(CpuDeviceTest, IsTheRegisteredCpuClass) {
  EXPECT_STREQ(device->DeviceName(), "cpu");
  EXPECT_EQ(qfShaderDeviceCPUClass.Preference, 100);
  EXPECT_EQ(device->Width, 512);
  EXPECT_EQ(device->Height, 512);
  EXPECT_GE(device->ThreadCount(), 1);
}

// Workers that each give their thread a device of its own run filters side by side: a filter
// takes the device of the thread that made it, the process's device stays the others', and the
// pixels are the process device's.
TEST_F(CpuDeviceTest, ThreadDevicesRunFiltersSideBySide) {
  constexpr const char* kAdd10 =
      "!!ARBfp1.0\nTEMP c;\nTEX c, fragment.texcoord, texture[0], 2D;\n"
      "ADD result.color, c, 0.0392156863;\nEND";
  const TqfFilterRow row("TwoPass", "TwoPass", "", {}, {kAdd10, kCopy});
  TestPicture in(37, 23);
  randomize(in, 7);
  std::unique_ptr<TqfFilter> on_process(row.Create());
  const std::vector<uint32_t> expected = run(*on_process, in).pixels;

  constexpr int kWorkers = 3;
  std::vector<std::vector<uint32_t>> got(kWorkers);
  std::vector<const TqfShaderDevice*> seen(kWorkers);
  std::vector<std::thread> threads;
  for (int w = 0; w < kWorkers; ++w)
    threads.emplace_back([&, w] {
      const std::unique_ptr<TqfShaderDevice> own = qfShaderDeviceCPUClass.Create(64, 64);
      SetThreadShaderDevice(own.get());
      seen[w] = ShaderDevice();
      {
        std::unique_ptr<TqfFilter> filter(row.Create());
        TestPicture mine(in.width, in.height);
        mine.pixels = in.pixels;
        for (int i = 0; i < 20; ++i) {
          filter->Modified = true;
          got[w] = run(*filter, mine).pixels;
        }
      }
      SetThreadShaderDevice(nullptr);
    });
  for (std::thread& thread : threads)
    thread.join();
  for (int w = 0; w < kWorkers; ++w) {
    SCOPED_TRACE(w);
    EXPECT_NE(seen[w], device);
    EXPECT_EQ(got[w], expected);
  }
  EXPECT_EQ(ShaderDevice(), device);
  on_process->Modified = true;
  EXPECT_EQ(run(*on_process, in).pixels, expected);
}

TEST_F(CpuDeviceTest, LaterPassesReadThePreviousResult) {
  // Pass 1 ignores the input; pass 2 copies sampler 0: the input is no longer visible.
  const TqfFilterRow two("TwoPass", "TwoPass", "", {},
                         {"!!ARBfp1.0\nMOV result.color, {0.2, 0.4, 0.6, 1};\nEND", kCopy});
  std::unique_ptr<TqfFilter> filter(two.Create());
  TestPicture in(9, 5);
  randomize(in, 1);
  const TestPicture& out = run(*filter, in);
  for (uint32_t p : out.pixels)
    ASSERT_EQ(p, 0xFF336699u);

  // Three passes each adding 10 levels: every pass reads the one before.
  constexpr const char* kAdd10 =
      "!!ARBfp1.0\nTEMP c;\nTEX c, fragment.texcoord, texture[0], 2D;\n"
      "ADD result.color, c, 0.0392156863;\nEND";
  const TqfFilterRow three("ThreePass", "ThreePass", "", {}, {kAdd10, kAdd10, kAdd10});
  std::unique_ptr<TqfFilter> add(three.Create());
  TestPicture grey(4, 3);
  grey.pixels.assign(12, 0x10203040u);
  const TestPicture& added = run(*add, grey);
  for (uint32_t p : added.pixels)
    ASSERT_EQ(p, 0x2E3E4E5Eu);
}

TEST_F(CpuDeviceTest, TargetStaysOnSampler1ForEveryPassAndNotAfter) {
  constexpr const char* kTarget =
      "!!ARBfp1.0\nTEX result.color, fragment.texcoord, texture[1], 2D;\nEND";
  const TqfFilterRow with_target("WithTarget", "WithTarget", "", {target_param()},
                                 {kTarget, kTarget});
  const TqfFilterRow without("Without", "Without", "", {}, {kTarget});
  std::unique_ptr<TqfFilter> a(with_target.Create());
  std::unique_ptr<TqfFilter> b(without.Create());
  TestPicture in(6, 4);
  randomize(in, 2);
  TestPicture target(6, 4);
  randomize(target, 3);
  a->SetBitmap("Target", &target);
  EXPECT_EQ(run(*a, in).pixels, target.pixels);
  // A run without a target reads transparent black on sampler 1, not the last run's target.
  TestPicture other(6, 4);
  randomize(other, 4);
  EXPECT_EQ(run(*b, other).pixels, std::vector<uint32_t>(other.pixels.size(), 0u));
}

TEST_F(CpuDeviceTest, RenderTargetFollowsTheOutputSize) {
  const TqfFilterRow copy("Copy", "Copy", "", {}, {kCopy});
  std::unique_ptr<TqfFilter> filter(copy.Create());
  TestPicture in(300, 200);
  randomize(in, 5);
  const TestPicture& out = run(*filter, in);
  EXPECT_EQ(device->Width, 300);
  EXPECT_EQ(device->Height, 200);
  EXPECT_EQ(out.pixels, in.pixels);
  TestPicture bigger(700, 3);
  randomize(bigger, 6);
  EXPECT_EQ(run(*filter, bigger).pixels, bigger.pixels);
  EXPECT_EQ(device->Width, 700);
}

TEST_F(CpuDeviceTest, PaddedInputMapsPixelXToPaddedTexelXPlusOne) {
  const TqfFilterRow padded("Padded", "Padded", "", {}, {kCopy}, "", true);
  std::unique_ptr<TqfFilter> filter(padded.Create());
  TestPicture in(7, 5);
  randomize(in, 7);
  EXPECT_EQ(run(*filter, in).pixels, in.pixels);
  // Large enough a picture that every thread copies a band of it into the texture.
  device->SetThreadCount(3);
  TestPicture large(301, 229);
  randomize(large, 8);
  EXPECT_EQ(run(*filter, large).pixels, large.pixels);

  // The border ring is transparent: half a texel past the edge blends with it.
  const TqfFilterRow edge(
      "Edge", "Edge", "", {},
      {"!!ARBfp1.0\nTEMP t;\nADD t, fragment.texcoord, {-0.0555555556, 0, 0, 0};\n"
       "TEX result.color, t, texture[0], 2D;\nEND"},
      "", true);
  std::unique_ptr<TqfFilter> shifted(edge.Create());
  TestPicture white(7, 5);
  white.pixels.assign(35, 0xFFFFFFFFu);
  const TestPicture& out = run(*shifted, white);
  // Padded width 9: -0.5/9 moves pixel 0 half a texel towards the transparent border.
  EXPECT_EQ(out.pixels[0], 0x80808080u);
  EXPECT_EQ(out.pixels[3], 0xFFFFFFFFu);
}

TEST_F(CpuDeviceTest, TextureCoordinatesSitAtPixelCentres) {
  const TqfFilterRow tc("Texcoord", "Texcoord", "", {},
                        {"!!ARBfp1.0\nMOV result.color, fragment.texcoord;\nEND"});
  std::unique_ptr<TqfFilter> filter(tc.Create());
  TestPicture in(8, 4);
  const TestPicture& out = run(*filter, in);
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 8; ++x) {
      SCOPED_TRACE(testing::Message() << "pixel " << x << ", " << y);
      const auto r = static_cast<uint32_t>((x + 0.5) / 8 * 255 + 0.5);
      const auto g = static_cast<uint32_t>((y + 0.5) / 4 * 255 + 0.5);
      EXPECT_EQ(out.pixels[static_cast<size_t>(y * 8 + x)], 0xFF000000u | r << 16 | g << 8);
    }
  }
}

TEST_F(CpuDeviceTest, EveryPassStartsFromTransparentBlack) {
  const TqfFilterRow fill("Fill", "Fill", "", {}, {"!!ARBfp1.0\nMOV result.color, 1;\nEND"});
  const TqfFilterRow clear_alpha("ClearAlpha", "ClearAlpha", "", {},
                                 {"!!ARBfp1.0\nMOV result.color, {0.5, 0.5, 0.5, 0};\nEND"});
  const TqfFilterRow half_kill(
      "HalfKill", "HalfKill", "", {},
      {"!!ARBfp1.0\nTEMP t;\nSUB t, fragment.texcoord.x, 0.5;\nKIL t;\nMOV result.color, 1;\nEND"});
  const TqfFilterRow kill_then_copy("KillThenCopy", "KillThenCopy", "", {},
                                    {"!!ARBfp1.0\nKIL -1;\nMOV result.color, 1;\nEND", kCopy});
  std::unique_ptr<TqfFilter> filters[] = {std::unique_ptr<TqfFilter>(fill.Create()),
                                          std::unique_ptr<TqfFilter>(clear_alpha.Create()),
                                          std::unique_ptr<TqfFilter>(half_kill.Create()),
                                          std::unique_ptr<TqfFilter>(kill_then_copy.Create())};
  TestPicture in(6, 2);
  randomize(in, 8);
  // The same output picture is reused; nothing of an earlier run or pass shows through.
  auto* filter = filters[0].get();
  EXPECT_EQ(run(*filter, in).pixels, std::vector<uint32_t>(12, 0xFFFFFFFFu));
  // No blending: a colour with alpha 0 replaces the pixel.
  EXPECT_EQ(run(*filters[1], in).pixels, std::vector<uint32_t>(12, 0x00808080u));
  const TestPicture& half = run(*filters[2], in);
  for (int x = 0; x < 6; ++x)
    EXPECT_EQ(half.pixels[static_cast<size_t>(x)], x < 3 ? 0u : 0xFFFFFFFFu);
  EXPECT_EQ(run(*filters[3], in).pixels, std::vector<uint32_t>(12, 0u));
}

TEST_F(CpuDeviceTest, PassWithoutShaderWritesTheSampler0Colour) {
  const TqfFilterRow none("NoText", "NoText", "", {}, {nullptr});
  std::unique_ptr<TqfFilter> filter(none.Create());
  EXPECT_EQ(static_cast<TqfShaderFilter*>(filter.get())->Shaders[1], 0u);
  EXPECT_NE(device->LastError(), "");
  TestPicture in(5, 5);
  randomize(in, 9);
  EXPECT_EQ(run(*filter, in).pixels, in.pixels);
}

TEST_F(CpuDeviceTest, BadProgramGivesHandleZeroAndADiagnostic) {
  EXPECT_EQ(device->CreateShader({"!!ARBfp1.0\nMOV result.color, x;\nEND"}), 0u);
  EXPECT_EQ(device->LastError(), "2:19: undefined name 'x'");
  const TqfShaderHandle good = device->CreateShader({kCopy});
  EXPECT_NE(good, 0u);
  EXPECT_EQ(device->LastError(), "");
  ASSERT_NE(device->Program(good), nullptr);
  device->FreeShader(good);
  EXPECT_EQ(device->Program(good), nullptr);
  device->FreeShader(good);  // twice, and unknown handles, do nothing
  device->FreeShader(12345);
}

TEST_F(CpuDeviceTest, PicturesWithGapsBetweenRowsAreReadAndWrittenRowByRow) {
  const TqfFilterRow copy("Copy", "Copy", "", {}, {kCopy});
  std::unique_ptr<TqfFilter> filter(copy.Create());
  GappedPicture in(5, 3);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x)
      in.At(x, y) = 0xFF000000u | static_cast<uint32_t>(y * 16 + x);
  filter->SetBitmap("Input", &in);
  auto* out = dynamic_cast<GappedPicture*>(filter->GetBitmap("Output"));
  ASSERT_NE(out, nullptr);
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 5; ++x)
      EXPECT_EQ(out->At(x, y), in.At(x, y));
    EXPECT_EQ(out->words[static_cast<size_t>(y) * 8 + 5], 0xDEADBEEFu);  // the gap is untouched
  }
  EXPECT_EQ(gapped.updates, 1);
}

TEST_F(CpuDeviceTest, OutputLargerThanAnyTextureIsNotMade) {
  // The largest texture is the picture limit: a wider output would be a picture no reader takes.
  const TqfFilterRow fill("Fill", "Fill", "", {}, {"!!ARBfp1.0\nMOV result.color, 1;\nEND"});
  std::unique_ptr<TqfFilter> filter(fill.Create());
  TestPicture in(TqfShaderDeviceCPU::kMaxTextureSize + 1, 1);
  filter->SetBitmap("Input", &in);
  EXPECT_EQ(filter->GetBitmap("Output"), nullptr);
  EXPECT_EQ(TqfShaderDeviceCPU::kMaxTextureSize, TqfShaderFilter::kMaxOutputSide);
  // Asked directly, the device lowers a size to its largest texture.
  device->SetSize(TqfShaderDeviceCPU::kMaxTextureSize + 100, 4);
  EXPECT_EQ(device->Width, TqfShaderDeviceCPU::kMaxTextureSize);
}

TEST_F(CpuDeviceTest, MissingResourceTextureRaisesAndClearsTheFlags) {
  const TqfFilterRow res("Res", "Res", "", {}, {kCopy}, "NoSuchPictureResource");
  std::unique_ptr<TqfFilter> filter(res.Create());
  TestPicture in(2, 2);
  filter->SetBitmap("Input", &in);
  EXPECT_THROW(filter->GetBitmap("Output"), EResNotFound);
  EXPECT_FALSE(filter->Applying);
  EXPECT_FALSE(filter->Modified);
}

namespace {

// Random programs over four temporaries. The exact family uses only operations both executors
// compute bit for bit, including the discontinuous ones; the smooth family adds the
// transcendental functions, saturating every result so that small differences stay small.
std::string random_program(std::mt19937& rng, bool smooth) {
  static const char* const kExact[] = {"ADD", "SUB", "MUL", "MAD", "LRP", "MIN", "MAX", "CMP",
                                       "SGE", "SLT", "ABS", "FLR", "FRC", "DP3", "DP4", "DPH",
                                       "XPD", "DST", "MOV", "RCP", "TEX", "TXP"};
  static const char* const kSmooth[] = {"ADD", "SUB", "MUL", "MAD", "LRP", "MIN", "MAX",
                                        "ABS", "DP3", "MOV", "SIN", "COS", "EX2", "LG2",
                                        "POW", "RSQ", "SCS", "LIT", "TEX"};
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<uint32_t>(n)); };
  // Built by appending: gcc 12 at -O3 warns falsely (-Wrestrict) about "r" + std::string.
  auto temp = [&] {
    std::string name = "r";
    name += static_cast<char>('0' + pick(4));
    return name;
  };
  auto src = [&](bool scalar) {
    std::string s = (pick(4) == 0 ? "-" : "") + temp();
    if (scalar) return s + "." + "xyzw"[pick(4)];
    if (pick(2)) {
      s += ".";
      for (int k = 0; k < 4; ++k)
        s += "xyzw"[pick(4)];
    }
    return s;
  };
  std::string text =
      "!!ARBfp1.0\nTEMP r0, r1, r2, r3;\n"
      "TEX r0, fragment.texcoord, texture[0], 2D;\n"
      "MAD r1, fragment.texcoord.xyxy, {3.7, -2.1, 0.6, 1.3}, program.local[0];\n"
      "TEX r2, r1, texture[0], 2D;\n"
      "MUL r3, r1.yxwz, {0.9, 1.7, -0.3, 2.5};\n";
  const int count = smooth ? 6 : 14;
  for (int i = 0; i < count; ++i) {
    const std::string op = smooth ? kSmooth[pick(19)] : kExact[pick(22)];
    std::string dst = temp();
    if (pick(3) == 0) dst += std::string(".") + (pick(2) ? "xz" : "yw");
    const std::string sat = smooth || pick(3) == 0 ? "_SAT" : "";
    TArbOpcode code;
    ArbFindOpcode(op, code);
    const TArbShape shape = ArbOpcodeInfo(code).Shape;
    text += op + sat + " " + dst;
    if (shape == TArbShape::TX) {
      text += ", " + src(false) + ", texture[0], 2D;\n";
      continue;
    }
    const int n = shape == TArbShape::V1 || shape == TArbShape::S1   ? 1
                  : shape == TArbShape::V2 || shape == TArbShape::S2 ? 2
                                                                     : 3;
    for (int k = 0; k < n; ++k)
      text += ", " + src(shape == TArbShape::S1 || shape == TArbShape::S2);
    text += ";\n";
  }
  if (!smooth && pick(2)) text += "KIL -r" + std::to_string(pick(4)) + ".x;\n";
  text += "MOV result.color, " + temp() + ";\nEND\n";
  return text;
}

// A literal that reads back as the float nearest `v`.
std::string number(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.9g", v);
  return std::string(text);
}

// Random blurs: taps at offsets along a row or a column (on texel centres, between them, beyond
// the edges) summed with random weights, as the engine fuses them with their sums and keeps
// their taps, with what stops a fusion mixed in: a saturated sum, a swizzled sum, a switch to
// another register, a tap of an empty texture, a row coordinate computed from the sum.
std::string random_taps(std::mt19937& rng, int width, int height) {
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<uint32_t>(n)); };
  auto offset = [&](int size) {
    const int texels = pick(15) - 7;
    switch (pick(4)) {
      case 0:
        return number((texels + pick(256) / 256.0) / size);  // between texel centres
      case 1:
        return number(texels * 0.37 + 0.003 * pick(9));  // far, wrapping
      default:
        return number(static_cast<double>(texels) / size);  // on texel centres
    }
  };
  const bool vertical = pick(2) == 1;
  std::string text = "!!ARBfp1.0\nTEMP p, c, s, t;\nMOV s, 0.0625;\nMOV t, 0.125;\n";
  const int taps = 2 + pick(9);
  std::string sum = "s";
  for (int k = 0; k < taps; ++k) {
    const std::string d =
        vertical ? "{0, " + offset(height) + ", 0, 0}" : "{" + offset(width) + ", 0, 0, 0}";
    text += pick(6) == 0
                ? "MAD p.y, s.x, 0.01, fragment.texcoord.y;\nMOV p.x, fragment.texcoord.x;\n"
                : "ADD p, fragment.texcoord, " + d + ";\n";
    text += "TEX c, p, texture[" + std::string(pick(8) == 0 ? "1" : "0") + "], 2D;\n";
    const std::string w = number(pick(1200) / 1000.0 - 0.5);
    const int form = k == 0 ? pick(3) : pick(12);
    if (form == 0) {
      text += "MUL " + sum + ", c, " + w + ";\n";
    } else if (form == 1 || form >= 5) {
      text += "MAD " + sum + ", c, " + w + ", " + sum + ";\n";
    } else if (form == 2) {
      text += "ADD " + sum + ", " + sum + ", c;\n";
    } else if (form == 3) {
      text += "MAD_SAT " + sum + ", c, " + w + ", " + sum + ";\n";
    } else if (form == 4) {
      const std::string other = sum == "s" ? "t" : "s";
      text += "MAD " + other + ", c, " + w + ", " + sum + (pick(2) ? ".yxwz" : "") + ";\n";
      sum = other;
    }
  }
  text += pick(2) ? "MOV result.color, " + sum + ";\n" : "ADD result.color, s, t;\n";
  return text + "END\n";
}

}  // namespace

TEST_F(CpuDeviceTest, SimdEngineMatchesTheReferenceOnRandomBlurTaps) {
  std::mt19937 rng(20261216);
  TestPicture in(601, 53), target(601, 53);  // two blocks to a row
  randomize(in, 18);
  randomize(target, 19);
  TestPicture small(37, 11);
  randomize(small, 20);
  int fused = 0;
  for (int round = 0; round < 60; ++round) {
    TestPicture& pic = round % 3 == 2 ? small : in;
    const std::string text = random_taps(rng, pic.width, pic.height);
    SCOPED_TRACE(text);
    // Texture 1 is empty on every third program: its taps read transparent black.
    const TqfFilterRow row("Taps", "Taps", "",
                           {{"Target", "", qvObject, TVariant(), TVariant(), TVariant()}},
                           {text.c_str()});
    std::unique_ptr<TqfFilter> filter(row.Create());
    if (round % 3 != 1) filter->SetBitmap("Target", &target);
    const TqfShaderHandle shader = static_cast<TqfShaderFilter*>(filter.get())->Shaders[1];
    ASSERT_NE(shader, 0u) << device->LastError();
    for (const TArbStep& s : device->Program(shader)->Plan.Steps)
      fused += s.Fetch.Fuse != TArbFuse::None && s.Fetch.TapSlot != kArbNoTapSlot;
    expect_matches_reference(*filter, pic, {1, 2});
  }
  EXPECT_GT(fused, 100);  // the programs exercise fused, kept taps, not only what stops them
}

TEST_F(CpuDeviceTest, SimdEngineMatchesTheReferenceOnRandomPrograms) {
  std::mt19937 rng(20261215);
  TestPicture in(37, 11);
  randomize(in, 10);  // widths that leave partial vectors and blocks
  TestPicture wide(133, 3);
  randomize(wide, 11);
  for (int round = 0; round < 120; ++round) {
    const bool smooth = round % 2 == 1;
    const std::string text = random_program(rng, smooth);
    SCOPED_TRACE(text);
    const OffsetProgram program("Random", text);
    TqfFilter& filter = *program.Filter;
    ASSERT_NE(program.Shader(), 0u) << device->LastError();
    for (TestPicture* pic : {&in, &wide}) {
      device->SetReferencePath(true);
      filter.Modified = true;
      const std::vector<uint32_t> expected = run(filter, *pic).pixels;
      device->SetReferencePath(false);
      filter.Modified = true;
      const std::vector<uint32_t> actual = run(filter, *pic).pixels;
      if (smooth)
        EXPECT_LE(MaxChannelDifference(expected, actual), 1);
      else
        EXPECT_EQ(expected, actual);
    }
  }
}

namespace {

// Random fetches straight into result.color, which the engine packs into result words without
// channels: coordinates along rows and columns (kept taps, on texel centres, between them and at
// other scales), mixed across both (per-lane samples, gathers), projected, from an empty texture,
// saturated, after a kill.
std::string random_result_fetch(std::mt19937& rng) {
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<uint32_t>(n)); };
  const double scales[] = {1, 1, 0.5, 2, 1.37, -0.8, 3.0 / 7, 3, 3.7};
  std::string text = "!!ARBfp1.0\nTEMP p, q;\n";
  text += "MAD p, fragment.texcoord, {" + number(scales[pick(9)]) + ", " + number(scales[pick(9)]) +
          ", 0, 1}, {" + number(pick(3) == 0 ? 0 : pick(400) / 331.0) + ", " +
          number(pick(3) == 0 ? 0 : pick(400) / 157.0) + ", 0, 0};\n";
  if (pick(3) == 0) text += "MAD p.x, p.y, 0.21, p.x;\n";  // u depends on the row too
  if (pick(4) == 0) text += "MOV p.w, " + number(0.5 + pick(100) / 40.0) + ";\n";
  if (pick(5) == 0) text += "SUB q, p.x, 0.6;\nKIL q;\n";
  const char* op = pick(4) == 0 ? "TXP" : "TEX";
  text += std::string(op) + (pick(4) == 0 ? "_SAT" : "") + " result.color, p, texture[" +
          (pick(6) == 0 ? "1" : "0") + "], 2D;\nEND\n";
  return text;
}

}  // namespace

TEST_F(CpuDeviceTest, FetchesStraightIntoTheResultMatchTheReference) {
  std::mt19937 rng(20261217);
  TestPicture in(601, 31), small(37, 11);
  randomize(in, 21);
  randomize(small, 22);
  int words = 0;
  for (int round = 0; round < 90; ++round) {
    TestPicture& pic = round % 3 == 2 ? small : in;
    const std::string text = random_result_fetch(rng);
    SCOPED_TRACE(text);
    const TqfFilterRow row("Fetch", "Fetch", "", {}, {text.c_str()});
    std::unique_ptr<TqfFilter> filter(row.Create());
    const TqfShaderHandle shader = static_cast<TqfShaderFilter*>(filter.get())->Shaders[1];
    ASSERT_NE(shader, 0u) << device->LastError();
    words += device->Program(shader)->Plan.ResultWords;
    expect_matches_reference(*filter, pic, {1, 2});
  }
  EXPECT_GT(words, 80);
}

TEST_F(CpuDeviceTest, ResultsDoNotDependOnTheThreadCount) {
  // A swirl: trigonometry and bilinear reads all over the picture.
  const TqfFilterRow swirl(
      "Swirl", "Swirl", "", {},
      {"!!ARBfp1.0\nTEMP d, a, s;\nSUB d, fragment.texcoord, 0.5;\nDP3 a.x, d, d;\n"
       "MUL a.x, a.x, 12;\nSCS s.xy, a.x;\nMUL a, d.xyxy, s.xyyx;\nSUB a.x, a.x, a.w;\n"
       "ADD a.y, a.y, a.z;\nADD a, a, 0.5;\nTEX result.color, a, texture[0], 2D;\nEND"});
  std::unique_ptr<TqfFilter> filter(swirl.Create());
  TestPicture in(301, 97);
  randomize(in, 12);
  device->SetThreadCount(1);
  const std::vector<uint32_t> one = run(*filter, in).pixels;
  for (int threads : {2, 3, 5}) {
    device->SetThreadCount(threads);
    EXPECT_EQ(device->ThreadCount(), threads);
    filter->Modified = true;
    EXPECT_EQ(run(*filter, in).pixels, one) << threads << " threads";
  }
}

TEST_F(CpuDeviceTest, SmallDrawsOnOneThreadMatchTheReference) {
  // A two-pass blur with kept taps and kept texel rows, and a per-pixel program: whether a draw
  // runs on the calling thread alone (bounds above its work) or over the threads (bound 0),
  // each pass gives what the reference computes, on sizes below and above the default bound.
  const TqfFilterRow blur(
      "Blur", "Blur", "", {},
      {"!!ARBfp1.0\nTEMP p, c, s;\nADD p, fragment.texcoord, {0.01, 0, -0.02, 0};\n"
       "TEX s, p, texture[0], 2D;\nTEX c, p.zwzw, texture[0], 2D;\nADD s, s, c;\n"
       "TEX c, fragment.texcoord, texture[0], 2D;\nMAD result.color, s, 0.25, c;\nEND",
       "!!ARBfp1.0\nTEMP c;\nTEX c, fragment.texcoord, texture[0], 2D;\n"
       "SUB result.color.rgb, c.a, c;\nMOV result.color.a, c.a;\nEND"});
  std::unique_ptr<TqfFilter> filter(blur.Create());
  for (const auto& [w, h] : {std::pair{5, 3}, {150, 150}, {640, 480}}) {
    TestPicture in(w, h);
    randomize(in, static_cast<uint32_t>(w));
    for (const int64_t bound : {int64_t{0}, TqfShaderDeviceCPU::kDefaultOneThreadWork,
                                std::numeric_limits<int64_t>::max()}) {
      SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h) + ", bound " +
                   std::to_string(bound));
      device->SetOneThreadWork(bound);
      expect_matches_reference(*filter, in, {1, 2, 3});
    }
  }
}

TEST_F(CpuDeviceTest, TapsKeptPerColumnMatchTheReferenceOnEveryRow) {
  // Fetches whose u follows the column only and v the row only reuse their column taps from
  // row to row of a range; rows of every range, any thread count and block columns past the
  // first must give what the reference computes pixel by pixel.
  const char* const kPrograms[] = {
      // Blur taps between texels, one of them far beyond the edge (it repeats).
      "TEMP p, c, s;\nADD p, fragment.texcoord, {0.0123, 0, -1.37, 0.0041};\n"
      "TEX s, p, texture[0], 2D;\nTEX c, p.zwzw, texture[0], 2D;\nLRP result.color, 0.3, s, c;",
      // Column and row offsets made from the pixel position and a uniform, clamped at the edges.
      "TEMP p, c;\nMAD_SAT p.x, fragment.position.x, 0.0031, program.local[0].x;\n"
      "MUL p.y, fragment.texcoord.y, 0.77;\nTEX c, p, texture[0], 2D;\n"
      "TEX result.color, p.yxzw, texture[0], 2D;\nMOV result.color.x, c.y;",
      // Zoomed in and out about the centre: the taps of a vector spread over a few more or
      // fewer texels than it has lanes, up to the edges.
      "TEMP d, p, c;\nSUB d, fragment.texcoord, 0.5;\nMAD p, d, 0.93, 0.5;\n"
      "TEX c, p, texture[0], 2D;\nMAD p, d, 1.07, 0.5;\nTEX p, p, texture[0], 2D;\n"
      "LRP result.color, 0.5, c, p;",
      // On texel centres of the input shifted by whole texels, and a negated column offset.
      "TEMP p;\nADD p, fragment.texcoord, {0.0016638935, -0.0103092784, 0, 0};\n"
      "MOV p.x, -p.x;\nTEX result.color, p, texture[0], 2D;",
  };
  TestPicture in(601, 97);  // two blocks to a row
  randomize(in, 14);
  for (const char* body : kPrograms) {
    const std::string text = std::string("!!ARBfp1.0\n") + body + "\nEND\n";
    SCOPED_TRACE(text);
    const OffsetProgram program("Taps", text);
    TqfFilter& filter = *program.Filter;
    const TqfShaderHandle shader = program.Shader();
    ASSERT_NE(shader, 0u) << device->LastError();
    EXPECT_GT(device->Program(shader)->Plan.TapSlots, 0);  // the path under test
    expect_matches_reference(filter, in, {1, 3});
  }
}

TEST_F(CpuDeviceTest, ValuesOfTheColumnOrTheRowAloneAreWorkedOutOnce) {
  // Instructions that read only the column (and uniforms) run on a range's first row into rows
  // kept per block column; those that read only the row run on one vector, copied across the
  // first block of each row. Every later reader, on every row, range and block column, must see
  // what it would have computed itself.
  struct TCase {
    const char* Body;
    bool Columns;  // some value must be kept per column
    bool Rows;     // some value must be worked out once per row
  };
  const TCase kCases[] = {
      // A distance from a centre, squared per axis, mixed.
      {"TEMP d, a;\nSUB d, fragment.texcoord, program.local[0];\nMUL a.x, d.x, d.x;\n"
       "MAD a.x, d.y, d.y, a.x;\nRSQ a.y, a.x;\nMUL result.color, a.y, 0.05;",
       true, true},
      // Registers rewritten with a value of the other axis, then read: each reader must see the
      // value of its moment.
      {"TEMP a, b;\nMUL a.x, fragment.texcoord.x, 3;\nADD b, a.x, 0.1;\n"
       "MOV a.x, fragment.texcoord.y;\nMAD b, a.x, b, -0.2;\nMUL a.x, fragment.texcoord.x, 0.5;\n"
       "ADD result.color, a.x, b;",
       true, true},
      // Swizzled copies within one instruction, kills on either axis, the pixel position.
      {"TEMP a, b;\nMUL a.xy, fragment.position.x, {0.001, 0.002, 0, 0};\nMOV a.xy, a.yxzw;\n"
       "MUL a.z, fragment.position.y, 0.01;\nSUB b.x, a.x, 0.4;\nSUB b.y, a.z, 0.03;\n"
       "KIL b.xyxy;\nADD result.color, a.xyxy, a.z;",
       true, true},
      // A fetch at a column coordinate weighted by a column value, fused with its multiply.
      {"TEMP p, w, c;\nMAD p.x, fragment.texcoord.x, 0.9, 0.05;\nMOV p.y, fragment.texcoord.y;\n"
       "FRC w, p.x;\nTEX c, p, texture[0], 2D;\nMUL result.color, c, w;",
       true, false},
      // A row coordinate of kept taps that is also read in every lane.
      {"TEMP p, c;\nADD p.y, fragment.texcoord.y, 0.013;\nMOV p.x, fragment.texcoord.x;\n"
       "TEX c, p, texture[0], 2D;\nMUL result.color, c, p.y;",
       false, true},
      // Written straight into the colour: the colour rows are the block's own.
      {"MOV result.color, fragment.texcoord.xxxy;", false, false},
  };
  TestPicture in(1100, 9);  // three blocks to a row
  randomize(in, 21);
  for (const TCase& c : kCases) {
    const std::string text = std::string("!!ARBfp1.0\n") + c.Body + "\nEND\n";
    SCOPED_TRACE(text);
    const OffsetProgram program("Axes", text);
    TqfFilter& filter = *program.Filter;
    const TqfShaderHandle shader = program.Shader();
    ASSERT_NE(shader, 0u) << device->LastError();
    const TArbPlan& plan = device->Program(shader)->Plan;
    EXPECT_EQ(plan.ColumnRowStart != kArbNoColumnRows, c.Columns);
    bool rows = false;
    for (const TArbStep& s : plan.Steps)
      rows = rows || s.Splat;
    EXPECT_EQ(rows, c.Rows);
    expect_matches_reference(filter, in, {1, 2, 3});
  }
}

TEST_F(CpuDeviceTest, InstructionsOfUniformsRunOnceAndKeepEveryReaderRight) {
  // Instructions that read only uniforms run once per row range; rows written several times,
  // or read by the pixel loop between writes or before the first, must still be seen by every
  // reader as they are at its moment.
  struct TCase {
    const char* Body;
    bool Hoists;  // some instruction must run once per range
  };
  const TCase kCases[] = {
      // A uniform chain over one row written three times, feeding coordinates.
      {"TEMP a;\nMAD a.x, program.local[0].x, 2, 0.1;\nMUL a.x, a.x, a.x;\nSUB a.x, a.x, 0.5;\n"
       "MAD a.yz, fragment.texcoord.xyxy, a.x, 0.25;\nTEX result.color, a.yzzz, texture[0], 2D;",
       true},
      // Read by the pixel loop between two uniform writes.
      {"TEMP a, b;\nMOV a, program.local[0];\nADD b, a, fragment.texcoord;\nMUL a, a, 3;\n"
       "ADD result.color, a, b;",
       false},
      // Read (as 0) before the first write.
      {"TEMP a, b;\nADD b, a, fragment.texcoord;\nMOV a, 0.25;\nADD result.color, a, b;", false},
      // Trigonometry and powers of uniforms, then bilinear taps.
      {"TEMP a, b, c;\nMOV a.x, 0.7;\nSCS b.xy, a.x;\nPOW b.z, 1.7, program.local[0].x;\n"
       "MAD c, b.xyxy, {0.1, 0.1, -0.2, -0.2}, fragment.texcoord.xyxy;\n"
       "TEX a, c, texture[0], 2D;\nTEX c, c.zwzw, texture[0], 2D;\nLRP result.color, b.z, a, c;",
       true},
  };
  TestPicture in(301, 13);
  randomize(in, 15);
  for (const TCase& c : kCases) {
    const std::string text = std::string("!!ARBfp1.0\n") + c.Body + "\nEND\n";
    SCOPED_TRACE(text);
    const OffsetProgram program("Uniforms", text);
    TqfFilter& filter = *program.Filter;
    const TqfShaderHandle shader = program.Shader();
    ASSERT_NE(shader, 0u) << device->LastError();
    EXPECT_EQ(!device->Program(shader)->Plan.Prologue.empty(), c.Hoists);
    expect_matches_reference(filter, in);
  }
}

TEST_F(CpuDeviceTest, FusedTapsAndRowCoordinatesMatchTheReference) {
  // Fetches handed straight to the multiply-add that consumes them, row coordinates computed in
  // one vector of lanes, and texture rows kept as floats: each shortcut must leave every pixel
  // as the reference computes it, including where an operand or a later reader makes it unsafe.
  struct TCase {
    const char* Body;
    bool Taps;         // followed by three taps summed into s, which becomes the colour
    bool Fuses;        // some fetch merges with its multiply-add
    bool FirstVector;  // some step computes one vector only, read in its first lane
  };
  const char* const kTaps =
      "TEX c, p, texture[0], 2D;\nMUL s, c, 0.25;\n"
      "TEX c, p.zwzw, texture[0], 2D;\nMAD s, c, 0.375, s;\n"
      "TEX c, p.xyxy, texture[1], 2D;\nMAD s, c, 0.125, s;\nMOV result.color, s;";
  const TCase kCases[] = {
      // Horizontal taps on texel centres and between them; rows kept as floats.
      {"TEMP p, c, s;\nADD p, fragment.texcoord.xyxy, {0.0016638935, 0, -0.003327787, 0};", true,
       true, true},
      // Vertical taps with clamped row coordinates from the pixel position.
      {"TEMP p, c, s, q;\nMAD_SAT q.y, fragment.position.y, 0.0102, -0.05;\n"
       "MAD_SAT q.w, fragment.position.y, 0.0099, 0.021;\n"
       "MOV p.xz, fragment.texcoord.x;\nMOV p.yw, q;",
       true, true, true},
      // One row coordinate register rewritten between taps: each tap must see its own value
      // in every block of the row.
      {"TEMP p, c, s;\nMOV p.x, fragment.texcoord.x;\nADD p.y, fragment.texcoord.y, 0.013;\n"
       "TEX c, p, texture[0], 2D;\nMUL s, c, 0.5;\nADD p.y, fragment.texcoord.y, -0.021;\n"
       "TEX c, p, texture[0], 2D;\nMAD result.color, c, 0.5, s;",
       false, true, true},
      // Summed taps whose last one writes another register, the sum before it read afterwards;
      // rows of the picture's edge and beyond it in between.
      {"TEMP p, c, s, t;\nMOV p.x, fragment.texcoord.x;\nADD p.y, fragment.texcoord.y, 0.013;\n"
       "TEX c, p, texture[0], 2D;\nMUL s, c, 0.25;\nADD p.y, fragment.texcoord.y, -0.5;\n"
       "TEX c, p, texture[0], 2D;\nMAD s, c, 0.25, s;\nADD p.y, fragment.texcoord.y, 0.0189;\n"
       "TEX c, p, texture[1], 2D;\nMAD t, c, 0.5, s;\nMAD result.color, s, -0.5, t;",
       false, true, true},
      // Sums of taps (the fetch on either side of the addition), the second one saturated.
      {"TEMP p, c, s;\nMOV s, 0.25;\nMAD p, {0.01, 0, -0.02, 0.013}, 1, fragment.texcoord.xyxy;\n"
       "TEX c, p, texture[0], 2D;\nADD s, s, c;\nTEX c, p.zwzw, texture[1], 2D;\n"
       "ADD_SAT s, c, s;\nMOV result.color, s;",
       false, true, true},
      // The accumulator read swizzled: the planner routes the results through spare rows.
      {"TEMP p, c, s;\nMOV s, 0.1;\nADD p, fragment.texcoord, {0.01, 0.02, 0, 0};\n"
       "TEX c, p, texture[0], 2D;\nMAD s, c, 0.5, s.yxwz;\nMOV result.color, s;",
       false, true, true},
      // The fetched value is read again later: no merge.
      {"TEMP p, c, s;\nADD p, fragment.texcoord, {0.01, 0.02, 0, 0};\n"
       "TEX c, p, texture[0], 2D;\nMAD s, c, 0.5, 0.1;\nADD result.color, s, c;",
       false, false, true},
      // Weights that vary per pixel, a saturated multiply-add, a saturated fetch; the second
      // fetch reads the row coordinate as its u, so that is needed in every lane.
      {"TEMP p, c, s;\nADD p, fragment.texcoord, {0.013, -0.021, 0, 0};\n"
       "TEX_SAT c, p, texture[0], 2D;\nMAD_SAT s, c, fragment.texcoord.xxyy, 0.4;\n"
       "TEX c, p.yxzw, texture[1], 2D;\nMAD s, fragment.texcoord.yyxx, c, s;\n"
       "MOV result.color, s;",
       false, true, false},
      // A projected fetch (no kept taps) merged with its multiply.
      {"TEMP p, c;\nMAD p, fragment.texcoord.xyxy, {1, 1, 0, 0}, {0, 0, 0, 1.5};\n"
       "TXP c, p, texture[0], 2D;\nMUL result.color, c, {2, 0.5, 1, 1};",
       false, true, false},
  };
  TestPicture in(601, 53), target(601, 53);  // two blocks to a row
  randomize(in, 16);
  randomize(target, 17);
  for (const TCase& c : kCases) {
    std::string text = "!!ARBfp1.0\n";
    text += c.Body;
    text += "\n";
    if (c.Taps) text += kTaps;
    text += "\nEND\n";
    SCOPED_TRACE(text);
    const TqfFilterRow row("Fused", "Fused", "",
                           {{"Target", "", qvObject, TVariant(), TVariant(), TVariant()}},
                           {text.c_str()});
    std::unique_ptr<TqfFilter> filter(row.Create());
    filter->SetBitmap("Target", &target);
    const TqfShaderHandle shader = static_cast<TqfShaderFilter*>(filter.get())->Shaders[1];
    ASSERT_NE(shader, 0u) << device->LastError();
    const TArbProgram& program = *device->Program(shader);
    bool fuses = false, first_vector = false;
    for (const TArbStep& s : program.Plan.Steps) {
      fuses = fuses || s.Fetch.Fuse != TArbFuse::None;
      first_vector = first_vector || (s.Runs == TArbRuns::FirstVector && !s.Splat);
    }
    EXPECT_EQ(fuses, c.Fuses);
    EXPECT_EQ(first_vector, c.FirstVector);
    expect_matches_reference(*filter, in, {1, 3});
  }
}
