// The simulated-time clock and the two set-rate readouts.
#pragma once

#include <cstdint>
#include <string>

#include "platform/Controls.h"
#include "sim/WheelState.h"

// Radix of each clock digit from the lowest upward: tenths of a second, seconds units,
// seconds tens, minutes units, minutes tens, hours units, hours tens.
extern const uint8_t clockRadices[7];

// "HH:MM:SS:T" for a simulated time in milliseconds; milliseconds below a tenth are cut
// off, and the hours run 00 .. 59 and start again.
std::string SimTimeText(uint64_t simTimeMs);

// The texts they are written into; a missing one is skipped.
struct TReadouts {
  TStaticText* simTimeText = nullptr;
  TStaticText* fillText = nullptr;
  TStaticText* leakText = nullptr;

  // Writes the simulated time into simTimeText.
  void ShowSimTime(const TWheelState& w) const;
  // Writes fillRateSet into fillText and leakRate into leakText, pattern "#0.0".
  void ShowRates(const TWheelState& w) const;
};
