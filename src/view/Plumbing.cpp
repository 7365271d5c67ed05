/*
 * Draws the pump, valves, pipes, inlet streams, engine and lamp into the scene buffer from the
 * wheel state it is given. Three plain functions turn that state into a valve choice, a stream
 * density and engine pixel positions, which the drawing methods then use. CreateBitmaps has to run
 * before the streams or the housing can appear: the housing is painted there once, while the
 * stream is refilled for each frame. Later drawing covers earlier drawing, so the order of calls
 * decides what lies in front.
 */
#include "view/Plumbing.h"

#include <cmath>

#include "platform/SysUtils.h"
#include "sim/Trig.h"
#include "view/SceneBuffer.h"

const int16_t valveHandleX[3] = {241, 291, 341};
// Index i goes with bit i of valveMask here and in valveHandleX. Each stream starts six pixels
// right of its lever picture (241 and 247), so move the two together.
const TPoint valveStreamPos[3] = {{247, 72}, {297, 62}, {347, 72}};

namespace {

constexpr long double kHalfPi = 1.57079632679489661923132169163975144L;
constexpr int kCrankX = 120, kCrankY = 575;  // also the piston axis
constexpr long double kCrank = 40.0L;        // crank radius
constexpr long double kRodSquared = 14400.0L;  // connecting rod of 120 pixels
// Has to equal the colour NewViewBitmap marks as transparent, or the holes would be drawn as solid
// dots.
constexpr uint32_t kHole = 0x00FFFFFFu;       // the stream's transparent colour

// The four check valves in drawing order: lower left, lower right, upper left, upper right.
struct TCheckValve {
  int x, y;
  bool openInFirstSet;
};
constexpr TCheckValve kCheckValves[4] = {
    {310, 595, true}, {410, 595, false}, {310, 490, false}, {410, 490, true}};

struct TPlaced {
  TSpriteId id;
  int x, y;
};
// Everything after the check valves; later entries cover earlier ones where they meet.
constexpr TPlaced kPipework[] = {
    {spTsplit, 400, 455},     {spLefttop, 320, 455},    {spRightbottom, 540, 435}, {spRighttop, 540, 0},
    {spGlass, 545, 340},      {spInlet, 320, 645},      {spInlet, 420, 645},       {spHpipe1, 355, 455},
    {spHpipe2, 455, 455},     {spVpipe1, 560, 35},      {spVpipe2, 560, 195},      {spNozzle, 285, 25},
    {spLongnozzle, 235, 25},  {spLongnozzle, 335, 25},  {spTriplecon, 220, 0},     {spHpipe4, 365, 0},
};

int RoundInt(long double v) { return int(rintl(v)); }

}  // namespace

bool SecondValveSet(float pumpAngle) {
  // The bounds are the stored angles 1.8 and 4.9, so those values themselves count.
  return pumpAngle >= 1.8f && pumpAngle <= 4.9f;
}

// A rate of 5 gives 30, so draws 0 to 30 stay blue, 31 pixels in 100 on average. A rate of 0 still
// gives 10; from 99 up no holes are left.
uint8_t StreamDensity(float fillRate) { return uint8_t(RoundInt(fillRate * 4.0L + 10.0L)); }

// Angle 0 points the crank straight up and growing angles turn it clockwise. The crosshead lies s
// plus the rod's horizontal reach from the crank axis: at angle 0, s is 0 and c is 40, so b =
// sqrt(14400 - 1600) = 113.1, which puts the crosshead at 233 and the piston at 373. The root
// stays real because the crank is shorter than the rod.
TPumpEngineGeometry PumpEngineGeometry(float crankAngle) {
  TPumpEngineGeometry g{};
  float a = crankAngle;
  for (TPoint& e : g.spokeEnd) {
    e = TPoint{RoundInt(kCrankX + kCrank * SinL(a)), RoundInt(kCrankY - kCrank * CosL(a))};
    a = float(a + kHalfPi);
  }
  const float s = float(kCrank * SinL(crankAngle));
  const float c = float(kCrank * CosL(crankAngle));
  g.crankPin = TPoint{RoundInt(kCrankX + s), RoundInt(kCrankY - c)};
  const float b = float(s + sqrtl(kRodSquared - (long double)c * c));
  g.crossheadX = RoundInt(kCrankX + b);
  g.pistonX = RoundInt(b + 260.0L);
  return g;
}

