// The GL shader device on the driver at hand (Mesa llvmpipe in CI): the device contract's edge
// cases with small ARB programs, diagnostics, context hygiene, unit registration and when the
// driver is loaded.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "qf/qf_shader_cpu.h"
#include "qf/qf_shader_gl.h"
#include "qf/qf_shader_gl_p.h"
#include "qf_program_filter.h"
#include "qf_test_support.h"
#include "tk/tk_resources.h"

namespace {

constexpr const char* kCopy =
    "!!ARBfp1.0\nTEX result.color, fragment.texcoord[0], texture[0], 2D;\nEND\n";

uint32_t argb(uint32_t a, uint32_t r, uint32_t g, uint32_t b) {
  return a << 24 | r << 16 | g << 8 | b;
}
int channel(uint32_t pixel, int shift) {
  return static_cast<int>((pixel >> shift) & 0xFF);
}

// Distinct, partly transparent pixels: an identity run that moves, blends or flips any of them
// shows.
void fill_pattern(TestPicture& pic) {
  for (int y = 0; y < pic.height; ++y)
    for (int x = 0; x < pic.width; ++x)
      pic.pixels[static_cast<size_t>(y * pic.width + x)] =
          argb(static_cast<uint32_t>(255 - 9 * y % 256), static_cast<uint32_t>(17 * x % 256),
               static_cast<uint32_t>(31 * y % 256), static_cast<uint32_t>((x * y * 7 + 3) % 256));
}

class GLDeviceTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { qfShaderGLInitialize(); }
  static void TearDownTestSuite() { qfShaderGLFinalize(); }

  void SetUp() override {
    if (!FindShaderDeviceClass("gl"))
      GTEST_SKIP() << "no GL device here: libEGL.so.1 or a desktop GL context with "
                      "GL_ARB_fragment_program is missing";
    RegisterAdapter(&adapter_);
    ASSERT_TRUE(SelectShaderDevice("gl"));
    device_ = dynamic_cast<TqfShaderDeviceGL*>(ShaderDevice());
    ASSERT_NE(device_, nullptr);
  }
  void TearDown() override {
    qfShaderFinalize();
    UnregisterAdapter(&adapter_);
    qfCoreFinalize();
  }

  // Runs the filter on `input` (and `target`) and returns the output picture.
  TestPicture& run(ProgramFilter& filter, TestPicture& input, TestPicture* target = nullptr) {
    filter.SetBitmap("Input", &input);
    if (target) filter.SetBitmap("Target", target);
    auto* out = dynamic_cast<TestPicture*>(filter.GetBitmap("Output"));
    EXPECT_NE(out, nullptr);
    return out ? *out : input;
  }

  TestPictureAdapter adapter_;
  TqfShaderDeviceGL* device_ = nullptr;
};

}  // namespace

TEST_F(GLDeviceTest, TextureCoordinatesHitTexelCentres) {
  ProgramFilter filter(
      {"!!ARBfp1.0\nMOV result.color.xy, fragment.texcoord[0];\n"
       "MOV result.color.zw, 1.0;\nEND\n"});
  TestPicture in(8, 4);
  const TestPicture& out = run(filter, in);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 8; ++x) {
      SCOPED_TRACE(testing::Message() << "pixel " << x << "," << y);
      const uint32_t p = out.pixels[static_cast<size_t>(y * 8 + x)];
      EXPECT_EQ(channel(p, 16), std::lround((x + 0.5) / 8 * 255));
      EXPECT_EQ(channel(p, 8), std::lround((y + 0.5) / 4 * 255));
      EXPECT_EQ(channel(p, 24), 255);
    }
}

