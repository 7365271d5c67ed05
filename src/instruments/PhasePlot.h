// The phase plot: wheel speed against wheel angle as a polar point, 40 pixels per unit of
// speed, drawn one point per physics step onto a trail plot whose trail fades slowly:
// fresh #0000FF, paler by #080800 with every sweep, then the grid again. A faded point
// returns to the grid colour it covered (#FF8080 whole units, #FFC0C0 half units), or
// to the paper #FFFFF0 over anything else.
#pragma once

#include <cstdint>
#include <memory>

#include "instruments/TrailPlot.h"
#include "platform/Controls.h"
#include "platform/Graphics.h"

// The colour a faded point returns to over a pixel drawn in that colour.
uint32_t PhasePaperUnder(uint32_t drawn);

class TPhasePlot {
 public:
  // The paint box it presents on (phasePlotView), or null.
  void Bind(TPaintBox* box) { box_ = box; }
  // Makes the picture the paint box's size, never smaller than the plot; frees it.
  void Create();
  void Free() { trail_.reset(); }
  TBitmap* Bitmap() const { return trail_ ? &trail_->Picture() : nullptr; }
  const TTrailPlot* Trail() const { return trail_.get(); }

  // Paints grid, labels and background over the whole picture; erases the trail. Does
  // not present.
  void DrawBackground();
  // Presents the picture and restarts the sweep at row 0.
  void Refresh();
  // Presents the rows written since the last present.
  void Present();
  // Plots one point (angle in radians, speed in units of the plot); allocates nothing.
  void Plot(float angle, float speed);
  // Ages row NextFadeRow() by one step and advances it.
  void FadeRow();
  // Next row the ageing sweep processes, 0 .. height - 1.
  int NextFadeRow() const { return trail_ ? trail_->SweepRow() : 0; }
  void SetNextFadeRow(int row) {
    if (trail_) trail_->SetSweepRow(row);
  }

 private:
  TPaintBox* box_ = nullptr;
  std::unique_ptr<TTrailPlot> trail_;
};
