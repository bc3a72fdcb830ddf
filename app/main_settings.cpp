// TfrmMain: choosing a category and an effect, the settings rows and point handles made from
// the effect's parameters, their change handlers and value readouts, the value box, and the
// transition panel.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <exception>
#include <memory>
#include <vector>

#include "app/main.h"
#include "kx/core/kx_scene_encodings.h"
#include "tk/tk_keys.h"

namespace {

// Seconds: the rows appear one after another, a tenth of a second apart.
constexpr float kRowFade = 0.5f;
constexpr float kRowStagger = 0.1f;
constexpr float kRowHeight = 64;
constexpr float kPanelHeight = 36;
constexpr float kPanelAnimation = 0.3f;
// The picture size the point parameters' pixel defaults are given for; on other pictures they
// are scaled by the picture's size over this, per axis, so that they land at the same place.
constexpr float kDefaultsWidth = 600, kDefaultsHeight = 447;
// The value box is at least this wide, however narrow the readout it covers.
constexpr float kValueBoxWidth = 72, kValueBoxHeight = 22;
// The lines of the points' positions under the settings rows.
constexpr float kPointLineHeight = 20, kPointsInset = 8, kPointValueWidth = 120;

// A number typed by the user: blanks around it, a leading "+" and a decimal comma are accepted;
// anything else (also infinities and NaN) is not a number.
bool parse_number(std::string s, double& v) {
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (!s.empty() && blank(s.back()))
    s.pop_back();
  size_t first = 0;
  while (first < s.size() && blank(s[first]))
    ++first;
  s.erase(0, first);
  if (!s.empty() && s.front() == '+') s.erase(0, 1);
  std::replace(s.begin(), s.end(), ',', '.');
  if (s.empty()) return false;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  return ec == std::errc() && end == s.data() + s.size() && std::isfinite(v);
}
constexpr float kGripSize = 4;
// Handles keep this far inside the picture area, so that a whole handle shows and can be grabbed
// even for a point on the picture's edge.
constexpr float kHandleInset = kGripSize + 2;

}  // namespace

void TfrmMain::stop_progress() {
  if (!ProgressAnimation || !ProgressAnimation->Running()) return;
  // Ends where it is: Stop would first jump the track, and the picture, to the end value.
  ProgressAnimation->StopAtCurrent();
  btnPlay->SetText("Play");
}

void TfrmMain::listCat1Click(TObject*) {
  stop_progress();
  if (listCat->ItemIndex() < 0) return;
  listQF->SetItemIndex(-1);
  TStringList names;
  GetFiltersByCategory(listCat->GetData().AsString(), names);
  listQF->SetItems(names);
}

void TfrmMain::clear_settings() {
  // The value box edits a row that is about to go.
  close_value_box(false);
  drop_background_work();
  delete ProgressAnimation;
  ProgressAnimation = nullptr;
  for (const auto& setting : settings_)
    setting->Handle = nullptr;
  Dest->DeleteChildren();
  // Handles drawn over the picture's edge reach beyond the picture area: everything repaints.
  Root1->Repaint();
  panelSettings->Clear();
  // The point lines go with their panel: clearing its children would take its style's too, and
  // the next effect's lines would stand on no panel.
  delete points_panel_;
  points_panel_ = nullptr;
  // After the rows and handles: their controls' events point at the settings.
  settings_.clear();
  CurrentFilter.reset();
  CurrentFilterRec = {};
  input_index_ = target_index_ = output_index_ = -1;
}

