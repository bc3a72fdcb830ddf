// The CPU shader device against the device contract: passes, samplers, resizing, padding,
// texture coordinates, clearing, shaders that fail, pictures with gaps between rows and threads
// with devices of their own. The SIMD engine against the reference interpreter is in
// test_qf_shader_cpu_engine.cpp.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "qf/qf_filter_rows.h"
#include "qf/qf_shader_cpu.h"
#include "qf_cpu_device_test.h"
#include "qf_test_support.h"

namespace {

constexpr const char* kCopy =
    "!!ARBfp1.0\nTEX result.color, fragment.texcoord, texture[0], 2D;\nEND";

TqfParamRow target_param() {
  return {"Target", "", qvObject, TVariant(), TVariant(), TVariant()};
}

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
