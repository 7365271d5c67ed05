/*
 * Keeps paper, age and trail number for every pixel beside the picture and works out each fading
 * colour anew from them, so rounding does not add up from step to step. Point and Line write fresh
 * pixels, Sweep ages them, and all mark the rows they change for Present to copy and unmark.
 * SetSize must come first, then drawing into the picture, then TakePaper, which also wipes the
 * trails.
 */
#include "instruments/TrailPlot.h"

#include <algorithm>
#include <cstdlib>

#include "platform/Damage.h"

namespace {

// Each channel num/den of the way from `from` to `to`.
uint32_t Blend(uint32_t from, uint32_t to, int num, int den) {
  auto ch = [&](int shift) {
    // Signed ints, because b - a is negative when a channel darkens. From 0 to 255 at 30 of 31
    // gives 255 * 30 / 31 = 246.
    const int a = int((from >> shift) & 0xFF), b = int((to >> shift) & 0xFF);
    return uint32_t(a + (b - a) * num / den) << shift;
  };
  return ch(16) | ch(8) | ch(0);
}

}  // namespace

void TTrailPlot::SetSize(int width, int height) {
  picture_.SetSize(width, height);
  const size_t n = size_t(picture_.Width()) * size_t(picture_.Height());
  paper_.assign(n, 0);
  age_.assign(n, 0);
  who_.assign(n, 0);
  dirty_.assign(size_t(picture_.Height()), 0);
  MarkAllRows();
  sweepRow_ = 0;
}

void TTrailPlot::MarkAllRows() {
  std::fill(dirty_.begin(), dirty_.end(), uint8_t(1));
  dirtyFirst_ = 0;
  dirtyLast_ = int(dirty_.size()) - 1;
}

// The picture itself is not redrawn: where paperOf changes a colour, the drawn one stays visible
// until a trail has crossed that pixel and faded.
void TTrailPlot::TakePaper(uint32_t (*paperOf)(uint32_t)) {
  const int w = picture_.Width(), h = picture_.Height();
  for (int y = 0; y < h; ++y) {
    const uint32_t* row = picture_.ScanLine(y);
    uint32_t* paper = paper_.data() + size_t(y) * size_t(w);
    if (paperOf == nullptr) std::copy_n(row, w, paper);
    else
      for (int x = 0; x < w; ++x) paper[x] = paperOf(row[x]);
  }
  std::fill(age_.begin(), age_.end(), uint8_t(0));
  std::fill(who_.begin(), who_.end(), uint8_t(0));
  MarkAllRows();
}

uint32_t TTrailPlot::Colour(size_t i) const {
  const uint8_t a = age_[i];
  if (a == 0) return paper_[i];
  const uint32_t trail = style_.trail[who_[i]];
  // At age 1 this adds 30 * 8 = 240 to red and to green without clamping, so a kPale trail colour
  // needs both at 15 or less, or they carry into the next channel.
  if (style_.fade == TFade::kPale) return trail + uint32_t(kFresh - a) * kPaleStep;
  return Blend(paper_[i], trail, a, kFresh);
}

void TTrailPlot::Point(int x, int y, uint8_t who) {
  if (x < 0 || y < 0 || x >= picture_.Width() || y >= picture_.Height()) return;
  const size_t i = Index(x, y);
  // A lower trail's fresh point stays on top: the wheel's over every other.
  if (age_[i] == kFresh && who_[i] < who) return;
  age_[i] = kFresh;
  who_[i] = who;
  // Fresh, either fade shows the trail's own colour.
  picture_.ScanLine(y)[x] = style_.trail[who];
  MarkRow(y);
}

void TTrailPlot::Line(int x0, int y0, int x1, int y1, uint8_t who) {
  const int dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
  const int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
  int err = dx + dy;
  for (;;) {
    Point(x0, y0, who);
    if (x0 == x1 && y0 == y1) break;
    // e2 is fixed before both tests, so one pass can step on both axes: (0, 0) to (3, 1) marks (0,
    // 0), (1, 0), (2, 1), (3, 1).
    const int e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      x0 += sx;
    }
    if (e2 <= dx) {
      err += dx;
      y0 += sy;
    }
  }
}

void TTrailPlot::Sweep(int rows) {
  const int w = picture_.Width(), h = picture_.Height();
  if (h == 0) return;
  for (int k = 0; k < rows; ++k) {
    if (sweepRow_ >= h || sweepRow_ < 0) sweepRow_ = 0;
    uint32_t* line = picture_.ScanLine(sweepRow_);
    const size_t base = size_t(sweepRow_) * size_t(w);
    bool changed = false;
    for (int x = 0; x < w; ++x) {
      const size_t i = base + size_t(x);
      if (age_[i] == 0) continue;
      --age_[i];
      line[x] = Colour(i);
      changed = true;
    }
    if (changed || style_.presentSweptRows) MarkRow(sweepRow_);
    if (++sweepRow_ == h) sweepRow_ = 0;
  }
}

void TTrailPlot::Present(TCanvas& canvas, bool everything) {
  if (everything) {
    CopyChangedPixels(canvas, 0, 0, picture_, style_.presentMask);
  } else {
    // A frame writes a few rows; only the span between the first and last is looked at.
    for (int k = dirtyFirst_; k <= dirtyLast_;) {
      if (!dirty_[size_t(k)]) {
        ++k;
        continue;
      }
      int e = k;
      while (e + 1 <= dirtyLast_ && dirty_[size_t(e + 1)]) ++e;
      CopyChangedPixels(canvas, 0, 0, picture_, style_.presentMask, k, e);
      k = e + 1;
    }
  }
  if (dirtyFirst_ <= dirtyLast_)
    std::fill(dirty_.begin() + dirtyFirst_, dirty_.begin() + dirtyLast_ + 1, uint8_t(0));
  // With first past last the span is empty, and MarkRow's two comparisons then set both ends:
  // marking row 5 next gives 5 .. 5.
  dirtyFirst_ = int(dirty_.size());
  dirtyLast_ = -1;
}
