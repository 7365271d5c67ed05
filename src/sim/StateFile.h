// A state file: every field of the model's record as text, each float written so that it
// reads back to the same bits. The reader takes only what the writer writes: the format's
// first line, every field once and in its order, each value in the exact form written and
// inside the range the model can hold, the knob settings on the knobs' grids. Anything else
// is refused with the line it found wrong.
//
//   kelvorra-state 1
//   program 3.0
//   frame 1234
//   wheelAngle 2.04945874
//   ...
//   water 0 1.5 0 ...        (the 15 buckets, bucket 0 first)
#pragma once

#include <cstdint>
#include <string>

#include "sim/WheelState.h"

constexpr int STATE_FORMAT_VERSION = 1;

// The text of a state; frame is the number of model frames the run has had (context for a
// reader, not part of the model).
std::string WriteStateText(const TWheelState& w, uint32_t frame, const std::string& programVersion);

struct TStateRead {
  bool ok = false;
  TWheelState state{};
  uint32_t frame = 0;
  std::string error;  // "line N: ...", one line
};
TStateRead ReadStateText(const std::string& text);
