// TfrmMain: the demonstration window. Its controls come from the stored description "TfrmMain";
// the handlers pick effects, build the settings rows, run and time the filters.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/main_runner.h"
#include "app/main_view.h"
#include "kx/animation/kx_ani.h"
#include "kx/controls/kx_colors.h"
#include "kx/controls/kx_controls.h"
#include "kx/controls/kx_controls_indicator.h"
#include "kx/controls/kx_controls_splitter.h"
#include "kx/controls/kx_controls_track.h"
#include "kx/controls/kx_edit.h"
#include "kx/controls/kx_listbox.h"
#include "kx/controls/kx_stringlistbox.h"
#include "kx/scene/kx_scene_host.h"
#include "kx/scene/kx_scene_resources.h"
#include "kx/shapes/kx_objects.h"
#include "qf/qf_core.h"
#include "tk/tk_forms.h"
#include "tools/common/tool_recipe.h"

class TfrmMain : public TForm {
 public:
  static const TMethodTable Methods;
  TK_CLASS_INFO()

  // Reads the stored description (raising EResNotFound without it), then runs FormCreate.
  explicit TfrmMain(TComponent* owner = nullptr);
  ~TfrmMain() override;

  // ---- controls, named as in the description ----
  TkxScene* kxScene1 = nullptr;
  TkxBackground* Root1 = nullptr;
  TqfPictureView* Dest = nullptr;
  TkxLayout* Layout1 = nullptr;
  TkxLayout* Layout2 = nullptr;
  TkxStringListBox* listCat = nullptr;
  TkxStringListBox* listQF = nullptr;
  TkxSplitter* Splitter4 = nullptr;
  TkxSplitter* Splitter1 = nullptr;
  TkxPanel* Panel4 = nullptr;
  TkxButton* btnBench = nullptr;
  TkxValueLabel* labelBench = nullptr;
  TkxAniIndicator* AniIndicator1 = nullptr;
  TkxPanel* panelTransition = nullptr;
  TkxButton* btnPlay = nullptr;
  TkxListBox* panelSettings = nullptr;
  TkxImage* Source = nullptr;
  TkxImage* Target = nullptr;
  TkxResources* Resources1 = nullptr;
  // Held down, shows the source picture in the result's place (as the backslash key does).
  TkxButton* btnCompare = nullptr;
  // Keeps the shown effect's result as the new source (as Ctrl+Enter does).
  TkxButton* btnApply = nullptr;

  // ---- window state ----
  // The selected effect's filter; null until an effect is chosen.
  std::unique_ptr<TqfFilter> CurrentFilter;
  // The selected effect's own parameters (without "Input" and "Output").
  TqfFilterRec CurrentFilterRec;
  // Moves the "Progress" track bar of a transition; owned by the window, a child of that track
  // bar, null unless the selected effect has a "Progress" parameter.
  TkxFloatAnimation* ProgressAnimation = nullptr;

  // ---- handlers named by the description ----
  void FormCreate(TObject* sender);
  void FormDestroy(TObject* sender);
  void listCat1Click(TObject* sender);
  void listQF1Click(TObject* sender);
  void btnBench1Click(TObject* sender);
  void btnPlay1Click(TObject* sender);
  void btnApply1Click(TObject* sender);
  // Runs the current filter over the source (and target) and shows the result in Dest.
  void UpdateOutput();

