/*
 * Follows the wheel with a small state machine kept in the wheel record. Each MotionUpdate
 * compares the wheel with a stored reference angle and time, and reports an event when the
 * direction changes or the wheel comes round to the reference. A reversal makes the turning point
 * the new reference.
 */
#include "sim/Motion.h"

#include <cmath>
#include <numbers>

void ResetMotion(TWheelState& w) {
  // refAngle and refTimeMs can keep old values, since BeginMotionTracking sets both before they
  // are read.
  w.motionState = msIdle;
  w.motionFlags = 0;
  w.motionTimeMs = 0;
}

TMotionEvent MotionUpdate(TWheelState& w) {
  // Simulated time, so a pause, slow mode or a late frame does not lengthen a swing.
  w.motionTimeMs += 1;
  // The clock has already advanced and the flags stay as they were, so a reversal through
  // standstill is still found on the first step past the floor.
  if (std::fabs(w.wheelSpeed) < MOTION_SPEED_FLOOR) return {};
  if (w.motionState == msIdle) {
    BeginMotionTracking(w);
    return {};
  }
  const uint8_t f = CurrentMotionFlags(w);
  TMotionEvent e;
  if ((f & 1) != (w.motionFlags & 1)) {
    e = HandleReversal(w, f & 1);
    // Bit 1 was worked out against the old reference angle, which HandleReversal has just
    // replaced.
    w.motionFlags = f & ~2u;
  } else {
    if ((w.motionFlags & 2) && !(f & 2)) e = HandleReferencePass(w, f & 1);
    w.motionFlags = f;
  }
  return e;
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

uint8_t CurrentMotionFlags(const TWheelState& w) {
  uint8_t f = w.wheelSpeed <= 0 ? 1 : 0;
  float d = float((long double)w.refAngle - w.wheelAngle);
  if (d >= std::numbers::pi_v<long double>) d = float((long double)d - TWO_PI);
  if (d < -std::numbers::pi_v<long double>) d = float((long double)d + TWO_PI);
  // Bit 1 means the reference lies ahead by the short way. Turning clockwise from 1.0, it is set
  // past half a turn (at 5.0, d = -4 becomes about 2.28) and clears on reaching 1.0 again, which
  // MotionUpdate takes as a full turn.
  if ((w.wheelSpeed > 0 && d > 0) || (w.wheelSpeed < 0 && d < 0)) f |= 2;
  return f;
}

TMotionEvent HandleReversal(TWheelState& w, uint8_t direction) {
  w.refAngle = w.wheelAngle;
  const uint64_t now = w.motionTimeMs;
  TMotionEvent e{mkReversal, direction, false, 0};
  // Only a swing that began at the last reversal is a whole half swing.
  if ((direction == 1 && w.motionState == msSwingCW) || (direction == 0 && w.motionState == msSwingCCW)) {
    e.timed = true;
    e.cycleMs = now - w.refTimeMs;
  }
  w.refTimeMs = now;
  w.motionState = direction == 0 ? msSwingCW : msSwingCCW;
  return e;
}

TMotionEvent HandleReferencePass(TWheelState& w, uint8_t direction) {
  const bool clockwiseKind = w.motionState == msTurningCW || w.motionState == msSwingCW;
  const bool anticlockwiseKind = w.motionState == msTurningCCW || w.motionState == msSwingCCW;
  if (!((clockwiseKind && direction == 0) || (anticlockwiseKind && direction == 1))) return {};
  const uint64_t now = w.motionTimeMs;
  const TMotionEvent e{mkTurn, direction, true, now - w.refTimeMs};
  // refAngle stays, so the next turn is timed between passes of the same angle.
  w.refTimeMs = now;
  w.motionState = direction == 0 ? msTurningCW : msTurningCCW;
  return e;
}

double CycleSeconds(uint64_t milliseconds) { return double((long double)milliseconds * 1e-3L); }