TEST_F(GLDeviceTest, IdentityKeepsEveryPixel) {
  const struct {
    const char* name;
    const char* program;  // null: shader 0, the fixed stage writes the sampler-0 colour
    bool padded;
    int width, height;
  } cases[] = {
      {"copy", kCopy, false, 7, 5},
      {"copy, padded", kCopy, true, 7, 5},
      {"shader 0", nullptr, false, 7, 5},
      {"shader 0, padded", nullptr, true, 7, 5},
      {"one pixel, padded", kCopy, true, 1, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ProgramFilter filter({c.program});
    filter.PaddedInput = c.padded;
    EXPECT_EQ(filter.Shaders[1] == 0, c.program == nullptr);
    TestPicture in(c.width, c.height);
    fill_pattern(in);
    EXPECT_EQ(run(filter, in).pixels, in.pixels);
  }
}

TEST_F(GLDeviceTest, PaddedInputHasATransparentBorder) {
  // Half a texel outside the picture, bilinear sampling mixes the edge pixel with the border
  // ring half and half.
  ProgramFilter filter(
      {"!!ARBfp1.0\nTEMP t;\nADD t, fragment.texcoord[0], program.local[5];\n"
       "TEX result.color, t, texture[0], 2D;\nEND\n"});
  filter.PaddedInput = true;
  TestPicture in(4, 4);
  in.pixels.assign(16, 0xFFFFFFFFu);
  // Padded width 6: half a texel is 1/12.
  filter.Constants[5] = {-1.0f / 12, 0, 0, 0};
  const TestPicture& out = run(filter, in);
  for (int y = 0; y < 4; ++y) {
    SCOPED_TRACE(y);
    const uint32_t left = out.pixels[static_cast<size_t>(y * 4)];
    EXPECT_NEAR(channel(left, 24), 128, 1);
    EXPECT_NEAR(channel(left, 16), 128, 1);
    EXPECT_EQ(out.pixels[static_cast<size_t>(y * 4 + 1)], 0xFFFFFFFFu);
  }
}

TEST_F(GLDeviceTest, EveryPassStartsFromTransparentBlack) {
  // Pass 1 paints everything opaque white; pass 2 discards the left half, which must then be
  // transparent black again, not pass 1's white nor what an earlier run left.
  ProgramFilter two_pass({"!!ARBfp1.0\nMOV result.color, 1.0;\nEND\n",
                          "!!ARBfp1.0\nTEMP t;\nSUB t, fragment.texcoord[0], 0.5;\nKIL t.x;\n"
                          "TEX result.color, fragment.texcoord[0], texture[0], 2D;\nEND\n"});
  TestPicture in(8, 2);
  fill_pattern(in);
  // Leave opaque white behind in whatever the device renders into, every pass.
  ProgramFilter paint({"!!ARBfp1.0\nMOV result.color, 1.0;\nEND\n",
                       "!!ARBfp1.0\nMOV result.color, 1.0;\nEND\n",
                       "!!ARBfp1.0\nMOV result.color, 1.0;\nEND\n"});
  run(paint, in);
  const TestPicture& out = run(two_pass, in);
  for (int x = 0; x < 8; ++x) {
    SCOPED_TRACE(x);
    EXPECT_EQ(out.pixels[static_cast<size_t>(x)], x < 4 ? 0u : 0xFFFFFFFFu);
  }

  // No blending: a colour with alpha 0 replaces the pixel as it is.
  ProgramFilter clear_alpha({"!!ARBfp1.0\nMOV result.color, {1, 0.5, 0, 0};\nEND\n"});
  EXPECT_EQ(run(clear_alpha, in).pixels, std::vector<uint32_t>(16, 0x00FF8000u));
}

TEST_F(GLDeviceTest, LaterPassesReadThePreviousResultAndKeepTheTarget) {
  ProgramFilter filter({"!!ARBfp1.0\nMOV result.color, program.local[1];\nEND\n",
                        "!!ARBfp1.0\nTEMP a, b;\n"
                        "TEX a, fragment.texcoord[0], texture[0], 2D;\n"
                        "TEX b, fragment.texcoord[0], texture[1], 2D;\n"
                        "MOV result.color.xy, a;\nMOV result.color.zw, b;\nEND\n"});
  TestPicture in(6, 3);
  fill_pattern(in);
  TestPicture target(5, 5);  // a target need not have the input's size
  target.pixels.assign(25, argb(0x60, 0x11, 0x22, 0x33));
  filter.SetValue("Tint", TVariant::LongWord(argb(0xFF, 0x40, 0x80, 0xC0)));
  // Pass 1's red and green (the tint), the target's blue and alpha.
  EXPECT_EQ(run(filter, in, &target).pixels,
            std::vector<uint32_t>(18, argb(0x60, 0x40, 0x80, 0x33)));

  // A run without a target reads transparent black on sampler 1, not the last run's target.
  ProgramFilter reads_target(
      {"!!ARBfp1.0\nTEX result.color, fragment.texcoord[0], texture[1], 2D;\nEND\n"});
  EXPECT_EQ(run(reads_target, in).pixels, std::vector<uint32_t>(18, 0u));
}

TEST_F(GLDeviceTest, RenderTargetFollowsTheOutputSize) {
  EXPECT_EQ(device_->Width, 512);
  EXPECT_EQ(device_->Height, 512);
  ProgramFilter filter({kCopy});
  const int sizes[][2] = {{300, 200}, {512, 512}, {3, 700}};
  for (const auto& size : sizes) {
    SCOPED_TRACE(testing::Message() << size[0] << " x " << size[1]);
    TestPicture in(size[0], size[1]);
    fill_pattern(in);
    EXPECT_EQ(run(filter, in).pixels, in.pixels);
    EXPECT_EQ(device_->Width, size[0]);
    EXPECT_EQ(device_->Height, size[1]);
  }

  // Sizes beyond the driver's largest texture are lowered to it; an output that size keeps the
  // pixels its adapter gave it. Where the largest texture is the picture limit or more, such an
  // output is not made at all.
  const int too_wide = device_->MaxTextureSize() + 1;
  device_->SetSize(too_wide + 100, 4);
  EXPECT_EQ(device_->Width, device_->MaxTextureSize());
  EXPECT_EQ(device_->Height, 4);
  TestPicture wide(too_wide, 1);
  if (too_wide > TqfShaderFilter::kMaxOutputSide) {
    ProgramFilter fresh({kCopy});
    fresh.SetBitmap("Input", &wide);
    EXPECT_EQ(fresh.GetBitmap("Output"), nullptr);
    return;
  }
  wide.pixels.assign(wide.pixels.size(), 0xFFFFFFFFu);
  EXPECT_EQ(run(filter, wide).pixels, std::vector<uint32_t>(wide.pixels.size(), 0));
}

TEST_F(GLDeviceTest, CoordinatesOutsideRepeat) {
  TestPicture in(8, 2);
  fill_pattern(in);
  ProgramFilter filter(
      {"!!ARBfp1.0\nTEMP t;\nADD t, fragment.texcoord[0], program.local[5];\n"
       "TEX result.color, t, texture[0], 2D;\nEND\n"});
  const struct {
    float du;
    int shift;  // output column x shows input column x + shift, wrapped
  } cases[] = {{0.5f, 4}, {-0.25f, -2}, {1.125f, 1}, {-3.0f, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.du);
    filter.Constants[5] = {c.du, 0, 0, 0};
    filter.Modified = true;
    const TestPicture& out = run(filter, in);
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 8; ++x)
        EXPECT_EQ(out.pixels[static_cast<size_t>(y * 8 + x)],
                  in.pixels[static_cast<size_t>(y * 8 + ((x + c.shift) % 8 + 8) % 8)]);
  }
}

