// The run's reversal histograms side by side: the intervals between successive reversals
// (seconds) and the whole turns made one way in each, drawn in the lab's style (paper,
// thin grid, the wheel's blue) with their counts, bin widths and numbers of intervals.
#pragma once

#include <cstdint>

#include "platform/Graphics.h"
#include "run/LabRecord.h"

class TReversalView {
 public:
  void SetSize(int width, int height);
  // Draws the picture afresh when the record holds intervals it does not show yet (or
  // another run); true when it did.
  bool Draw(const TLabRecord& record);
  const TBitmap& Picture() const { return picture_; }
  // The two plotting areas inside the picture: 0 the intervals, 1 the turns.
  TRect PlotArea(int which) const;
  // Bin slots across a plotting area for a histogram of so many bins.
  static int Slots(size_t bins);

 private:
  void DrawHistogram(int which, const THistogram& h, size_t spells);
  TBitmap picture_;
  size_t drawnSpells_ = ~size_t(0);
  uint32_t drawnRun_ = ~0u;
};
