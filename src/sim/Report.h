// What the model tells its caller. A step or a frame fills a report that the caller reads
// afterwards, as data, and decides what to show; the model names nothing of a window. A null
// report asks for nothing, and then the motion detector is not run either: the headless
// tools neither show nor need it.
//
// The model's one callback is TStepWatch, for a caller that must see the whole state between
// the steps of a frame (the tools' inflow column, the map's branch test): an interface with a
// single method, passed by pointer (null: none), called after every step once that step's
// report is filled. A watched frame runs the detector as a reported one does.
#pragma once

#include <cstdint>

#include "sim/WheelState.h"

// Physics steps in one 10 ms frame.
constexpr int STEPS_PER_FRAME = 10;

enum TMotionKind : uint8_t {
  mkNone = 0,
  mkReversal = 1,  // the wheel turned back: it swings as a pendulum
  mkTurn = 2,      // the wheel came round past where it last reversed or passed: it rotates
};

// The motion mode a detector event shows.
enum TMotionMode : uint8_t { mmPendulum, mmRotation };
inline TMotionMode ModeOf(TMotionKind kind) { return kind == mkTurn ? mmRotation : mmPendulum; }

// The detector's finding in one step; kind mkNone when it found nothing.
struct TMotionEvent {
  TMotionKind kind = mkNone;
  uint8_t direction = 0;  // after the event: 0 clockwise, 1 anticlockwise
  bool timed = false;     // a whole half swing or turn ended: cycleMs is its length
  uint64_t cycleMs = 0;   // simulated milliseconds on the detector's clock
};

struct TStepReport {
  float angle = 0;  // radians, after the step
  float speed = 0;  // rad/s, after the step
  TMotionEvent motion;
};

// A classic frame's steps in order.
struct TFrameReport {
  int steps = 0;
  TStepReport step[STEPS_PER_FRAME];
};

class TStepWatch {
 public:
  virtual ~TStepWatch() = default;
  // After each physics step: the state it left and what it reported.
  virtual void AfterStep(const TWheelState& after, const TStepReport& step) = 0;
};
