// A progress bar on standard error for tools that work through many items, drawn only when
// standard error is a terminal so that logs and pipes never receive it.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>

class TToolProgress {
 public:
  // A bar for `total` items, headed by `label` ("qfapply").
  TToolProgress(std::string label, size_t total);
  TToolProgress(const TToolProgress&) = delete;
  TToolProgress& operator=(const TToolProgress&) = delete;
  ~TToolProgress();

  // Counts `done` items of which `failed` failed. Redraws at most ten times a second, and
  // always when the last item is done.
  void Update(size_t done, size_t failed);
  // Writes a line of its own on standard error (with its newline), the bar cleared before and
  // drawn again after it, so that messages and bar never share a line.
  void Message(const std::string& line);
  // Leaves the bar's last state on its line and ends it; nothing more is drawn.
  void Finish();

 private:
  void draw();

  std::string label_;
  size_t total_;
  size_t done_ = 0;
  size_t failed_ = 0;
  bool shown_;
  bool drawn_ = false;  // the bar is on the terminal's current line
  std::chrono::steady_clock::time_point last_draw_{};
};
