/*
 * Holds a constant table of knob and valve settings and finds a row by exact, case-sensitive name
 * with a linear search; the pointer returned leads into the table itself, so subtracting kPresets
 * from it gives the row's index.
 */
#include "sim/Presets.h"

// Fill and leak count tenths: 55 and 109 mean 5.5 and 10.9.
const TPreset kPresets[kPresetCount] = {
    {"rest", "rest", 55, 109, 10, 2,
     "the leak outruns the inflow: no bucket grows heavy enough to move the wheel"},
    {"regular-rotation", "regular rotation", 80, 10, 10, 2,
     "turns one way at an even 1.3 rad/s"},
    {"regular-pendulum", "regular pendulum", 100, 5, 20, 2,
     "swings back and forth, reversing every 2.9 s like clockwork"},
    {"chaotic-reversals", "chaotic reversals", 150, 5, 10, 2,
     "turns one way, then the other, never in the same pattern twice"},
    {"chaotic-rotation", "chaotic rotation", 170, 15, 10, 2,
     "keeps one direction, its speed wandering between 1.3 and 3 rad/s without repeating"},
    {"stick-slip", "stick-slip", 50, 20, 10, 2,
     "stands still for a while, then lurches round, and stops again"},
};

const TPreset* FindPreset(std::string_view name) {
  for (const TPreset& p : kPresets)
    if (name == p.name) return &p;
  return nullptr;
}
