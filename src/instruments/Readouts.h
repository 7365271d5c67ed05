// The simulated-time clock and the two set-rate readouts.
#pragma once

#include <cstdint>
#include <string>

// Radix of each clock digit from the lowest upward: tenths of a second, seconds units,
// seconds tens, minutes units, minutes tens, hours units, hours tens.
extern const uint8_t clockRadices[7];

// "HH:MM:SS:T" for a simulated time in milliseconds; milliseconds below a tenth are cut
// off, and the hours run 00 .. 59 and start again.
std::string SimTimeText(uint64_t simTimeMs);
// Writes the simulated time into simTimeText.
void ShowSimTime();
// Writes fillRateSet into fillText and leakRate into leakText, pattern "#0.0".
void ShowRates();