// Halfway between texels of levels 100 and 101 the sample is 100.5 / 255: a texture unit that
// returns filtered samples rounded to 1/255 gives 100 or 101 instead. The program magnifies the
// difference to the sample's exact value 400 times, so a rounded sample writes 0 or 255 where
// the exact one writes 128. Input (sampler 0) and target (sampler 1) alike.
TEST_F(GLDeviceTest, FilteredSamplesKeepTheirFraction) {
  ProgramFilter filter(
      {"!!ARBfp1.0\nTEMP a, b;\nTEX a, {0.5, 0.5, 0, 0}, texture[0], 2D;\n"
       "TEX b, {0.5, 0.5, 0, 0}, texture[1], 2D;\nMOV a.y, b.x;\n"
       "MAD result.color.xy, a, 1020, -401.5;\nMOV result.color.zw, 1;\nEND\n"});
  TestPicture in(2, 1), target(2, 1);
  in.pixels = target.pixels = {argb(255, 100, 0, 0), argb(255, 101, 0, 0)};
  const TestPicture& out = run(filter, in, &target);
  for (uint32_t p : out.pixels) {
    EXPECT_NEAR(channel(p, 16), 128, 4);
    EXPECT_NEAR(channel(p, 8), 128, 4);
  }
}

TEST_F(GLDeviceTest, ConstantsReachLocalParameters) {
  // Amount lands in register 0 through the default upload, the extra constant in register 7.
  ProgramFilter filter(
      {"!!ARBfp1.0\nTEMP t;\nMOV t, program.local[7];\n"
       "MOV t.x, program.local[0].x;\nMOV result.color, t;\nEND\n"});
  filter.Constants[7] = {0, 0.2f, 0.6f, 1};
  filter.SetValue("Amount", TVariant::Currency(0.4));
  TestPicture in(2, 2);
  EXPECT_EQ(run(filter, in).pixels, std::vector<uint32_t>(4, argb(255, 102, 51, 153)));
}

