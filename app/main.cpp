// TfrmMain: reading the window from its description, start-up and close, and the output step.
#include "app/main.h"

#include <chrono>
#include <stdexcept>
#include <string_view>

#include "kx/lumora/kx_lumora.h"
#include "tk/tk_resources.h"

// The window's description, compiled and embedded at build time.
void qfRegisterMainResources();

const TMethodTable TfrmMain::Methods{nullptr,
                                     {
                                         tkMethod<&TfrmMain::FormCreate>("FormCreate"),
                                         tkMethod<&TfrmMain::FormDestroy>("FormDestroy"),
                                         tkMethod<&TfrmMain::listCat1Click>("listCat1Click"),
                                         tkMethod<&TfrmMain::listQF1Click>("listQF1Click"),
                                         tkMethod<&TfrmMain::btnBench1Click>("btnBench1Click"),
                                         tkMethod<&TfrmMain::btnPlay1Click>("btnPlay1Click"),
                                         tkMethod<&TfrmMain::btnApply1Click>("btnApply1Click"),
                                     }};
const TClassInfo TfrmMain::Class =
    tkClass<TfrmMain>("TfrmMain", &TForm::Class, &TForm::Properties, &Methods);

namespace {

// The component `name` of `form` as a T; a description without it is a build fault, reported
// by name rather than as a crash later.
template <class T>
T* part(const TForm& form, std::string_view name) {
  auto* c = dynamic_cast<T*>(form.FindComponent(name));
  if (!c)
    throw std::runtime_error("the window's description has no " + std::string(name) + " of " +
                             T::Class.ClassName);
  return c;
}

}  // namespace

void mainInitialize() {
  static bool done = false;
  if (done) return;
  done = true;
  qfRegisterMainResources();
  RegisterClasses({&TfrmMain::Class, &TqfPictureView::Class});
}

TfrmMain::TfrmMain(TComponent* owner) : TForm(owner) {
  mainInitialize();
  InitFromResource();
  kxScene1 = part<TkxScene>(*this, "kxScene1");
  Root1 = part<TkxBackground>(*this, "Root1");
  Dest = part<TqfPictureView>(*this, "Dest");
  Layout1 = part<TkxLayout>(*this, "Layout1");
  Layout2 = part<TkxLayout>(*this, "Layout2");
  listCat = part<TkxStringListBox>(*this, "listCat");
  listQF = part<TkxStringListBox>(*this, "listQF");
  Splitter4 = part<TkxSplitter>(*this, "Splitter4");
  Splitter1 = part<TkxSplitter>(*this, "Splitter1");
  Panel4 = part<TkxPanel>(*this, "Panel4");
  btnBench = part<TkxButton>(*this, "btnBench");
  labelBench = part<TkxValueLabel>(*this, "labelBench");
  AniIndicator1 = part<TkxAniIndicator>(*this, "AniIndicator1");
  panelTransition = part<TkxPanel>(*this, "panelTransition");
  btnPlay = part<TkxButton>(*this, "btnPlay");
  panelSettings = part<TkxListBox>(*this, "panelSettings");
  Source = part<TkxImage>(*this, "Source");
  Target = part<TkxImage>(*this, "Target");
  Resources1 = part<TkxResources>(*this, "Resources1");
  btnCompare = part<TkxButton>(*this, "btnCompare");
  btnApply = part<TkxButton>(*this, "btnApply");
  kxScene1->OnKeyPreview = [this](int& key, uint32_t& key_char, unsigned shift) {
    key_preview(key, key_char, shift);
  };
  kxScene1->OnKeyUpPreview = [this](int& key, unsigned shift) { key_up_preview(key, shift); };
  Dest->OnViewChanged = [this] {
    place_handles();
    place_compare_button();
  };
  btnCompare->OnMouseDown = [this](TkxVisualObject*, TkxMouseButton b, unsigned, float, float) {
    if (b == kxMbLeft) Dest->SetCompare(Source->Bitmap());
  };
  btnCompare->OnMouseUp = [this](TkxVisualObject*, TkxMouseButton, unsigned, float, float) {
    Dest->SetCompare(nullptr);
  };
  // The lists, the benchmark row and two settings rows stay usable beside a picture area.
  SetResizable(true);
  SetMinClientSize(kMinClientWidth, kMinClientHeight);
  OnDropFile = [this](TForm*, const std::string& file_name) { drop_file(file_name); };
  // The window is the application's error display: an error that escapes a handler (a filter
  // run that fails, say) shows as a message in it, and the program goes on.
  // A failing transition stops playing rather than failing on every frame.
  TApplication::Instance().OnException = [this](const std::exception& e) {
    stop_progress();
    ShowMessage(e.what());
  };
  DoCreate();
}

TfrmMain::~TfrmMain() {
  DoDestroy();
  // The worker goes first: what it queued for the window must find nothing to run.
  runner_.reset();
  TApplication::Instance().Unqueue(this);
  Dest->OnViewChanged = nullptr;
  TApplication::Instance().OnException = nullptr;
  OnDropFile = nullptr;
  // The scene goes now, while the window is whole: lists and tracks that lose their rows on
  // the way must find no handler that would reach a half-destroyed window.
  for (TkxListBox* list : {static_cast<TkxListBox*>(listCat), static_cast<TkxListBox*>(listQF)})
    if (list) list->OnChange = {};
  if (ProgressAnimation) RemoveComponent(ProgressAnimation);
  delete ProgressAnimation;
  ProgressAnimation = nullptr;
  delete kxScene1;
  kxScene1 = nullptr;
}

void TfrmMain::Notification(TComponent* c, TOperation op) {
  TForm::Notification(c, op);
  if (op != opRemove) return;
  // Pointers the window keeps to objects that other code may free: the animation goes with its
  // track bar, the note and popup with the scene.
  if (c == ProgressAnimation) ProgressAnimation = nullptr;
  if (c == note_fade_) note_fade_ = nullptr;
  if (c == note_) note_ = nullptr;
  if (c == message_popup_) message_popup_ = nullptr;
}

void TfrmMain::FormCreate(TObject*) {
  // The window opens showing the source picture, with the categories to choose from.
  Dest->SetPictureSize(Source->Bitmap()->Width(), Source->Bitmap()->Height());
  Dest->SetBitmap(Source->Bitmap());
  TStringList categories;
  GetFilterCategories(categories);
  listCat->SetItems(categories);
}

void TfrmMain::FormDestroy(TObject*) {
  stop_progress();
  runner_.reset();
  preview_filter_.reset();
  CurrentFilter.reset();
}

void TfrmMain::UpdateOutput() {
  if (!CurrentFilter) return;
  if (runs_in_background()) {
    start_background_run();
    return;
  }
  // A run on this thread supersedes whatever the worker was doing.
  if (runner_) runner_->Cancel();
  ++serial_;
  awaited_serial_ = 0;
  worker_result_shown_ = false;
  CurrentFilter->SetBitmapAt(input_index_, Source->Bitmap());
  CurrentFilter->SetBitmapAt(target_index_, Target->Bitmap());
  const auto start = std::chrono::steady_clock::now();
  auto* output = dynamic_cast<TkxBitmap*>(CurrentFilter->GetBitmapAt(output_index_));
  last_run_ms_ =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  if (output) Dest->SetBitmap(output);
}
