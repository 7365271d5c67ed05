/*
 * Holds the table of ready settings and finds one by its name.
 */
#include "sim/Presets.h"

// Settings are in knob tenths: 55 is a fill of 5.5, 10 a friction of 1.0. Recordings name their
// preset, so a file using a renamed one is refused.
const TPreset kPresets[kPresetCount] = {
    {"rest", "rest", 55, 109, 10, 2,
     "the leak outruns the inflow: no bucket grows heavy enough to move the wheel"},
    {"regular-rotation", "regular rotation", 70, 15, 10, 2,
     "turns one way at an even 0.55 rad/s"},
    {"regular-pendulum", "regular pendulum", 180, 70, 10, 2,
     "swings back and forth, reversing every 2.45 s like clockwork"},
    {"chaotic-reversals", "chaotic reversals", 150, 5, 10, 2,
     "turns one way, then the other, never in the same pattern twice"},
    {"chaotic-rotation", "chaotic rotation", 170, 15, 10, 2,
     "keeps one direction, its speed wandering between 1.3 and 3 rad/s without repeating"},
    {"stick-slip", "stick-slip", 190, 65, 10, 2,
     "stands still about a second at each end of a slow swing, then starts off the other way"},
};

// The match is exact, case included. The result points into kPresets, so subtracting kPresets
// gives the index.
const TPreset* FindPreset(std::string_view name) {
  for (const TPreset& p : kPresets)
    if (name == p.name) return &p;
  return nullptr;
}
