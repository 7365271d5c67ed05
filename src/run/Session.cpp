#include "run/Session.h"

#include <limits>

#include "run/FrameTimer.h"

void TSession::Tick(double nowUs) {
  if (Replaying())
    replay->Tick(nowUs);
  else
    run.Tick(nowUs);
}

double TSession::DueAt() { return Replaying() ? replay->DueAt() : run.DueAt(); }

void TSession::Pace() {
  // Long enough to cost nothing at rest, short enough for a look at what the event queue
  // does not carry (a signal's flag) now and then.
  constexpr int64_t kIdleWaitUs = 500000;
  const double due = DueAt();
  TFrameTimer* timer = run.Window().Timer();
  if (due == std::numeric_limits<double>::infinity()) {
    if (timer) timer->WaitForInput(kIdleWaitUs);
    return;
  }
  if (!timer)
    Tick(std::numeric_limits<double>::infinity());
  else if (timer->WaitUntil(due))
    Tick(timer->NowUs());
}
