// A recording: where a run in the window started and what the user changed at which
// model frame, as text. Pure values; the window writes it line by line as inputs arrive,
// and a replay (the window's or kelvorra-trace's) applies the same inputs at the same
// frames through the same code.
//
//   kelvorra-recording 1
//   program 3.0
//   from rest                (or "from running": a run loop was going when it began)
//   kelvorra-state 1         (the starting state, exactly as a state file holds it)
//   ...
//   0 speed 1
//   0 fill 15.0
//   0 start
//   812 pause
//   930 bucket 3 water 4.2   (filled by hand at rest: bucket 0 .. 14, litres in tenths)
//   ...
//   2120 end
//
// A frame number counts every model event the run control performs by itself: running
// frames, drain frames, turn steps and the end of a drain. An input is applied once that
// many events have happened, before the next one. The reader takes only what the writer
// writes: frames in order, every value on its knob's grid, the last line "N end".
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sim/WheelState.h"

constexpr int RECORDING_FORMAT_VERSION = 1;

enum TInputKind : uint8_t {
  inFill,        // value: fill knobs in tenths, 0 .. 209
  inLeak,        // value: leak knobs in tenths, 0 .. 109
  inFriction,    // value: friction knob position, 0 .. 40
  inValves,      // value: the open valves, 0 .. 7
  inStart,
  inPause,
  inResume,
  inStop,
  inTurn,        // value: -1 anticlockwise (left), +1 clockwise (right)
  inRelease,     // the turn button let go
  inReset,       // back to the opening state, the settings kept (the R key)
  inPreset,      // value: index into kPresets
  inClearClock,
  inClearPlot,
  inSpeed,       // value: model frames per screen frame, 1, 2, 4, 8; 0 is half speed
  inWater,       // bucket's water set by hand, value: tenths of a litre, 0 .. 100
};

struct TInput {
  TInputKind kind = inStart;
  int value = 0;
  int bucket = 0;  // inWater's bucket, 0 .. 14
  bool operator==(const TInput&) const = default;
};

struct TRecordedInput {
  uint32_t frame = 0;
  TInput input;
  int line = 0;  // in the file it was read from
};

struct TRecording {
  std::string program;   // the version of the program that wrote it
  bool running = false;  // a run loop was going as it began (the state's runState is running)
  TWheelState start{};
  uint32_t startFrame = 0;
  std::vector<TRecordedInput> inputs;
  uint32_t endFrame = 0;
  // The file ended before its end line: endFrame is its last whole line's frame, and a
  // replay ends as the run moves past it, in whatever loop that frame's inputs started.
  bool cut = false;
};

// The pieces as the window writes them while recording, in this order.
std::string RecordingHead(const TWheelState& start, uint32_t frame, bool running, const std::string& program);
std::string RecordingInputLine(uint32_t frame, const TInput& input);
std::string RecordingEndLine(uint32_t frame);
// A whole recording (its inputs' line numbers are not used).
std::string WriteRecordingText(const TRecording& r);

struct TRecordingRead {
  bool ok = false;
  TRecording recording;
  std::string error;  // "line N: ...", one line
  // A file that stops before its end line, after its whole head, is read up to its last
  // whole line and ends at that line's frame; warning then says so ("line N: ...").
  bool cut = false;
  std::string warning;
};
TRecordingRead ReadRecordingText(const std::string& text);

// The input's words after the frame, as written ("fill 15.3", "turn left", "start").
std::string InputText(const TInput& input);
