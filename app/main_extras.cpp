// TfrmMain: the user's own pictures (opened, dropped), saving the result, and the messages the
// window shows (the error display and the short notes that fade out).
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "app/main.h"
#include "kx/picture/kx_scene_codec.h"
#include "tk/tk_keys.h"
#include "tk/tk_stream.h"

namespace {

constexpr float kMessageWidth = 380;
constexpr float kMessageHeight = 96;
constexpr float kNoteHeight = 26;
// Seconds a note stays before it fades, and how long the fade takes.
constexpr float kNoteShown = 2.0f;
constexpr float kNoteFade = 0.6f;

// Writes `bytes` to a new file `path`; false when the name is taken. Creating with O_EXCL makes
// the check and the creation one step, so an existing file is never overwritten.
bool write_new_file(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) {
    if (errno == EEXIST) return false;
    throw std::runtime_error("Cannot save " + path.string() + ": " + std::strerror(errno));
  }
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const int err = errno;
      ::close(fd);
      // A half-written picture is worse than none.
      ::unlink(path.c_str());
      throw std::runtime_error("Cannot save " + path.string() + ": " + std::strerror(err));
    }
    done += static_cast<size_t>(n);
  }
  if (::close(fd) != 0) {
    const int err = errno;
    ::unlink(path.c_str());
    throw std::runtime_error("Cannot save " + path.string() + ": " + std::strerror(err));
  }
  return true;
}

// A label over the whole window in the default style's message box (a framed panel whose text
// centres), for the window's messages and notes.
TkxLabel* message_label(TfrmMain& owner, TkxVisualObject& root, bool hit_test) {
  auto* label = new TkxLabel(&owner);
  root.AddObject(label);
  label->SetResource("messagepopupstyle");
  label->ApplyResource();
  label->SetHitTest(hit_test);
  label->SetTextAlign(static_cast<int>(TkxTextAlign::kxTextCenter));
  return label;
}

// A file name part from an effect or picture name: path separators and control characters
// would change where the file goes or what its name shows.
std::string name_part(std::string s) {
  for (char& c : s)
    if (c == '/' || c == '\\' || static_cast<unsigned char>(c) < 0x20) c = '_';
  return s.empty() ? std::string("picture") : s;
}

// Why `file_name` cannot be opened as a picture, or empty when it is a file: the system's reason
// when it cannot be reached, otherwise what it is instead (a named pipe would wait for a writer,
// a device may never end).
std::string not_a_file(const std::string& file_name) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::file_status status = fs::status(file_name, ec);
  if (ec) {
    std::string reason = ec.message();
    if (!reason.empty()) reason[0] = static_cast<char>(std::tolower(reason[0]));
    return reason;
  }
  switch (status.type()) {
    case fs::file_type::regular:
      return {};
    case fs::file_type::directory:
      return "is a directory";
    case fs::file_type::fifo:
      return "is a named pipe, not a file";
    case fs::file_type::block:
    case fs::file_type::character:
      return "is a device, not a file";
    case fs::file_type::socket:
      return "is a socket, not a file";
    default:
      return "is not a file";
  }
}

}  // namespace

// Shows `picture` as the source (fitted to the view when `fit`); the kept picture itself is what
// the worker reads, so nobody changes it from here on. What a preview starts from is made now, not
// on the first change of a setting.
void TfrmMain::replace_source(std::shared_ptr<const TkxBitmap> picture, bool fit) {
  drop_background_work();
  Source->SetBitmap(picture.get());
  source_snapshot_ = std::move(picture);
  preview_base_.reset();
  preview_input_.reset();
  const TkxBitmap& source = *Source->Bitmap();
  Dest->SetPictureSize(source.Width(), source.Height());
  if (fit) Dest->FitToView();
  if (int64_t{source.Width()} * source.Height() > kForegroundPixels) make_preview_input();
}

void TfrmMain::OpenPicture(const std::string& file_name) {
  auto decoded = std::make_shared<TkxBitmap>();
  TkxBitmap& picture = *decoded;
  if (const std::string problem = not_a_file(file_name); !problem.empty())
    throw std::runtime_error("Cannot open the picture " + file_name + ": " + problem);
  bool read = false;
  try {
    read = CreateDefaultFilter()->LoadFromFile(file_name, picture);
  } catch (const std::exception& e) {
    throw std::runtime_error("Cannot read the picture " + file_name + ": " + e.what());
  }
  if (!read || picture.IsEmpty())
    throw std::runtime_error("Cannot read the picture " + file_name +
                             ": not a PNG, JPEG, BMP, TIFF or GIF picture");
  forget_steps();
  source_file_ = file_name;
  update_caption();
  // A new picture is seen whole, whatever the last one was zoomed to.
  replace_source(std::move(decoded), true);
  if (CurrentFilter) {
    // Points kept from the last picture could lie anywhere on this one.
    reset_points();
    UpdateOutput();
  } else
    Dest->SetBitmap(Source->Bitmap());
}

