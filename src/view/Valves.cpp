/*
 * Maps the pointer to a valve index and frames that valve; MouseMove stores the index that
 * DrawHighlight and ClickedMask read, so a click ignores its own position.
 */
#include "view/Valves.h"

const TValveRect valveHotspots[4] = {
    {0, 0, 0, 0}, {241, 16, 277, 52}, {291, 16, 327, 52}, {341, 16, 377, 52}};
const TRect valveStripRect = {238, 15, 380, 55};

uint8_t ValveHotspotAt(int x, int y) {
  for (uint8_t i = 1; i <= 3; ++i) {
    const TValveRect& r = valveHotspots[i];
    // Valve 1 takes x 242 to 276; the gaps between hotspots give 0.
    if (r.Left < x && x < r.Right && r.Top < y && y < r.Bottom) return i;
  }
  return 0;
}

void TValveHover::MouseMove(const TSceneCanvas& scene, int x, int y, bool running) {
  const uint8_t next = ValveHotspotAt(x, y);
  if (next == hovered_) return;
  if (hovered_ != 0) RestoreStrip(scene);
  // Stored before drawing, since DrawHighlight picks its rectangle by hovered_.
  hovered_ = next;
  if (next != 0 && !running) DrawHighlight(scene);
}

uint8_t TValveHover::ClickedMask(uint8_t mask) const {
  // Valve 3 flips bit 2: mask 1 becomes 5, then 1 again.
  return hovered_ == 0 ? mask : uint8_t(mask ^ (1u << (hovered_ - 1)));
}

void TValveHover::DrawHighlight(const TSceneCanvas& scene) const {
  TPaintBox* box = scene.Controls().sceneBox;
  if (hovered_ < 1 || hovered_ > 3 || box == nullptr) return;
  TCanvas& c = box->Canvas();
  c.Pen.Width = 2;
  c.Pen.Color = SwapRedBlue(0x0000FF);
  c.Brush.Style = bsClear;
  const TValveRect& r = valveHotspots[hovered_];
  // Must precede Rectangle, or the saved pixels would include the frame.
  scene.SaveUnder(Rect(r.Left - 2, r.Top - 2, r.Right + 2, r.Bottom + 2));  // the pen's band
  c.Rectangle(r.Left, r.Top, r.Right, r.Bottom);
}

void TValveHover::RestoreStrip(const TSceneCanvas& scene) const {
  TPaintBox* box = scene.Controls().sceneBox;
  if (box == nullptr || scene.Buffer() == nullptr) return;
  if (scene.OnScreen()) {
    scene.RestoreUnder();
    return;
  }
  // Source and destination match because box and buffer share coordinates.
  box->Canvas().CopyRect(valveStripRect, scene.Buffer()->Canvas(), valveStripRect);
}
