// TfrmMain: effects kept as steps (Apply), their undo and redo, the list of them, and recipes
// exported from them or dropped on the window.
#include <algorithm>
#include <filesystem>
#include <utility>

#include "app/main.h"
#include "kx/picture/kx_scene_codec.h"
#include "tk/tk_keys.h"
#include "tk/tk_stream.h"
#include "tools/common/tool_filters.h"

namespace {

// The list shows this many lines of steps at most: the newest, after a line counting the others.
constexpr size_t kShownSteps = 7;
constexpr float kStepLineHeight = 18, kStepsInset = 8;
// Undone steps stay listed, faint, until a new step replaces them.
constexpr float kUndoneOpacity = 0.45f;

size_t picture_bytes(const std::shared_ptr<const TkxBitmap>& picture) {
  return picture ? sizeof(TkxColor) * static_cast<size_t>(picture->Width()) *
                       static_cast<size_t>(picture->Height())
                 : 0;
}

std::shared_ptr<const TkxBitmap> copy_of(const TkxBitmap& picture) {
  auto copy = std::make_shared<TkxBitmap>();
  copy->Assign(&picture);
  return copy;
}

// Runs `chain` over `input`; its result, or an error naming what gave no picture.
std::shared_ptr<const TkxBitmap> run_chain(TqfChainFilter& chain, const TkxBitmap& input,
                                           const std::string& what) {
  chain.SetBitmap("Input", &input);
  const auto* output = dynamic_cast<const TkxBitmap*>(chain.GetBitmap("Output"));
  if (!output || output->IsEmpty()) throw std::runtime_error(what + " gives no picture");
  return copy_of(*output);
}

}  // namespace

void TfrmMain::btnApply1Click(TObject*) {
  ApplyStep();
}

bool TfrmMain::step_key(int key, unsigned shift) {
  if (!(shift & kxCtrl) || (shift & kxAlt) || typing()) return false;
  try {
    switch (key) {
      case tk_key::kReturn:
        ApplyStep();
        return true;
      case 'z':
      case 'Z':
        if (shift & kxShift)
          RedoStep();
        else
          UndoStep();
        return true;
      case 'y':
      case 'Y':
        RedoStep();
        return true;
      case 'e':
      case 'E':
        ExportRecipe();
        return true;
      default:
        return false;
    }
  } catch (const std::exception& e) {
    ShowMessage(e.what());
    return true;
  }
}

TfrmMain::TKeptStep TfrmMain::current_step() const {
  TKeptStep kept;
  kept.Step.Filter = CurrentFilterRec.Name;
  for (size_t i = 0; i < CurrentFilterRec.Values.size(); ++i) {
    const TqfValueRec& rec = CurrentFilterRec.Values[i];
    if (rec.ValueType == qvObject) continue;
    kept.Step.Settings.push_back(
        {rec.Name, rec.ValueType,
         ParameterValueText(rec.ValueType, CurrentFilter->GetValueAt(static_cast<int>(i)))});
  }
  // The window's second picture is the built-in one, which has no file: the step keeps the
  // picture itself, and an export writes it out.
  if (target_index_ >= 0)
    kept.Target = target_snapshot_ ? target_snapshot_ : copy_of(*Target->Bitmap());
  return kept;
}

void TfrmMain::ApplyStep() {
  if (!CurrentFilter) return;
  if (benchmarking_) {
    ShowNote("Apply waits for the benchmark: Escape stops it");
    return;
  }
  stop_progress();
  close_value_box(true);
  // A result made on the worker is kept when it arrives, whole, never the preview shown
  // meanwhile; one it has made already is kept as shown.
  if (worker_result_shown_ && !RunningInBackground()) {
    keep_result(*Dest->Bitmap());
    return;
  }
  if (!RunningInBackground() && runs_in_background()) start_background_run();
  if (RunningInBackground()) {
    apply_waiting_ = true;
    ShowNote("Apply: keeping the result when it is done");
    return;
  }
  CurrentFilter->SetBitmapAt(input_index_, Source->Bitmap());
  CurrentFilter->SetBitmapAt(target_index_, Target->Bitmap());
  const auto* output = dynamic_cast<const TkxBitmap*>(CurrentFilter->GetBitmapAt(output_index_));
  if (!output || output->IsEmpty()) {
    ShowNote(CurrentFilterRec.Name + " gives no picture to keep");
    return;
  }
  keep_result(*output);
}

