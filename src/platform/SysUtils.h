// Run-time helpers: number formatting, pseudo-random numbers, clocks.
#pragma once

#include <cstdint>
#include <string>

struct TFormatSettings {
  char DecimalSeparator = '.';
};
// The decimal separator of the user's locale (LC_NUMERIC); the application takes it when
// it starts (TApplication::formatSettings).
TFormatSettings LocaleFormatSettings();

// Formats a real by a digit pattern such as "#0.0", "#0.00", "##0.###" or "0.0":
// "0" is a digit always written, "#" a digit written only if significant, "." the
// decimal separator of settings. Rounds half away from zero at the last shown decimal;
// optional trailing '#' decimals drop trailing zeros (and the separator when none
// remain). A negative value gets a leading '-', unless it rounds to 0.
std::string FormatFloat(const std::string& pattern, double value, const TFormatSettings& settings);
// With the application's settings; the point when there is no application.
std::string FormatFloat(const std::string& pattern, double value);
std::string IntToStr(long long value);

// Uniform pseudo-random integers in 0 .. range-1 (range >= 1), splitmix64: one 64-bit
// word of state, every seed (zero too) gives a full-period stream. A value, so each user
// keeps a stream of its own.
struct TRandom {
  uint64_t seed = 0;
  uint64_t reseeds = 0;  // keeps two seeds apart even when the clock has not moved between them
  void Randomize();      // seeds from the high-resolution clock, different on every call
  int Next(int range);
};

// Clocks. Both go through the application's backend when there is one (so tests can
// drive time), otherwise they read the system clocks.
uint32_t GetTickCount();   // milliseconds, wrapping 32-bit
uint64_t ReadCounter();    // free-running counter, at least microsecond resolution
uint64_t CounterRate();    // ReadCounter's steps per microsecond