  // ---- beyond the stored window ----
  // Makes the picture file the source: shown at once, and the input of every later run. A file
  // that does not read leaves the source as it was and raises an error naming the file.
  void OpenPicture(const std::string& file_name);
  // Saves what Dest shows as PNG beside the source picture (in the current folder for the
  // built-in one) as NAME-EFFECT.png, never over an existing file; returns the path written.
  std::string SaveResult();
  // A message box in the window (the application's error display); click, Enter or Escape
  // dismisses it. Null while none is shown.
  void ShowMessage(const std::string& text);
  TkxVisualObject* MessagePopup() const { return message_popup_; }
  // A short note near the bottom of the picture area that fades out by itself, with an
  // optional second line.
  void ShowNote(const std::string& text, const std::string& detail = {});
  TkxLabel* Note() const { return note_; }
  // The file the source picture came from; empty for the built-in picture.
  const std::string& SourceFileName() const { return source_file_; }
  // True while the benchmark runs.
  bool Benchmarking() const { return benchmarking_; }
  // Stops a running benchmark after its current run; the average of the runs done is shown.
  void StopBenchmark();
  // True from a run handed to the worker thread until its result is shown (or dropped).
  bool RunningInBackground() const { return awaited_serial_ != 0; }
  // Milliseconds the last full run of the current effect took; negative when none is known.
  double LastRunMs() const { return last_run_ms_; }
  // The longest a run may take on the window's thread: one frame. Pictures up to
  // kForegroundPixels (the built-in ones among them) always run there, so that what the window
  // shows after a change is the result, at once.
  static constexpr double kFrameMs = 33;
  static constexpr int64_t kForegroundPixels = 1'000'000;
  // The most pixels a preview has: about as many as the view shows of a fitted picture.
  static constexpr double kPreviewPixels = 300'000;
  // The first preview of an effect or picture has fewer: it is made while the window waits, and
  // what the effect costs is not known yet.
  static constexpr double kFirstPreviewPixels = kPreviewPixels / 4;
  // The smallest client area: the lists, the benchmark row and two settings rows, and a picture
  // area beside them.
  static constexpr int kMinClientWidth = 560;
  static constexpr int kMinClientHeight = 440;

  // ---- kept steps (main_steps.cpp) ----
  // Keeps the current effect's result, at full resolution, as the new source, and the effect
  // with its values (and target picture) as a step; the effect is put down, so the window shows
  // the new source. A result still being made on the worker is kept when it arrives. Without an
  // effect it does nothing.
  void ApplyStep();
  // Puts the source back to the picture before the last step kept, or forward again.
  void UndoStep();
  void RedoStep();
  // The steps in effect (undone ones left out), oldest first, as a recipe.
  ToolRecipe AppliedSteps() const;
  // How many steps are kept, the undone ones among them.
  size_t KeptStepCount() const { return steps_.size(); }
  // Writes AppliedSteps as a recipe beside the source picture, named as SaveResult names its
  // files (NAME-recipe.json), and returns the path written. A step blending into the built-in
  // target picture gets that picture written beside it as PNG, so that the recipe runs as is.
  std::string ExportRecipe();
  // Runs the recipe file over the current source, each of its steps kept as ApplyStep keeps
  // one. A recipe that cannot be read or run raises naming the mistake and changes nothing.
  void RunRecipe(const std::string& file_name);
  // Besides the opened picture and the one shown, the kept pictures take at most this many
  // bytes (those farthest from the one shown go first); the ones dropped are made again, when
  // undo or redo needs them, by running the steps from the nearest one kept.
  size_t KeptPictureBytes = size_t{256} << 20;

  // The scene's state as text, one line per object: path of names, class, bounds in the window,
  // Visible, Opacity and, for controls that carry data, their values; then the current filter.
  std::string DumpScene() const;

  void Notification(TComponent* c, TOperation op) override;

 private:
  // What a settings row or point handle sets: the parameter at `index` of the current filter's
  // Values, taken when the row is made, so that a change of its control reaches the parameter
  // without looking it up. The control's change event calls it with the control as sender.
  class TSetting : public TObject {
   public:
    TSetting(TfrmMain& form, int index, TqfValueType kind)
        : form_(form), index_(index), kind_(kind) {}
    TNotifyEvent OnChange() { return {this, &kChanged}; }
    int Index() const { return index_; }
    // Where the value shows: a number row's track bar and readout, a point's handle.
    TkxCustomTrack* Track = nullptr;
    TkxTextControl* Readout = nullptr;
    TkxSelectionPoint* Handle = nullptr;
    // The picture point a handle stands for.
    TkxPointF PicturePoint{0, 0};
    // Writes the parameter's current value into the readout or the handle's caption.
    void ShowValue();

