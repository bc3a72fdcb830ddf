// What the style tests share: the scene framework started, a stand-in default style, and a
// scene without a window to put controls in.
#pragma once

#include <string>
#include <vector>

#include "kx/animation/kx_ani.h"
#include "kx/controls/kx_colors.h"
#include "kx/controls/kx_controls.h"
#include "kx/kx_startup.h"
#include "kx/kx_units_p.h"
#include "kx/styles/kx_scene_style.h"
#include "tk/tk_classes_text.h"
#include "tk/tk_resources.h"

// Starts the scene framework; nothing while it runs, and again after a test shut it down.
inline void StartStyleUnits() {
  kxStartup();
}

// Puts `text` (a style root in the text form) in place of the built-in default style for the
// life of the object; the built-in one comes back afterwards.
class TestDefaultStyle {
 public:
  explicit TestDefaultStyle(const std::string& text) : bytes_(ObjectTextToBinary(text)) {
    // The built-in resource is registered by the units: before this row, which shadows it.
    StartStyleUnits();
    row_ = TResource{"defaultkxstyle", bytes_.data(), bytes_.size()};
    RegisterResources(&row_, 1);
    ResetDefaultStyle();
  }
  ~TestDefaultStyle() {
    UnregisterResources(&row_);
    ResetDefaultStyle();
  }

 private:
  std::vector<uint8_t> bytes_;
  TResource row_{};
};