void TfrmMain::listQF1Click(TObject*) {
  stop_progress();
  if (listQF->ItemIndex() < 0) return;
  const std::string name = listQF->GetData().AsString();
  clear_settings();
  CurrentFilter = CreateFilterByName(name);
  if (const TqfFilterClass* cls = FindFilterClass(name)) cls->FilterAttr(CurrentFilterRec);
  if (CurrentFilter) {
    input_index_ = CurrentFilter->IndexOf("Input");
    target_index_ = CurrentFilter->IndexOf("Target");
    output_index_ = CurrentFilter->IndexOf("Output");
  }
  const int count = static_cast<int>(CurrentFilterRec.Values.size());
  // F2 on the focused settings list opens the value box of its selected row, or of the first
  // number row when none is selected.
  panelSettings->OnKeyDown = [this](TkxVisualObject*, int& key, uint32_t& key_char, unsigned) {
    if (key != tk_key::kF2) return;
    key = 0;
    key_char = 0;
    TkxListBoxItem* selected = panelSettings->Selected();
    for (const std::unique_ptr<TSetting>& s : settings_) {
      if (!s->Readout || !s->Track) continue;
      bool in_selected = !selected;
      for (TkxObject* o = s->Readout; o && !in_selected; o = o->Parent())
        in_selected = o == selected;
      if (!in_selected) continue;
      open_value_box(*s);
      return;
    }
  };
  panelSettings->BeginUpdate();
  for (int i = 0; i < count; ++i) {
    const TqfValueRec& rec = CurrentFilterRec.Values[static_cast<size_t>(i)];
    switch (static_cast<TqfValueType>(rec.ValueType)) {
      case qvFloat:
        add_float_row(rec, i);
        break;
      case qvColor:
        add_color_row(rec, i);
        break;
      case qvPoint:
        add_point_handle(rec, i);
        break;
      case qvObject:
        break;
    }
  }
  panelSettings->EndUpdate();
  // A run that fails still leaves the panel right for the chosen effect; the error goes on.
  std::exception_ptr failure;
  try {
    UpdateOutput();
  } catch (...) {
    failure = std::current_exception();
  }
  show_transition_panel(listCat->GetData().AsString() == "Transition");
  if (failure) std::rethrow_exception(failure);
}

namespace {

// A settings row styled as `style`, faded in after the rows before it.
TkxListBoxItem* add_row(TkxListBox& list, const char* style, const TqfValueRec& rec, int index) {
  auto* item = new TkxListBoxItem();
  item->SetHeight(kRowHeight);
  list.AddObject(item);
  item->SetResource(style);
  item->ApplyResource();
  item->SetBindingValue("desc", rec.Desc);
  item->SetOpacity(0);
  item->AnimateToDelayed("Opacity", 1, kRowFade, static_cast<float>(index) * kRowStagger);
  return item;
}

}  // namespace

void TfrmMain::add_float_row(const TqfValueRec& rec, int index) {
  TkxListBoxItem* item = add_row(*panelSettings, "trackitem", rec, index);
  const double min = rec.Min.AsDouble(), max = rec.Max.AsDouble();
  item->SetText(rec.Name + " (" + FloatToText(min) + ".." + FloatToText(max) + ")");
  auto* track = dynamic_cast<TkxCustomTrack*>(item->FindBindingObject("track"));
  if (!track) return;
  // Widen first so that the new minimum is never above the old maximum.
  track->SetMax(std::max(static_cast<float>(max), track->Max()));
  track->SetMin(static_cast<float>(min));
  track->SetMax(static_cast<float>(max));
  track->SetValue(static_cast<float>(rec.Default.AsDouble()));
  TSetting& setting = add_setting(rec, index);
  item->SetBindingValue("track", MethodToBindingVariant(setting.OnChange()));
  setting.Track = track;
  setting.Readout = dynamic_cast<TkxTextControl*>(item->FindBindingObject("value"));
  setting.ShowValue();
  // A click on the readout, or F2 on the row's slider, opens the value box over the readout.
  if (setting.Readout) {
    // Labels let clicks through; this one takes them.
    setting.Readout->SetHitTest(true);
    setting.Readout->OnMouseDown = [this, &setting](TkxVisualObject*, TkxMouseButton button,
                                                    unsigned, float, float) {
      if (button == kxMbLeft) open_value_box(setting);
    };
  }
  track->OnKeyDown = [this, &setting](TkxVisualObject*, int& key, uint32_t& key_char, unsigned) {
    if (key != tk_key::kF2) return;
    key = 0;
    key_char = 0;
    open_value_box(setting);
  };
  if (rec.Name != "Progress") return;
  ProgressAnimation = new TkxFloatAnimation(this);
  ProgressAnimation->SetStored(false);
  track->AddObject(ProgressAnimation);
  ProgressAnimation->SetStopValue(100);
  ProgressAnimation->SetStartFromCurrent(true);
  ProgressAnimation->SetPropertyName("Value");
  ProgressAnimation->SetDuration(2);
  ProgressAnimation->SetLoop(true);
  ProgressAnimation->SetAutoReverse(true);
}

