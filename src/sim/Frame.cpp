/*
 * Takes the wheel's state through a run: opening or reset, start, running frames, stop and drain.
 * A caller follows ApplyStart with EnterRunLoop, repeats ModelFrame while the wheel runs, then
 * calls ApplyStop, DrainFrame until it returns true, and FinishStop. Nothing is remembered here
 * between calls: the whole state is in the TWheelState passed in.
 */
#include "sim/Frame.h"

#include <cmath>

#include "sim/Motion.h"
#include "sim/Physics.h"
#include "sim/Rates.h"

void ApplyReset(TWheelState& w) {
  w.wheelAngle = DEG_TO_RAD;  // one degree clockwise of the top
  w.pumpAngle = 0.0f;
  w.wheelSpeed = 0.0f;
  w.fillRateSet = 0.0f;
  w.leakRate = 0.0f;
  w.runState = rsStopped;
  w.simTimeMs = 0;
}

void ApplyOpeningState(TWheelState& w) {
  // Saved first because w is overwritten whole, and put back after ApplyReset, which zeroes
  // fillRateSet and leakRate.
  const float fill = w.fillRateSet, leak = w.leakRate, friction = w.dynFriction;
  const uint8_t valves = w.valveMask;
  w = LoadTimeWheelState();
  ApplyReset(w);
  w.fillRateSet = fill;
  w.leakRate = leak;
  w.dynFriction = friction;
  w.valveMask = valves;
}

void ApplyStart(TWheelState& w) {
  w.simTimeMs = 0;
  ResetMotion(w);
  w.fillRate = 0.0f;
  w.runState = rsRunning;
}

void EnterRunLoop(TWheelState& w) {
  w.stopRequest = false;
  w.nudgeCountdown = 5000;
}

void ModelFrame(TWheelState& w, TFrameReport* report, TStepWatch* watch) {
  if (watch) {
    TStepReport step;
    for (int i = 0; i < STEPS_PER_FRAME; ++i) {
      // A watch is handed a step report even when the caller wants none; step then serves as
      // scratch.
      TStepReport& s = report ? report->step[i] : step;
      PhysicsStep(w, &s);
      watch->AfterStep(w, s);
    }
  } else if (report) {
    for (int i = 0; i < STEPS_PER_FRAME; ++i) PhysicsStep(w, &report->step[i]);
  } else {
    for (int i = 0; i < STEPS_PER_FRAME; ++i) PhysicsStep(w, nullptr);
  }
  if (report) report->steps = STEPS_PER_FRAME;
  RampFillRate(w);
  w.simTimeMs += 10;
}

void ApplyStop(TWheelState& w) {
  w.fillRate = 0.0f;
  w.runState = rsStopping;
}

bool DrainFrame(TWheelState& w) {
  float sum = 0;
  for (TBucket& b : w.buckets) {
    b.water = float((long double)b.water - 0.1L);
    // 0.15 l falls to 0.05 and is cleared; an empty bucket dips to -0.1 and returns to exactly 0,
    // which the sum == 0 test below relies on.
    if ((long double)b.water < 0.1L) b.water = 0;
    sum = float((long double)sum + b.water);
  }
  w.wheelAngle = float(0.01L * w.wheelSpeed + w.wheelAngle);
  // At most one turn per frame, so a wheel left several turns out by hand comes back over several
  // frames.
  if (w.wheelAngle >= TWO_PI)
    w.wheelAngle = float((long double)w.wheelAngle - TWO_PI);
  else if (w.wheelAngle < 0)
    w.wheelAngle = float((long double)w.wheelAngle + TWO_PI);
  if (w.wheelSpeed >= 0) {
    w.wheelSpeed = float((long double)w.wheelSpeed - 0.01L);
    if (w.wheelSpeed < 0) w.wheelSpeed = 0;
  } else {
    w.wheelSpeed = float((long double)w.wheelSpeed + 0.01L);
    if (w.wheelSpeed > 0) w.wheelSpeed = 0;
  }
  w.reservoirLevel = float(200.0L - sum);
  return w.wheelSpeed == 0 && sum == 0;
}

void FinishStop(TWheelState& w) { w.runState = rsStopped; }

void SetBucketWater(TWheelState& w, int k, float water) {
  if (k < 0 || k >= BUCKET_COUNT) return;
  w.buckets[k].water = water;
  float sum = 0;
  for (const TBucket& b : w.buckets) sum = float((long double)sum + b.water);
  w.reservoirLevel = float(200.0L - sum);
}

void TurnStep(TWheelState& w, int8_t direction) {
  w.wheelAngle = float((long double)direction * DEG_TO_RAD + w.wheelAngle);
  // fmodl keeps the sign: 16 turns and one degree anticlockwise becomes about -1 degree.
  if (fabsl(w.wheelAngle) > TURN_WRAP_BOUND) w.wheelAngle = float(fmodl(w.wheelAngle, TWO_PI));
}
