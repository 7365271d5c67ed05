// Named settings of the knobs and valves, each a kind of motion the wheel settles into when
// started from the state the program opens with. Chosen with kelvorra-map's classifier: each
// preset's class under the map's defaults is its name, window after window for 1200 s;
// the preset tests hold each to that and to its name by a measure of their own.
#pragma once

#include <cstdint>
#include <string_view>

// The texts are held in the table itself, so it is read-only data without relocations.
struct TPreset {
  char name[20];            // as the command line takes it
  char title[20];           // as the window shows it
  int fillTenths;           // 0 .. 209: the fill knobs, whole * 10 + tenths
  int leakTenths;           // 0 .. 109: the leak knobs
  int frictionPosition;     // 0 .. 40: friction = position * 0.1
  uint8_t valveMask;        // 0 .. 7
  char description[96];     // what the wheel does, one line
};

constexpr int kPresetCount = 6;
// In the order of the keys 1 .. 6.
extern const TPreset kPresets[kPresetCount];

// The preset of that name, or null.
const TPreset* FindPreset(std::string_view name);