TEST_F(GLDeviceTest, RejectedProgramsGiveZeroAndWhereWhy) {
  const struct {
    const char* text;
    const char* line;  // the line LastError must name; null where drivers disagree (at the end)
  } cases[] = {
      {"!!ARBfp1.0\nMOV result.color, nonsense;\nEND\n", "2"},
      {"!!ARBfp1.0\nTEMP t;\n\nADD t, t;\nEND\n", "4"},
      {"!!ARBfp1.0\nMOV result.color, 1;\n", nullptr},
      {"not a program", "1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(device_->CreateShader({c.text}), 0u);
    const std::string error = device_->LastError();
    EXPECT_THAT(error, testing::MatchesRegex("[0-9]+:[0-9]+: .+"));
    if (c.line) {
      EXPECT_EQ(error.substr(0, error.find(':')), c.line) << error;
    }
  }
  EXPECT_EQ(device_->CreateShader({nullptr}), 0u);
  EXPECT_FALSE(device_->LastError().empty());

  const TqfShaderHandle good = device_->CreateShader({kCopy});
  EXPECT_NE(good, 0u);
  EXPECT_EQ(device_->LastError(), "");
  device_->FreeShader(good);
}

// Both devices hold programs to the same limits and refuse one beyond them with the same words
// (the driver here would run a program of 100,000 instructions), and both run one at the limit.
TEST_F(GLDeviceTest, ProgramLimitsAndTheirMessagesAreTheCpuDevices) {
  auto repeat = [](int count, const std::function<std::string(int)>& line) {
    std::string text;
    for (int i = 0; i < count; ++i)
      text += line(i);
    return text;
  };
  auto program = [](const std::string& body) {
    return "!!ARBfp1.0\nTEMP t;\nMOV t, fragment.texcoord[0];\n" + body +
           "MOV result.color, t;\nEND\n";
  };
  auto add = [](int) { return std::string("ADD t, t, 0.001;\n"); };
  auto temp = [](int i) { return "TEMP u" + std::to_string(i) + ";\n"; };
  auto constant = [](int i) {
    return "PARAM c" + std::to_string(i) + " = " + std::to_string(i) + ";\n";
  };
  auto element = [](int i) { return std::string(i ? ", " : "") + "{1, 2, 3, 4}"; };
  const struct {
    std::string name;
    std::string text;
    const char* message;  // null: both devices run it
  } cases[] = {
      {"4096 instructions", program(repeat(4094, add)), nullptr},
      {"5000 instructions", program(repeat(4998, add)), "too many instructions"},
      {"100000 instructions", program(repeat(99998, add)), "too many instructions"},
      {"257 temporaries", program(repeat(256, temp)), "too many temporaries"},
      {"4097 constants", program(repeat(4097, constant)), "too many constants"},
      {"an array of 1025", program("PARAM a[] = {" + repeat(1025, element) + "};\n"),
       "array too large"},
  };
  TqfShaderDeviceCPU cpu(8, 8);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const TqfShaderHandle on_gl = device_->CreateShader({c.text.c_str()});
    const TqfShaderHandle on_cpu = cpu.CreateShader({c.text.c_str()});
    if (!c.message) {
      EXPECT_NE(on_gl, 0u) << device_->LastError();
      EXPECT_NE(on_cpu, 0u) << cpu.LastError();
    } else {
      EXPECT_EQ(on_gl, 0u);
      EXPECT_EQ(on_cpu, 0u);
      EXPECT_THAT(cpu.LastError(), testing::HasSubstr(c.message));
      EXPECT_EQ(device_->LastError(), cpu.LastError());
    }
    device_->FreeShader(on_gl);
    cpu.FreeShader(on_cpu);
  }
}

