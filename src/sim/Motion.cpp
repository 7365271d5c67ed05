/*
 * Tells swinging from rotating by comparing each step's flags with the stored ones, and times the
 * last half swing or turn. A changed direction bit leads to HandleReversal, a cleared bit 1 to
 * HandleReferencePass. Both restart the span at refTimeMs, but of the two only a reversal moves
 * refAngle.
 */
#include "sim/Motion.h"

#include <cmath>
#include <numbers>

void ResetMotion(TWheelState& w) {
  w.motionState = msIdle;
  w.motionFlags = 0;
  w.motionTimeMs = 0;
}

void MotionUpdate(TWheelState& w, TModelHooks& hooks) {
  // Simulated time, so a pause, slow mode or a late frame does not lengthen a swing.
  w.motionTimeMs += 1;
  if (std::fabs(w.wheelSpeed) < MOTION_SPEED_FLOOR) return;
  if (w.motionState == msIdle) {
    BeginMotionTracking(w);
    return;
  }
  const uint8_t f = CurrentMotionFlags(w);
  if ((f & 1) != (w.motionFlags & 1)) {
    HandleReversal(w, hooks, f & 1);
    // Bit 1 was worked out against the old refAngle. Reversing at 2.0 after a swing from 1.0 sets
    // it; if kept, it would clear on the next step and count as a full turn.
    w.motionFlags = f & ~2u;
  } else {
    if ((w.motionFlags & 2) && !(f & 2)) HandleReferencePass(w, hooks, f & 1);
    w.motionFlags = f;
  }
}

void BeginMotionTracking(TWheelState& w) {
  w.refAngle = w.wheelAngle;
  w.refTimeMs = w.motionTimeMs;
  if (w.wheelSpeed > 0) {
    w.motionState = msTurningCW;
    w.motionFlags = 0;
  } else {
    w.motionState = msTurningCCW;
    w.motionFlags = 1;
  }
}

// Bit 0 means not turning clockwise; bit 1 means refAngle lies ahead by the shorter way round, and
// it clears once the wheel gets there.
uint8_t CurrentMotionFlags(const TWheelState& w) {
  uint8_t f = w.wheelSpeed <= 0 ? 1 : 0;
  float d = float((long double)w.refAngle - w.wheelAngle);
  // Wraps to within half a turn: refAngle 0.1 and angle 6.2 give -6.1, then about 0.18, which is
  // ahead when turning clockwise.
  if (d >= std::numbers::pi_v<long double>) d = float((long double)d - TWO_PI);
  if (d < -std::numbers::pi_v<long double>) d = float((long double)d + TWO_PI);
  if ((w.wheelSpeed > 0 && d > 0) || (w.wheelSpeed < 0 && d < 0)) f |= 2;
  return f;
}

void HandleReversal(TWheelState& w, TModelHooks& hooks, uint8_t direction) {
  w.refAngle = w.wheelAngle;
  const uint64_t now = w.motionTimeMs;
  if ((direction == 1 && w.motionState == msSwingCW) || (direction == 0 && w.motionState == msSwingCCW)) {
    ShowCycleTime(now - w.refTimeMs, hooks);
  } else {
    // The span began at the start of tracking or at a full turn, not at a reversal, so it is no
    // half swing.
    hooks.SetCycleText("");
  }
  hooks.SetModeText("pendulum");
  w.refTimeMs = now;
  w.motionState = direction == 0 ? msSwingCW : msSwingCCW;
}

void HandleReferencePass(TWheelState& w, TModelHooks& hooks, uint8_t direction) {
  const bool clockwiseKind = w.motionState == msTurningCW || w.motionState == msSwingCW;
  const bool anticlockwiseKind = w.motionState == msTurningCCW || w.motionState == msSwingCCW;
  if (!((clockwiseKind && direction == 0) || (anticlockwiseKind && direction == 1))) return;
  const uint64_t now = w.motionTimeMs;
  ShowCycleTime(now - w.refTimeMs, hooks);
  w.refTimeMs = now;
  w.motionState = direction == 0 ? msTurningCW : msTurningCCW;
  hooks.SetModeText("rotation");
}

double CycleSeconds(uint64_t milliseconds) { return double((long double)milliseconds * 1e-3L); }

void ShowCycleTime(uint64_t milliseconds, TModelHooks& hooks) { hooks.ShowCycleSeconds(CycleSeconds(milliseconds)); }
