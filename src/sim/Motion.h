// Motion mode and cycle detection: after every physics step, tells a pendulum swing from a
// rotation and measures the real time of the last half swing or full turn.
//
// The detector's state lives in the wheel record; the clock it stamps its events with
// and the texts it writes come through the hooks.
#pragma once

#include <cstdint>

#include "sim/Hooks.h"
#include "sim/WheelState.h"

enum TMotionState : uint8_t { msIdle = 0, msTurningCW = 1, msTurningCCW = 2, msSwingCW = 3, msSwingCCW = 4 };

// Below this |speed| (rad/s) the wheel counts as not moving: a stalled wheel's speed
// trembles around zero by about 1e-5 rad/s, and each tremble is no reversal.
constexpr float MOTION_SPEED_FLOOR = 1e-3f;

// Clears the detector (the start command; resume does not).
void ResetMotion(TWheelState& w);
// Feeds the detector with the wheel's new angle and speed; the end of every physics step.
void MotionUpdate(TWheelState& w, TModelHooks& hooks);
// Shows a counter difference as seconds, halved in slow mode.
void ShowCycleTime(int64_t difference, TModelHooks& hooks);
// The seconds ShowCycleTime shows for a difference.
double CycleSeconds(int64_t difference, TModelHooks& hooks);

// The steps of MotionUpdate.
void BeginMotionTracking(TWheelState& w, TModelHooks& hooks);
uint8_t CurrentMotionFlags(const TWheelState& w);
void HandleReversal(TWheelState& w, TModelHooks& hooks, uint8_t direction);
void HandleReferencePass(TWheelState& w, TModelHooks& hooks, uint8_t direction);
