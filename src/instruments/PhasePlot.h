// The phase plot: wheel speed against wheel angle as a polar point, 40 pixels per unit of
// speed, drawn one point per physics step into a 32-bit bitmap whose trail fades slowly.
//
// Pixel word of phaseBitmap (blue in the low byte):
//   bits  0..23  colour 0xRRGGBB
//   bits 24..29  age: 0 = grid or background, 1..31 = trail point (31 when just plotted)
//   bits 30..31  class: the grid colour a faded point returns to (3 #FF8080, 2 #FFC0C0,
//                1 #FFFFF0, 0 anything else, which returns as #FFFFF0)
// Presenting copies the colour only; the top byte never reaches the screen.
#pragma once

#include <cstdint>

#include "platform/Graphics.h"

extern TBitmap* phaseBitmap;
// Row k of phaseBitmap starts at phaseRow0 - k * phaseStride (bytes); taken once when the
// bitmap is sized, valid whichever way the rows are stored.
extern uint8_t* phaseRow0;
extern intptr_t phaseStride;
// Next row the ageing sweep processes, 0 .. height - 1.
extern uint16_t fadeRow;

void CreatePhaseBitmap();
void FreePhaseBitmap();
// Paints grid, labels and background over the whole bitmap and tags every pixel's class;
// erases the trail. Does not present.
void DrawPhaseBackground();
// Presents the bitmap on phasePlotView and restarts the sweep at row 0.
void RefreshPhasePlot();
// Presents the bitmap on phasePlotView.
void PresentPhasePlot();
// Plots one point (angle in radians, speed in units of the plot); writes the bitmap's
// memory directly, allocates nothing.
void PlotPhasePoint(float angle, float speed);
// Ages row fadeRow by one step and advances fadeRow.
void FadePhaseRow();