void TfrmMain::update_caption() {
  if (base_caption_.empty()) base_caption_ = Caption();
  SetCaption(source_file_.empty()
                 ? base_caption_
                 : std::filesystem::path(source_file_).filename().string() + " - " + base_caption_);
}

void TfrmMain::drop_file(const std::string& file_name) {
  try {
    std::string extension = std::filesystem::path(file_name).extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (extension == ".json") {
      RunRecipe(file_name);
      return;
    }
    OpenPicture(file_name);
    ShowNote("Opened " + std::filesystem::path(file_name).filename().string());
  } catch (const std::exception& e) {
    ShowMessage(e.what());
  }
}

std::string TfrmMain::save_beside_source(const std::string& what, const std::string& extension,
                                         const std::vector<uint8_t>& bytes) const {
  namespace fs = std::filesystem;
  const fs::path source = source_file_;
  const fs::path folder = source_file_.empty() ? fs::current_path() : source.parent_path();
  const std::string stem =
      name_part(source_file_.empty() ? std::string("source") : source.stem().string());
  for (int n = 1; n < 10000; ++n) {
    std::string file_name = stem + "-" + what;
    if (n > 1) {
      file_name += '-';
      file_name += std::to_string(n);
    }
    file_name += "." + extension;
    const fs::path path = folder / file_name;
    if (write_new_file(path, bytes)) return path.string();
  }
  throw std::runtime_error("Cannot save: every name for " + stem + "-" + what + "." + extension +
                           " is taken in " + folder.string());
}

std::string TfrmMain::SaveResult() {
  const std::string effect_name =
      name_part(CurrentFilter && !CurrentFilterRec.Name.empty() ? CurrentFilterRec.Name
                                                                : std::string("Original"));
  TMemoryStream encoded;
  CreateDefaultFilter()->SaveToStream(encoded, *Dest->Bitmap(), "png", {});
  const std::filesystem::path path(save_beside_source(effect_name, "png", encoded.TakeBytes()));
  ShowNote("Saved " + path.filename().string(), "in " + path.parent_path().string());
  return path.string();
}

void TfrmMain::ShowMessage(const std::string& text) {
  std::fprintf(stderr, "qfshow: %s\n", text.c_str());
  if (!message_popup_) {
    // The message box's text wraps; a click on it closes it.
    message_popup_ = message_label(*this, *Root1, true);
    message_popup_->SetWordWrap(true);
    message_popup_->OnMouseDown = [this](TkxVisualObject*, TkxMouseButton, unsigned, float, float) {
      dismiss_message(nullptr);
    };
    auto* hint = new TkxLabel(message_popup_);
    message_popup_->AddObject(hint);
    hint->SetAlign(kaBottom);
    hint->SetHeight(20);
    hint->SetOpacity(0.6f);
    hint->SetTextAlign(static_cast<int>(TkxTextAlign::kxTextCenter));
    hint->SetText("Click, Enter or Escape to close");
    // Keys go to the message while it shows, not to the lists behind it.
    kxScene1->SetModal(message_popup_);
  }
  // Centred on the picture area.
  const TkxRectF area = Dest->AbsoluteRect();
  message_popup_->SetBounds(std::round((area.Left + area.Right - kMessageWidth) / 2),
                            std::round((area.Top + area.Bottom - kMessageHeight) / 2),
                            kMessageWidth, kMessageHeight);
  message_popup_->SetText(text);
  message_popup_->SetVisible(true);
  message_popup_->SetOpacity(1);
}

void TfrmMain::dismiss_message(TObject*) {
  if (message_popup_) message_popup_->SetVisible(false);
}

