#include "view/Scene.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <vector>


namespace {

// Used when the window has no paint box to take the size from.
constexpr int kSceneWidth = 640, kSceneHeight = 760;

constexpr int kGridStep = 40;
constexpr uint32_t kPaper = SwapRedBlue(SwapRedBlue(0xFFFFF0));
constexpr uint32_t kGridLine = SwapRedBlue(SwapRedBlue(0xF0F0FF));

// The reservoir, part of the background: its water level moves inside kReservoirArea.
constexpr TRect kReservoirArea{237, 658, 524, 743};
int ReservoirTop(const TWheelState& w) { return 740 - int(rintl(0.3L * w.reservoirLevel)); }

TRect Union(const TRect& a, const TRect& b) {
  if (a.IsEmpty()) return b;
  if (b.IsEmpty()) return a;
  return Rect(std::min(a.Left, b.Left), std::min(a.Top, b.Top), std::max(a.Right, b.Right),
              std::max(a.Bottom, b.Bottom));
}

// Runs draw with the canvas clipped to area.
template <class F>
void DrawClipped(TCanvas& c, const TRect& area, F draw) {
  const TCanvasTarget whole = c.Target();
  TCanvasTarget clipped = whole;
  clipped.clip = Intersect(whole.clip, area);
  if (clipped.clip.IsEmpty()) return;
  c.SetTarget(clipped);
  draw();
  c.SetTarget(whole);
}

}  // namespace

// A background row without (ruled false) or on (ruled true) a horizontal grid line.
// Made once for the scene's width.
const uint32_t* TMachineView::GridRow(int width, bool ruled) {
  if (gridWidth_ != width) {
    gridRows_.assign(size_t(2 * width), kPaper);
    for (int x = 0; x < width; x += kGridStep)
      for (int dx = -1; dx <= 1; ++dx)
        if (x + dx >= 0 && x + dx < width) gridRows_[size_t(x + dx)] = kGridLine;
    std::fill(gridRows_.begin() + width, gridRows_.end(), kGridLine);
    gridWidth_ = width;
  }
  return gridRows_.data() + (ruled ? width : 0);
}

// The fill and the grid (pen #F0F0FF, width 3, lines every 40 pixels from 0) inside area,
// written row by row from two prepared rows, pixel for pixel what the fill and the wide
// lines give: each vertical line covers columns x-1 .. x+1 of every row, each horizontal
// one the whole of rows y-1 .. y+1. Drawn one line at a time they would walk the whole
// buffer sixteen times over.
const uint32_t* TMachineView::PaperRow(int y, int w, int h) {
  const int m = y % kGridStep;
  const bool onLine = m <= 1 || (m == kGridStep - 1 && y + 1 < h);  // no line at y = h
  return GridRow(w, onLine);
}

void TMachineView::LayPaper(const TRect& wanted) {
  TBitmap& buffer = *scene_.Buffer();
  const int w = buffer.Width(), h = buffer.Height();
  const TRect area = Intersect(wanted, Rect(0, 0, w, h));
  if (area.IsEmpty()) return;
  const size_t bytes = size_t(area.Width()) * sizeof(uint32_t);
  // Bottom row first, so the upper rows, where the wheel is drawn next, are the ones
  // still in cache.
  for (int y = area.Bottom - 1; y >= area.Top; --y)
    std::memcpy(buffer.ScanLine(y) + area.Left, PaperRow(y, w, h) + area.Left, bytes);
}

