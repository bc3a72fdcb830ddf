// kx_controls: text controls, buttons, labels, panels, thumbs and the unit's registration.
#include "kx/controls/kx_controls.h"

#include "kx/kx_units_p.h"

#include "kx/controls/kx_controls_buttons.h"
#include "kx/controls/kx_controls_indicator.h"
#include "kx/controls/kx_controls_scrollbox.h"
#include "kx/controls/kx_controls_splitter.h"
#include "kx/controls/kx_controls_track.h"
#include "kx/controls/kx_listbox.h"
#include "kx/core/kx_scene_encodings.h"
#include "kx/scene/kx_scene_host.h"
#include "kx/scene/kx_scene_resources.h"
#include "kx/styles/kx_scene_style.h"
#include "tk/tk_keys.h"

// The built-in default style, embedded by the build (kx/styles/default_style.kxt).
void RegisterDefaultStyleResource();

namespace {
// Key codes of the forms layer (SDL's, Unicode for printable keys).
}  // namespace

// ---- TkxTextControl ----

const TkxPropertyTable TkxTextControl::Properties{
    &TkxControl::Properties,
    {
        tkString("Text", &TkxTextControl::Text, &TkxTextControl::SetText),
        tkObject("Font", &TkxTextControl::Font),
        tkEnum("TextAlign", kxTextAlignInfo, &TkxTextControl::TextAlign,
               &TkxTextControl::SetTextAlign),
        tkBoolean("WordWrap", &TkxTextControl::WordWrap, &TkxTextControl::SetWordWrap, false),
    }};
const TClassInfo TkxTextControl::Class =
    tkClass<TkxTextControl>("TkxTextControl", &TkxControl::Class, &Properties);

// Any change to the font runs the full hand-over to the style's part. The lambda captures this,
// which is sound because font_ is a member and goes with the control.
TkxTextControl::TkxTextControl(TComponent* owner) : TkxControl(owner) {
  font_.OnChange = [this] { update_text_part(); };
}

// Only the text goes to the part, since the other settings have not changed. With no part present
// the text waits in text_ until ApplyStyle hands it over.
void TkxTextControl::SetText(const std::string& v) {
  if (v == text_) return;
  text_ = v;
  if (TkxText* part = TextPart()) part->SetText(text_);
}

void TkxTextControl::SetTextAlign(int v) {
  // Values outside 0 to 2 are dropped without an error, so the previous alignment stays: setting 3
  // on a centred control leaves it centred.
  if (v == text_align_ || v < 0 || v > 2) return;
  text_align_ = v;
  update_text_part();
}

void TkxTextControl::SetWordWrap(bool v) {
  if (v == word_wrap_) return;
  word_wrap_ = v;
  update_text_part();
}

// The control's own fields are the master copy and the part only mirrors them. The setters, the
// font's OnChange and ApplyStyle all end here, and without a part the call does nothing.
void TkxTextControl::update_text_part() {
  TkxText* part = TextPart();
  if (!part) return;
  part->SetText(text_);
  part->SetHorzTextAlign(text_align_);
  part->SetWordWrap(word_wrap_);
  part->Font()->SetFamily(font_.Family());
  part->Font()->SetSize(font_.Size());
  part->Font()->SetStyle(font_.Style());
}

void TkxTextControl::ApplyStyle() {
  TkxControl::ApplyStyle();
  // A newly applied style brings its own part with its own text and font, so the control's values
  // must be written over them after the base class has run.
  update_text_part();
  TkxText* part = TextPart();
  // The fill is replaced only when "foreground" is a brush object and a text part exists;
  // otherwise the part keeps the fill its style gave it.
  if (auto* fg = dynamic_cast<TkxBrushObject*>(FindResource("foreground")); fg && part)
    part->Fill()->SetData(fg->Brush()->Data());
}

TVariant TkxTextControl::GetData() const {
  return TVariant(text_);
}

void TkxTextControl::SetData(const TVariant& value) {
  SetText(value.IsNull() ? std::string() : value.AsString());
}

// ---- TkxCustomButton, TkxButton ----

const TkxPropertyTable TkxCustomButton::Properties{
    &TkxTextControl::Properties,
    {
        // Read-only: the state the "IsPressed" trigger tests.
        tkBoolean("IsPressed", &TkxCustomButton::IsPressed, nullptr),
    }};
const TClassInfo TkxCustomButton::Class =
    tkClass<TkxCustomButton>("TkxCustomButton", &TkxTextControl::Class, &Properties);

const TkxPropertyTable TkxButton::Properties{&TkxCustomButton::Properties, {}};
const TClassInfo TkxButton::Class =
    tkClass<TkxButton>("TkxButton", &TkxCustomButton::Class, &Properties);

TkxCustomButton::TkxCustomButton(TComponent* owner) : TkxTextControl(owner) {
  SetWidth(80);
  SetHeight(22);
  // KeyDown turns Enter and Space into clicks for the focused button, so the button has to accept
  // the focus.
  SetCanFocus(true);
}

// The field is written before the trigger is raised, so whatever reads IsPressed in response sees
// the new state. Repeated calls with the same value raise nothing.
void TkxCustomButton::set_pressed(bool v) {
  if (v == is_pressed_) return;
  is_pressed_ = v;
  RaiseTrigger("IsPressed");
}

void TkxCustomButton::MouseDown(TkxMouseButton button, unsigned shift, float x, float y) {
  TkxTextControl::MouseDown(button, shift, x, y);
  if (button != kxMbLeft || !Enabled()) return;
  tracking_ = true;
  set_pressed(true);
}

