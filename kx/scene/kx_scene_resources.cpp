// TkxResources: the root built from text, file or binary stream, and the restyling of the scenes
// that use it.
#include "kx/scene/kx_scene_resources.h"

#include <algorithm>
#include <filesystem>

#include <sys/stat.h>

#include "kx/scene/kx_scene_host.h"
#include "tk/tk_classes_filer.h"
#include "tk/tk_classes_text.h"
#include "tk/tk_files.h"

namespace {

// Style files may hold resources that name further files; more than this many open inside each
// other is taken for a mistake (a real style needs one or two).
constexpr size_t kMaxFileDepth = 8;

// The style files being read, outermost first: a file that names itself, directly or through
// others, would otherwise be read inside itself until the stack runs out.
struct TFileBeingRead {
  std::filesystem::path identity;  // the path with links resolved
  std::string name;                // as the resources name it
};
std::vector<TFileBeingRead> g_files_being_read;

// "a.kxt -> b.kxt -> a.kxt": the files being read and the one that would come next.
std::string file_chain(const std::string& next) {
  std::string chain;
  for (const TFileBeingRead& f : g_files_being_read)
    chain += f.name + " -> ";
  return chain + next;
}

// Enters a file into the chain for as long as it is being read.
class TFileReadScope {
 public:
  TFileReadScope(const std::filesystem::path& path, const std::string& name) {
    std::error_code ec;
    std::filesystem::path identity = std::filesystem::weakly_canonical(path, ec);
    if (ec) identity = std::filesystem::absolute(path, ec);
    for (const TFileBeingRead& f : g_files_being_read)
      if (f.identity == identity)
        throw EReadError("style files load each other: " + file_chain(name));
    if (g_files_being_read.size() >= kMaxFileDepth)
      throw EReadError("style files nested more than " + std::to_string(kMaxFileDepth) +
                       " deep: " + file_chain(name));
    g_files_being_read.push_back({identity, name});
  }
  ~TFileReadScope() { g_files_being_read.pop_back(); }
  TFileReadScope(const TFileReadScope&) = delete;
  TFileReadScope& operator=(const TFileReadScope&) = delete;
};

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
  const std::string old = file_name_;
  file_name_ = v;
  if (IsLoading()) return;
  try {
    load_file();
  } catch (...) {
    // As with a text that does not read: the name goes back with the text and the root.
    file_name_ = old;
    throw;
  }
}

void TkxResources::load_file() {
  if (file_name_.empty()) return;
  std::error_code ec;
  std::filesystem::path path = executable_folder() / file_name_;
  if (!std::filesystem::exists(path, ec)) path = file_name_;
  if (!std::filesystem::exists(path, ec)) return;
  // Something is there, so a name that cannot be read is the user's mistake, and said.
  const std::string name = path.string();
  struct stat st {};
  if (::stat(name.c_str(), &st) == 0 && !S_ISDIR(st.st_mode) && !S_ISREG(st.st_mode))
    throw EFOpenError(name + ": not a regular file");
  const TFileReadScope scope(path, file_name_);
  try {
    resource_.SetText(ReadFileText(name));
  } catch (const EParserError& e) {
    // Line and column are the file's, not those of the description that names it.
    throw EReadError(name + ":" + std::to_string(e.Line()) + ":" + std::to_string(e.Column()) +
                     ": " + e.Reason());
  }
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