   private:
    // Hands the control's value (a track bar's number, a colour box's colour, a handle's
    // position) to the parameter, then shows the new result.
    void changed(TObject* sender);
    static const TMethodEntry kChanged;

    TfrmMain& form_;
    const int index_;
    const TqfValueType kind_;
  };

  // Frees the Progress animation, the point handles and the settings rows of the last effect.
  void clear_settings();
  // A setting for the parameter `index` of the current filter, kept until the rows go.
  TSetting& add_setting(const TqfValueRec& rec, int index);
  void add_float_row(const TqfValueRec& rec, int index);
  void add_color_row(const TqfValueRec& rec, int index);
  void add_point_handle(const TqfValueRec& rec, int index);
  // A point parameter's default, for the source picture's size.
  TkxPointF default_point(const TqfValueRec& rec) const;
  // Sets the point parameters, their handles and readouts to the defaults for the source picture
  // (a new picture came).
  void reset_points();
  // A line under the settings rows that reads a point's name and position.
  TkxTextControl* add_point_readout(const TqfValueRec& rec);
  // The value box: a text box over a number row's readout. Enter applies (a value outside the
  // range is limited to it, with a note), Escape cancels, and leaving the box applies.
  void open_value_box(TSetting& setting);
  void close_value_box(bool apply);
  // Shows or hides the transition panel, animated; a later call supersedes a running one.
  void show_transition_panel(bool show);
  // Ends the panel's running animations where they are and frees the finished helpers.
  void settle_panel_animations();
  void stop_progress();
  void key_preview(int& key, uint32_t& key_char, unsigned shift);
  void key_up_preview(int& key, unsigned shift);
  // The view's keys: zoom, fit, 1:1, compare and Space for panning; true when `key` was one.
  bool view_key(int key, unsigned shift);
  // The steps' keys: Ctrl+Enter applies, Ctrl+Z undoes, Ctrl+Shift+Z and Ctrl+Y redo, Ctrl+E
  // exports; true when `key` was one.
  bool step_key(int key, unsigned shift);
  // True while a text box has the keys.
  bool typing() const;
  // Puts the point handles where their picture points are in the view.
  void place_handles();
  // Gives the filter a two-corner rectangle (LeftTop, RightBottom) the right way round.
  void normalise_corners();
  // The window's title: the picture's name first, when it is the user's.
  void update_caption();
  // The minimum window size and the place of the compare button follow the layout.
  void place_compare_button();

  // ---- runs on the worker (main_background.cpp) ----
  bool runs_in_background() const;
  void start_background_run();
  // Shows the current settings over the picture at the view's resolution, at once.
  void show_preview();
  // The preview's size over the picture's, and its input: the source scaled to it.
  float preview_scale() const;
  void make_preview_input();
  void background_done(const std::shared_ptr<TFilterRunner::TResult>& result);
  void benchmark_in_background();
  void benchmark_progress(uint64_t serial, int runs_done, double total_ms);
  void benchmark_done(int runs_done, double total_ms);
  // The source and target as pictures the worker may read while the window goes on.
  void take_snapshots();
  TFilterRunner::TJob current_job() const;
  // Stops the worker's run and forgets the preview (a new effect or picture).
  void drop_background_work();
  void dismiss_message(TObject* sender);
  void drop_file(const std::string& file_name);
  // Writes `bytes` as a new file NAME-`what`.`extension` (-2, -3, ... when the name is taken)
  // beside the source picture, and returns its path.
  std::string save_beside_source(const std::string& what, const std::string& extension,
                                 const std::vector<uint8_t>& bytes) const;

