#include "view/Scene.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <vector>

#include "instruments/Speedometer.h"
#include "instruments/PhasePlot.h"
#include "run/RunControl.h"
#include "view/Plumbing.h"
#include "view/SceneBuffer.h"
#include "view/Valves.h"
#include "view/Wheel.h"

namespace {

// Used when the window has no paint box to take the size from.
constexpr int kSceneWidth = 640, kSceneHeight = 760;

constexpr int kGridStep = 40;
constexpr uint32_t kPaper = SwapRedBlue(SwapRedBlue(0xFFFFF0));
constexpr uint32_t kGridLine = SwapRedBlue(SwapRedBlue(0xF0F0FF));

// A background row without (ruled false) or on (ruled true) a horizontal grid line.
// Made once for the scene's width.
const uint32_t* GridRow(int width, bool ruled) {
  static std::vector<uint32_t> rows;
  static int madeFor = -1;
  if (madeFor != width) {
    rows.assign(size_t(2 * width), kPaper);
    for (int x = 0; x < width; x += kGridStep)
      for (int dx = -1; dx <= 1; ++dx)
        if (x + dx >= 0 && x + dx < width) rows[size_t(x + dx)] = kGridLine;
    std::fill(rows.begin() + width, rows.end(), kGridLine);
    madeFor = width;
  }
  return rows.data() + (ruled ? width : 0);
}

// A frame differs from the one before only where something moves or switches; there the
// background is laid again and the picture presented, everywhere else the pixels of the
// frame before already are what a composition from scratch would give (the layers on top
// draw the same pixels at the same places every frame).
bool sceneHoldsFrame = false;  // sceneBuffer and the paint box show the last composition

// A layer that moves within its area (the wheel, the pump engine), with where it drew in
// the last frame and in this one: the paper is laid again, and the picture presented,
// only in those column groups, which the layer leaves mostly empty.
class TMovingLayer {
 public:
  const TTouchMap& Last() const { return touched_[1 - now_]; }
  const TTouchMap& Now() const { return touched_[now_]; }
  // Runs draw with the scene buffer recording into Now().
  template <class F>
  void Draw(F draw) {
    TTouchMap& now = touched_[now_];
    now.Reset(sceneBuffer->Height());
    sceneBuffer->SetTouchMap(&now);
    draw();
    sceneBuffer->SetTouchMap(nullptr);
  }
  void EndFrame() { now_ = 1 - now_; }