void TfrmMain::keep_result(const TkxBitmap& result) {
  apply_waiting_ = false;
  std::shared_ptr<const TkxBitmap> picture = copy_of(result);
  TKeptStep step = current_step();
  const std::string name = step.Step.Filter;
  // The effect is put down: kept in the source, it would otherwise show twice.
  listQF->SetItemIndex(-1);
  clear_settings();
  if (panelTransition->Visible()) show_transition_panel(false);
  std::vector<TKeptStep> added;
  added.push_back(std::move(step));
  push_steps(std::move(added), std::move(picture));
  ShowNote("Applied " + name, "Ctrl+Z undoes it");
}

std::shared_ptr<const TkxBitmap> TfrmMain::current_source() {
  if (!source_snapshot_) source_snapshot_ = copy_of(*Source->Bitmap());
  return source_snapshot_;
}

void TfrmMain::push_steps(std::vector<TKeptStep> added, std::shared_ptr<const TkxBitmap> last) {
  if (kept_.empty()) kept_.push_back(current_source());
  // A new step replaces the undone ones.
  steps_.resize(applied_);
  kept_.resize(applied_ + 1);
  for (TKeptStep& step : added) {
    steps_.push_back(std::move(step));
    kept_.emplace_back();
  }
  kept_.back() = last;
  applied_ = steps_.size();
  trim_kept_pictures();
  show_source(std::move(last));
  show_steps();
}

void TfrmMain::trim_kept_pictures() {
  const auto distance = [this](size_t i) { return i > applied_ ? i - applied_ : applied_ - i; };
  for (;;) {
    size_t bytes = 0, farthest = 0;
    for (size_t i = 1; i < kept_.size(); ++i) {
      if (i == applied_ || !kept_[i]) continue;
      bytes += picture_bytes(kept_[i]);
      if (farthest == 0 || distance(i) > distance(farthest)) farthest = i;
    }
    if (bytes <= KeptPictureBytes || farthest == 0) return;
    kept_[farthest].reset();
  }
}

std::shared_ptr<const TkxBitmap> TfrmMain::kept_picture(size_t index) {
  if (kept_[index]) return kept_[index];
  // Made again from the nearest picture before it (the first is always kept), by the chain of
  // the steps between: the same filters with the same values give the same pixels.
  size_t from = index;
  while (!kept_[from])
    --from;
  ToolRecipe between;
  ToolRecipeTargets targets;
  for (size_t i = from; i < index; ++i) {
    between.Steps.push_back(steps_[i].Step);
    targets.push_back(steps_[i].Target ? std::make_unique<TkxBitmap>() : nullptr);
    if (steps_[i].Target) targets.back()->Assign(steps_[i].Target.get());
  }
  std::unique_ptr<TqfChainFilter> chain = MakeRecipeChain(between, targets);
  kept_[index] = run_chain(*chain, *kept_[from], "the steps to undo or redo");
  return kept_[index];
}

void TfrmMain::UndoStep() {
  if (applied_ == 0) {
    ShowNote("Nothing to undo");
    return;
  }
  std::shared_ptr<const TkxBitmap> picture = kept_picture(applied_ - 1);
  --applied_;
  trim_kept_pictures();
  show_source(std::move(picture));
  show_steps();
  ShowNote("Undid " + steps_[applied_].Step.Filter, "Ctrl+Shift+Z redoes it");
}

void TfrmMain::RedoStep() {
  if (applied_ == steps_.size()) {
    ShowNote("Nothing to redo");
    return;
  }
  std::shared_ptr<const TkxBitmap> picture = kept_picture(applied_ + 1);
  ++applied_;
  trim_kept_pictures();
  show_source(std::move(picture));
  show_steps();
  ShowNote("Redid " + steps_[applied_ - 1].Step.Filter);
}

void TfrmMain::show_source(std::shared_ptr<const TkxBitmap> picture) {
  replace_source(std::move(picture), false);
  if (CurrentFilter)
    UpdateOutput();
  else
    Dest->SetBitmap(Source->Bitmap());
}

void TfrmMain::forget_steps() {
  steps_.clear();
  kept_.clear();
  applied_ = 0;
  show_steps();
}

ToolRecipe TfrmMain::AppliedSteps() const {
  ToolRecipe recipe;
  for (size_t i = 0; i < applied_; ++i)
    recipe.Steps.push_back(steps_[i].Step);
  return recipe;
}

