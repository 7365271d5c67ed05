#include "run/FrameTimer.h"

#include <algorithm>

#include "platform/Forms.h"
#include "platform/SysUtils.h"

TFrameTimer::TFrameTimer(TComponent* owner) : TComponent(owner) {
  // The counter's rate is known (the monotonic clock's nanoseconds, or what a test's
  // backend says), so nothing is measured against the tick count at start-up.
  ticksPerMicrosecond = static_cast<double>(CounterRate());
  startStamp = static_cast<int64_t>(ReadStamp());
  stopStamp = startStamp;
}

TFrameTimer::~TFrameTimer() = default;

uint64_t TFrameTimer::ReadStamp() { return ReadCounter(); }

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

bool TFrameTimer::RunOutOnTheClock(double bound) {
  uint64_t last = static_cast<uint64_t>(stopStamp);
  for (int still = 0; still < 100;) {
    MarkStop();
    if (ElapsedMicroseconds() > bound) return true;
    if (static_cast<uint64_t>(stopStamp) == last) {
      ++still;
    } else {
      still = 0;
      last = static_cast<uint64_t>(stopStamp);
    }
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
  }
  return false;  // a clock that moves only when waited on
}

void TFrameTimer::WaitFrame(uint32_t boundMicroseconds) {
  // Sleep in the backend's event wait, so no processor spins through the frame; input
  // wakes the wait early and is dispatched at once. A wait ends a little after the time
  // asked for (the kernel's wake-up), which slept in full would make every frame that much
  // long and the simulated clock slow: the wait asks for that much less, learnt as a
  // running average of the lateness of waits that ran out, and the last stretch, some tens
  // of microseconds, is spent reading the clock. A wait that ran out brought nothing to
  // dispatch.
  constexpr double kLateAtMostUs = 300.0;
  const double bound = boundMicroseconds;
  double wakeAt = -1;  // the elapsed time the last wait was to end at
  bool dispatch = true;
  for (;;) {
    if (dispatch && Application) Application->ProcessMessages();
    dispatch = true;
    MarkStop();
    // Re-read after every dispatch: a nested frame loop moves startStamp.
    const double elapsed = ElapsedMicroseconds();
    if (wakeAt >= 0 && elapsed >= wakeAt)  // ran out, not woken by input
      lateUs_ = std::min(kLateAtMostUs, 0.875 * lateUs_ + 0.125 * (elapsed - wakeAt));
    wakeAt = -1;
    if (elapsed > bound) return;
    const double left = bound - elapsed;
    if (Application && left > lateUs_ + 1.0) {
      wakeAt = bound - lateUs_;
      dispatch = Application->WaitForEvent(static_cast<int64_t>(wakeAt - elapsed));
      continue;
    }
    if (RunOutOnTheClock(bound)) return;
    // The clock stood still: it may move only while waited on, so ask for some time even
    // when the elapsed time sits exactly on the bound.
    if (Application) Application->WaitForEvent(std::max<int64_t>(1, static_cast<int64_t>(left)));
  }
}
