// The sequences every caller of the model shares: the window's run control, the headless
// tools, the tests and the benchmarks all go through these, so a frame in one is the same
// frame in all of them.
#pragma once

#include <cstdint>

#include "sim/Report.h"
#include "sim/WheelState.h"

// The reset command's effect on the state (water, fillRate, dynFriction, valveMask stay).
void ApplyReset(TWheelState& w);
// The state the program opens with (the load-time values, then the reset command's
// effects), the settings of w kept: fillRateSet, leakRate, dynFriction and valveMask.
// Buckets, reservoir, angle, speed, clock and detector all start over; runState is stopped.
void ApplyOpeningState(TWheelState& w);
// The start command's effect: clock and inflow from zero, the detector cleared, running.
void ApplyStart(TWheelState& w);
// What every running loop does as it begins (a start or a resume).
void EnterRunLoop(TWheelState& w);
// One running frame of the model: the steps, the fill ramp, the clock. Fills report with
// every step's report (sim/Report.h), and calls watch after every step.
void ModelFrame(TWheelState& w, TFrameReport* report, TStepWatch* watch = nullptr);

// The stop command's effect as the drain begins: the pump is off.
void ApplyStop(TWheelState& w);
// One frame of the drain: every bucket loses 0.1 l (less than that left is gone) and the
// wheel coasts, slowing by 0.01 rad/s. True once the wheel rests with every bucket empty.
bool DrainFrame(TWheelState& w);
// The drain has ended.
void FinishStop(TWheelState& w);

// Bucket k (0 .. 14) filled or emptied by hand to that many litres (0 .. BUCKET_CAPACITY);
// the reservoir gives or takes the difference, as the drain's frames keep it.
void SetBucketWater(TWheelState& w, int k, float water);

// A wheel turned by hand is not wrapped while it turns, but once it is this many turns out
// it is brought back, so the model's 16-bit degree conversions stay in range.
constexpr long double TURN_WRAP_BOUND = 16.0L * TWO_PI;
// One degree of turning by hand; direction is -1 (anticlockwise) or +1.
void TurnStep(TWheelState& w, int8_t direction);
