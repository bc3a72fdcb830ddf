// TkxResources: the root built from text, file or binary stream, and the restyling of the scenes
// that use it.
#include "kx/scene/kx_scene_resources.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "kx/scene/kx_scene_host.h"
#include "tk/tk_classes_filer.h"
#include "tk/tk_classes_text.h"

namespace {

std::filesystem::path executable_folder() {
  std::error_code ec;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::filesystem::path() : exe.parent_path();
}

}  // namespace

const TPropertyTable TkxResources::Properties = [] {
  TPropInfo resource = tkStrings("Resource", &TkxResources::Resource);
  // Kept as "ResourcesBin", the binary stream the text builds.
  resource.Stored = false;
  return TPropertyTable{
      &TComponent::Properties,
      {
          resource,
          tkString("FileName", &TkxResources::FileName, &TkxResources::SetFileName),
      }};
}();
const TClassInfo TkxResources::Class =
    tkClass<TkxResources>("TkxResources", &TComponent::Class, &Properties);

TkxResources::TkxResources(TComponent* owner) : TComponent(owner) {
  resource_.OnChange = [this](TStringList&) { text_changed(); };
}

TkxResources::~TkxResources() {
  SetState(csDestroying);
  // Scenes forget their style through the free notification they asked for; the list goes
  // first so that nothing restyles while the root goes.
  scenes_.clear();
  resource_.OnChange = nullptr;
  root_.reset();
}

void TkxResources::SetRoot(std::unique_ptr<TkxObject> root) {
  // The old root lives until the scenes have their new copies: controls copy, they never link.
  std::unique_ptr<TkxObject> old = std::move(root_);
  root_ = std::move(root);
  if (root_) root_->SetDesigning(true);
  const std::vector<TkxScene*> scenes = scenes_;
  for (TkxScene* scene : scenes)
    if (std::find(scenes_.begin(), scenes_.end(), scene) != scenes_.end()) scene->UpdateStyle();
}

void TkxResources::LoadRootFromStream(std::span<const uint8_t> data) {
  TReader reader(data);
  reader.Designing = true;
  std::unique_ptr<TComponent> root(reader.ReadRootComponent(nullptr));
  auto* obj = dynamic_cast<TkxObject*>(root.get());
  if (!obj)
    throw EReadError("The style root " + std::string(root->ClassName()) + " is not a scene object",
                     0);
  root.release();
  SetRoot(std::unique_ptr<TkxObject>(obj));
}

void TkxResources::text_changed() {
  if (reverting_) return;
  const std::string text = resource_.Text();
  try {
    if (TrimBlanks(text).empty()) {
      SetRoot(nullptr);
    } else {
      const std::vector<uint8_t> binary = ObjectTextToBinary(text);
      LoadRootFromStream(binary);
    }
    good_text_ = text;
  } catch (...) {
    // The text that built the current root comes back, so that what is shown and what is
    // written stay one style.
    reverting_ = true;
    resource_.SetText(good_text_);
    reverting_ = false;
    throw;
  }
}

void TkxResources::SetFileName(const std::string& v) {
  if (v == file_name_) return;
  file_name_ = v;
  if (!IsLoading()) load_file();
}

void TkxResources::load_file() {
  if (file_name_.empty()) return;
  std::error_code ec;
  std::filesystem::path path = executable_folder() / file_name_;
  if (!std::filesystem::is_regular_file(path, ec)) path = file_name_;
  if (!std::filesystem::is_regular_file(path, ec)) return;
  std::ifstream in(path, std::ios::binary);
  if (!in) return;
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  resource_.SetText(text);
}

void TkxResources::AddScene(TkxScene* scene) {
  if (!scene || std::find(scenes_.begin(), scenes_.end(), scene) != scenes_.end()) return;
  scenes_.push_back(scene);
}

void TkxResources::RemoveScene(TkxScene* scene) {
  std::erase(scenes_, scene);
}

void TkxResources::DefineProperties(TFiler& filer) {
  TComponent::DefineProperties(filer);
  filer.DefineBinaryProperty(
      "ResourcesBin", [this](std::span<const uint8_t> data) { LoadRootFromStream(data); },
      [this](std::vector<uint8_t>& out) { out = WriteComponentToStream(*root_); },
      root_ != nullptr);
}

void TkxResources::Loaded() {
  TComponent::Loaded();
  load_file();
}
