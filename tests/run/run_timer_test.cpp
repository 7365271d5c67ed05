// The interval timer against the headless backend's clock: its rate, stamp arithmetic
// and the frame pacing wait.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

#include "platform/Forms.h"
#include "platform/HeadlessBackend.h"
#include "run/FrameTimer.h"
#include "ui/ApplicationClock.h"

namespace {
class TimerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto b = std::make_unique<THeadlessBackend>();
    backend = b.get();
    backend->advancePerRead = 1;  // so the pacing wait's clock loops end
    app = std::make_unique<TApplication>();
    app->Initialize(std::move(b));
  }
  void TearDown() override { app.reset(); }

  // A timer with an exact rate of 1000 stamps per microsecond, started now.
  std::unique_ptr<TFrameTimer> PacingTimer() {
    auto t = std::make_unique<TFrameTimer>(&clock);
    t->ticksPerMicrosecond = 1000.0;
    backend->waitedMicroseconds = 0;
    t->MarkStart();
    return t;
  }

  std::unique_ptr<TApplication> app;
  THeadlessBackend* backend = nullptr;
  TApplicationClock clock;
};

// A frame's wait as the application's loop makes it: what is waiting is dispatched first,
// then the wait sleeps until the frame is over, dispatching whatever wakes it.
void WaitFrame(TFrameTimer& t, uint32_t bound) {
  if (Application) Application->ProcessMessages();
  while (!t.WaitUntil(t.StartUs() + bound))
    if (Application) Application->ProcessMessages();
}

TBackendEvent Move() {
  TBackendEvent e;
  e.kind = TBackendEvent::MouseMove;
  return e;
}
}  // namespace

TEST_F(TimerTest, TakesTheRateOfItsClockWithoutWaiting) {
  // Each clock read moves the clock: a wait for the tick count at start-up would show as
  // many reads' worth of time gone, and a measured rate as anything but the exact rate.
  struct Case {
    int64_t advancePerRead;
    uint64_t counterPerMicrosecond;
    uint32_t tickBase;
  };
  const Case cases[] = {
      {16000, 1000, 0},           // coarse steps
      {1000, 3, 0},               // another counter rate
      {7000, 2400, 0xFFFFFF00u},  // a tick count about to wrap
  };
  for (const Case& c : cases) {
    backend->advancePerRead = c.advancePerRead;
    backend->counterPerMicrosecond = c.counterPerMicrosecond;
    backend->tickBase = c.tickBase;
    const int64_t before = backend->Now();
    TFrameTimer timer(&clock);
    EXPECT_EQ(timer.ticksPerMicrosecond, static_cast<double>(c.counterPerMicrosecond))
        << c.advancePerRead << " per read, base " << c.tickBase;
    EXPECT_LE(backend->Now() - before, c.advancePerRead) << "at most one clock read";
    EXPECT_EQ(timer.startStamp, timer.stopStamp);
    EXPECT_EQ(timer.startStamp, before * int64_t(c.counterPerMicrosecond));
  }
}

TEST_F(TimerTest, StampDifferencesAreSignedAndScaled) {
  TFrameTimer timer(&clock);
  timer.ticksPerMicrosecond = 2.5;
  EXPECT_EQ(timer.StampsToMicroseconds(5000), 2000.0);
  EXPECT_EQ(timer.StampsToMicroseconds(-5000), -2000.0);
  EXPECT_EQ(timer.StampsToMicroseconds(0), 0.0);
  timer.startStamp = 10000;
  timer.stopStamp = 2500;
  EXPECT_EQ(timer.ElapsedMicroseconds(), -3000.0);
  timer.startStamp = INT64_MAX;
  timer.stopStamp = INT64_MIN;  // wraps to +1 as a signed 64-bit difference
  EXPECT_EQ(timer.ElapsedMicroseconds(), 1 / 2.5);
}

TEST_F(TimerTest, MarksReadTheCounter) {
  TFrameTimer timer(&clock);
  backend->advancePerRead = 0;
  backend->Advance(1234);
  const uint64_t now = uint64_t(backend->Now()) * backend->counterPerMicrosecond;
  EXPECT_EQ(timer.ReadStamp(), now);
  timer.MarkStart();
  backend->Advance(10);
  timer.MarkStop();
  EXPECT_EQ(timer.startStamp, int64_t(now));
  EXPECT_EQ(timer.stopStamp, int64_t(now + 10 * backend->counterPerMicrosecond));
}

TEST_F(TimerTest, AFrameNeedsMoreThanTheBoundExactlyIsNotEnough) {
  auto timer = PacingTimer();
  WaitFrame(*timer, 10000);
  // The clock moves 1 us per read, so the wait saw exactly 10000 and went on (the dispatch
  // before it reads the clock once too).
  EXPECT_EQ(timer->ElapsedMicroseconds(), 10002.0);
}

TEST_F(TimerTest, AFrameSleepsInsteadOfSpinning) {
  auto timer = PacingTimer();
  WaitFrame(*timer, 10000);
  EXPECT_GE(backend->waitedMicroseconds, 8000);
  EXPECT_LT(backend->waitedMicroseconds, 10000);  // wakes before the deadline
}