TEST_F(GLDeviceTest, OtherContextsStayCurrentAcrossItsCalls) {
  const TqfGLRuntime* runtime = qfGLRuntime();
  ASSERT_NE(runtime, nullptr);
  const TqfGLApi& egl = runtime->Api;
  ProgramFilter filter({kCopy});
  TestPicture in(4, 4);
  fill_pattern(in);

  // Nothing current before: nothing current after.
  EXPECT_EQ(run(filter, in).pixels, in.pixels);
  EXPECT_EQ(egl.eglGetCurrentContext(), EGL_NO_CONTEXT);

  // A host's context current before (here simply another context on the same display): it is
  // current again after every kind of call.
  EGLContext host = qfGLCreateContext();
  ASSERT_NE(host, EGL_NO_CONTEXT);
  ASSERT_TRUE(egl.eglBindAPI(EGL_OPENGL_API));
  ASSERT_TRUE(egl.eglMakeCurrent(runtime->Display, EGL_NO_SURFACE, EGL_NO_SURFACE, host));
  filter.Modified = true;
  EXPECT_EQ(run(filter, in).pixels, in.pixels);
  EXPECT_EQ(egl.eglGetCurrentContext(), host);
  const TqfShaderHandle handle = device_->CreateShader({kCopy});
  device_->SetShader(handle);
  device_->SetShaderConstant(0, 1, 2, 3, 4);
  device_->FreeShader(handle);
  EXPECT_EQ(egl.eglGetCurrentContext(), host);
  egl.eglMakeCurrent(runtime->Display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
  qfGLDestroyContext(host);
}

namespace {

// Pictures whose rows are not one tight block: a stride wider than the row, or rows stored
// bottom-up. The device must place every row by its own address.
class LayoutPicture : public TObject {
 public:
  LayoutPicture(int w, int h, int extra, bool bottom_up) : extra_(extra), bottom_up_(bottom_up) {
    Resize(w, h);
  }
  void Resize(int w, int h) {
    width = w;
    height = h;
    memory.assign(static_cast<size_t>((w + extra_) * h), 0xDEADBEEFu);
  }
  uint32_t* Row(int y) {
    const int stored = bottom_up_ ? height - 1 - y : y;
    return memory.data() + static_cast<size_t>(stored * (width + extra_));
  }
  int width = 0;
  int height = 0;
  int updates = 0;
  std::vector<uint32_t> memory;
  int extra_;
  bool bottom_up_;
};

class LayoutAdapter : public TqfAdapter {
 public:
  LayoutAdapter(int extra, bool bottom_up) : extra_(extra), bottom_up_(bottom_up) {}
  const char* ClassName() const override { return "LayoutAdapter"; }
  bool Accepts(const TObject* obj) const override {
    return dynamic_cast<const LayoutPicture*>(obj) != nullptr;
  }
  TObject* CreateImage(int w, int h) const override {
    return new LayoutPicture(w, h, extra_, bottom_up_);
  }
  int GetWidth(TObject* obj) const override { return pic(obj).width; }
  int GetHeight(TObject* obj) const override { return pic(obj).height; }
  uint32_t* GetScanline(TObject* obj, int row) const override { return pic(obj).Row(row); }
  void BeginUpdate(TObject* obj) const override { ++pic(obj).updates; }
  void EndUpdate(TObject* obj) const override { ++pic(obj).updates; }
  void SetSize(TObject* obj, int w, int h) const override { pic(obj).Resize(w, h); }

 private:
  static LayoutPicture& pic(TObject* obj) { return *static_cast<LayoutPicture*>(obj); }
  int extra_;
  bool bottom_up_;
};

}  // namespace

TEST_F(GLDeviceTest, RowsTravelThroughTheAdapter) {
  const struct {
    int extra;
    bool bottom_up;
  } layouts[] = {{0, false}, {3, false}, {0, true}, {2, true}};
  for (const auto& layout : layouts) {
    SCOPED_TRACE(testing::Message()
                 << "extra " << layout.extra << ", bottom-up " << layout.bottom_up);
    LayoutAdapter adapter(layout.extra, layout.bottom_up);
    RegisterAdapter(&adapter);
    for (const bool padded : {false, true}) {
      SCOPED_TRACE(padded ? "padded" : "plain");
      LayoutPicture in(5, 3, layout.extra, layout.bottom_up);
      for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
          in.Row(y)[x] = argb(255, 40 * x, 80 * y, 7);
      ProgramFilter filter({kCopy});
      filter.PaddedInput = padded;
      filter.SetBitmap("Input", &in);
      auto* out = dynamic_cast<LayoutPicture*>(filter.GetBitmap("Output"));
      ASSERT_NE(out, nullptr);
      for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 5; ++x) {
          EXPECT_EQ(out->Row(y)[x], in.Row(y)[x]) << x << "," << y;
        }
      }
      // The gaps between rows are the adapter's, not ours to write.
      if (layout.extra > 0) {
        EXPECT_EQ(out->Row(0)[5], 0xDEADBEEFu);
      }
      EXPECT_EQ(out->updates, 2);  // one BeginUpdate, one EndUpdate
    }
    UnregisterAdapter(&adapter);
  }
}

