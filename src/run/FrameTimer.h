// The interval timer: a microsecond clock and the frame pacing wait.
#pragma once

#include <cstdint>

// What the timer reads and sleeps on, handed in by the program around it (the window's
// backend, a test's clock). The defaults are the monotonic clock in nanoseconds and no
// way to sleep, so a headless timer runs its waits out on the clock.
class TFrameClock {
 public:
  virtual ~TFrameClock() = default;
  virtual uint64_t Counter();
  virtual uint64_t CounterPerMicrosecond() { return 1000; }
  virtual bool CanWait() const { return false; }
  // Sleeps until input is waiting (true) or about timeoutUs have passed (false).
  virtual bool WaitForInput(int64_t /*timeoutUs*/) { return false; }
};

class TFrameTimer {
 public:
  // Takes the counter's rate from its clock (null: the default clock); reads it once.
  // The clock is not owned.
  explicit TFrameTimer(TFrameClock* clock = nullptr);
  TFrameTimer(const TFrameTimer&) = delete;
  TFrameTimer& operator=(const TFrameTimer&) = delete;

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
  // Sleeps until input is waiting or timeoutUs have passed; at once without a way to sleep.
  bool WaitForInput(int64_t timeoutUs) { return clock_->CanWait() && clock_->WaitForInput(timeoutUs); }

 private:
  // Reads the clock until it has passed dueUs; false if the clock stood still.
  bool RunOutOnTheClock(double dueUs);
  TFrameClock ownClock_;
  TFrameClock* clock_;
  double lateUs_ = 0;  // how late a wait that runs out usually returns, with its dispatch
};
