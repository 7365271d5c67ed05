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

  // The clock now, and at the last MarkStart, in microseconds.
  double NowUs();
  double StartUs() const { return StampUs(startStamp); }
  double StampUs(int64_t stamp) const;

  // Sleeps in the backend's event wait until the clock has passed dueUs (true) or input
  // is waiting (false: the caller dispatches it and waits again). It never dispatches;
  // stopStamp is left at its last reading of the clock.
  // Only the last few tens of microseconds are spent reading the clock, and a clock that
  // stands still is waited on for at least a microsecond at a time.
  bool WaitUntil(double dueUs);

 private:
  // Reads the clock until it has passed dueUs; false if the clock stood still.
  bool RunOutOnTheClock(double dueUs);
  double lateUs_ = 0;  // how late a wait that runs out usually returns, with its dispatch
};
