// Motion mode and cycle detection: after every physics step, tells a pendulum swing from a
// rotation and measures the real time of the last half swing or full turn.
//
// The model has no window: the counter and the two texts it writes come through
// motionHooks, which the window installs. Empty hooks are skipped (a missing stamp source
// reads 0).
#pragma once

#include <cstdint>
#include <functional>
#include <string>

enum TMotionState : uint8_t { msIdle = 0, msTurningCW = 1, msTurningCCW = 2, msSwingCW = 3, msSwingCCW = 4 };

struct TMotionHooks {
  std::function<uint64_t()> readStamp;                        // the window timer's counter
  std::function<double(int64_t)> stampsToMicroseconds;        // its calibrated conversion
  std::function<bool()> slowDown;                             // slow toggle pressed
  std::function<void(double seconds)> showCycleSeconds;       // cycletext, "##0.###"
  std::function<void(const std::string&)> setCycleText;      // cycletext, as given (emptying)
  std::function<void(const std::string&)> setModeText;       // modustext
};
extern TMotionHooks motionHooks;

// Clears the detector (the start command; resume does not).
void ResetMotion();
// Feeds the detector with the wheel's new angle and speed; the end of every physics step.
void MotionUpdate();
// Shows a counter difference as seconds, halved in slow mode.
void ShowCycleTime(int64_t difference);
// The seconds ShowCycleTime shows for a difference.
double CycleSeconds(int64_t difference);

// The steps of MotionUpdate.
void BeginMotionTracking();
uint8_t CurrentMotionFlags();
void HandleReversal(uint8_t direction);
void HandleReferencePass(uint8_t direction);
