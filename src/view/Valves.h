// The three inlet valve levers as hotspots in the machine view: a blue frame while the
// pointer rests on one; the window turns a click on one into a valve input.
//
// The frame is drawn on machineView over the presented picture, never into sceneBuffer,
// so the clean scene can always be copied back over it.
#pragma once

#include <cstdint>

#include "platform/Types.h"

struct TValveRect {
  int32_t Left, Top, Right, Bottom;
};
// Index 1 .. 3 (left, middle, right; valveMask bit index - 1); entry 0 is unused. A point
// is inside only strictly between the edges.
extern const TValveRect valveHotspots[4];
// Holds all three hotspots with the width of a highlight outline.
extern const TRect valveStripRect;
// 0 when the pointer is over no hotspot, else the hotspot's index.
extern uint8_t hoveredValve;

// Index of the first hotspot strictly containing the point, or 0.
uint8_t ValveHotspotAt(int x, int y);

void MachineViewMouseMove(int x, int y);
void DrawValveHighlight();
void RestoreValveStrip();
