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

void DrawPlumbing();
void DrawValveHandles();
void DrawInletStreams();
void DrawPumpEngine(float crankAngle);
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
