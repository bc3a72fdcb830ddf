// TkxComboColorBox: its colour text, binding value, swatch, and the popup overlay that holds a
// colour panel over the scene until a pick, Escape or a press outside closes it.
#include <algorithm>

#include <cstdio>
#include "kx/kx_units_p.h"

#include "kx/controls/kx_colors.h"
#include "kx/core/kx_scene_encodings.h"
#include "kx/scene/kx_scene_host.h"
#include "kx/shapes/kx_objects.h"
#include "tk/tk_keys.h"

namespace {

// The swatch at the box's left, and the room the text leaves it.
constexpr float kSwatchLeft = 6, kSwatchWidth = 16, kSwatchInset = 4;
constexpr float kTextLeft = kSwatchLeft + kSwatchWidth + 6;

}  // namespace

// The popup: an overlay over the whole scene root that holds the panel below (or above) the box.
// It takes every press outside the panel, which closes it, as desktop popups do.
class TkxColorPopup : public TkxVisualObject {
 public:
  explicit TkxColorPopup(TkxComboColorBox& box) : TkxVisualObject(&box), box_(box) {
    SetStored(false);
    SetLocked(true);
    panel_ = new TkxColorPanel(this);
    panel_->SetStored(false);
    AddObject(panel_);
    panel_->OnPick = [this](const std::string& color, bool finished) {
      box_.SetColor(color);
      if (finished) box_.CloseUp();
    };
    panel_->OnDone = [this] { box_.CloseUp(); };
  }
  TkxColorPanel* Panel() const { return panel_; }
  void MouseDown(TkxMouseButton button, unsigned shift, float x, float y) override {
    TkxVisualObject::MouseDown(button, shift, x, y);
    box_.CloseUp();
  }

 private:
  TkxComboColorBox& box_;
  TkxColorPanel* panel_ = nullptr;
};

const TkxPropertyTable TkxComboColorBox::Properties{
    &TkxControl::Properties,
    {
        tkColor("Color", &TkxComboColorBox::Color, &TkxComboColorBox::SetColor, "#FF000000"),
        tkEvent("OnChange", &TkxComboColorBox::OnChange),
        // Read-only: the state the "IsPressed" trigger tests.
        tkBoolean("IsPressed", &TkxComboColorBox::IsPressed, nullptr),
    }};
const TClassInfo TkxComboColorBox::Class =
    tkClass<TkxComboColorBox>("TkxComboColorBox", &TkxControl::Class, &Properties);

TkxComboColorBox::TkxComboColorBox(TComponent* owner) : TkxControl(owner) {
  SetWidth(120);
  SetHeight(22);
  SetCanFocus(true);
}

TkxComboColorBox::~TkxComboColorBox() {
  // The popup lies in the scene root, outside this box's tree: take it out of there now.
  delete popup_;
  popup_ = nullptr;
}

void TkxComboColorBox::Notification(TComponent* c, TOperation op) {
  TkxControl::Notification(c, op);
  if (op == opRemove && static_cast<const void*>(c) == static_cast<const void*>(popup_))
    popup_ = nullptr;
}

void TkxComboColorBox::SetColor(const std::string& v) {
  if (v == color_) return;
  color_ = v;
  update_text_part();
  Repaint();
  OnChange(this);
}

void TkxComboColorBox::update_text_part() {
  TkxText* text = text_part_.Get();
  if (!text) return;
  text->SetText(color_);
  text->Padding()->SetLeft(kTextLeft);
}

void TkxComboColorBox::ApplyStyle() {
  TkxControl::ApplyStyle();
  update_text_part();
}

TVariant TkxComboColorBox::GetData() const {
  return TVariant(color_);
}

void TkxComboColorBox::SetData(const TVariant& value) {
  if (IsMethodBindingVariant(value)) {
    OnChange = BindingVariantToMethod(value);
  } else if (value.IsString()) {
    SetColor(value.Str());
  } else if (value.IsInteger()) {
    char text[10];
    std::snprintf(text, sizeof text, "#%08X", static_cast<uint32_t>(value.AsInt64()));
    SetColor(text);
  }
}

bool TkxComboColorBox::DroppedDown() const {
  return popup_ && popup_->Visible() && popup_->ParentVisual();
}

TkxColorPanel* TkxComboColorBox::PopupPanel() const {
  return popup_ ? popup_->Panel() : nullptr;
}

