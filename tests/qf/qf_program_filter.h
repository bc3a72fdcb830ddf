// A test filter made of raw ARB program texts, one per pass, with extra constants by register.
#pragma once

#include <array>
#include <map>
#include <string>
#include <vector>

#include "qf/qf_shader.h"

// Parameters: "Amount" (float, register 0), "Tint" (colour, register 1), "Target" (picture).
class ProgramFilter : public TqfShaderFilter {
 public:
  class Class final : public TqfFilterClass {
   public:
    Class() : TqfFilterClass("ProgramFilter") {}
    TqfFilter* Create() const override { return nullptr; }  // needs its program texts
    void FilterAttr(TqfFilterRec& rec) const override {
      rec =
          MakeFilterRec("Program", "Raw ARB program texts.",
                        {MakeValueRec("Amount", "", qvFloat, 0, -100, 100),
                         MakeValueRec("Tint", "", qvColor, TVariant::LongWord(0), 0, 0),
                         MakeValueRec("Target", "", qvObject, TVariant(), TVariant(), TVariant())});
    }
  };
  static inline const Class ClassInfo;

  // A null text stands for a pass without ARB text (its shader is 0). One to four passes.
  explicit ProgramFilter(std::vector<const char*> passes) : TqfShaderFilter(ClassInfo) {
    for (const char* text : passes)
      texts_.push_back(text ? std::string(text) : std::string());
    auto pair = [&](size_t i) { return TqfProgramPair{passes[i] ? texts_[i].c_str() : nullptr}; };
    switch (passes.size()) {
      case 1:
        CreatePasses({pair(0)});
        break;
      case 2:
        CreatePasses({pair(0), pair(1)});
        break;
      case 3:
        CreatePasses({pair(0), pair(1), pair(2)});
        break;
      default:
        CreatePasses({pair(0), pair(1), pair(2), pair(3)});
        break;
    }
  }

  void PreparePass(TqfShaderDevice& device) override {
    TqfShaderFilter::PreparePass(device);
    for (const auto& [reg, c] : Constants)
      device.SetShaderConstant(reg, c[0], c[1], c[2], c[3]);
  }

  std::map<int, std::array<float, 4>> Constants;  // uploaded after the parameters

 private:
  std::vector<std::string> texts_;
};
