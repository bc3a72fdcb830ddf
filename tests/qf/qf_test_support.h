// Test-only pictures, an adapter for them and small filter classes; what the process has mapped.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "qf/qf_core.h"
#include "qf/qf_shader.h"
#include "qf/qf_startup.h"

// Starts the effects library as a program starts it, then runs it on the CPU device whatever
// device the machine would prefer, so that the tests see the same device everywhere.
inline void StartLibraryOnCPU() {
  qfStartup();
  if (!ShaderDevice() || std::string_view(ShaderDevice()->DeviceName()) != "cpu")
    SelectShaderDevice("cpu");
}

// Whether a file whose path contains `name` is mapped into this process (a library loaded, a
// cache read): how tests see what start-up has paid for.
inline bool MappedInThisProcess(std::string_view name) {
  std::ifstream maps("/proc/self/maps");
  for (std::string line; std::getline(maps, line);)
    if (line.find(name) != std::string::npos) return true;
  return false;
}

// The largest difference of the four channels of two pixels, in 8-bit levels.
inline int ChannelDifference(uint32_t a, uint32_t b) {
  int d = 0;
  for (int shift = 0; shift < 32; shift += 8)
    d = std::max(
        d, std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)));
  return d;
}

// The largest channel difference over two lists of pixels, as far as the shorter reaches.
inline int MaxChannelDifference(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
  int worst = 0;
  for (size_t i = 0; i < std::min(a.size(), b.size()); ++i)
    worst = std::max(worst, ChannelDifference(a[i], b[i]));
  return worst;
}

// A plain picture: top-down rows of 0xAARRGGBB words.
class TestPicture : public TObject {
 public:
  TestPicture(int w, int h) { Resize(w, h); }
  void Resize(int w, int h) {
    width = w;
    height = h;
    pixels.assign(static_cast<size_t>(w) * static_cast<size_t>(h), 0);
  }
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;
};

class TestPictureAdapter : public TqfAdapter {
 public:
  const char* ClassName() const override { return "TestPictureAdapter"; }
  bool Accepts(const TObject* obj) const override {
    return dynamic_cast<const TestPicture*>(obj) != nullptr;
  }
  TObject* CreateImage(int width, int height) const override {
    return new TestPicture(width, height);
  }
  int GetWidth(TObject* obj) const override { return pic(obj).width; }
  int GetHeight(TObject* obj) const override { return pic(obj).height; }
  uint32_t* GetScanline(TObject* obj, int row) const override {
    return pic(obj).pixels.data() + static_cast<size_t>(row) * pic(obj).width;
  }
  void SetSize(TObject* obj, int width, int height) const override {
    pic(obj).Resize(width, height);
  }

 private:
  static TestPicture& pic(TObject* obj) { return *static_cast<TestPicture*>(obj); }
};

// A filter with one parameter of every kind. Apply counts its runs and sizes the output like
// the input, the way the shader pipeline does.
class TestFilter : public TqfFilter {
 public:
  TestFilter() : TqfFilter(ClassInfo) {}
  static void Attr(TqfFilterRec& rec) {
    rec = MakeFilterRec(
        "TestFilter", "A filter for tests.",
        {
            MakeValueRec("BlurAmount", "The amount of blur.", qvFloat, TVariant::Currency(1.5),
                         TVariant::Currency(0.01), TVariant::SmallInt(10)),
            MakeValueRec("Center", "The center.", qvPoint, PointToVariant(150, 150), TVariant(),
                         TVariant()),
            MakeValueRec("Color", "The color.", qvColor, TVariant::LongWord(0xFF203040u),
                         TVariant::SmallInt(0), TVariant::SmallInt(0)),
            MakeValueRec("Target", "", qvObject, TVariant(), TVariant(), TVariant()),
        });
  }
  static const TqfClassOf<TestFilter> ClassInfo;

  void Apply() override {
    if (!Modified) return;
    Applying = true;
    ++runs;
    // A read of the result during the run must not start a second run.
    (void)GetValue("Output");
    if (Input) {
      const TqfAdapter* adapter = FindAdapter(Input);
      const int w = adapter->GetWidth(Input);
      const int h = adapter->GetHeight(Input);
      if (Output)
        adapter->SetSize(Output, w, h);
      else
        Output = adapter->CreateImage(w, h);
    }
    Applying = false;
    Modified = false;
  }
  int runs = 0;
};

inline const TqfClassOf<TestFilter> TestFilter::ClassInfo{"TestFilter"};