TEST_F(GLDeviceTest, ResourceTextureOnSamplerTwo) {
  // 2 x 1 picture resource: little-endian width and height, then BGRA pixels.
  static const uint8_t kPicture[] = {2,    0,    0,    0,    1,    0,    0,    0,
                                     0x10, 0x20, 0x30, 0xFF, 0x40, 0x50, 0x60, 0x80};
  static const TResource kRows[] = {{"GLTESTPIC", kPicture, sizeof kPicture}};
  RegisterResources(kRows, 1);
  ProgramFilter filter(
      {"!!ARBfp1.0\nTEX result.color, fragment.texcoord[0], texture[2], 2D;\nEND\n"});
  filter.TextureName = "gltestpic";
  TestPicture in(2, 1);
  EXPECT_EQ(run(filter, in).pixels, (std::vector<uint32_t>{0xFF302010u, 0x80605040u}));

  ProgramFilter missing({kCopy});
  missing.TextureName = "no such picture";
  missing.SetBitmap("Input", &in);
  EXPECT_THROW(missing.GetBitmap("Output"), EResNotFound);
}

TEST(GLDeviceUnit, RegistersWithThePreferenceOfItsRenderer) {
  const struct {
    const char* renderer;
    int preference;
  } cases[] = {
      {"llvmpipe (LLVM 15.0.6, 256 bits)", 50},
      {"softpipe", 50},
      {"Software Rasterizer", 50},
      {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", 200},
      {"AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49, 6.1.0)", 200},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.renderer);
    EXPECT_EQ(qfGLDevicePreference(c.renderer), c.preference);
  }

  qfShaderGLInitialize();
  const TqfShaderDeviceClass* cls = FindShaderDeviceClass("gl");
  if (!cls) {
    EXPECT_EQ(qfGLRenderer(), "");
    GTEST_SKIP() << "no GL device here";
  }
  EXPECT_EQ(cls->Preference, qfGLDevicePreference(qfGLRenderer()));
  qfShaderGLFinalize();
  EXPECT_EQ(FindShaderDeviceClass("gl"), nullptr);
  EXPECT_EQ(qfGLRuntime(), nullptr);
  EXPECT_EQ(TqfShaderDeviceGL::Make(8, 8), nullptr);
}

// Starting the unit loads nothing: libEGL is mapped when the class is first looked up by name,
// and for the default device only where a GPU's render node could make it win.
TEST(GLDeviceUnit, LoadsTheDriverOnlyWhenItCanBeNeeded) {
  if (MappedInThisProcess("libEGL")) GTEST_SKIP() << "an earlier test loaded libEGL";
  qfShaderCPUInitialize();
  qfShaderGLInitialize();
  qfShaderInitialize();
  EXPECT_EQ(qfGLRuntime(), nullptr);
  EXPECT_FALSE(MappedInThisProcess("libEGL"));
  ASSERT_NE(ShaderDevice(), nullptr);
  if (!qfGLHardwareMayExist()) {
    EXPECT_STREQ(ShaderDevice()->DeviceName(), "cpu");
    EXPECT_FALSE(MappedInThisProcess("libEGL"));
  }
  const TqfShaderDeviceClass* gl = FindShaderDeviceClass("gl");
  EXPECT_EQ(qfGLRuntime() != nullptr, gl != nullptr);
  if (gl) {
    EXPECT_TRUE(MappedInThisProcess("libEGL"));
    // Where it was probed for the default device, a hardware renderer won.
    EXPECT_STREQ(ShaderDevice()->DeviceName(),
                 qfGLHardwareMayExist() && gl->Preference > 100 ? "gl" : "cpu");
  }
  qfShaderFinalize();
  qfShaderGLFinalize();
  qfShaderCPUFinalize();
  EXPECT_EQ(qfGLRuntime(), nullptr);
}
