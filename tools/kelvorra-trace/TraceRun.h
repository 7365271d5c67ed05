// The headless run behind kelvorra-trace: the model driven as the window would drive it,
// one CSV row per chosen frame.
#pragma once

#include <cstdio>
#include <string>

#include "TraceArgs.h"
#include "sim/SwitchedPhysics.h"
#include "sim/WheelState.h"

// Program-load state, reset, the knob settings, start: the state the first frame runs from.
TWheelState TraceStartState(const TTraceOptions& options);

extern const char* const kTraceHeader;  // with its newline
// Writes one row for the state w; returns the bytes written into row (no NUL needed).
int FormatTraceRow(const TWheelState& w, uint32_t frame, char* row, int capacity);

// The extra columns of a row (--extra), as the tool prints them.
struct TTraceExtra {
  double turns;      // unwrapped angle of bucket 0 / 2 pi, counted from the start
  double comAcross;  // centre of mass of the water, rim radii, right of the axle
  double comUp;      // the same, above the axle
  double water;      // litres on the wheel
  double inflow;     // l/s the streams delivered into buckets during the frame
};
extern const char* const kTraceExtraHeader;  // the extra columns' names, each after a comma

// A run of the tool as a value: the wheel, its frame count, the stop, and what the extra
// columns follow. Copies are independent runs (twins).
class TTraceRun {
 public:
  explicit TTraceRun(const TTraceOptions& options);
  // From a state (a state file's), as --state runs it: running runs on, paused resumes,
  // stopped starts, draining drains on; frame numbers go on from frame.
  TTraceRun(const TTraceOptions& options, const TWheelState& state, uint32_t frame);
  // Runs the next frame: a running frame, or a drain frame once stopped. Does nothing once
  // the drain has ended.
  void Frame();
  // The stop command: from the next frame on the wheel drains.
  void Stop();
  bool Draining() const { return draining_; }
  // The drain's last frame has run: the wheel rests with every bucket empty.
  bool Rested() const { return rested_; }
  uint32_t FrameNumber() const { return frame_; }
  const TWheelState& State() const { return w_; }
  TWheelState& State() { return w_; }
  void SetFrameNumber(uint32_t frame) { frame_ = frame; }
  // The extra columns after the frame just run (needs extra columns in the options).
  TTraceExtra Extra() const;

  // What a run holds besides its state and frame number, so that it can be saved and made
  // again exactly (the Python module's pickles).
  struct TCarry {
    bool draining = false, rested = false;
    long double turns = 0, poured = 0;
  };
  TCarry Carry() const { return {draining_, rested_, turns_, poured_}; }
  // The run saved so, as it was: nothing started or resumed.
  TTraceRun(const TTraceOptions& options, const TWheelState& state, uint32_t frame, const TCarry& carry)
      : w_(state), frame_(frame), extra_(options.extraColumns), draining_(carry.draining), rested_(carry.rested),
        turns_(carry.turns), poured_(carry.poured) {}

 private:
  TWheelState w_;
  TModelChoice model_;   // the classic step itself unless a physics switch is on
  TStateShadow shadow_;
  uint32_t frame_ = 0;
  bool extra_ = false, draining_ = false, rested_ = false;
  long double turns_ = 0;   // unwrapped angle / 2 pi
  long double poured_ = 0;  // litres delivered during the last running frame
};

// Reads options.statePath into state and frame; false with a one-line reason naming the
// file (and its line) when it cannot.
bool ReadTraceState(const TTraceOptions& options, TWheelState& state, uint32_t& frame, std::string* error);

// True if the run, from its frame number on, stays within the 32-bit frame numbers
// (options.frames more, or a stop and its drain); else false with a one-line reason.
bool CheckFrameRoom(const TTraceOptions& options, const TTraceRun& run, std::string* error);

// The whole run to out: options.frames running frames, or, with a stop, the running frames
// before it and then the drain to its end; from the run given, or else from the start state.
// 0 on success, 1 if a write failed.
int RunTrace(const TTraceOptions& options, std::FILE* out, const TTraceRun* from = nullptr);
