// Motion mode and cycle detection: after every physics step, tells a pendulum swing from a
// rotation and measures the simulated time of the last half swing or full turn.
//
// The detector's state, its clock included, lives in the wheel record; what it finds is
// returned as a value (sim/Report.h).
#pragma once

#include <cstdint>

#include "sim/Report.h"
#include "sim/WheelState.h"

enum TMotionState : uint8_t { msIdle = 0, msTurningCW = 1, msTurningCCW = 2, msSwingCW = 3, msSwingCCW = 4 };

// Below this |speed| (rad/s) the wheel counts as not moving: a stalled wheel's speed
// trembles around zero by about 1e-5 rad/s, and each tremble is no reversal.
constexpr float MOTION_SPEED_FLOOR = 1e-3f;

// Clears the detector and its clock (the start command; resume does not).
void ResetMotion(TWheelState& w);
// Feeds the detector with the wheel's new angle and speed; the end of every physics step,
// so each call is one millisecond on the detector's clock.
TMotionEvent MotionUpdate(TWheelState& w);
// A span of the detector's clock in seconds, as the window shows a cycle time.
double CycleSeconds(uint64_t milliseconds);

// The steps of MotionUpdate.
void BeginMotionTracking(TWheelState& w);
uint8_t CurrentMotionFlags(const TWheelState& w);
TMotionEvent HandleReversal(TWheelState& w, uint8_t direction);
TMotionEvent HandleReferencePass(TWheelState& w, uint8_t direction);
