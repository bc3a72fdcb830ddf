// Blur filters: GaussianBlur, BoxBlur, DirectionalBlur and RadialBlur, registered under "Blur".
#pragma once

#include "qf/qf_filter_rows.h"

extern const TqfFilterRow qfGaussianBlurFilter;
extern const TqfFilterRow qfBlurFilter;  // "BoxBlur"
extern const TqfFilterRow qfDirectionalBlurFilter;
extern const TqfFilterRow qfZoomBlurFilter;  // "RadialBlur"

// The separable Gaussian: a horizontal pass, then a vertical pass over its result. Each pass
// takes its tap step and its clamp bounds from the picture's size along its own axis.
class TqfGaussianBlurFilter : public TqfRowFilter {
 public:
  using TqfRowFilter::TqfRowFilter;
  void PreparePass(TqfShaderDevice& device) override;
};

// Unit initialisation: registers the four filters in their listing order.
void qfCatBlurInitialize();