void TkxCustomButton::MouseMove(unsigned shift, float x, float y) {
  TkxTextControl::MouseMove(shift, x, y);
  // Press inside gives true, dragging out gives false, and dragging back in gives true again,
  // because tracking_ stays set until the left button is released. A button disabled in the middle
  // of a press also drops its pressed look here.
  if (tracking_) set_pressed(Enabled() && PointInObject({x, y}));
}

void TkxCustomButton::MouseUp(TkxMouseButton button, unsigned shift, float x, float y) {
  TkxTextControl::MouseUp(button, shift, x, y);
  // Enabled is not tested on release, so a button disabled while held still leaves the pressed
  // state. No click is fired here; that comes through Click.
  if (button != kxMbLeft) return;
  tracking_ = false;
  set_pressed(false);
}

void TkxCustomButton::Click() {
  if (Enabled()) TkxTextControl::Click();
}

void TkxCustomButton::KeyDown(int& key, uint32_t& key_char, unsigned shift) {
  TkxTextControl::KeyDown(key, key_char, shift);
  if ((key == tk_key::kReturn || key == tk_key::kSpace) && Enabled()) {
    // Both values are references, so clearing them tells the caller that the key is used up. A key
    // the base class has already cleared does not reach this branch.
    key = 0;
    key_char = 0;
    Click();
  }
}

void TkxCustomButton::SetData(const TVariant& value) {
  // The inherited text is left alone here, while GetData still returns it: for a button, what is
  // read is not what is written.
  if (IsMethodBindingVariant(value)) OnClick = BindingVariantToMethod(value);
}

// ---- TkxLabel, TkxValueLabel, TkxPanel ----

const TkxPropertyTable TkxLabel::Properties{&TkxTextControl::Properties, {}};
const TClassInfo TkxLabel::Class =
    tkClass<TkxLabel>("TkxLabel", &TkxTextControl::Class, &Properties);

TkxLabel::TkxLabel(TComponent* owner) : TkxTextControl(owner) {
  SetWidth(120);
  SetHeight(15);
  SetHitTest(false);
  // Replaces the centred alignment that the text control starts with.
  SetTextAlign(static_cast<int>(TkxTextAlign::kxTextLeading));
}

const TkxPropertyTable TkxValueLabel::Properties{&TkxLabel::Properties, {}};
const TClassInfo TkxValueLabel::Class =
    tkClass<TkxValueLabel>("TkxValueLabel", &TkxLabel::Class, &Properties);

const TkxPropertyTable TkxPanel::Properties{&TkxControl::Properties, {}};
const TClassInfo TkxPanel::Class = tkClass<TkxPanel>("TkxPanel", &TkxControl::Class, &Properties);

TkxPanel::TkxPanel(TComponent* owner) : TkxControl(owner) {
  SetWidth(120);
  SetHeight(100);
}

// ---- TkxThumb ----

const TkxPropertyTable TkxThumb::Properties{
    &TkxControl::Properties,
    {
        tkBoolean("IsPressed", &TkxThumb::IsPressed, nullptr),
    }};
const TClassInfo TkxThumb::Class = tkClass<TkxThumb>("TkxThumb", &TkxControl::Class, &Properties);

TkxThumb::TkxThumb(TComponent* owner) : TkxControl(owner) {
  SetCanFocus(false);
}

void TkxThumb::MouseDown(TkxMouseButton button, unsigned shift, float x, float y) {
  TkxControl::MouseDown(button, shift, x, y);
  if (button != kxMbLeft || !Enabled()) return;
  is_pressed_ = true;
  // The grab point is kept in the thumb's own coordinates and does not change during the drag.
  grab_ = {x, y};
  RaiseTrigger("IsPressed");
  if (track_) track_->ThumbDown(grab_);
}

void TkxThumb::MouseMove(unsigned shift, float x, float y) {
  TkxControl::MouseMove(shift, x, y);
  // The thumb moves under the pointer, so local coordinates would shift with it; the pointer is
  // therefore passed in absolute ones. Unscaled, a grab at 5 and a pointer at 205 put the thumb's
  // left edge at 200.
  if (is_pressed_ && track_) track_->ThumbMove(grab_, LocalToAbsolute({x, y}));
}

void TkxThumb::MouseUp(TkxMouseButton button, unsigned shift, float x, float y) {
  TkxControl::MouseUp(button, shift, x, y);
  // A release without an accepted press is ignored, so the track gets no ThumbUp for a press on a
  // disabled thumb.
  if (button != kxMbLeft || !is_pressed_) return;
  is_pressed_ = false;
  RaiseTrigger("IsPressed");
  if (track_) track_->ThumbUp();
}

// ---- unit ----

void kxControlsInitialize() {
  RegisterDefaultStyleResource();
  // These classes are registered without a group name, unlike the controls below.
  RegisterClasses({&TkxControl::Class, &TkxTextControl::Class, &TkxCustomButton::Class,
                   &TkxBrushObject::Class});
  RegisterKXObjects("Controls", {&TkxButton::Class, &TkxLabel::Class, &TkxValueLabel::Class,
                                 &TkxPanel::Class, &TkxThumb::Class});
  RegisterKXObjects("Lists", {&TkxListBox::Class});
  RegisterKXObjects("Items", {&TkxListBoxItem::Class});
  RegisterKXObjects("Controls", {&TkxSplitter::Class, &TkxAniIndicator::Class});
  kxButtonsRegister();
}

void kxControlsFinalize() {
  ResetDefaultStyle();
}
