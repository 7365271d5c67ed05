// One grid point of the regime map: the model run from the start state, its speed series
// after the transient reduced to a few numbers, and the class those numbers fall in.
#pragma once

#include <cstdint>

enum TRegime : uint8_t { rgRest = 0, rgSteady = 1, rgPendulum = 2, rgChaotic = 3 };
constexpr int kRegimeCount = 4;

// The names used in the CSV and the legend.
const char* RegimeName(TRegime r);
// rgRest .. rgChaotic for a name, -1 for anything else.
int RegimeFromName(const char* name);

// Thresholds of the classifier (documented in --help and the README).
constexpr double kRestSpeed = 0.1;              // rad/s: dead band of a reversal; a wheel never faster rests
constexpr double kRegularCv = 0.1;              // spread of the reversal intervals of a regular swing
constexpr double kLyapunovFloor = 0.05;        // 1/s: estimates up to this count as not positive
constexpr int kRenormFrames = 50;              // twin renormalised every 0.5 s of simulated time
// Separation the twin is scaled back to. Smaller ones see the one-degree steps of the valve
// windows as growth and make a steady wheel look chaotic.
constexpr long double kTwinDistance = 0.05L;

struct TPointSettings {
  int fillTenths = 0;      // 0 .. 209
  int leakTenths = 0;      // 0 .. 109
  int frictionPosition = 10;
  int valveMask = 2;
  uint32_t transientFrames = 0;
  uint32_t measuredFrames = 100;  // at least 1
};

// What a run measured over the window after the transient.
struct TPointStats {
  uint32_t reversals = 0;     // direction changes inside the window
  uint32_t intervals = 0;     // times between consecutive reversals inside the window
  double meanInterval = 0;    // seconds; NaN without an interval
  double cv = 0;              // standard deviation / mean of the intervals; NaN with fewer than two
  double lyapunov = 0;        // 1/s, largest exponent estimated from the twin
  double meanSpeed = 0;       // rad/s, mean of |wheelSpeed| over the window's frames
  double maxSpeed = 0;        // rad/s, largest |wheelSpeed| in the window
};

struct TPointResult {
  int32_t index = -1;  // position in the whole sweep's grid
  int32_t fillTenths = 0;
  int32_t leakTenths = 0;
  uint8_t regime = rgRest;
  uint8_t pad[3] = {0, 0, 0};
  TPointStats stats;
};

// The class of a run from its measured numbers:
//  rest      largest |speed| below kRestSpeed;
//  steady    otherwise, no reversal in the window;
//  pendulum  at least two intervals, cv below kRegularCv and lyapunov at most kLyapunovFloor;
//  chaotic   everything else.
TRegime ClassifyPoint(const TPointStats& stats);

// Runs one point and measures it; touches nothing but its own model values, so points may
// run on several threads at once.
TPointStats MeasurePoint(const TPointSettings& settings);
