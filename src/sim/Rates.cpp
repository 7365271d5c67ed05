#include "sim/Rates.h"

#include <cmath>

void RampFillRate(TWheelState& w) {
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
