// TPicturePyramid: a picture's successive halvings, from which it is drawn scaled down quickly.
#pragma once

#include <memory>
#include <vector>

#include "kx/picture/kx_scene_bitmap.h"

// Scaling a large picture down with the canvas's filter costs in proportion to the picture's
// pixels, whatever the size it is scaled to. Halving by 2 x 2 means is a fraction of that, so a
// scaled copy is drawn from the smallest halving still at least as large as the copy: the canvas
// then scales by no less than a half, from at most four times the copy's pixels. The halvings can
// be made a band of rows at a time (Prepare), so that a window's thread does it between frames.
class TPicturePyramid {
 public:
  // Makes the halvings a copy of `picture` at width x height is drawn from, for about
  // `budget_ms` at most (a negative budget: all at once); true when they are all there. The
  // halvings are kept for later calls, until Clear or another picture: the picture must stay
  // alive and its pixels unchanged meanwhile (or the pyramid be cleared).
  bool Prepare(const TkxBitmap& picture, int width, int height, double budget_ms);
  // The halving (or the picture itself) a copy at width x height is drawn from, once Prepare has
  // said it is there.
  const TkxBitmap& LevelFor(const TkxBitmap& picture, int width, int height) const;
  // `picture` scaled to width x height (made at once, with what Prepare has not made yet).
  std::unique_ptr<TkxBitmap> Scaled(const TkxBitmap& picture, int width, int height);
  // The same at round(size * zoom), at least 1 x 1.
  std::unique_ptr<TkxBitmap> Scaled(const TkxBitmap& picture, float zoom);
  void Clear();
  // The halvings made whole so far; the first is half the picture's size.
  size_t Levels() const { return rows_done_ < 0 ? levels_.size() : levels_.size() - 1; }

 private:
  // The picture the halvings are of, and its size then: a picture resized in place starts afresh.
  const TkxBitmap* of_ = nullptr;
  int of_w_ = 0, of_h_ = 0;
  std::vector<std::unique_ptr<TkxBitmap>> levels_;
  // Rows made of the last halving; negative once it is whole.
  int rows_done_ = -1;
};

// `picture` halved: each pixel the rounded mean of a 2 x 2 block, channel by channel (a last odd
// row or column is left out). A side of 1 stays 1.
std::unique_ptr<TkxBitmap> HalvePicture(const TkxBitmap& picture);
