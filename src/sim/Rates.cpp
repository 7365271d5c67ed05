#include "sim/Rates.h"

#include <cmath>

#include "sim/WheelState.h"

void RampFillRate() {
  TWheelState& w = wheel;
  // Both tests may act in one frame: a sum that ends a rounding error above the set
  // value is taken back down, which is why 1.0 settles at 0.9500001.
  if (w.fillRate < w.fillRateSet) w.fillRate = static_cast<float>(0.05L + w.fillRate);
  if (w.fillRate > w.fillRateSet) w.fillRate = static_cast<float>(static_cast<long double>(w.fillRate) - 0.05L);
  if (fabsl(static_cast<long double>(w.fillRate)) < 0.05L) w.fillRate = 0.0f;
}

float RateFromKnobs(int whole, int tenths) {
  return static_cast<float>(static_cast<long double>(whole) + 0.1L * tenths);
}

float FrictionFromKnob(int position) { return static_cast<float>(position * 0.1L); }

void ResetWheelState() {
  TWheelState& w = wheel;
  w.wheelAngle = DEG_TO_RAD;  // one degree clockwise of the top
  w.pumpAngle = 0.0f;
  w.wheelSpeed = 0.0f;
  w.fillRateSet = 0.0f;
  w.leakRate = 0.0f;
  w.runState = rsStopped;
  w.simTimeMs = 0;
}

void StartWheelState() {
  TWheelState& w = wheel;
  w.simTimeMs = 0;
  w.fillRate = 0.0f;
  w.motionState = 0;
  w.motionFlags = 0;
  w.runState = rsRunning;
}
