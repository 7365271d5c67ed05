// The water circuit and its engine: pump cylinder, check valves, pipes, vessel, nozzles,
// hand valve levers, inlet streams, the pump engine and the lamp on its housing.
#pragma once

#include <cstdint>

#include "platform/Graphics.h"
#include "platform/Types.h"

// Per inlet valve (0 left, 1 middle, 2 right): x of the lever pictures and the top-left
// corner of the stream under its nozzle.
extern const int16_t valveHandleX[3];
extern const TPoint valveStreamPos[3];

// Where each layer below can look different from one frame to the next, in scene
// coordinates: the scene lays its background again and redraws there only.

// The pump cylinder, the check valves (which switch with the pump's stroke, inside
// kCheckValvesArea) and the pipework.
constexpr TRect kCheckValvesArea{310, 490, 460, 655};
void DrawPlumbing();
// The inlet valve levers, open or closed; kHandlesArea is also the hover strip.
constexpr TRect kHandlesArea{238, 15, 380, 55};
void DrawValveHandles();
// The streams under the open inlets, a fresh pattern every frame while water flows.
constexpr TRect kStreamsArea{247, 62, 354, 102};
void DrawInletStreams();
// Flywheel, spokes, crank, rod, crosshead, piston and rails, turning with the pump.
constexpr TRect kEngineArea{66, 522, 444, 628};
void DrawPumpEngine(float crankAngle);
// The lamp on the housing, lit while water flows.
constexpr TRect kLampArea{100, 640, 140, 680};
void DrawLamp(bool on);
void DrawPin(uint16_t x, uint16_t y, uint16_t r);
void DrawRail(uint16_t x1, uint16_t x2, uint16_t y1, uint16_t h);

// True when the crank angle shows the second set of check valve pictures (lower right
// and upper left open).
bool SecondValveSet(float pumpAngle);
// Percentage threshold of the stream pattern: a pixel stays blue when a draw from
// 0 .. 99 does not exceed it.
uint8_t StreamDensity(float fillRate);
// Refills streamBitmap blue and punches white holes with the current generator state
// (no seeding): 210 draws, row by row, left to right.
void FillStreamPattern(uint8_t density);

// Where the moving engine parts are for a crank angle.
struct TPumpEngineGeometry {
  TPoint spokeEnd[4];  // first spoke towards the crank pin, then a quarter turn each
  TPoint crankPin;
  int crossheadX;  // on the piston axis y = 575
  int pistonX;     // left column of the piston, ten columns wide
};
TPumpEngineGeometry PumpEngineGeometry(float crankAngle);

// The static pump housing (160 x 200, white transparent), painted once when created and
// laid onto the scene every frame.
extern TBitmap* pumpHousing;
void CreatePumpHousing();
void FreePumpHousing();
void BuildPumpHousing();
void DrawPumpHousing();
