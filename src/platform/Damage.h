// What changed on a bitmap, so that only that is presented or restored again.
//
// Drawing on a bitmap reports here through the damage list and the touch map the bitmap
// is given (TBitmap::SetDamage, SetTouchMap); the copies below put a picture onto a
// canvas and report only what they really changed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/Types.h"

class TBitmap;
class TCanvas;

// Rectangles touched by drawing on a bitmap that is shown on screen (a form's surface),
// so the backend presents only what changed.
//
// Beside the rectangles it keeps, row by row, the groups of 8 columns that may have
// changed: every rectangle added marks all of its groups, but one added with AddMarked
// marks only what was given to MarkRow, so a copy that knows which pixels it changed
// can say so to a present that resamples, where each presented pixel costs its filter's
// reach. The marks are kept only while marking is on (a frame at scale 1 has no use for
// them), and cover every changed pixel once marking has been on since the last Clear.
class TDamage {
 public:
  // More rectangles than this are collapsed into their bounding box.
  static constexpr size_t kMaxRects = 96;
  static constexpr int kColumnShift = 3;
  void Add(const TRect& r);
  void AddAll();
  // A rectangle whose changed pixels were all given to MarkRow.
  void AddMarked(const TRect& r) { Merge(r); }
  // Columns x0 .. x1-1 of row y changed (clipped to the bounds).
  void MarkRow(long long x0, long long x1, long long y);
  bool Empty() const { return rects_.empty(); }
  const std::vector<TRect>& Rects() const { return rects_; }
  void Clear();
  void SetBounds(const TRect& b);
  // Marks are kept from now on; they are complete from the next Clear.
  void SetMarking(bool on);
  bool MarksComplete() const { return complete_; }
  // Bit g of word g / 64 of row y: a column of group g may have changed. Rows of
  // MarkWords() words, MarkedRows() of them.
  const uint64_t* Marks(int y) const { return &marks_[size_t(y) * size_t(words_)]; }
  int MarkWords() const { return words_; }
  int MarkedRows() const { return rows_; }

 private:
  void Merge(const TRect& r);
  void MarkRect(const TRect& c);
  std::vector<TRect> rects_;
  TRect bounds_{};
  std::vector<uint64_t> marks_;
  int words_ = 0, rows_ = 0;
  int markTop_ = 0, markBottom_ = 0;  // rows that may hold marks
  bool marking_ = false, complete_ = false;
};

// Which groups of 16 columns of each row drawing wrote while a bitmap recorded into this:
// finer than a damage rectangle, so a picture drawn afresh every frame over a lasting
// background can be restored and shown again only where it was drawn. Group 63 also
// holds every column from 1008 on. Marks may cover more than was written, never less.
class TTouchMap {
 public:
  static constexpr int kGroupShift = 4;
  static constexpr int kGroups = 64;
  // Nothing touched; rows 0 .. height-1 recorded from now on.
  void Reset(int height);
  // Columns x0 .. x1-1 of rows y0 .. y1-1; whatever lies outside the rows is ignored.
  // Called for every span drawn, so it stays inline.
  void Mark(long long x0, long long y0, long long x1, long long y1) {
    if (x0 >= x1 || y0 >= y1 || x1 <= 0) return;
    const long long rows = static_cast<long long>(rows_.size());
    y0 = y0 < 0 ? 0 : y0;
    y1 = y1 > rows ? rows : y1;
    const long long g0 = x0 <= 0 ? 0 : (x0 >> kGroupShift < kGroups ? x0 >> kGroupShift : kGroups - 1);
    const long long g1 = (x1 - 1) >> kGroupShift < kGroups ? (x1 - 1) >> kGroupShift : kGroups - 1;
    const uint64_t bits = (~uint64_t(0) >> (kGroups - 1 - g1)) & (~uint64_t(0) << g0);
    for (long long y = y0; y < y1; ++y) rows_[static_cast<size_t>(y)] |= bits;
  }
  // The same for columns x0 .. x1-1 of row y, with 0 <= x0 < x1 and 0 <= y:
  // a wide line's span, for which Mark's checks cost as much as the marking.
  void MarkRow(long long x0, long long x1, long long y) {
    if (static_cast<size_t>(y) >= rows_.size()) return;
    const long long g0 = x0 >> kGroupShift < kGroups ? x0 >> kGroupShift : kGroups - 1;
    const long long g1 = (x1 - 1) >> kGroupShift < kGroups ? (x1 - 1) >> kGroupShift : kGroups - 1;
    rows_[static_cast<size_t>(y)] |= (~uint64_t(0) >> (kGroups - 1 - g1)) & (~uint64_t(0) << g0);
  }
  int Rows() const { return int(rows_.size()); }
  // Bit g set: some column of group g of row y was touched.
  uint64_t Row(int y) const { return rows_[size_t(y)]; }
  // Columns of group g in a row of width w, as [first, end); empty past the row.
  static void GroupColumns(int g, int w, int& first, int& end) {
    first = g << kGroupShift < w ? g << kGroupShift : w;
    end = g == kGroups - 1 || (g + 1) << kGroupShift > w ? w : (g + 1) << kGroupShift;
  }

 private:
  std::vector<uint64_t> rows_;
};

// Draw of an opaque bitmap for pictures shown again every frame: copies bitmap onto the
// canvas at (x, y), each word ANDed with keepMask, and reports as damaged only the few
// bands of rows whose pixels changed, so presenting a mostly unchanged picture stays cheap.
// The pixels written are exactly those of Draw (with keepMask all ones). Only the bitmap's
// rows firstRow .. lastRow are looked at.
void CopyChangedPixels(TCanvas& canvas, int x, int y, const TBitmap& bitmap, uint32_t keepMask = 0xFFFFFFFFu,
                       int firstRow = 0, int lastRow = 0x7FFFFFFF);

// CopyTouchedPixels for a picture mostly the same as the one on the canvas (the machine
// view, where a turning wheel redraws far more than it changes): the damage is, band of
// rows by band of rows, the runs of copied columns rather than their bounding box, and with
// compare only the pixels that differ are copied and damaged, so a present (and most of
// all one that resamples) handles what changed rather than all that might have. Comparing
// costs more than it saves when the present copies nothing. The canvas ends with the same
// pixels either way.
void CopyTouchedChanges(TCanvas& canvas, int x, int y, const TBitmap& bitmap, const TTouchMap& a,
                        const TTouchMap& b, bool compare);

// The damage CopyTouchedChanges reports without compare, for a bitmap whose pixels are
// already on the canvas (its rows lie in the canvas's own memory): nothing is copied.
void DamageTouched(TCanvas& canvas, int x, int y, const TBitmap& bitmap, const TTouchMap& a, const TTouchMap& b);

// Reports r (canvas coordinates, clipped) as damaged, for pixels written there behind the
// canvas's back.
void DamageRect(TCanvas& canvas, const TRect& r);

// Copies onto the canvas, with bitmap placed at (x, y), the pixels of every column group
// marked in either map (rows of the bitmap; rows past a map's end count as unmarked), and
// reports the bounding box of what it copied as damaged.
void CopyTouchedPixels(TCanvas& canvas, int x, int y, const TBitmap& bitmap, const TTouchMap& a,
                       const TTouchMap& b);