 private:
  TTouchMap touched_[2];
  int now_ = 0;
};
TMovingLayer wheelLayer, engineLayer;
TRect lastWheelArea{};

// The reservoir, part of the background: its water level moves inside kReservoirArea.
constexpr TRect kReservoirArea{237, 658, 524, 743};
int ReservoirTop() { return 740 - int(rintl(0.3L * wheel.reservoirLevel)); }

void DrawReservoir() {
  TCanvas& c = sceneBuffer->Canvas();
  c.Brush.Style = bsSolid;
  c.Pen.Width = 1;
  c.Pen.Color = SwapRedBlue(0x00C0FF);
  c.Brush.Color = SwapRedBlue(0x00C0FF);
  c.Rectangle(240, ReservoirTop(), 520, 740);

  c.Pen.Width = 3;
  c.Pen.Color = clBlack;
  c.MoveTo(240, 660);
  c.LineTo(240, 740);
  c.LineTo(520, 740);
  c.LineTo(520, 660);
}

// What the switching layers showed; an area is laid and presented again only when its
// part of this changed (the streams, new random pixels every frame, whenever shown).
struct TShown {
  int reservoirTop;
  float pumpAngle;
  bool secondValves;
  bool lampOn;
  bool streams;
  uint8_t valveMask;
};
TShown lastShown{};

TShown ShownNow() {
  return TShown{ReservoirTop(),          wheel.pumpAngle, SecondValveSet(wheel.pumpAngle), wheel.fillRate > 0,
                wheel.fillRate > 0 && (wheel.valveMask & 7) != 0, wheel.valveMask};
}

// What this frame has to compose again: everything, or the areas of the switching layers
// whose look changed and the moving layers' areas.
struct TFrame {
  bool whole = true;
  TShown shown{};
  TRect changing[5]{};
  int changes = 0;
  bool engineMoves = false;
};

TFrame ThisFrame() {
  TFrame f;
  f.whole = !sceneHoldsFrame;
  f.shown = ShownNow();
  if (f.whole) return f;
  const TShown& now = f.shown;
  auto changed = [&f](bool c, const TRect& area) {
    if (c) f.changing[f.changes++] = area;
  };
  changed(now.reservoirTop != lastShown.reservoirTop, kReservoirArea);
  changed(now.secondValves != lastShown.secondValves, kCheckValvesArea);
  changed(now.lampOn != lastShown.lampOn, kLampArea);
  changed(now.streams || lastShown.streams, kStreamsArea);
  changed(now.valveMask != lastShown.valveMask, kHandlesArea);
  f.engineMoves = now.pumpAngle != lastShown.pumpAngle;
  return f;
}

TRect Union(const TRect& a, const TRect& b) {
  if (a.IsEmpty()) return b;
  if (b.IsEmpty()) return a;
  return Rect(std::min(a.Left, b.Left), std::min(a.Top, b.Top), std::max(a.Right, b.Right),
              std::max(a.Bottom, b.Bottom));
}

// The fill and the grid (pen #F0F0FF, width 3, lines every 40 pixels from 0) inside area,
// written row by row from two prepared rows, pixel for pixel what the fill and the wide
// lines give: each vertical line covers columns x-1 .. x+1 of every row, each horizontal
// one the whole of rows y-1 .. y+1. Drawn one line at a time they would walk the whole
// buffer sixteen times over.
const uint32_t* PaperRow(int y, int w, int h) {
  const int m = y % kGridStep;
  const bool onLine = m <= 1 || (m == kGridStep - 1 && y + 1 < h);  // no line at y = h
  return GridRow(w, onLine);
}

void LayPaper(const TRect& wanted) {
  const int w = sceneBuffer->Width(), h = sceneBuffer->Height();
  const TRect area = Intersect(wanted, Rect(0, 0, w, h));
  if (area.IsEmpty()) return;
  const size_t bytes = size_t(area.Width()) * sizeof(uint32_t);
  // Bottom row first, so the upper rows, where the wheel is drawn next, are the ones
  // still in cache.
  for (int y = area.Bottom - 1; y >= area.Top; --y)
    std::memcpy(sceneBuffer->ScanLine(y) + area.Left, PaperRow(y, w, h) + area.Left, bytes);
}

// The paper in every column group marked in touched, inside within: groups reach past
// what was drawn, and only within is everything on top of the paper drawn again.
void LayPaper(const TTouchMap& touched, const TRect& within) {
  const int w = sceneBuffer->Width(), h = sceneBuffer->Height();
  const TRect area = Intersect(within, Rect(0, 0, w, std::min(h, touched.Rows())));
  for (int y = area.Bottom - 1; y >= area.Top; --y) {
    uint64_t bits = touched.Row(y);
    if (bits == 0) continue;
    const uint32_t* paper = PaperRow(y, w, h);
    uint32_t* row = sceneBuffer->ScanLine(y);
    while (bits != 0) {
      const int g = std::countr_zero(bits);
      const int n = std::countr_one(bits >> g);
      bits = g + n >= TTouchMap::kGroups ? 0 : bits & (~uint64_t(0) << (g + n));
      int first = 0, end = 0, unused = 0;
      TTouchMap::GroupColumns(g, w, first, unused);
      TTouchMap::GroupColumns(g + n - 1, w, unused, end);
      first = std::max(first, area.Left);
      end = std::min(end, area.Right);
      if (first < end) std::memcpy(row + first, paper + first, size_t(end - first) * sizeof(uint32_t));
    }
  }
}

// Runs draw with the scene's canvas clipped to area.
template <class F>
void DrawClipped(const TRect& area, F draw) {
  TCanvas& c = sceneBuffer->Canvas();
  const TCanvasTarget whole = c.Target();
  TCanvasTarget clipped = whole;
  clipped.clip = Intersect(whole.clip, area);
  if (clipped.clip.IsEmpty()) return;
  c.SetTarget(clipped);
  draw();
  c.SetTarget(whole);
}

// Runs draw over the whole scene in a whole frame, otherwise clipped to every area where
// the frame can differ from the last one: wheelArea, the switching layers' areas that
// changed, and the engine's while it turns.
template <class F>
void InChangingAreas(const TFrame& f, const TRect& wheelArea, F draw) {
  if (f.whole) {
    draw();
    return;
  }
  DrawClipped(wheelArea, draw);
  for (int i = 0; i < f.changes; ++i) DrawClipped(f.changing[i], draw);
  if (f.engineMoves) DrawClipped(kEngineArea, draw);
}

// The paper and the reservoir again wherever the last frame can have drawn something
// that this one does not: where the moving layers were, and the changing areas.
void LayBackground(const TFrame& f) {
  if (f.whole) {
    DrawBackground();
    return;
  }
  LayPaper(wheelLayer.Last(), lastWheelArea);
  DrawClipped(lastWheelArea, DrawReservoir);
  for (int i = 0; i < f.changes; ++i) {
    LayPaper(f.changing[i]);
    DrawClipped(f.changing[i], DrawReservoir);
  }
  if (f.engineMoves) {
    LayPaper(engineLayer.Last(), kEngineArea);
    DrawClipped(kEngineArea, DrawReservoir);
  }
}

// The layers that never change, again where the background was laid or the wheel drew
// over them.
void DrawStillLayers() {
  DrawPumpHousing();
  DrawPlumbing();
}

// Hands the paint box what this frame changed.
void Present(const TFrame& f) {
  if (f.whole || viewControls.sceneBox == nullptr) {
    MachineViewPaint();
    return;
  }
  TCanvas& screen = viewControls.sceneBox->Canvas();
  // Where the window lends its frame buffer (scale 1) presenting copies nothing more, and
  // comparing would cost more than it saves; otherwise every presented pixel is copied or
  // resampled once more.
  const TBitmap* surface = screen.Target().bitmap;
  const bool compare = surface == nullptr || !surface->HasExternalPixels();
  CopyTouchedChanges(screen, 0, 0, *sceneBuffer, wheelLayer.Last(), wheelLayer.Now(), compare);
  for (int i = 0; i < f.changes; ++i) screen.CopyRect(f.changing[i], sceneBuffer->Canvas(), f.changing[i]);
  if (f.engineMoves) CopyTouchedPixels(screen, 0, 0, *sceneBuffer, engineLayer.Last(), engineLayer.Now());
}

}  // namespace