void TkxComboColorBox::DropDown() {
  if (DroppedDown() || !Enabled()) return;
  TkxVisualObject* root = this;
  while (TkxVisualObject* p = root->ParentVisual())
    root = p;
  if (root == this) return;
  if (!popup_) {
    popup_ = new TkxColorPopup(*this);
    FreeNotification(popup_);
  }
  // On top of everything: the last child of the root.
  if (TkxObject* parent = popup_->Parent()) parent->RemoveObject(popup_);
  popup_->SetVisible(true);
  root->AddObject(popup_);
  popup_->SetAlign(kaContents);
  popup_->SetBounds(0, 0, root->Width(), root->Height());

  // Below the box when it fits, else above it; when neither fits, as low as the root allows
  // (over the box, rather than cut off). Kept inside the root sideways.
  TkxColorPanel* panel = popup_->Panel();
  panel->SetColor(color_);
  const TkxMatrix to_root = AbsoluteMatrix() * root->AbsoluteMatrix().Inverse();
  const TkxRectF box = to_root.TransformRect(LocalRect());
  const float w = panel->Width(), h = panel->Height();
  float y = box.Bottom + 2;
  if (y + h > root->Height()) y = box.Top - 2 - h >= 0 ? box.Top - 2 - h : root->Height() - h;
  const float x = std::clamp(box.Left, 0.0f, std::max(root->Width() - w, 0.0f));
  panel->SetBounds(x, std::max(y, 0.0f), w, h);
  RaiseTrigger("IsPressed");
  if (auto* scene = dynamic_cast<TkxScene*>(Scene())) scene->SetFocused(panel);
}

void TkxComboColorBox::CloseUp() {
  if (!DroppedDown()) return;
  popup_->SetVisible(false);
  RaiseTrigger("IsPressed");
  auto* scene = dynamic_cast<TkxScene*>(Scene());
  if (scene && scene->Focused() == popup_->Panel()) scene->SetFocused(CanFocus() ? this : nullptr);
}

void TkxComboColorBox::Click() {
  TkxControl::Click();
  if (DroppedDown())
    CloseUp();
  else
    DropDown();
}

void TkxComboColorBox::set_held(bool v) {
  if (v == held_) return;
  held_ = v;
  RaiseTrigger("IsPressed");
}

void TkxComboColorBox::MouseDown(TkxMouseButton button, unsigned shift, float x, float y) {
  TkxControl::MouseDown(button, shift, x, y);
  if (button == kxMbLeft && Enabled()) set_held(true);
}

void TkxComboColorBox::MouseUp(TkxMouseButton button, unsigned shift, float x, float y) {
  TkxControl::MouseUp(button, shift, x, y);
  if (button == kxMbLeft) set_held(false);
}

void TkxComboColorBox::KeyDown(int& key, uint32_t& key_char, unsigned shift) {
  TkxControl::KeyDown(key, key_char, shift);
  const bool opens = key == tk_key::kSpace || key == tk_key::kReturn || key == tk_key::kF4 ||
                     (key == tk_key::kDown && (shift & kxAlt));
  if (!opens) return;
  key = 0;
  key_char = 0;
  DropDown();
}

void TkxComboColorBox::AfterPaint(TkxCanvas& canvas) {
  TkxControl::AfterPaint(canvas);
  const TkxRectF r{kSwatchLeft, kSwatchInset, kSwatchLeft + kSwatchWidth, Height() - kSwatchInset};
  if (r.Bottom <= r.Top) return;
  // The swatch fades with the style's look (the disabled state dims the style copy).
  const float opacity = AbsoluteOpacity() * (ResourceLink() ? ResourceLink()->Opacity() : 1);
  const TkxColor color = TextToColor(color_);
  // The checkerboard shows only through a colour with alpha; under an opaque one it would show
  // through the faded swatch of a disabled box.
  if ((color >> 24) < 0xFF) PaintCheckerboard(canvas, r, opacity);
  canvas.Fill = TkxBrushData{};
  canvas.Fill.Color = color;
  canvas.FillRect(r, 0, 0, 0, opacity);
  canvas.Stroke = TkxBrushData{};
  canvas.Stroke.Color = 0xFF8A9099;
  canvas.StrokeThickness = 1;
  canvas.StrokeDash = TkxStrokeDash::kxDashSolid;
  canvas.DrawRect({r.Left - 0.5f, r.Top - 0.5f, r.Right + 0.5f, r.Bottom + 0.5f}, 0, 0, 0, opacity);
}

void kxColorsInitialize() {
  RegisterKXObjects("Colors", {&TkxComboColorBox::Class, &TkxColorPanel::Class});
}
