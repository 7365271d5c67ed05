// The interval timer: a microsecond clock and the frame pacing wait.
#pragma once

#include <cstdint>

#include "platform/Controls.h"

class TFrameTimer : public TComponent {
 public:
  // Takes the counter's rate from its clock; reads the clock once.
  explicit TFrameTimer(TComponent* owner);
  ~TFrameTimer() override;

  double ticksPerMicrosecond = 0;  // counter ticks per microsecond, the clock's own rate
  int64_t startStamp = 0;          // counter at the last MarkStart
  int64_t stopStamp = 0;           // counter at the last MarkStop

  uint64_t ReadStamp();
  void MarkStart();
  void MarkStop();
  double ElapsedMicroseconds();
  double StampsToMicroseconds(int64_t difference);

  // Dispatches window events until more than boundMicroseconds have passed since the
  // last MarkStart (always dispatching at least once), sleeping in the backend's event
  // wait in between; only the last few tens of microseconds are spent reading the clock,
  // and a clock that stands still is waited on for at least a microsecond at a time.
  void WaitFrame(uint32_t boundMicroseconds);

 private:
  // Reads the clock until more than bound has passed; false if the clock stood still.
  bool RunOutOnTheClock(double bound);
  double lateUs_ = 0;  // how late a wait that runs out usually returns, with its dispatch
};
