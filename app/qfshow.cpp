// qfshow entry point. Until the main window's full description exists, the window shows the
// demonstration's source picture, laid out by alignment beside an empty settings column;
// clicking the picture switches between the source and target pictures.
#include <cstdio>
#include <memory>
#include <string_view>
#include <vector>

#include "kx/kx_objects.h"
#include "kx/kx_scene_host.h"
#include "kx/kx_startup.h"
#include "pictures/qf_pictures.h"
#include "tk/tk_forms.h"
#include "tk/tk_resources.h"
#include "tk/tk_stream.h"

namespace {

void load_picture(TkxBitmap& bitmap, std::string_view name) {
  const TResource* res = FindResource(name);
  if (!res) throw std::runtime_error("Resource " + std::string(name) + " not found");
  TMemoryStream stream(std::vector<uint8_t>(res->Data, res->Data + res->Size));
  bitmap.LoadFromStream(stream);
}

// The window's content, built in code for now.
class TQfshowWindow : public TObject {
 public:
  explicit TQfshowWindow(TForm& form) {
    form.SetCaption("qfshow");
    form.SetClientWidth(948);
    form.SetClientHeight(582);
    scene_ = new TkxScene(&form);
    TkxVisualObject* root = scene_->Root();

    auto* column = new TkxLayout(root);
    column->SetWidth(278);
    root->AddObject(column);
    column->SetAlign(kaLeft);
    auto* title = new TkxText(column);
    title->SetHeight(36);
    title->SetText("Lumora");
    title->Font()->SetSize(16);
    column->AddObject(title);
    title->SetAlign(kaTop);

    source_ = std::make_unique<TkxBitmap>();
    target_ = std::make_unique<TkxBitmap>();
    load_picture(*source_, "SOURCE");
    load_picture(*target_, "TARGET");

    image_ = new TkxImage(root);
    image_->SetName("imgPicture");
    image_->Padding()->SetRect({3, 3, 0, 3});
    image_->SetBitmap(source_.get());
    image_->OnClick = {this, &kPictureClick};
    root->AddObject(image_);
    image_->SetAlign(kaClient);
  }

  void PictureClick(TObject*) {
    showing_source_ = !showing_source_;
    image_->SetBitmap(showing_source_ ? source_.get() : target_.get());
  }

 private:
  static const TMethodEntry kPictureClick;
  TkxScene* scene_ = nullptr;
  TkxImage* image_ = nullptr;
  std::unique_ptr<TkxBitmap> source_, target_;
  bool showing_source_ = true;
};

const TMethodEntry TQfshowWindow::kPictureClick =
    tkMethod<&TQfshowWindow::PictureClick>("PictureClick");

}  // namespace

int main() {
  int status = 0;
  try {
    InitializeSystem();
    tkFormsInitialize();
    qfRegisterDemoPictures();
    TApplication& app = TApplication::Instance();
    app.Initialize();
    {
      TForm form;
      TQfshowWindow window(form);
      app.MainForm = &form;
      form.Show();
      app.Run();
    }
    app.Shutdown();
  } catch (const ENoDisplay& e) {
    std::fprintf(stderr, "%s\n", e.what());
    status = 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "qfshow: %s\n", e.what());
    status = 1;
  }
  FinalizeSystem();
  return status;
}
