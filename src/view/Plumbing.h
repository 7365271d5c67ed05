// The water circuit and its engine: pump cylinder, check valves, pipes, vessel, nozzles,
// hand valve levers, inlet streams, the pump engine and the lamp on its housing.
#pragma once

#include <cstdint>

#include "platform/Graphics.h"
#include "platform/SysUtils.h"
#include "platform/Types.h"
#include "sim/WheelState.h"
#include "view/SceneBuffer.h"

// Per inlet valve (0 left, 1 middle, 2 right): x of the lever pictures and the top-left
// corner of the stream under its nozzle.
extern const int16_t valveHandleX[3];
extern const TPoint valveStreamPos[3];

// Where each layer below can look different from one frame to the next, in scene
// coordinates: the scene lays its background again and redraws there only.
constexpr TRect kCheckValvesArea{310, 490, 460, 655};  // switching with the pump's stroke
constexpr TRect kHandlesArea{238, 15, 380, 55};        // also the hover strip
constexpr TRect kStreamsArea{247, 62, 354, 102};
constexpr TRect kEngineArea{66, 522, 444, 628};
constexpr TRect kLampArea{100, 640, 140, 680};

// True when the crank angle shows the second set of check valve pictures (lower right
// and upper left open).
bool SecondValveSet(float pumpAngle);
// Percentage threshold of the stream pattern: a pixel stays blue when a draw from
// 0 .. 99 does not exceed it.
uint8_t StreamDensity(float fillRate);

// Where the moving engine parts are for a crank angle.
struct TPumpEngineGeometry {
  TPoint spokeEnd[4];  // first spoke towards the crank pin, then a quarter turn each
  TPoint crankPin;
  int crossheadX;  // on the piston axis y = 575
  int pistonX;     // left column of the piston, ten columns wide
};
TPumpEngineGeometry PumpEngineGeometry(float crankAngle);

// The layers of the water circuit and the engine, drawn into the scene buffer, with the
// bitmaps they own: the inlet stream and the static pump housing.
class TPlumbing {
 public:
  TPlumbing() = default;
  TPlumbing(const TPlumbing&) = delete;
  TPlumbing& operator=(const TPlumbing&) = delete;
  ~TPlumbing() { FreeBitmaps(); }

  // Makes the stream and the housing (160 x 200, white transparent) and paints the
  // housing; frees both (null after).
  void CreateBitmaps();
  void FreeBitmaps();
  TBitmap* StreamBitmap() const { return stream_; }
  TRandom& StreamRandom() { return random_; }
  TBitmap* PumpHousing() const { return housing_; }
  void BuildPumpHousing();

  // The pump cylinder, the check valves and the pipework.
  void DrawPlumbing(TSceneCanvas& scene, const TWheelState& w);
  // The inlet valve levers, open or closed.
  void DrawValveHandles(TSceneCanvas& scene, const TWheelState& w);
  // The streams under the open inlets, a fresh pattern every frame while water flows.
  void DrawInletStreams(TSceneCanvas& scene, const TWheelState& w);
  // Refills the stream blue and punches white holes with the current generator state
  // (no seeding): 210 draws, row by row, left to right.
  void FillStreamPattern(uint8_t density);
  // Flywheel, spokes, crank, rod, crosshead, piston and rails, turning with the pump.
  void DrawPumpEngine(TSceneCanvas& scene, float crankAngle);
  // The lamp on the housing, lit while water flows.
  void DrawLamp(TSceneCanvas& scene, bool on);
  void DrawPumpHousing(TSceneCanvas& scene);

 private:
  TBitmap* stream_ = nullptr;
  TRandom random_;  // the streams' holes
  TBitmap* housing_ = nullptr;
  TOpaqueRuns housingRuns_;  // the housing is painted once and laid on every frame
};

void DrawPin(TCanvas& c, uint16_t x, uint16_t y, uint16_t r);
void DrawRail(TCanvas& c, uint16_t x1, uint16_t x2, uint16_t y1, uint16_t h);
