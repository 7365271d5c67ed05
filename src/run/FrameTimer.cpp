#include "run/FrameTimer.h"

#include <algorithm>
#include <chrono>

uint64_t TFrameClock::Counter() {
  return static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
          .count());
}

TFrameTimer::TFrameTimer(TFrameClock* clock) : clock_(clock ? clock : &ownClock_) {
  // The counter's rate is known (the monotonic clock's nanoseconds, or what a test's
  // backend says), so nothing is measured against the tick count at start-up.
  ticksPerMicrosecond = static_cast<double>(clock_->CounterPerMicrosecond());
  startStamp = static_cast<int64_t>(ReadStamp());
  stopStamp = startStamp;
}

uint64_t TFrameTimer::ReadStamp() { return clock_->Counter(); }

void TFrameTimer::MarkStart() { startStamp = static_cast<int64_t>(ReadStamp()); }

void TFrameTimer::MarkStop() { stopStamp = static_cast<int64_t>(ReadStamp()); }

double TFrameTimer::StampsToMicroseconds(int64_t difference) {
  return static_cast<double>(static_cast<long double>(difference) / ticksPerMicrosecond);
}

double TFrameTimer::ElapsedMicroseconds() {
  // Wrapping subtraction, read as signed: no overflow trap whatever the stamps hold.
  return StampsToMicroseconds(
      static_cast<int64_t>(static_cast<uint64_t>(stopStamp) - static_cast<uint64_t>(startStamp)));
}

double TFrameTimer::StampUs(int64_t stamp) const {
  return static_cast<double>(static_cast<long double>(static_cast<uint64_t>(stamp)) / ticksPerMicrosecond);
}

double TFrameTimer::NowUs() { return StampUs(static_cast<int64_t>(ReadStamp())); }

bool TFrameTimer::RunOutOnTheClock(double dueUs) {
  uint64_t last = ReadStamp();
  for (int still = 0; still < 100;) {
    const uint64_t stamp = ReadStamp();
    stopStamp = static_cast<int64_t>(stamp);
    if (StampUs(stopStamp) > dueUs) return true;
    if (stamp == last) {
      ++still;
    } else {
      still = 0;
      last = stamp;
    }
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
  }
  return false;  // a clock that moves only when waited on
}

bool TFrameTimer::WaitUntil(double dueUs) {
  // Sleep in the backend's event wait, so no processor spins through the frame; input
  // wakes the wait early and goes back to the caller. A wait ends a little after the time
  // asked for (the kernel's wake-up), which slept in full would make every frame that much
  // long and the simulated clock slow: the wait asks for that much less, learnt as a
  // running average of the lateness of waits that ran out, and the last stretch, some tens
  // of microseconds, is spent reading the clock.
  constexpr double kLateAtMostUs = 300.0;
  for (;;) {
    MarkStop();
    const double now = StampUs(stopStamp);
    if (now > dueUs) return true;
    const double left = dueUs - now;
    if (clock_->CanWait() && left > lateUs_ + 1.0) {
      const double wakeAt = dueUs - lateUs_;
      const bool input = clock_->WaitForInput(static_cast<int64_t>(wakeAt - now));
      const double woke = NowUs();
      if (woke >= wakeAt) lateUs_ = std::min(kLateAtMostUs, 0.875 * lateUs_ + 0.125 * (woke - wakeAt));
      if (input) return false;
      continue;
    }
    if (RunOutOnTheClock(dueUs)) return true;
    // The clock stood still: it may move only while waited on, so ask for some time even
    // when the clock sits exactly on the due time.
    if (clock_->CanWait() && clock_->WaitForInput(std::max<int64_t>(1, static_cast<int64_t>(left)))) return false;
  }
}
