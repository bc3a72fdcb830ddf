// kxrender and the scene effects, as people run them: each built-in effect on a shape and on an
// image gives its pixels at chosen points, every filter wrapper on the source picture gives what
// qfapply gives with the same parameters, and a description with an effect survives kxc.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "kx/canvas/kx_scene_canvas.h"
#include "kx/kx_startup.h"
#include "kx/lumora/kx_lumora_effects.h"
#include "kx/scene/kx_scene.h"

namespace {

namespace fs = std::filesystem;

class KxrenderEffects : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    work_ =
        new fs::path(fs::temp_directory_path() / ("kxrender_effects_" + std::to_string(getpid())));
    fs::create_directories(*work_);
  }
  static void TearDownTestSuite() {
    fs::remove_all(*work_);
    delete work_;
  }
  void SetUp() override { kxStartup(); }
  void TearDown() override { kxShutdown(); }

  static fs::path Path(const std::string& name) { return *work_ / name; }

  static bool Run(const std::string& command) {
    return std::system((command + " > /dev/null 2>&1").c_str()) == 0;
  }

  // Writes the description, renders it and reads the picture back (premultiplied).
  static std::unique_ptr<TkxBitmap> Render(const std::string& name, const std::string& text) {
    const fs::path in = Path(name + ".kxt"), out = Path(name + ".png");
    std::ofstream(in) << text;
    EXPECT_TRUE(Run(std::string(KXRENDER_PATH) + " '" + in.string() + "' '" + out.string() + "'"))
        << text;
    auto bmp = std::make_unique<TkxBitmap>();
    bmp->LoadFromFile(out.string());
    return bmp;
  }

  static fs::path* work_;
};
fs::path* KxrenderEffects::work_ = nullptr;

// The hexadecimal text of a binary property, in lines as the text form writes them.
std::string HexLines(const std::vector<uint8_t>& bytes) {
  std::string out;
  char buf[3];
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (i % 32 == 0) out += "\n      ";
    std::snprintf(buf, sizeof buf, "%02x", bytes[i]);
    out += buf;
  }
  return out;
}

std::string PngHex(const TkxBitmap& bmp) {
  TMemoryStream s;
  bmp.SaveToStream(s);
  return HexLines(s.TakeBytes());
}

// The object under test, 60 x 40 at (30, 20): a rectangle or an image of the same colour.
constexpr TkxColor kBlue = 0xFF2060A0;

std::string ShapeObject(const std::string& effect, float w = 60, float h = 40) {
  std::ostringstream s;
  s << "  object Obj: TkxRectangle\n    Position.X = 30\n    Position.Y = 20\n    Width = " << w
    << "\n    Height = " << h << "\n    Fill.Color = '#FF2060A0'\n    Stroke.Kind = kxBrushNone\n"
    << effect << "  end\n";
  return s.str();
}

std::string ImageObject(const std::string& effect, int w = 60, int h = 40, TkxColor color = kBlue) {
  TkxBitmap picture(w, h);
  picture.Clear(color);
  std::ostringstream s;
  s << "  object Obj: TkxImage\n    Position.X = 30\n    Position.Y = 20\n    Width = " << w
    << "\n    Height = " << h << "\n    WrapMode = kxImageOriginal\n    Bitmap.PNG = {"
    << PngHex(picture) << "}\n"
    << effect << "  end\n";
  return s.str();
}

std::string Scene(const std::string& object, int w = 120, int h = 110) {
  std::ostringstream s;
  s << "object Root: TkxLayout\n  Width = " << w << "\n  Height = " << h << "\n"
    << object << "end\n";
  return s.str();
}

int Alpha(TkxColor c) {
  return static_cast<int>(c >> 24);
}
int Red(TkxColor c) {
  return static_cast<int>((c >> 16) & 0xFF);
}
int Green(TkxColor c) {
  return static_cast<int>((c >> 8) & 0xFF);
}
int Blue(TkxColor c) {
  return static_cast<int>(c & 0xFF);
}
int Sum(TkxColor c) {
  return Red(c) + Green(c) + Blue(c);
}

struct Probe {
  const char* what;
  int x, y;
  std::function<bool(TkxColor)> holds;
};