void TfrmMain::add_color_row(const TqfValueRec& rec, int index) {
  TkxListBoxItem* item = add_row(*panelSettings, "coloritem", rec, index);
  item->SetText(rec.Name);
  item->SetBindingValue("color", rec.Default);
  item->SetBindingValue("color", MethodToBindingVariant(add_setting(rec, index).OnChange()));
}

void TfrmMain::add_point_handle(const TqfValueRec& rec, int index) {
  auto* handle = new TkxSelectionPoint(this);
  Dest->AddObject(handle);
  handle->SetGripSize(kGripSize);
  const TkxPointF p = default_point(rec);
  // The filter starts from the point for this picture too.
  const TkxBitmap* picture = Source->Bitmap();
  if (CurrentFilter && picture && !picture->IsEmpty() &&
      (picture->Width() != kDefaultsWidth || picture->Height() != kDefaultsHeight))
    CurrentFilter->SetValueAt(index, PointToVariant(p.X, p.Y));
  TSetting& setting = add_setting(rec, index);
  setting.Handle = handle;
  setting.PicturePoint = p;
  handle->Position()->SetPoint(Dest->HandlePlace(setting.PicturePoint, kHandleInset));
  handle->OnTrack = setting.OnChange();
  setting.Readout = add_point_readout(rec);
  setting.ShowValue();
}

TkxPointF TfrmMain::default_point(const TqfValueRec& rec) const {
  const TqfPoint p = VariantToPoint(rec.Default);
  // The defaults are pixels of the built-in picture: on another picture they go to the same
  // place relative to its size (whole pixels).
  const TkxBitmap* picture = Source->Bitmap();
  if (!picture || picture->IsEmpty() ||
      (picture->Width() == kDefaultsWidth && picture->Height() == kDefaultsHeight))
    return {p.X, p.Y};
  return {std::round(p.X * static_cast<float>(picture->Width()) / kDefaultsWidth),
          std::round(p.Y * static_cast<float>(picture->Height()) / kDefaultsHeight)};
}

void TfrmMain::reset_points() {
  if (!CurrentFilter) return;
  for (const auto& s : settings_) {
    if (!s->Handle) continue;
    s->PicturePoint = default_point(CurrentFilterRec.Values[static_cast<size_t>(s->Index())]);
    CurrentFilter->SetValueAt(s->Index(), PointToVariant(s->PicturePoint.X, s->PicturePoint.Y));
    s->ShowValue();
  }
  place_handles();
}

TkxTextControl* TfrmMain::add_point_readout(const TqfValueRec& rec) {
  if (!points_panel_) {
    // Freed with the left column, like the rows.
    points_panel_ = new TkxPanel();
    points_panel_->SetStored(false);
    Layout1->AddObject(points_panel_);
    points_panel_->SetAlign(kaBottom);
    points_panel_->Padding()->SetRect({0, kPointsInset / 2, 0, kPointsInset / 2});
    points_panel_->Margins()->SetRect({kPointsInset, kPointsInset / 2, kPointsInset, 0});
    points_panel_->ApplyResource();
  }
  // One line per point so far, this one included (the panel's children include its style's as
  // well).
  const auto lines = std::count_if(settings_.begin(), settings_.end(),
                                   [](const std::unique_ptr<TSetting>& s) { return s->Handle; });
  auto* line = new TkxLayout();
  line->SetStored(false);
  points_panel_->AddObject(line);
  // Top-aligned siblings stack in the order of their places: a new line goes below the others.
  line->Position()->SetY(static_cast<float>(lines) * kPointLineHeight);
  line->SetAlign(kaTop);
  line->SetHeight(kPointLineHeight);
  auto* value = new TkxValueLabel();
  line->AddObject(value);
  value->SetAlign(kaRight);
  value->SetWidth(kPointValueWidth);
  value->SetTextAlign(static_cast<int>(TkxTextAlign::kxTextTrailing));
  value->ApplyResource();
  auto* name = new TkxLabel();
  line->AddObject(name);
  name->SetAlign(kaClient);
  name->SetText(rec.Name);
  name->ApplyResource();
  points_panel_->SetHeight(static_cast<float>(lines) * kPointLineHeight + kPointsInset);
  points_panel_->SetVisible(true);
  return value;
}

