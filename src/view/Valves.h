// The three inlet valve levers as hotspots in the machine view: a blue frame while the
// pointer rests on one; the window turns a click on one into a valve input.
//
// The frame is drawn on machineView over the presented picture, never into the scene
// buffer, so the clean scene can always be copied back over it.
#pragma once

#include <cstdint>

#include "platform/Types.h"
#include "view/SceneBuffer.h"

struct TValveRect {
  int32_t Left, Top, Right, Bottom;
};
// Index 1 .. 3 (left, middle, right; valveMask bit index - 1); entry 0 is unused. A point
// is inside only strictly between the edges.
extern const TValveRect valveHotspots[4];
// Holds all three hotspots with the width of a highlight outline.
extern const TRect valveStripRect;

// Index of the first hotspot strictly containing the point, or 0.
uint8_t ValveHotspotAt(int x, int y);

// Which lever the pointer rests on, and its frame on the screen.
class TValveHover {
 public:
  // 0 when the pointer is over no hotspot, else the hotspot's index.
  uint8_t Hovered() const { return hovered_; }
  // The pointer moved to (x, y); while running the next frame draws the highlight, so
  // it is drawn here only when not.
  void MouseMove(const TSceneCanvas& scene, int x, int y, bool running);
  // The valve mask a click gives: the hovered valve toggled, or mask unchanged.
  uint8_t ClickedMask(uint8_t mask) const;
  void DrawHighlight(const TSceneCanvas& scene) const;
  void RestoreStrip(const TSceneCanvas& scene) const;
  // Puts the pointer on a lever without drawing (for measuring frames with the highlight).
  void SetHovered(uint8_t valve) { hovered_ = valve <= 3 ? valve : 0; }

 private:
  uint8_t hovered_ = 0;
};