std::function<bool(TkxColor)> Is(TkxColor want) {
  return [want](TkxColor c) { return c == want; };
}

struct EffectCase {
  const char* name;
  std::string effect;
  std::vector<Probe> probes;
};

// Pixels read through a PNG lose a little of the colour of translucent pixels; alpha is exact.
bool Near(TkxColor c, TkxColor want, int tolerance) {
  return Alpha(c) == Alpha(want) && std::abs(Red(c) - Red(want)) <= tolerance &&
         std::abs(Green(c) - Green(want)) <= tolerance &&
         std::abs(Blue(c) - Blue(want)) <= tolerance;
}

std::vector<EffectCase> BuiltInCases() {
  return {
      {"shadow",
       "    object Fx: TkxShadowEffect\n    end\n",
       {
           {"the object stands over its shadow", 60, 40, Is(kBlue)},
           {"dark and translucent below right", 91, 61,
            [](TkxColor c) { return Sum(c) == 0 && Alpha(c) > 10 && Alpha(c) <= 153; }},
           {"nothing above left beyond the margin", 25, 15, Is(0)},
       }},
      // Softness 0 still blurs with radius 5; the edge column repeats, so the shadow's far side
      // stays opaque, and the mask cuts it away under the object only.
      {"hard shadow to the right",
       "    object Fx: TkxShadowEffect\n      Distance = 10\n      Direction = 0\n"
       "      Softness = 0\n      Opacity = 1\n    end\n",
       {
           {"opaque beside the object", 95, 40, Is(0xFF000000)},
           {"nothing beyond the shadow", 101, 40, Is(0)},
           {"the object", 85, 40, Is(kBlue)},
       }},
      {"blur",
       "    object Fx: TkxBlurEffect\n    end\n",
       {
           {"the middle stays", 60, 40, Is(kBlue)},
           {"the corner softens", 30, 20,
            [](TkxColor c) { return Alpha(c) > 60 && Alpha(c) < 255; }},
           {"the edge spreads", 60, 17, [](TkxColor c) { return Alpha(c) > 0 && Alpha(c) < 128; }},
           {"nothing beyond the margin", 60, 13, Is(0)},
       }},
      {"glow",
       "    object Fx: TkxGlowEffect\n    end\n",
       {
           {"the object stands over its glow", 60, 40, Is(kBlue)},
           {"gold just outside", 92, 40,
            [](TkxColor c) {
              const TkxColor s = UnpremultiplyColor(c);
              return Alpha(c) > 30 && Red(s) > 240 && Green(s) > 200 && Blue(s) < 20;
            }},
           {"nothing beyond the margin", 104, 40, Is(0)},
       }},
      {"inner glow",
       "    object Fx: TkxInnerGlowEffect\n    end\n",
       {
           {"the middle is the object", 60, 40, Is(kBlue)},
           {"gold tint inside the edge", 31, 40,
            [](TkxColor c) { return Alpha(c) == 255 && Red(c) > Red(kBlue) + 40; }},
           {"nothing outside", 28, 40, Is(0)},
       }},
      {"bevel",
       "    object Fx: TkxBevelEffect\n    end\n",
       {
           {"the flat middle keeps its colour", 60, 40,
            [](TkxColor c) { return Near(c, kBlue, 1); }},
           {"lit at the top left", 31, 21, [](TkxColor c) { return Sum(c) > Sum(kBlue) + 60; }},
           {"shaded at the bottom right", 88, 58,
            [](TkxColor c) { return Alpha(c) > 0 && Sum(c) < Sum(kBlue) - 60; }},
           {"nothing outside", 28, 40, Is(0)},
       }},
      // Reflection 44 rows high (2 of margin each side), b = round(43 * 0.5) = 22: the row at
      // the object's bottom edge (y 60) has alpha trunc(0.5 * 20 / 22 * 255) = 115, row 21 of
      // the reflection (y 79) trunc(0.5 * 1 / 22 * 255) = 5, and from row 22 (y 80) nothing.
      {"reflection",
       "    object Fx: TkxReflectionEffect\n    end\n",
       {
           {"the object", 60, 40, Is(kBlue)},
           {"at the object's edge", 60, 60,
            [](TkxColor c) {
              return Near(c, PremultiplyColor(MakeColor(kBlue, 115.5f / 255)), 2);
            }},
           {"faded", 60, 79, [](TkxColor c) { return Alpha(c) == 5; }},
           {"gone after b rows", 60, 80, Is(0)},
       }},
  };
}