void TfrmMain::open_value_box(TSetting& setting) {
  if (!setting.Readout || !setting.Track || !CurrentFilter) return;
  if (value_setting_ == &setting) return;
  close_value_box(true);
  if (!value_box_) {
    value_box_ = new TkxEdit();
    value_box_->SetStored(false);
    Root1->AddObject(value_box_);
    value_box_->ApplyResource();
    value_box_->OnKeyDown = [this](TkxVisualObject*, int& key, uint32_t& key_char, unsigned) {
      if (key != tk_key::kReturn && key != tk_key::kEscape) return;
      const bool apply = key == tk_key::kReturn;
      key = 0;
      key_char = 0;
      close_value_box(apply);
    };
    // Leaving the box applies what was typed, as a table's cell does: a click elsewhere should
    // not lose it.
    value_box_->OnLeaveProc = [this](TkxEdit*) { close_value_box(true); };
  } else {
    // On top of what was added to the root since.
    Root1->RemoveObject(value_box_);
    Root1->AddObject(value_box_);
  }
  value_setting_ = &setting;
  const TkxRectF r = setting.Readout->AbsoluteRect();
  const float width = std::max(r.Right - r.Left, kValueBoxWidth);
  value_box_->SetBounds(r.Right - width, std::round((r.Top + r.Bottom - kValueBoxHeight) / 2),
                        width, kValueBoxHeight);
  value_box_->SetText(setting.Readout->Text());
  value_box_->SelectAll();
  value_box_->SetVisible(true);
  kxScene1->SetFocused(value_box_);
}

void TfrmMain::close_value_box(bool apply) {
  TSetting* setting = value_setting_;
  if (!setting || !value_box_) return;
  // Cleared first: hiding the box and moving the focus call back here.
  value_setting_ = nullptr;
  const std::string text = value_box_->Text();
  value_box_->SetVisible(false);
  if (kxScene1->Focused() == value_box_) kxScene1->SetFocused(setting->Track);
  if (!apply || !setting->Track) return;
  const TqfValueRec& rec = CurrentFilterRec.Values[static_cast<size_t>(setting->Index())];
  double v = 0;
  if (!parse_number(text, v)) {
    ShowNote(rec.Name + ": \"" + text + "\" is not a number");
    return;
  }
  const double min = rec.Min.AsDouble(), max = rec.Max.AsDouble();
  if (v < min || v > max) {
    const double limited = std::clamp(v, min, max);
    ShowNote(rec.Name + " goes from " + FloatToText(min) + " to " + FloatToText(max) + ": " +
             FloatToText(v) + " became " + FloatToText(limited));
    v = limited;
  }
  setting->Track->SetValue(static_cast<float>(v));
}

TfrmMain::TSetting& TfrmMain::add_setting(const TqfValueRec& rec, int index) {
  settings_.push_back(
      std::make_unique<TSetting>(*this, index, static_cast<TqfValueType>(rec.ValueType)));
  return *settings_.back();
}

const TMethodEntry TfrmMain::TSetting::kChanged = tkMethod<&TSetting::changed>("changed");

void TfrmMain::TSetting::changed(TObject* sender) {
  TqfFilter* filter = form_.CurrentFilter.get();
  if (!filter) return;
  switch (kind_) {
    case qvFloat: {
      auto* track = dynamic_cast<TkxCustomTrack*>(sender);
      if (!track) return;
      filter->SetValueAt(index_, static_cast<double>(track->Value()));
      break;
    }
    case qvColor: {
      auto* box = dynamic_cast<TkxObject*>(sender);
      if (!box) return;
      const TkxColor color = TextToColor(box->GetData().AsString());
      filter->SetValueAt(index_, TVariant::LongWord(static_cast<uint32_t>(color)));
      break;
    }
    case qvPoint: {
      auto* handle = dynamic_cast<TkxVisualObject*>(sender);
      if (!handle) return;
      // The handle moves in the view; the parameter is in the picture's pixels.
      PicturePoint = form_.Dest->ViewToPicture(handle->Position()->Point());
      filter->SetValueAt(index_, PointToVariant(PicturePoint.X, PicturePoint.Y));
      form_.normalise_corners();
      break;
    }
    case qvObject:
      return;
  }
  ShowValue();
  form_.UpdateOutput();
}