  // ---- kept steps (main_steps.cpp) ----
  struct TKeptStep {
    ToolRecipeStep Step;
    // The picture the step blends into; null for an effect without one.
    std::shared_ptr<const TkxBitmap> Target;
  };
  // The step the current effect would be kept as.
  TKeptStep current_step() const;
  // Keeps the shown result of the current effect as a step.
  void keep_result(const TkxBitmap& result);
  // Adds `added` after the steps in effect (dropping undone ones) with `last` as the picture
  // after them, and shows it.
  void push_steps(std::vector<TKeptStep> added, std::shared_ptr<const TkxBitmap> last);
  // The source before step `index` (after all steps for index == steps_.size()).
  std::shared_ptr<const TkxBitmap> kept_picture(size_t index);
  void trim_kept_pictures();
  // The source as a picture that is kept unchanged from here on.
  std::shared_ptr<const TkxBitmap> current_source();
  // Makes `picture` the source, keeping the view's zoom when its size stays.
  void show_source(std::shared_ptr<const TkxBitmap> picture);
  void replace_source(std::shared_ptr<const TkxBitmap> picture, bool fit);
  // The list of the kept steps under the settings; hidden while there are none.
  void show_steps();
  // Forgets the kept steps (another picture is opened).
  void forget_steps();

  // The settings of the rows and handles shown; they go after their controls.
  std::vector<std::unique_ptr<TSetting>> settings_;
  // Where the current filter keeps its pictures, found when the effect is chosen: the input, the
  // target (-1 for a filter without one) and the result.
  int input_index_ = -1;
  int target_index_ = -1;
  int output_index_ = -1;
  TkxLabel* message_popup_ = nullptr;
  // Lives in the scene root while the window does; edits value_setting_ while that is set.
  TkxEdit* value_box_ = nullptr;
  TSetting* value_setting_ = nullptr;
  // Below the settings rows, in the left column: one line per point parameter.
  TkxPanel* points_panel_ = nullptr;
  TkxLabel* note_ = nullptr;
  TkxFloatAnimation* note_fade_ = nullptr;
  TkxLabel* note_detail_ = nullptr;
  std::string base_caption_;
  std::string source_file_;
  // Counts show_transition_panel calls: a hide that waited and finds a newer call stops there.
  uint64_t panel_generation_ = 0;
  bool panel_hiding_ = false;
  bool benchmarking_ = false;
  bool benchmark_stop_ = false;
  uint64_t benchmark_serial_ = 0;
  // A change came while the worker ran a benchmark: its full run follows the benchmark.
  bool full_run_waiting_ = false;

  std::unique_ptr<TFilterRunner> runner_;
  // The serial of the newest run asked of the worker; results of older ones are dropped. The
  // awaited one is the run whose result is still to be shown (0: none).
  uint64_t serial_ = 0;
  uint64_t awaited_serial_ = 0;
  double last_run_ms_ = -1;
  std::shared_ptr<const TkxBitmap> source_snapshot_, target_snapshot_;
  // The preview's own filter and its input, the source scaled to preview_scale_: the largest
  // (about kPreviewPixels) made once per picture, a smaller one from it while the effect is too
  // slow for that.
  std::unique_ptr<TqfFilter> preview_filter_;
  std::unique_ptr<TkxBitmap> preview_base_, preview_input_;
  float preview_scale_ = 0;
  double preview_pixels_ = kPreviewPixels;

  // The kept steps, undone ones after the applied_ in effect, and the pictures between them:
  // kept_[i] is the source before steps_[i], kept_.back() the one after the last. The first
  // and the one shown are always there; others may be null (see kKeptPictureBytes).
  std::vector<TKeptStep> steps_;
  std::vector<std::shared_ptr<const TkxBitmap>> kept_;
  size_t applied_ = 0;
  // Apply came while the worker made the result: it is kept when it arrives.
  bool apply_waiting_ = false;
  // The view shows the worker's full result for the current settings (Apply keeps it as it is).
  bool worker_result_shown_ = false;
  TkxPanel* steps_panel_ = nullptr;
  TkxLayout* steps_lines_ = nullptr;
};

// Unit initialisation: registers TfrmMain with the class registry and the window's description
// with the resource table.
void mainInitialize();