TEST_F(KxrenderEffects, BuiltInEffectsOnShapesAndImages) {
  for (const EffectCase& c : BuiltInCases()) {
    for (bool image : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (image ? " on an image" : " on a shape"));
      const std::string object = image ? ImageObject(c.effect) : ShapeObject(c.effect);
      auto bmp = Render(std::string(c.name) + (image ? "_image" : "_shape"), Scene(object));
      ASSERT_EQ(bmp->Width(), 120);
      for (const Probe& p : c.probes) {
        const TkxColor got = bmp->ScanLine(p.y)[p.x];
        EXPECT_TRUE(p.holds(got)) << p.what << " at (" << p.x << ", " << p.y << "): 0x" << std::hex
                                  << got;
      }
    }
  }
}

// Blur with radius 1 (Softness 0.1) of one opaque white pixel: 63 at the centre, 31 beside it,
// 15 at the corners (weights 1, 2, 1 each way, each pass dividing by 4 with truncation).
TEST_F(KxrenderEffects, BlurWorkedExample) {
  const std::string blur = "    object Fx: TkxBlurEffect\n      Softness = 0.1\n    end\n";
  const std::string objects[] = {
      "  object Obj: TkxRectangle\n    Position.X = 3\n    Position.Y = 3\n    Width = 1\n"
      "    Height = 1\n    Fill.Color = '#FFFFFFFF'\n    Stroke.Kind = kxBrushNone\n" +
          blur + "  end\n",
      [&] {
        TkxBitmap white(1, 1);
        white.Clear(0xFFFFFFFF);
        return "  object Obj: TkxImage\n    Position.X = 3\n    Position.Y = 3\n    Width = 1\n"
               "    Height = 1\n    WrapMode = kxImageOriginal\n    Bitmap.PNG = {" +
               PngHex(white) + "}\n" + blur + "  end\n";
      }(),
  };
  for (const std::string& object : objects) {
    auto bmp = Render("blur_example", Scene(object, 7, 7));
    ASSERT_EQ(bmp->Width(), 7);
    for (int y = 0; y < 7; ++y)
      for (int x = 0; x < 7; ++x) {
        const int d = std::abs(x - 3) + std::abs(y - 3),
                  cheb = std::max(std::abs(x - 3), std::abs(y - 3));
        const TkxColor v = cheb > 1 ? 0 : d == 0 ? 0x3F : d == 1 ? 0x1F : 0x0F;
        EXPECT_EQ(bmp->ScanLine(y)[x], v * 0x01010101u) << x << ", " << y;
      }
  }
}

TEST_F(KxrenderEffects, DescriptionWithAWrapperSurvivesKxc) {
  const std::string text = Scene(
      ImageObject("    object Fx: TkxRippleEffect\n      Amplitude = 0.25\n      Frequency = 40\n"
                  "      Enabled = True\n    end\n"));
  std::ofstream(Path("ripple.kxt")) << text;
  ASSERT_TRUE(Run(std::string(KXC_PATH) + " text2bin '" + Path("ripple.kxt").string() + "' '" +
                  Path("ripple.bin").string() + "'"));
  ASSERT_TRUE(Run(std::string(KXC_PATH) + " bin2text '" + Path("ripple.bin").string() + "' '" +
                  Path("ripple2.kxt").string() + "'"));
  std::ifstream back(Path("ripple2.kxt"));
  const std::string round((std::istreambuf_iterator<char>(back)), std::istreambuf_iterator<char>());
  EXPECT_NE(round.find("object Fx: TkxRippleEffect"), std::string::npos) << round;
  EXPECT_NE(round.find("Amplitude = 0.25"), std::string::npos) << round;
  EXPECT_NE(round.find("Frequency = 40"), std::string::npos) << round;
  auto from_text = Render("ripple_text", text);
  auto from_round = Render("ripple_round", round);
  ASSERT_FALSE(from_text->IsEmpty());
  EXPECT_TRUE(std::equal(from_text->Bits(), from_text->Bits() + 120 * 110, from_round->Bits()));
  // The ripple moved the picture's pixels: the block's edges wave.
  auto plain = Render("ripple_plain", Scene(ImageObject("")));
  EXPECT_FALSE(std::equal(plain->Bits(), plain->Bits() + 120 * 110, from_text->Bits()));
}