void TPlumbing::DrawPlumbing(TSceneCanvas& scene, const TWheelState& w) {
  if (scene.Buffer() == nullptr) return;
  TCanvas& c = scene.Buffer()->Canvas();
  scene.DrawSprite(c, spPump, 320, 540);
  const bool second = SecondValveSet(w.pumpAngle);
  // The comparison flips all four pictures at once: at angle 3.0 second is true, so the lower left
  // valve shows closed and the lower right one open.
  for (const TCheckValve& v : kCheckValves)
    scene.DrawSprite(c, v.openInFirstSet != second ? spVopen : spVclosed, v.x, v.y);
  for (const TPlaced& p : kPipework) scene.DrawSprite(c, p.id, p.x, p.y);
}

void TPlumbing::DrawValveHandles(TSceneCanvas& scene, const TWheelState& w) {
  if (scene.Buffer() == nullptr) return;
  TCanvas& c = scene.Buffer()->Canvas();
  for (int i = 0; i < 3; ++i) {
    // The open and closed pictures sit at different heights, 16 and 36, so a switch changes pixels
    // in both places; kHandlesArea spans the two.
    if (w.valveMask & (1u << i))
      scene.DrawSprite(c, spOpenhandle, valveHandleX[i], 16);
    else
      scene.DrawSprite(c, spClosedhandle, valveHandleX[i], 36);
  }
}

void TPlumbing::FillStreamPattern(uint8_t density) {
  if (stream_ == nullptr) return;
  TCanvas& c = stream_->Canvas();
  c.Brush.Style = bsSolid;
  c.Brush.Color = SwapRedBlue(0x0000FF);
  c.FillRect(Rect(0, 0, stream_->Width(), stream_->Height()));
  for (int r = 0; r < stream_->Height(); ++r) {
    uint32_t* row = stream_->ScanLine(r);
    for (int col = 0; col < stream_->Width(); ++col)
      if (random_.Next(100) > density) row[col] = kHole;
  }
}

void TPlumbing::DrawInletStreams(TSceneCanvas& scene, const TWheelState& w) {
  if (scene.Buffer() == nullptr || stream_ == nullptr) return;
  // A fresh seed every frame makes the streams flicker.
  random_.Randomize();
  FillStreamPattern(StreamDensity(w.fillRate));
  // Tested after the refill, so the stream bitmap gets a new pattern even on a frame without
  // water.
  if (!(w.fillRate > 0)) return;
  TCanvas& c = scene.Buffer()->Canvas();
  for (int i = 0; i < 3; ++i)
    if (w.valveMask & (1u << i)) c.Draw(valveStreamPos[i].X, valveStreamPos[i].Y, *stream_);
}

void DrawRail(TCanvas& c, uint16_t x1, uint16_t x2, uint16_t y1, uint16_t h) {
  c.Brush.Color = SwapRedBlue(0x606060);
  c.Brush.Style = bsSolid;
  c.Pen.Color = SwapRedBlue(0xD0D0D0);
  c.Pen.Width = 1;
  c.Rectangle(x1, y1, x2, y1 + h);
}

void DrawPin(TCanvas& c, uint16_t x, uint16_t y, uint16_t r) {
  c.Pen.Color = SwapRedBlue(0xF0F0F0);
  c.Pen.Width = 1;
  c.Brush.Color = clBlack;
  c.Brush.Style = bsSolid;
  c.Ellipse(x - r, y - r, x + r, y + r);
}

