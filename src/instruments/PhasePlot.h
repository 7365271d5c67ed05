// The phase plot: wheel speed against wheel angle as a polar point, 40 pixels per unit of
// speed, drawn one point per physics step into a 32-bit bitmap whose trail fades slowly.
//
// Pixel word of the bitmap (blue in the low byte):
//   bits  0..23  colour 0xRRGGBB
//   bits 24..29  age: 0 = grid or background, 1..31 = trail point (31 when just plotted)
//   bits 30..31  class: the grid colour a faded point returns to (3 #FF8080, 2 #FFC0C0,
//                1 #FFFFF0, 0 anything else, which returns as #FFFFF0)
// Presenting copies the colour only; the top byte never reaches the screen.
#pragma once

#include <cstdint>

#include <vector>

#include "platform/Controls.h"
#include "platform/Graphics.h"

class TPhasePlot {
 public:
  TPhasePlot() = default;
  TPhasePlot(const TPhasePlot&) = delete;
  TPhasePlot& operator=(const TPhasePlot&) = delete;
  ~TPhasePlot() { Free(); }

  // The paint box it presents on (phasePlotView), or null.
  void Bind(TPaintBox* box) { box_ = box; }
  // Makes the bitmap the paint box's size, never smaller than the plot; frees it.
  void Create();
  void Free();
  TBitmap* Bitmap() const { return bitmap_; }

  // Paints grid, labels and background over the whole bitmap and tags every pixel's
  // class; erases the trail. Does not present.
  void DrawBackground();
  // Presents the bitmap and restarts the sweep at row 0.
  void Refresh();
  // Presents the rows written since the last present.
  void Present();
  // Plots one point (angle in radians, speed in units of the plot); writes the bitmap's
  // memory directly, allocates nothing.
  void Plot(float angle, float speed);
  // Ages row FadeRow() by one step and advances it.
  void FadeRow();
  // Next row the ageing sweep processes, 0 .. height - 1.
  uint16_t NextFadeRow() const { return fadeRow_; }
  void SetNextFadeRow(uint16_t row) { fadeRow_ = row; }

 private:
  uint32_t* Row(int k) const { return reinterpret_cast<uint32_t*>(row0_ - intptr_t(k) * stride_); }
  void MarkRow(int k) {
    if (size_t(k) < dirtyRows_.size()) dirtyRows_[size_t(k)] = 1;
  }
  void PresentColourOnly(bool everything);

  TPaintBox* box_ = nullptr;
  TBitmap* bitmap_ = nullptr;
  // Row k starts at row0_ - k * stride_ (bytes); taken once when the bitmap is sized,
  // valid whichever way the rows are stored.
  uint8_t* row0_ = nullptr;
  intptr_t stride_ = 0;
  uint16_t fadeRow_ = 0;
  // Rows written since the plot was last presented: a frame changes ten points and ages
  // one row, so presenting looks at those rows only instead of the whole picture.
  std::vector<uint8_t> dirtyRows_;
};
