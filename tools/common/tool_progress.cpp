// A progress bar on standard error, drawn only on a terminal.
#include "tools/common/tool_progress.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <utility>

namespace {

// Columns of the terminal on standard error; 80 when it does not say.
int terminal_columns() {
  winsize size{};
  if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  return 80;
}

// Fast enough to look alive, slow enough that drawing never costs more than the work.
constexpr auto kRedrawInterval = std::chrono::milliseconds(100);

}  // namespace

TToolProgress::TToolProgress(std::string label, size_t total)
    : label_(std::move(label)), total_(total), shown_(isatty(STDERR_FILENO) == 1) {
  if (shown_) draw();
}

TToolProgress::~TToolProgress() {
  Finish();
}

void TToolProgress::Update(size_t done, size_t failed) {
  done_ = done;
  failed_ = failed;
  if (!shown_) return;
  const auto now = std::chrono::steady_clock::now();
  if (done_ < total_ && now - last_draw_ < kRedrawInterval) return;
  draw();
}

void TToolProgress::Message(const std::string& line) {
  if (drawn_) std::fputs("\r\x1b[K", stderr);
  std::fprintf(stderr, "%s\n", line.c_str());
  drawn_ = false;
  if (shown_) draw();
}

void TToolProgress::Finish() {
  if (!shown_) return;
  draw();
  std::fputc('\n', stderr);
  std::fflush(stderr);
  shown_ = false;
  drawn_ = false;
}

void TToolProgress::draw() {
  last_draw_ = std::chrono::steady_clock::now();
  const size_t percent = total_ ? done_ * 100 / total_ : 100;
  char counts_text[96];
  if (failed_)
    std::snprintf(counts_text, sizeof counts_text, " %zu/%zu %zu%%, %zu failed", done_, total_,
                  percent, failed_);
  else
    std::snprintf(counts_text, sizeof counts_text, " %zu/%zu %zu%%", done_, total_, percent);
  const std::string counts = counts_text;
  // The bar takes what the label and the counts leave of the line, up to 50 columns; on a
  // terminal too narrow for a useful bar only the counts are drawn, since a line that wraps
  // could no longer be redrawn in place.
  const int room = terminal_columns() - static_cast<int>(label_.size() + counts.size()) - 4;
  std::string bar;
  if (room >= 5) {
    const size_t width = static_cast<size_t>(std::min(room, 50));
    const size_t filled = total_ ? width * done_ / total_ : width;
    bar = " [" + std::string(filled, '#') + std::string(width - filled, '.') + "]";
  }
  std::fprintf(stderr, "\r%s%s%s\x1b[K", label_.c_str(), bar.c_str(), counts.c_str());
  std::fflush(stderr);
  drawn_ = true;
}
