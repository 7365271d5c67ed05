#include "view/Valves.h"

#include "run/RunControl.h"
#include "view/SceneBuffer.h"

const TValveRect valveHotspots[4] = {
    {0, 0, 0, 0}, {241, 16, 277, 52}, {291, 16, 327, 52}, {341, 16, 377, 52}};
const TRect valveStripRect = {238, 15, 380, 55};
uint8_t hoveredValve = 0;

uint8_t ValveHotspotAt(int x, int y) {
  for (uint8_t i = 1; i <= 3; ++i) {
    const TValveRect& r = valveHotspots[i];
    if (r.Left < x && x < r.Right && r.Top < y && y < r.Bottom) return i;
  }
  return 0;
}

void MachineViewMouseMove(int x, int y) {
  const uint8_t next = ValveHotspotAt(x, y);
  if (next == hoveredValve) return;
  if (hoveredValve != 0) RestoreValveStrip();
  hoveredValve = next;
  // While running, the next frame draws the highlight.
  if (next != 0 && wheel.runState != rsRunning) DrawValveHighlight();
}

void DrawValveHighlight() {
  if (hoveredValve < 1 || hoveredValve > 3 || viewControls.sceneBox == nullptr) return;
  TCanvas& c = viewControls.sceneBox->Canvas();
  c.Pen.Width = 2;
  c.Pen.Color = SwapRedBlue(0x0000FF);
  c.Brush.Style = bsClear;
  const TValveRect& r = valveHotspots[hoveredValve];
  c.Rectangle(r.Left, r.Top, r.Right, r.Bottom);
}

void RestoreValveStrip() {
  if (viewControls.sceneBox == nullptr || sceneBuffer == nullptr) return;
  viewControls.sceneBox->Canvas().CopyRect(valveStripRect, sceneBuffer->Canvas(), valveStripRect);
}