void DrawBackground() {
  if (sceneBuffer == nullptr) return;
  LayPaper(Rect(0, 0, sceneBuffer->Width(), sceneBuffer->Height()));
  DrawReservoir();
}

void DrawScene() {
  if (sceneBuffer == nullptr) return;
  const TFrame f = ThisFrame();
  LayBackground(f);  // paper, grid and reservoir
  wheelLayer.Draw([] { DrawWheel(wheel.wheelAngle); });
  const TRect wheelArea = WheelArea();
  InChangingAreas(f, Union(lastWheelArea, wheelArea), DrawStillLayers);
  DrawValveHandles();
  DrawInletStreams();
  engineLayer.Draw([] { DrawPumpEngine(wheel.pumpAngle); });
  DrawLamp(wheel.fillRate > 0);
  Present(f);

  wheelLayer.EndFrame();
  engineLayer.EndFrame();
  lastWheelArea = wheelArea;
  lastShown = f.shown;
  sceneHoldsFrame = true;
  DrawValveHighlight();
  ShowSpeed(wheel.wheelSpeed);
}

void ComposeWholeSceneNext() { sceneHoldsFrame = false; }

void MachineViewPaint() {
  if (viewControls.sceneBox == nullptr || sceneBuffer == nullptr) return;
  // Most of the view is the same as in the frame before; only what changed is presented.
  if (sceneBuffer->Transparent)
    viewControls.sceneBox->Canvas().Draw(0, 0, *sceneBuffer);
  else
    CopyChangedPixels(viewControls.sceneBox->Canvas(), 0, 0, *sceneBuffer);
}

void CreateViewBitmaps() {
  // Called once at start-up; a second call must not leak the first set.
  sceneHoldsFrame = false;
  FreeViewBitmap(sceneBuffer);
  FreeViewBitmap(streamBitmap);
  const TPaintBox* scene = viewControls.sceneBox;
  sceneBuffer = NewViewBitmap(scene ? scene->Width() : kSceneWidth, scene ? scene->Height() : kSceneHeight, false);
  streamBitmap = NewViewBitmap(7, 30, true);
  CreatePumpHousing();
}

void FreeViewBitmaps() {
  sceneHoldsFrame = false;
  FreeViewBitmap(sceneBuffer);
  FreeViewBitmap(streamBitmap);
  FreePumpHousing();
}
