// TkxAniIndicator: the inner locked object and its 10 s rotation, and the line and dot faces.
#include "kx/controls/kx_controls_indicator.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "kx/animation/kx_ani.h"

namespace {

constexpr TkxColor kIdleColor = 0xFFBABABA;
constexpr TkxColor kHighlightColor = 0xFF000000;
// One turn of the inner object takes this long; the pattern repeats every 30 degrees.
constexpr float kTurnSeconds = 10;

// How strongly item i of n is highlighted at `angle` (0 up to 360 degrees): 1 at the head of
// the sweep, fading to 0 behind it.
float highlight(float angle, int i, int n) {
  const int ph = (static_cast<int>(std::trunc(angle)) - static_cast<int>(i * 30.0f / n) + 30) % 30;
  float u = static_cast<float>(ph) / 30;
  if (u > 1) u = std::fabs(u - 2);
  return 1 - u;
}

}  // namespace

const TEnumInfo kxAniIndicatorStyleInfo{"TkxAniIndicatorStyle",
                                        {"kxAniIndicatorLine", "kxAniIndicatorCircle"}};

const TkxPropertyTable TkxAniIndicator::Properties{
    &TkxControl::Properties,
    {
        tkEnum("Style", kxAniIndicatorStyleInfo, &TkxAniIndicator::Style,
               &TkxAniIndicator::SetStyle, kxAniIndicatorLine),
    }};
const TClassInfo TkxAniIndicator::Class =
    tkClass<TkxAniIndicator>("TkxAniIndicator", &TkxControl::Class, &Properties);

TkxAniIndicator::TkxAniIndicator(TComponent* owner) : TkxControl(owner) {
  SetWidth(30);
  SetHeight(30);
  SetHitTest(false);
  inner_ = new TkxVisualObject(this);
  inner_->SetHitTest(false);
  inner_->SetLocked(true);
  inner_->SetStored(false);
  AddObject(inner_);
  inner_->SetAlign(kaContents);
  animation_ = new TkxFloatAnimation(this);
  animation_->SetStored(false);
  inner_->AddObject(animation_);
  animation_->SetPropertyName("RotateAngle");
  animation_->SetStartValue(0);
  animation_->SetStopValue(360);
  animation_->SetDuration(kTurnSeconds);
  animation_->SetLoop(true);
  start_pending_ = Enabled();
}

void TkxAniIndicator::run(bool on) {
  start_pending_ = false;
  if (!on) {
    animation_->Stop();
    return;
  }
  // Started outside a scene, an animation completes at once: wait for the first paint.
  if (!Scene() || IsLoading()) {
    start_pending_ = true;
    return;
  }
  if (!animation_->Running()) animation_->Start();
}

void TkxAniIndicator::SetEnabled(bool v) {
  if (v == Enabled()) return;
  TkxControl::SetEnabled(v);
  if (!IsLoading()) run(v);
}

void TkxAniIndicator::Loaded() {
  TkxControl::Loaded();
  run(Enabled());
}

void TkxAniIndicator::SetStyle(TkxAniIndicatorStyle v) {
  if (v == style_ || v < kxAniIndicatorLine || v > kxAniIndicatorCircle) return;
  style_ = v;
  Repaint();
}

void TkxAniIndicator::Paint(TkxCanvas& canvas) {
  TkxControl::Paint(canvas);
  if (start_pending_ && Enabled()) run(true);
  const float w = Width(), h = Height();
  const float radius = std::min(w, h) / 2;
  if (!(radius > 0)) return;
  const float t = radius / 3.7f;
  const float r2 = radius - t;
  // Whole turns change nothing; folding them away keeps the phase arithmetic in range.
  float angle = std::fmod(inner_->RotateAngle(), 360.0f);
  if (!std::isfinite(angle)) angle = 0;
  if (angle < 0) angle += 360;
  const float opacity = AbsoluteOpacity();
  const bool lines = style_ == kxAniIndicatorLine;
  // Lines: 12 spokes, 30 degrees apart. Dots: 8 at 45 degrees, their phase counted over 7.
  const int count = lines ? 12 : 8;
  const int phases = lines ? 12 : 7;
  const float step = lines ? 30.0f : 45.0f;
  canvas.Fill = TkxBrushData{};
  canvas.Stroke = TkxBrushData{};
  canvas.StrokeThickness = t / 2;
  canvas.StrokeDash = TkxStrokeDash::kxDashSolid;
  for (int i = 0; i < count; ++i) {
    const float a = static_cast<float>(i) * step * std::numbers::pi_v<float> / 180;
    const float c = std::cos(a), s = std::sin(a);
    const float strength = Enabled() ? highlight(angle, i, phases) : 0;
    for (const auto& [color, alpha] : {std::pair{kIdleColor, 1.0f}, {kHighlightColor, strength}}) {
      if (!(alpha > 0)) continue;
      if (lines) {
        canvas.Stroke.Color = color;
        canvas.DrawLine({w / 2 + r2 * c, h / 2 + r2 * s}, {w / 2 + r2 / 2 * c, h / 2 + r2 / 2 * s},
                        alpha * opacity);
      } else {
        canvas.Fill.Color = color;
        const float x = w / 2 + r2 * c, y = h / 2 + r2 * s;
        canvas.FillEllipse({x - t, y - t, x + t, y + t}, alpha * opacity);
      }
    }
  }
}