// The paper in every column group marked in touched, inside within: groups reach past
// what was drawn, and only within is everything on top of the paper drawn again.
void TMachineView::LayPaper(const TTouchMap& touched, const TRect& within) {
  TBitmap& buffer = *scene_.Buffer();
  const int w = buffer.Width(), h = buffer.Height();
  const TRect area = Intersect(within, Rect(0, 0, w, std::min(h, touched.Rows())));
  for (int y = area.Bottom - 1; y >= area.Top; --y) {
    uint64_t bits = touched.Row(y);
    if (bits == 0) continue;
    const uint32_t* paper = PaperRow(y, w, h);
    uint32_t* row = buffer.ScanLine(y);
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

void TMachineView::DrawReservoir(const TWheelState& w) {
  TCanvas& c = scene_.Buffer()->Canvas();
  c.Brush.Style = bsSolid;
  c.Pen.Width = 1;
  c.Pen.Color = SwapRedBlue(0x00C0FF);
  c.Brush.Color = SwapRedBlue(0x00C0FF);
  c.Rectangle(240, ReservoirTop(w), 520, 740);

  c.Pen.Width = 3;
  c.Pen.Color = clBlack;
  c.MoveTo(240, 660);
  c.LineTo(240, 740);
  c.LineTo(520, 740);
  c.LineTo(520, 660);
}

TMachineView::TFrame TMachineView::ThisFrame(const TWheelState& w) const {
  TFrame f;
  f.whole = !holdsFrame_;
  f.shown = TShown{ReservoirTop(w),   w.pumpAngle,
                   SecondValveSet(w.pumpAngle), w.fillRate > 0,
                   w.fillRate > 0 && (w.valveMask & 7) != 0, w.valveMask};
  if (f.whole) return f;
  const TShown& now = f.shown;
  const TShown& last = lastShown_;
  auto changed = [&f](bool c, const TRect& area) {
    if (c) f.changing[f.changes++] = area;
  };
  changed(now.reservoirTop != last.reservoirTop, kReservoirArea);
  changed(now.secondValves != last.secondValves, kCheckValvesArea);
  changed(now.lampOn != last.lampOn, kLampArea);
  changed(now.streams || last.streams, kStreamsArea);
  changed(now.valveMask != last.valveMask, kHandlesArea);
  f.engineMoves = now.pumpAngle != last.pumpAngle;
  return f;
}

// The paper and the reservoir again wherever the last frame can have drawn something
// that this one does not: where the moving layers were, and the changing areas.
void TMachineView::LayBackground(const TFrame& f, const TWheelState& w) {
  if (f.whole) {
    DrawBackground(w);
    return;
  }
  TCanvas& c = scene_.Buffer()->Canvas();
  const auto reservoir = [this, &w] { DrawReservoir(w); };
  LayPaper(wheelLayer_.Last(), lastWheelArea_);
  DrawClipped(c, lastWheelArea_, reservoir);
  for (int i = 0; i < f.changes; ++i) {
    LayPaper(f.changing[i]);
    DrawClipped(c, f.changing[i], reservoir);
  }
  if (f.engineMoves) {
    LayPaper(engineLayer_.Last(), kEngineArea);
    DrawClipped(c, kEngineArea, reservoir);
  }
}

// Hands the paint box what this frame changed.
void TMachineView::Present(const TFrame& f) {
  TPaintBox* box = scene_.Controls().sceneBox;
  if (f.whole && box != nullptr && scene_.OnScreen()) {
    DamageRect(box->Canvas(), Rect(0, 0, scene_.Buffer()->Width(), scene_.Buffer()->Height()));
    return;
  }
  if (f.whole || box == nullptr) {
    Paint();
    return;
  }
  TBitmap& buffer = *scene_.Buffer();
  TCanvas& screen = box->Canvas();
  if (scene_.OnScreen()) {
    DamageTouched(screen, 0, 0, buffer, wheelLayer_.Last(), wheelLayer_.Now());
    for (int i = 0; i < f.changes; ++i) DamageRect(screen, f.changing[i]);
    if (f.engineMoves) DamageTouched(screen, 0, 0, buffer, engineLayer_.Last(), engineLayer_.Now());
    return;
  }
  // Where the window lends its frame buffer (scale 1) presenting copies nothing more, and
  // comparing would cost more than it saves; otherwise every presented pixel is copied or
  // resampled once more.
  const TBitmap* surface = screen.Target().bitmap;
  const bool compare = surface == nullptr || !surface->HasExternalPixels();
  CopyTouchedChanges(screen, 0, 0, buffer, wheelLayer_.Last(), wheelLayer_.Now(), compare);
  for (int i = 0; i < f.changes; ++i) screen.CopyRect(f.changing[i], buffer.Canvas(), f.changing[i]);
  if (f.engineMoves) CopyTouchedPixels(screen, 0, 0, buffer, engineLayer_.Last(), engineLayer_.Now());
}

void TMachineView::DrawBackground(const TWheelState& w) {
  if (scene_.Buffer() == nullptr) return;
  LayPaper(Rect(0, 0, scene_.Buffer()->Width(), scene_.Buffer()->Height()));
  DrawReservoir(w);
}

void TMachineView::Draw(const TWheelState& w) {
  if (scene_.Buffer() == nullptr) return;
  if (scene_.FollowScreen()) holdsFrame_ = false;
  scene_.RestoreUnder();
  Compose(w);
  drawn_ = w;
  hasDrawn_ = true;
  valves_.DrawHighlight(scene_);
}

void TMachineView::Compose(const TWheelState& w) {
  TBitmap* buffer = scene_.Buffer();
  const TFrame f = ThisFrame(w);
  LayBackground(f, w);  // paper, grid and reservoir
  wheelLayer_.Draw(*buffer, [&] { wheel_.Draw(scene_, w); });
  const TRect wheelArea = wheel_.Area();
  // The layers that never change, again where the background was laid or the wheel drew
  // over them.
  const auto still = [&] {
    plumbing_.DrawPumpHousing(scene_);
    plumbing_.DrawPlumbing(scene_, w);
  };
  if (f.whole) {
    still();
  } else {
    TCanvas& c = buffer->Canvas();
    DrawClipped(c, Union(lastWheelArea_, wheelArea), still);
    for (int i = 0; i < f.changes; ++i) DrawClipped(c, f.changing[i], still);
    if (f.engineMoves) DrawClipped(c, kEngineArea, still);
  }
  plumbing_.DrawValveHandles(scene_, w);
  plumbing_.DrawInletStreams(scene_, w);
  engineLayer_.Draw(*buffer, [&] { plumbing_.DrawPumpEngine(scene_, w.pumpAngle); });
  plumbing_.DrawLamp(scene_, w.fillRate > 0);
  Present(f);

  wheelLayer_.EndFrame();
  engineLayer_.EndFrame();
  lastWheelArea_ = wheelArea;
  lastShown_ = f.shown;
  holdsFrame_ = true;
}

void TMachineView::Paint() {
  TPaintBox* box = scene_.Controls().sceneBox;
  const TBitmap* buffer = scene_.Buffer();
  if (box == nullptr || buffer == nullptr) return;
  if (hasDrawn_ && (scene_.FollowScreen() || scene_.OnScreen())) {
    // The screen is the only copy of the scene, and the window may have painted over it.
    scene_.ForgetUnder();
    holdsFrame_ = false;
    Compose(drawn_);
    return;
  }
  // Most of the view is the same as in the frame before; only what changed is presented.
  if (buffer->Transparent)
    box->Canvas().Draw(0, 0, *buffer);
  else
    CopyChangedPixels(box->Canvas(), 0, 0, *buffer);
}

void TMachineView::CreateBitmaps() {
  holdsFrame_ = false;
  scene_.CreateBuffer(kSceneWidth, kSceneHeight);
  plumbing_.CreateBitmaps();
  scene_.PrepareSprites();
}

void TMachineView::FreeBitmaps() {
  holdsFrame_ = false;
  scene_.FreeBuffer();
  plumbing_.FreeBitmaps();
}