// Every wrapper on the source picture renders what qfapply makes of the same filter with the
// same parameters.
TEST_F(KxrenderEffects, EveryWrapperMatchesQfapply) {
  const fs::path source = Path("source.png");
  ASSERT_TRUE(Run(std::string(QFAPPLY_PATH) + " --resource SOURCE '" + source.string() + "'"));
  // A wrapper has no target picture and blends into transparent black; qfapply wants the target
  // named, so it gets a transparent one.
  const fs::path clear = Path("clear.png");
  ASSERT_TRUE(Run(std::string(QFAPPLY_PATH) + " Fill '" + source.string() + "' '" + clear.string() +
                  "' --set Color=#00000000"));
  std::ifstream in(source, std::ios::binary);
  const std::vector<uint8_t> png((std::istreambuf_iterator<char>(in)),
                                 std::istreambuf_iterator<char>());
  const std::string picture = HexLines(png);
  ASSERT_EQ(kxLumoraEffectClassCount(), 57);
  for (int i = 0; i < kxLumoraEffectClassCount(); ++i) {
    const TClassInfo& cls = kxLumoraEffectClass(i);
    const std::string name =
        std::string(cls.ClassName).substr(3, std::string(cls.ClassName).size() - 9);
    SCOPED_TRACE(name);
    TqfFilterRec rec;
    FindFilterClass(name)->FilterAttr(rec);
    // Values away from the defaults, exact in single precision so both paths see the same.
    std::string props, sets;
    for (const TqfValueRec& v : rec.Values) {
      if (v.Name == "Target") sets += " --target '" + clear.string() + "'";
      if (!cls.FindProperty(v.Name)) continue;
      if (v.ValueType == qvColor) {
        props += "      " + v.Name + " = 3229630496\n";
        sets += " --set " + v.Name + "=#C0804020";
        continue;
      }
      const double lo = v.Min.AsDouble(), hi = v.Max.AsDouble();
      const double x = std::round((lo + (hi - lo) * 0.3) * 64) / 64;
      char buf[64];
      std::snprintf(buf, sizeof buf, "%.9g", x);
      props += "      " + v.Name + " = " + buf + "\n";
      sets += " --set " + v.Name + "=" + buf;
    }
    const std::string text =
        "object Root: TkxImage\n  Width = 600\n  Height = 447\n"
        "  WrapMode = kxImageOriginal\n  Bitmap.PNG = {" +
        picture + "}\n  object Fx: " + cls.ClassName + "\n" + props + "  end\nend\n";
    auto rendered = Render("wrapper", text);
    const fs::path applied = Path("applied.png");
    ASSERT_TRUE(Run(std::string(QFAPPLY_PATH) + " " + name + " '" + source.string() + "' '" +
                    applied.string() + "'" + sets));
    TkxBitmap want;
    want.LoadFromFile(applied.string());
    ASSERT_EQ(rendered->Width(), 600);
    // A filter that changes the picture's size (the geometry filters) has its picture drawn
    // into the object's rectangle, as the scene draws every effect image.
    if (want.Width() != 600 || want.Height() != 447) {
      TkxBitmap fitted(600, 447);
      TkxCanvas* canvas = fitted.Canvas();
      ASSERT_TRUE(canvas && canvas->BeginScene());
      canvas->DrawBitmap(want, {0, 0, float(want.Width()), float(want.Height())}, {0, 0, 600, 447},
                         1, true);
      canvas->EndScene();
      want.Assign(&fitted);
    }
    size_t differing = 0;
    for (size_t p = 0; p < 600 * 447; ++p)
      differing += rendered->Bits()[p] != want.Bits()[p];
    EXPECT_EQ(differing, 0u) << name << "\n" << props;
  }
}

}  // namespace
