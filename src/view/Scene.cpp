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
TRect lastWheelArea{};
// Where the wheel layer drew in the last frame and in this one: the paper is laid again,
// and the picture presented, only in those column groups of the wheel's box, which the
// wheel (spokes, rim, buckets) leaves mostly empty.
TTouchMap wheelTouched[2];
int thisWheel = 0;
// The same for the pump engine (flywheel spokes, crank, rod, piston), which turns with
// the pump inside its area.
TTouchMap engineTouched[2];
int thisEngine = 0;

constexpr TRect kReservoirArea{237, 658, 524, 743};  // water and basin
constexpr TRect kEngineArea{66, 522, 444, 628};      // flywheel, crank, rod, crosshead, piston, rails
constexpr TRect kValvesArea{310, 490, 460, 655};     // the four check valves
constexpr TRect kLampArea{100, 640, 140, 680};
constexpr TRect kStreamsArea{247, 62, 354, 102};
constexpr TRect kHandlesArea{238, 15, 380, 55};      // valve handles: the hover strip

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

int ReservoirTop() { return 740 - int(rintl(0.3L * wheel.reservoirLevel)); }

TShown ShownNow() {
  return TShown{ReservoirTop(),          wheel.pumpAngle, SecondValveSet(wheel.pumpAngle), wheel.fillRate > 0,
                wheel.fillRate > 0 && (wheel.valveMask & 7) != 0, wheel.valveMask};
}

// The areas, apart from the wheel's and the engine's, where this frame can differ from the
// last one.
int ChangingAreas(const TShown& now, TRect* out) {
  int n = 0;
  if (now.reservoirTop != lastShown.reservoirTop) out[n++] = kReservoirArea;
  if (now.secondValves != lastShown.secondValves) out[n++] = kValvesArea;
  if (now.lampOn != lastShown.lampOn) out[n++] = kLampArea;
  if (now.streams || lastShown.streams) out[n++] = kStreamsArea;
  if (now.valveMask != lastShown.valveMask) out[n++] = kHandlesArea;
  return n;
}

// Everything the wheel layer drew in this frame: buckets reach 25 px either side of their
// hanging points, 5 above and, with their drops, 105 below; the wide pens 3 px beyond
// their lines; the hub 20 px about the axle.
TRect WheelArea() {
  int l = 280, t = 260, r = 320, b = 300;
  for (const TBucket& k : wheel.buckets) {
    l = std::min<int>(l, k.x);
    r = std::max<int>(r, k.x);
    t = std::min<int>(t, k.y);
    b = std::max<int>(b, k.y);
  }
  return Rect(l - 28, t - 8, r + 29, b + 109);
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

void DrawReservoir();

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

}  // namespace

void DrawBackground() {
  if (sceneBuffer == nullptr) return;
  LayPaper(Rect(0, 0, sceneBuffer->Width(), sceneBuffer->Height()));
  DrawReservoir();
}

void DrawScene() {
  if (sceneBuffer == nullptr) return;
  const bool whole = !sceneHoldsFrame;
  const TShown shown = ShownNow();
  TRect changing[6];
  const int changes = whole ? 0 : ChangingAreas(shown, changing);
  const bool engineMoves = !whole && shown.pumpAngle != lastShown.pumpAngle;
  if (whole) {
    DrawBackground();
  } else {
    // Only where the paper was laid again, or where the wheel now moved to, does anything
    // need drawing over it: elsewhere the buffer already holds what the layers that lie
    // still (reservoir, housing, pipework) would draw.
    LayPaper(wheelTouched[1 - thisWheel], lastWheelArea);
    DrawClipped(lastWheelArea, DrawReservoir);
    for (int i = 0; i < changes; ++i) {
      LayPaper(changing[i]);
      DrawClipped(changing[i], DrawReservoir);
    }
    if (engineMoves) {
      LayPaper(engineTouched[1 - thisEngine], kEngineArea);
      DrawClipped(kEngineArea, DrawReservoir);
    }
  }
  TTouchMap& touched = wheelTouched[thisWheel];
  touched.Reset(sceneBuffer->Height());
  sceneBuffer->SetTouchMap(&touched);
  DrawWheel(wheel.wheelAngle);
  sceneBuffer->SetTouchMap(nullptr);
  const TRect wheelArea = WheelArea();
  const TRect moved = Union(lastWheelArea, wheelArea);
  if (whole) {
    DrawPumpHousing();
    DrawPlumbing();
  } else {
    auto still = [] {
      DrawPumpHousing();
      DrawPlumbing();
    };
    DrawClipped(moved, still);
    for (int i = 0; i < changes; ++i) DrawClipped(changing[i], still);
    if (engineMoves) DrawClipped(kEngineArea, still);
  }
  DrawValveHandles();
  DrawInletStreams();
  TTouchMap& engine = engineTouched[thisEngine];
  engine.Reset(sceneBuffer->Height());
  sceneBuffer->SetTouchMap(&engine);
  DrawPumpEngine(wheel.pumpAngle);
  sceneBuffer->SetTouchMap(nullptr);
  DrawLamp(wheel.fillRate > 0);
  if (whole || viewControls.sceneBox == nullptr) {
    MachineViewPaint();
  } else {
    TCanvas& screen = viewControls.sceneBox->Canvas();
    TCanvas& scene = sceneBuffer->Canvas();
    CopyTouchedPixels(screen, 0, 0, *sceneBuffer, wheelTouched[1 - thisWheel], touched);
    for (int i = 0; i < changes; ++i) screen.CopyRect(changing[i], scene, changing[i]);
    if (engineMoves) CopyTouchedPixels(screen, 0, 0, *sceneBuffer, engineTouched[1 - thisEngine], engine);
  }
  thisWheel = 1 - thisWheel;
  thisEngine = 1 - thisEngine;
  lastWheelArea = wheelArea;
  lastShown = shown;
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