TEST_F(TimerTest, OverrunFrameStillDispatchesOnce) {
  auto timer = PacingTimer();
  backend->Advance(25000);  // the frame's work took 25 ms
  backend->Push(Move());
  backend->Push(Move());
  WaitFrame(*timer, 10000);
  EXPECT_EQ(backend->Pending(), 0u);
  EXPECT_EQ(backend->waitedMicroseconds, 0);
  EXPECT_GT(timer->ElapsedMicroseconds(), 25000.0);
  EXPECT_LT(timer->ElapsedMicroseconds(), 25010.0);
}

TEST_F(TimerTest, EventsArrivingDuringTheWaitAreDispatchedAndTheFrameEndsOnTime) {
  auto timer = PacingTimer();
  const int64_t start = backend->Now();
  backend->Push(Move(), start + 3000);
  backend->Push(Move(), start + 9500);  // inside the last millisecond
  WaitFrame(*timer, 10000);
  EXPECT_EQ(backend->Pending(), 0u);
  EXPECT_GT(timer->ElapsedMicroseconds(), 10000.0);
  EXPECT_LT(timer->ElapsedMicroseconds(), 10010.0);
}

// Input ends the wait without being dispatched: the loop that waits dispatches it, never
// the wait itself, so no handler ever runs inside another.
TEST_F(TimerTest, InputEndsTheWaitUndispatched) {
  auto timer = PacingTimer();
  const int64_t start = backend->Now();
  backend->Push(Move(), start + 3000);
  EXPECT_FALSE(timer->WaitUntil(timer->StartUs() + 10000));
  EXPECT_EQ(backend->Pending(), 1u);
  EXPECT_GE(backend->Now(), start + 3000);
  EXPECT_LT(backend->Now(), start + 3100);
  EXPECT_EQ(app->DeepestDispatch(), 0);
  app->ProcessMessages();
  EXPECT_TRUE(timer->WaitUntil(timer->StartUs() + 10000));
  EXPECT_GT(timer->ElapsedMicroseconds(), 10000.0);
  EXPECT_LT(timer->ElapsedMicroseconds(), 10010.0);
}

// Every wait returns 80 us after the time asked for, as a kernel's wake-up may: the
// first frame runs long by that much, later ones learn it, wake early and end right
// after their bound, so a run of frames keeps its pace.
TEST_F(TimerTest, WaitsThatEndLateAreLearntSoFramesKeepTheirPace) {
  auto timer = PacingTimer();
  backend->onWait = [this] { backend->Advance(80); };
  WaitFrame(*timer, 10000);
  EXPECT_GT(timer->ElapsedMicroseconds(), 10060.0);
  for (int i = 0; i < 40; ++i) {
    timer->MarkStart();
    WaitFrame(*timer, 10000);
  }
  EXPECT_GT(timer->ElapsedMicroseconds(), 10000.0);
  EXPECT_LT(timer->ElapsedMicroseconds(), 10015.0);
  // Still asleep for nearly all of the frame.
  EXPECT_GT(backend->waitedMicroseconds, 41 * 9800);
}

// A clock that moves only while waited on, read exactly on the bound: the wait must ask for
// at least a microsecond, or it asks for nothing for ever.
TEST_F(TimerTest, AWaitOnTheBoundItselfAsksForAtLeastAMicrosecond) {
  struct Case {
    int64_t elapsedUs;  // already gone when the wait begins
    uint32_t bound;
  } cases[] = {{10000, 10000}, {9999, 10000}, {20000, 20000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.elapsedUs);
    auto timer = PacingTimer();
    backend->advancePerRead = 0;
    backend->Advance(c.elapsedUs);
    int waits = 0;
    // Moves the clock itself after a thousand empty waits, so a spinning wait fails here.
    backend->onWait = [&] {
      if (++waits > 1000) backend->Advance(1);
    };
    WaitFrame(*timer, c.bound);
    EXPECT_LE(waits, 3);
    EXPECT_EQ(timer->ElapsedMicroseconds(), double(c.bound) + 1);
    backend->onWait = nullptr;
    backend->advancePerRead = 1;
  }
}

TEST_F(TimerTest, SlowModeBound) {
  auto timer = PacingTimer();
  WaitFrame(*timer, 20000);
  EXPECT_EQ(timer->ElapsedMicroseconds(), 20002.0);
}

TEST(TimerWithoutApplication, PacesOnTheSystemClock) {
  ASSERT_EQ(Application, nullptr);
  TFrameTimer timer(nullptr);
  EXPECT_EQ(timer.ticksPerMicrosecond, 1000.0);  // the monotonic clock's nanoseconds
  timer.MarkStart();
  WaitFrame(timer, 2000);
  EXPECT_GT(timer.ElapsedMicroseconds(), 2000.0);
  EXPECT_LT(timer.ElapsedMicroseconds(), 2000000.0);  // terminates, no spin forever
}