void TfrmMain::TSetting::ShowValue() {
  TqfFilter* filter = form_.CurrentFilter.get();
  if (!filter) return;
  const TVariant value = filter->GetValueAt(index_);
  if (kind_ == qvFloat && Readout) Readout->SetText(FloatToText(value.AsDouble()));
  if (kind_ != qvPoint) return;
  const TqfPoint p = VariantToPoint(value);
  std::string at = "(";
  at += FloatToText(p.X);
  at += ", ";
  at += FloatToText(p.Y);
  at += ')';
  if (Readout) Readout->SetText(at);
  if (!Handle) return;
  std::string caption = form_.CurrentFilterRec.Values[static_cast<size_t>(index_)].Name;
  caption += ' ';
  caption += at;
  Handle->SetCaption(caption);
}

void TfrmMain::settle_panel_animations() {
  for (TkxVisualObject* obj :
       {static_cast<TkxVisualObject*>(panelTransition), static_cast<TkxVisualObject*>(btnPlay)}) {
    std::vector<TkxAnimation*> helpers;
    for (TkxObject* c : obj->ChildList())
      if (auto* a = dynamic_cast<TkxFloatAnimation*>(c); a && !a->Stored()) helpers.push_back(a);
    for (TkxAnimation* a : helpers) {
      // A waited-for animation is freed by its waiter, an AnimateTo one by its own finish; the
      // delayed fade-ins stay until freed, so the finished ones go here.
      TkxAnimation::TLifeGuard guard(a);
      if (a->Running()) a->StopAtCurrent();
      if (guard.Alive() && !a->OnFinishProc) delete a;
    }
  }
}

void TfrmMain::show_transition_panel(bool show) {
  if (show == panelTransition->Visible() && !panel_hiding_) return;
  // A hide under way finishes what a second hide would do.
  if (!show && panel_hiding_) return;
  const uint64_t generation = ++panel_generation_;
  if (show) {
    // Also when a hide is still under way: it is stopped where it is and turned round.
    const bool was_hidden = !panelTransition->Visible();
    panel_hiding_ = false;
    settle_panel_animations();
    if (was_hidden) {
      // Top-aligned siblings are stacked in the order of their places: a panel that was never
      // laid out would go above the benchmark row.
      panelTransition->Position()->SetY(Panel4->Position()->Y() + Panel4->Height());
      panelTransition->SetHeight(0);
      panelTransition->SetVisible(true);
      btnPlay->SetOpacity(0);
    }
    panelTransition->AnimateTo("Height", kPanelHeight, kPanelAnimation);
    btnPlay->AnimateToDelayed("Opacity", 1, kPanelAnimation, kPanelAnimation);
    return;
  }
  panel_hiding_ = true;
  settle_panel_animations();
  // Each wait runs the event loop: a newer call (the user chose again meanwhile) takes over.
  btnPlay->AnimateToAndWait("Opacity", 0, kPanelAnimation);
  if (generation != panel_generation_) return;
  panelTransition->AnimateToAndWait("Height", 0, kPanelAnimation);
  if (generation != panel_generation_) return;
  panelTransition->SetVisible(false);
  panel_hiding_ = false;
}

void TfrmMain::place_handles() {
  for (const auto& s : settings_)
    if (s->Handle)
      s->Handle->Position()->SetPoint(Dest->HandlePlace(s->PicturePoint, kHandleInset));
}

void TfrmMain::normalise_corners() {
  // A rectangle given by two corners (a crop) that the user dragged inside out is taken the
  // right way round rather than collapsing to nothing; the handles stay where they were put.
  if (!CurrentFilter) return;
  const int lt = CurrentFilter->IndexOf("LeftTop"), rb = CurrentFilter->IndexOf("RightBottom");
  if (lt < 0 || rb < 0) return;
  const TkxPointF* a = nullptr;
  const TkxPointF* b = nullptr;
  for (const auto& s : settings_) {
    if (!s->Handle) continue;
    if (s->Index() == lt) a = &s->PicturePoint;
    if (s->Index() == rb) b = &s->PicturePoint;
  }
  if (!a || !b) return;
  CurrentFilter->SetValueAt(lt, PointToVariant(std::min(a->X, b->X), std::min(a->Y, b->Y)));
  CurrentFilter->SetValueAt(rb, PointToVariant(std::max(a->X, b->X), std::max(a->Y, b->Y)));
}