void TPlumbing::DrawPumpEngine(TSceneCanvas& scene, float crankAngle) {
  if (scene.Buffer() == nullptr) return;
  TCanvas& c = scene.Buffer()->Canvas();
  const TPumpEngineGeometry g = PumpEngineGeometry(crankAngle);

  // Two guide rails leave a five-row gap about the piston axis.
  DrawRail(c, 180, 300, 563, 10);
  DrawRail(c, 180, 300, 578, 10);

  // The flywheel rim has radius 40 about the crank axis, the same as kCrank, so the spokes end on
  // it. The clear brush leaves the housing visible between the spokes.
  c.Pen.Color = SwapRedBlue(0x600000);
  c.Pen.Width = 10;
  c.Brush.Style = bsClear;
  c.Ellipse(80, 535, 160, 615);

  c.Pen.Width = 5;
  for (const TPoint& e : g.spokeEnd) {
    c.MoveTo(kCrankX, kCrankY);
    c.LineTo(e.X, e.Y);
  }

  // The brush is still clear from the rim, so it must be made solid again for the hub to be
  // filled.
  c.Pen.Width = 5;
  c.Brush.Color = clBlack;
  c.Brush.Style = bsSolid;
  c.Ellipse(110, 565, 130, 585);

  DrawPin(c, uint16_t(g.crankPin.X), uint16_t(g.crankPin.Y), 7);

  // DrawPin leaves a thin light pen behind, so colour and width are set again. The rod is drawn
  // before the crosshead pin, which then covers its end.
  c.Pen.Color = clBlack;
  c.Pen.Width = 5;
  c.MoveTo(g.crankPin.X, g.crankPin.Y);
  c.LineTo(g.crossheadX, kCrankY);

  DrawPin(c, uint16_t(g.crossheadX), kCrankY, 7);

  // The piston rod goes over the right half of the crosshead pin.
  c.Pen.Color = clBlack;
  c.Pen.Width = 5;
  c.MoveTo(g.crossheadX, kCrankY);
  c.LineTo(g.pistonX, kCrankY);

  // Over a turn the left column runs from 340 to 420, so the ten columns reach 429 at most, inside
  // kEngineArea.
  const int p = g.pistonX;
  c.Pen.Color = SwapRedBlue(0x600000);
  c.Pen.Width = 1;
  for (int i = 0; i < 10; ++i) {
    c.MoveTo(p + i, 563);
    c.LineTo(p + i, 587);
  }
  c.Pen.Color = SwapRedBlue(0xE0E0E0);
  c.MoveTo(p, 563);
  c.LineTo(p + 10, 563);
  c.MoveTo(p, 586);
  c.LineTo(p + 10, 586);
}

void TPlumbing::DrawLamp(TSceneCanvas& scene, bool on) {
  if (scene.Buffer() == nullptr) return;
  scene.DrawSprite(scene.Buffer()->Canvas(), on ? spLighton : spLightoff, 100, 640);
}

void TPlumbing::CreateBitmaps() {
  FreeBitmaps();
  // With this size the right-hand stream ends at 347 + 7 = 354 and 72 + 30 = 102, the corner of
  // kStreamsArea. A larger stream needs a larger area, or old pixels would stay on the screen.
  stream_ = NewViewBitmap(7, 30, true);
  housing_ = NewViewBitmap(160, 200, true);
  BuildPumpHousing();
}

void TPlumbing::FreeBitmaps() {
  FreeViewBitmap(stream_);
  FreeViewBitmap(housing_);
}

void TPlumbing::BuildPumpHousing() {
  if (housing_ == nullptr) return;
  TCanvas& c = housing_->Canvas();
  c.Brush.Style = bsSolid;
  c.Brush.Color = clWhite;
  c.FillRect(Rect(0, 0, housing_->Width(), housing_->Height()));

  // The body widens by one pixel on each side every ten rows.
  c.Pen.Width = 1;
  c.Pen.Color = SwapRedBlue(0x008000);
  for (int y = 45; y <= 199; ++y) {
    // Row 45 gives 0 and row 199 gives 15, so the last line runs from 15 to 145, just within the
    // outline drawn below.
    const int a = int(rintl((y - 45) / 10.0L));
    c.MoveTo(30 - a, y);
    c.LineTo(130 + a, y);
  }

  c.Pen.Color = SwapRedBlue(0x005000);
  c.Pen.Width = 3;
  c.Brush.Color = SwapRedBlue(0x008000);
  c.Brush.Style = bsSolid;
  c.Ellipse(30, 5, 130, 105);
  // The outline is left open at the top, where the round head joins the body.
  c.MoveTo(30, 45);
  c.LineTo(13, 198);
  c.LineTo(146, 198);
  c.LineTo(130, 45);

  // White is the housing's transparent colour: the white copy of the text lets the
  // background through wherever the black copy does not cover it.
  c.Font.Name = "arial";
  c.Font.Height = 14;
  c.Font.Bold = true;
  c.Font.Color = clWhite;
  c.Brush.Style = bsClear;
  c.TextOut(35, 170, "Tolvane Software");
  c.Font.Color = clBlack;
  c.TextOut(36, 171, "Tolvane Software");
}

// At (40, 520) the centre of the round head, (80, 55) in the bitmap, falls on (120, 575), the
// crank axis. Moving the housing means moving kCrankX, kCrankY and the fixed engine coordinates
// too.
void TPlumbing::DrawPumpHousing(TSceneCanvas& scene) {
  if (scene.Buffer() == nullptr || housing_ == nullptr) return;
  scene.Buffer()->Canvas().Draw(40, 520, *housing_, housingRuns_);
}
