// A picture on which trails of points fade back into the paper under them: the phase
// plot's and the lab's butterfly's. A point is fresh at age kFresh and loses one age each
// time the sweep, one row at a time round the picture, passes over it; at age 0 the pixel
// is paper again. Pixel words are 0x00RRGGBB.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/Graphics.h"

class TTrailPlot {
 public:
  static constexpr uint8_t kFresh = 31;

  // How a trail point looks between fresh and gone.
  enum class TFade : uint8_t {
    kPale,   // its colour gains kPaleStep with every age lost, whatever the paper
    kBlend,  // its colour moves in equal steps towards the paper under it
  };
  static constexpr uint32_t kPaleStep = 0x00080800u;  // red and green up by 8
  struct TStyle {
    TFade fade = TFade::kBlend;
    uint32_t trail[3] = {};            // fresh colour of trails 0, 1 and 2
    uint32_t presentMask = 0xFFFFFFFFu;  // the bits of a pixel presenting copies
    // Every row the sweep passes is presented again, not only those it changed.
    bool presentSweptRows = false;
  };

  explicit TTrailPlot(const TStyle& style) : style_(style) {}

  // Sizes the picture; what is in it afterwards is undefined until the paper is taken.
  void SetSize(int width, int height);
  TBitmap& Picture() { return picture_; }
  const TBitmap& Picture() const { return picture_; }
  int Width() const { return picture_.Width(); }
  int Height() const { return picture_.Height(); }

  // Takes what is drawn in the picture now as the paper (through paperOf, when given,
  // the colour each drawn pixel fades back to) and erases every trail.
  void TakePaper(uint32_t (*paperOf)(uint32_t drawn) = nullptr);
  // The sweep starts again at row 0.
  void RestartSweep() { sweepRow_ = 0; }
  int SweepRow() const { return sweepRow_; }
  void SetSweepRow(int row) { sweepRow_ = row; }

  // A fresh point of trail who (0 .. 2) at (x, y); outside the picture nothing. A trail
  // does not cover a fresh point of a lower-numbered one.
  void Point(int x, int y, uint8_t who);
  // Fresh points along the line from (x0, y0) to (x1, y1), both ends included.
  void Line(int x0, int y0, int x1, int y1, uint8_t who);
  // Ages rows rows by one step each, from the sweep's row on, round the picture.
  void Sweep(int rows);

  // Copies the rows changed since the last present (or everything) onto canvas at (0, 0).
  void Present(TCanvas& canvas, bool everything = false);

  uint8_t Age(int x, int y) const { return age_[Index(x, y)]; }
  uint32_t Paper(int x, int y) const { return paper_[Index(x, y)]; }

 private:
  size_t Index(int x, int y) const { return size_t(y) * size_t(picture_.Width()) + size_t(x); }
  uint32_t Colour(size_t i) const;
  void MarkRow(int y) {
    dirty_[size_t(y)] = 1;
    if (y < dirtyFirst_) dirtyFirst_ = y;
    if (y > dirtyLast_) dirtyLast_ = y;
  }
  void MarkAllRows();

  TStyle style_;
  TBitmap picture_;
  std::vector<uint32_t> paper_;
  std::vector<uint8_t> age_, who_;
  std::vector<uint8_t> dirty_;  // per row, written since the last present
  int dirtyFirst_ = 0, dirtyLast_ = -1;  // the rows dirty_ may mark; none when last < first
  int sweepRow_ = 0;
};
