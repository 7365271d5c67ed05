// The frame timer's clock in a program with a window: the backend's counter (a test's
// backend drives it) and its event wait, which input ends early.
#pragma once

#include <cstdint>

#include "platform/Forms.h"
#include "platform/SysUtils.h"
#include "run/FrameTimer.h"

class TApplicationClock : public TFrameClock {
 public:
  uint64_t Counter() override { return ReadCounter(); }
  uint64_t CounterPerMicrosecond() override { return CounterRate(); }
  bool CanWait() const override { return Application != nullptr; }
  bool WaitForInput(int64_t timeoutUs) override { return Application && Application->WaitForEvent(timeoutUs); }
};