std::string TfrmMain::ExportRecipe() {
  if (applied_ == 0) {
    ShowNote("No steps to export", "Apply (Ctrl+Enter) keeps the effect shown as a step");
    return {};
  }
  ToolRecipe recipe = AppliedSteps();
  // The built-in second picture goes beside the recipe once, for every step that blends into it.
  std::string target_file;
  for (size_t i = 0; i < recipe.Steps.size(); ++i) {
    if (!steps_[i].Target || !recipe.Steps[i].TargetPath.empty()) continue;
    if (target_file.empty()) {
      TMemoryStream encoded;
      CreateDefaultFilter()->SaveToStream(encoded, *steps_[i].Target, "png", {});
      target_file = save_beside_source("target", "png", encoded.TakeBytes());
    }
    recipe.Steps[i].TargetPath = target_file;
  }
  // Every name in the folder gives the same text: targets are named relative to the folder.
  const std::filesystem::path folder =
      std::filesystem::absolute(source_file_.empty() ? std::filesystem::current_path()
                                                     : std::filesystem::path(source_file_))
          .parent_path();
  const std::string text = RecipeFileText(recipe, (folder / "recipe.json").string());
  const std::filesystem::path path(
      save_beside_source("recipe", "json", std::vector<uint8_t>(text.begin(), text.end())));
  ShowNote("Exported " + std::to_string(recipe.Steps.size()) +
               (recipe.Steps.size() == 1 ? " step as " : " steps as ") + path.filename().string(),
           "in " + path.parent_path().string());
  return path.string();
}

void TfrmMain::RunRecipe(const std::string& file_name) {
  // Everything is read and run before anything changes: a mistake leaves the window as it was.
  const ToolRecipe recipe = ReadRecipeFile(file_name);
  ToolRecipeTargets targets = LoadRecipeTargets(recipe);
  std::vector<std::string> notes;
  std::unique_ptr<TqfChainFilter> chain = MakeRecipeChain(recipe, targets, &notes);
  std::shared_ptr<const TkxBitmap> result =
      run_chain(*chain, *current_source(), "the recipe " + file_name);
  // The steps between are made again when undo needs them.
  std::vector<TKeptStep> added;
  for (size_t i = 0; i < recipe.Steps.size(); ++i)
    added.push_back({recipe.Steps[i], targets[i]
                                          ? std::shared_ptr<const TkxBitmap>(std::move(targets[i]))
                                          : nullptr});
  chain.reset();
  push_steps(std::move(added), std::move(result));
  const std::string name = std::filesystem::path(file_name).filename().string();
  ShowNote("Ran " + name + ": " + std::to_string(recipe.Steps.size()) +
               (recipe.Steps.size() == 1 ? " step" : " steps"),
           notes.empty() ? std::string("Ctrl+Z undoes a step") : notes.front());
}

void TfrmMain::show_steps() {
  if (!steps_panel_) {
    if (steps_.empty()) return;
    // In the left column, under the settings; freed with it. The lines go in a layout of their
    // own: the panel's children include its styled frame.
    steps_panel_ = new TkxPanel();
    steps_panel_->SetStored(false);
    Layout1->AddObject(steps_panel_);
    steps_panel_->SetAlign(kaBottom);
    steps_panel_->Padding()->SetRect({0, kStepsInset / 2, 0, kStepsInset / 2});
    steps_panel_->Margins()->SetRect({kStepsInset, kStepsInset / 2, kStepsInset, kStepsInset / 2});
    steps_panel_->ApplyResource();
    steps_lines_ = new TkxLayout();
    steps_lines_->SetStored(false);
    steps_panel_->AddObject(steps_lines_);
    steps_lines_->SetAlign(kaClient);
  }
  steps_lines_->DeleteChildren();
  steps_panel_->SetVisible(!steps_.empty());
  if (steps_.empty()) return;
  float y = 0;
  const auto add_line = [this, &y](const std::string& text, float opacity) {
    auto* line = new TkxLabel();
    line->SetStored(false);
    steps_lines_->AddObject(line);
    line->ApplyResource();
    // Placed one under the other before the alignment, which keeps that order.
    line->SetBounds(6, y, steps_lines_->Width() - 12, kStepLineHeight);
    line->SetAlign(kaTop);
    line->Margins()->SetRect({6, 0, 6, 0});
    line->SetText(text);
    line->SetOpacity(opacity);
    y += kStepLineHeight;
  };
  add_line("Steps: Ctrl+Z undoes, Ctrl+E exports", 0.7f);
  const size_t first = steps_.size() > kShownSteps ? steps_.size() - (kShownSteps - 1) : 0;
  if (first > 0) add_line("... " + std::to_string(first) + " before", 0.7f);
  for (size_t i = first; i < steps_.size(); ++i) {
    const bool undone = i >= applied_;
    add_line(std::to_string(i + 1) + ". " + steps_[i].Step.Filter + (undone ? "  (undone)" : ""),
             undone ? kUndoneOpacity : 1.0f);
  }
  steps_panel_->SetHeight(y + kStepsInset);
}
