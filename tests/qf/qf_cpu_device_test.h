// The CPU shader device's test fixture, shared by its contract tests (test_qf_shader_cpu.cpp)
// and the SIMD engine's checks against the reference interpreter (test_qf_shader_cpu_engine.cpp):
// a device of its own per test, on the test pictures and on pictures with gaps between rows.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <random>
#include <string>
#include <vector>

#include "qf/arb/qf_arb_program_p.h"
#include "qf/qf_shader.h"
#include "qf/qf_shader_cpu.h"
#include "qf_test_support.h"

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

  // Whether a pass of `filter` runs the tap-sum kernel, allowed 1 level from the reference.
  bool runs_tap_sum(TqfFilter& filter) const {
    auto* shaded = dynamic_cast<TqfShaderFilter*>(&filter);
    if (!shaded) return false;
    for (TqfShaderHandle h : shaded->Shaders)
      if (h != 0 && device->Program(h) && !device->Program(h)->Plan.TapSum.Taps.empty())
        return true;
    return false;
  }

  // The SIMD engine's output of `filter` on `input` must be the reference interpreter's (within
  // 1 level where the tap-sum kernel runs), the same bytes with each of `threads` worker counts
  // (none: as the device stands).
  void expect_matches_reference(TqfFilter& filter, TestPicture& input,
                                std::initializer_list<int> threads = {}) {
    device->SetReferencePath(true);
    filter.Modified = true;
    const std::vector<uint32_t> expected = run(filter, input).pixels;
    device->SetReferencePath(false);
    const int tolerance = runs_tap_sum(filter) ? 1 : 0;
    std::vector<uint32_t> first;
    auto check = [&](const std::vector<uint32_t>& actual, int count) {
      if (tolerance == 0)
        EXPECT_EQ(actual, expected) << count << " threads";
      else
        EXPECT_LE(MaxChannelDifference(actual, expected), tolerance) << count << " threads";
      if (first.empty()) first = actual;
      EXPECT_EQ(actual, first) << count << " threads";
    };
    if (threads.size() == 0) {
      filter.Modified = true;
      check(run(filter, input).pixels, device->ThreadCount());
    }
    for (int count : threads) {
      device->SetThreadCount(count);
      filter.Modified = true;
      check(run(filter, input).pixels, count);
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

// A literal of a program text that reads back as the float nearest `v`.
inline std::string ArbNumber(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.9g", v);
  return std::string(text);
}
