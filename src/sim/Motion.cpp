#include "sim/Motion.h"

#include "sim/WheelState.h"

TMotionHooks motionHooks;

namespace {

constexpr long double kPi = 3.14159265358979324L;

uint64_t ReadStamp() { return motionHooks.readStamp ? motionHooks.readStamp() : 0; }

void SetMode(const char* text) {
  if (motionHooks.setModeText) motionHooks.setModeText(text);
}

}  // namespace

void ResetMotion() {
  wheel.motionState = msIdle;
  wheel.motionFlags = 0;
}

void MotionUpdate() {
  if (wheel.wheelSpeed == 0) return;
  if (wheel.motionState == msIdle) {
    BeginMotionTracking();
    return;
  }
  const uint8_t f = CurrentMotionFlags();
  if ((f & 1) != (wheel.motionFlags & 1)) {
    HandleReversal(f & 1);
    wheel.motionFlags = f & ~2u;
  } else {
    if ((wheel.motionFlags & 2) && !(f & 2)) HandleReferencePass(f & 1);
    wheel.motionFlags = f;
  }
}

void BeginMotionTracking() {
  wheel.refAngle = wheel.wheelAngle;
  wheel.refStamp = ReadStamp();
  if (wheel.wheelSpeed > 0) {
    wheel.motionState = msTurningCW;
    wheel.motionFlags = 0;
  } else {
    wheel.motionState = msTurningCCW;
    wheel.motionFlags = 1;
  }
}

uint8_t CurrentMotionFlags() {
  uint8_t f = wheel.wheelSpeed <= 0 ? 1 : 0;
  float d = float((long double)wheel.refAngle - wheel.wheelAngle);
  if (d >= kPi) d = float((long double)d - TWO_PI);
  if (d < -kPi) d = float((long double)d + TWO_PI);
  if ((wheel.wheelSpeed > 0 && d > 0) || (wheel.wheelSpeed < 0 && d < 0)) f |= 2;
  return f;
}

void HandleReversal(uint8_t direction) {
  wheel.refAngle = wheel.wheelAngle;
  const uint64_t now = ReadStamp();
  if ((direction == 1 && wheel.motionState == msSwingCW) || (direction == 0 && wheel.motionState == msSwingCCW)) {
    ShowCycleTime(int64_t(now - wheel.refStamp));
  } else if (motionHooks.setCycleText) {
    motionHooks.setCycleText("");
  }
  SetMode("pendulum");
  wheel.refStamp = now;
  wheel.motionState = direction == 0 ? msSwingCW : msSwingCCW;
}

void HandleReferencePass(uint8_t direction) {
  const bool clockwiseKind = wheel.motionState == msTurningCW || wheel.motionState == msSwingCW;
  const bool anticlockwiseKind = wheel.motionState == msTurningCCW || wheel.motionState == msSwingCCW;
  if (!((clockwiseKind && direction == 0) || (anticlockwiseKind && direction == 1))) return;
  const uint64_t now = ReadStamp();
  ShowCycleTime(int64_t(now - wheel.refStamp));
  wheel.refStamp = now;
  wheel.motionState = direction == 0 ? msTurningCW : msTurningCCW;
  SetMode("rotation");
}

double CycleSeconds(int64_t difference) {
  double us = motionHooks.stampsToMicroseconds ? motionHooks.stampsToMicroseconds(difference) : 0.0;
  double seconds = double((long double)us * 1e-6L);
  if (motionHooks.slowDown && motionHooks.slowDown()) seconds = seconds * 0.5;
  return seconds;
}

void ShowCycleTime(int64_t difference) {
  const double seconds = CycleSeconds(difference);
  if (motionHooks.showCycleSeconds) motionHooks.showCycleSeconds(seconds);
}