void TfrmMain::ShowNote(const std::string& text, const std::string& detail) {
  if (!note_) {
    note_ = message_label(*this, *Root1, false);
    note_fade_ = new TkxFloatAnimation(this);
    note_fade_->SetStored(false);
    note_->AddObject(note_fade_);
    note_fade_->SetPropertyName("Opacity");
    note_fade_->SetStartValue(1);
    note_fade_->SetStopValue(0);
    note_fade_->SetDelay(kNoteShown);
    note_fade_->SetDuration(kNoteFade);
    note_fade_->OnFinishProc = [this](TkxAnimation*) {
      if (note_) note_->SetVisible(false);
    };
    // A second, quieter line under the note's text (where a saved file went).
    note_detail_ = new TkxLabel(note_);
    note_->AddObject(note_detail_);
    note_detail_->SetAlign(kaBottom);
    note_detail_->SetHeight(kNoteHeight - 6);
    note_detail_->SetOpacity(0.7f);
    note_detail_->SetTextAlign(static_cast<int>(TkxTextAlign::kxTextCenter));
  }
  // At the foot of the picture as far as it shows, in the message box's frame, which reads on
  // light and dark pictures alike.
  const TkxRectF area = Dest->AbsoluteRect();
  const TkxRectF shown = Dest->PictureRect();
  const float left = std::max(area.Left, area.Left + shown.Left);
  const float right = std::min(area.Right, area.Left + shown.Right);
  const float bottom = std::min(area.Bottom, area.Top + shown.Bottom);
  const float height = detail.empty() ? kNoteHeight : 2 * kNoteHeight - 6;
  const size_t longest = std::max(text.size(), detail.size());
  const float width = std::min(std::max(160.0f, 7.0f * static_cast<float>(longest) + 32),
                               std::max(160.0f, area.Right - area.Left - 8));
  note_->SetBounds(std::round((left + right - width) / 2), std::max(area.Top, bottom - height - 12),
                   width, height);
  note_->SetText(text);
  note_detail_->SetText(detail);
  note_detail_->SetVisible(!detail.empty());
  if (note_fade_->Running()) note_fade_->StopAtCurrent();
  note_->SetOpacity(1);
  note_->SetVisible(true);
  note_fade_->Start();
}

void TfrmMain::key_preview(int& key, uint32_t& key_char, unsigned shift) {
  if (message_popup_ && message_popup_->Visible() &&
      (key == tk_key::kReturn || key == tk_key::kEscape)) {
    dismiss_message(nullptr);
    key = 0;
    key_char = 0;
    return;
  }
  if (key == tk_key::kEscape && benchmarking_) {
    StopBenchmark();
    key = 0;
    key_char = 0;
    return;
  }
  if (view_key(key, shift) || step_key(key, shift)) {
    key = 0;
    key_char = 0;
    return;
  }
  if ((shift & kxCtrl) && (key == 's' || key == 'S')) {
    key = 0;
    key_char = 0;
    try {
      SaveResult();
    } catch (const std::exception& e) {
      ShowMessage(e.what());
    }
  }
}

bool TfrmMain::typing() const {
  // Keys typed into a text box are its own, not the picture's.
  const TkxVisualObject* focused = kxScene1->Focused();
  return focused && std::string_view(focused->ClassName()).find("Edit") != std::string_view::npos;
}

bool TfrmMain::view_key(int key, unsigned shift) {
  if (typing() || (shift & kxAlt)) return false;
  switch (key) {
    case '+':
    case '=':
    case tk_key::kKeypadPlus:
      Dest->ZoomSteps(1);
      return true;
    case '-':
    case tk_key::kKeypadMinus:
      Dest->ZoomSteps(-1);
      return true;
    case '0':
      Dest->FitToView();
      return true;
    case '1':
      Dest->ZoomAt(1, {Dest->Width() / 2, Dest->Height() / 2});
      return true;
    case '\\':
      Dest->SetCompare(Source->Bitmap());
      return true;
    case tk_key::kSpace:
      // Only over the picture: Space still presses a focused button elsewhere.
      if (!Dest->IsMouseOver()) return false;
      Dest->SetPanKeyHeld(true);
      return true;
    default:
      return false;
  }
}

void TfrmMain::key_up_preview(int& key, unsigned) {
  if (key == '\\') {
    Dest->SetCompare(nullptr);
    key = 0;
  } else if (key == tk_key::kSpace) {
    Dest->SetPanKeyHeld(false);
  }
}

void TfrmMain::place_compare_button() {
  // In the picture area's bottom-left corner, above where a scroll bar would be.
  const float x = Dest->Position()->X() + 14;
  const float y = Dest->Position()->Y() + Dest->Height() - btnCompare->Height() - 14;
  btnCompare->SetBounds(std::round(x), std::round(y), btnCompare->Width(), btnCompare->Height());
  btnApply->SetBounds(std::round(x + btnCompare->Width() + 6), std::round(y), btnApply->Width(),
                      btnApply->Height());
}
