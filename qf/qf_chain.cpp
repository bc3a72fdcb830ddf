// Chains of filters: the chain filter's steps and its run.
#include "qf/qf_chain.h"

#include <cstring>
#include <utility>

#include "qf/qf_shader.h"

namespace {

class TqfChainClass final : public TqfFilterClass {
 public:
  TqfChainClass() : TqfFilterClass("TqfChainFilter") {}
  // A chain is built from its steps, never by class.
  TqfFilter* Create() const override { return nullptr; }
  void FilterAttr(TqfFilterRec& rec) const override {
    rec = MakeFilterRec("Chain", "Filters run one after another.", {});
  }
};

const TqfChainClass kChainClass;

std::string filter_name(const TqfFilter& filter) {
  TqfFilterRec rec;
  filter.ClassType().FilterAttr(rec);
  return rec.Name;
}

bool has_pixels(TObject* picture) {
  return picture && GetImageWidth(picture) > 0 && GetImageHeight(picture) > 0;
}

// A copy of `picture` in a new picture of its kind: what a chain of no steps gives.
TObject* copy_picture(TObject* picture) {
  const TqfAdapter* adapter = FindAdapter(picture);
  if (!adapter) return nullptr;
  const int width = adapter->GetWidth(picture);
  const int height = adapter->GetHeight(picture);
  TObject* copy = adapter->CreateImage(width, height);
  for (int y = 0; y < height; ++y)
    std::memcpy(adapter->GetScanline(copy, y), adapter->GetScanline(picture, y),
                static_cast<size_t>(width) * 4);
  return copy;
}

}  // namespace

TqfChainFilter::TqfChainFilter() : TqfFilter(kChainClass) {}

// The steps go first: the last one may hold the chain's previous result for reuse.
TqfChainFilter::~TqfChainFilter() {
  steps_.clear();
  for (TObject*& picture : spare_)
    delete std::exchange(picture, nullptr);
}

TqfFilter& TqfChainFilter::AddStep(const TqfFilterClass& cls) {
  std::unique_ptr<TqfFilter> step(cls.Create());
  if (!step) throw std::invalid_argument(std::string(cls.ClassName()) + " cannot be a chain step");
  steps_.push_back(std::move(step));
  Modified = true;
  return *steps_.back();
}

std::string TqfChainFilter::StepName(size_t index) const {
  return "steps[" + std::to_string(index) + "] (" + filter_name(*steps_.at(index)) + ")";
}

void TqfChainFilter::Apply() {
  if (!Modified) return;
  struct Cleanup {
    TqfChainFilter* self;
    ~Cleanup() { self->Applying = false; }
  } cleanup{this};
  Applying = true;

  // The previous result becomes the last step's output picture again, so that it is resized in
  // place rather than made anew; until the run succeeds the chain has no Output.
  TObject* previous = std::exchange(Output, nullptr);
  if (steps_.empty()) {
    delete previous;
    if (has_pixels(Input)) Output = copy_picture(Input);
    Modified = false;
    return;
  }
  TqfFilter& last = *steps_.back();
  if (previous && !last.Output)
    last.Output = previous;
  else
    delete previous;

  TObject* picture = Input;
  for (size_t i = 0; i < steps_.size(); ++i) {
    TqfFilter& step = *steps_[i];
    // Every step but the last writes into one of two pictures by turns: each is free again once
    // the step after the one that wrote it has read it.
    if (&step != &last && !step.Output) step.Output = std::exchange(spare_[i % 2], nullptr);
    step.SetBitmapAt(step.IndexOf("Input"), picture);
    if (CheckStep) CheckStep(i, step);
    // A shader filter whose settings give no output size runs nothing and keeps its previous
    // picture, which must not pass for this run's result.
    if (auto* shader = dynamic_cast<TqfShaderFilter*>(&step)) {
      int width = 0;
      int height = 0;
      shader->CalcSize(width, height);
      constexpr int kMax = TqfShaderFilter::kMaxOutputSide;
      if (width <= 0 || height <= 0 || width > kMax || height > kMax)
        throw EqfChainError(i, StepName(i) + ": the filter would produce no picture of " +
                                   std::to_string(width) + " x " + std::to_string(height) +
                                   " pixels");
    }
    try {
      step.Apply();
    } catch (const std::exception& e) {
      throw EqfChainError(i, StepName(i) + ": " + e.what());
    }
    if (!has_pixels(step.Output))
      throw EqfChainError(i, StepName(i) + ": the filter produced no picture");
    picture = step.Output;
    if (i > 0 && !spare_[(i - 1) % 2])
      spare_[(i - 1) % 2] = std::exchange(steps_[i - 1]->Output, nullptr);
  }
  Output = std::exchange(last.Output, nullptr);
  Modified = false;
}
