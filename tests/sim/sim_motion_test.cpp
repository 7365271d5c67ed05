// The motion detector, fed directly with angles and speeds at times on its own clock (one
// millisecond per step it is fed) that the test sets.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sim/Frame.h"
#include "sim/Motion.h"
#include "sim/Rates.h"
#include "sim/WheelState.h"

namespace {

// The fixture collects what the detector reports.
class Motion : public ::testing::Test {
 protected:
  void SetUp() override { wheel = LoadTimeWheelState(); }

  // The result of the physics step that ends at atMs on the detector's clock.
  void Step(float angle, float speed, uint64_t atMs) {
    wheel.wheelAngle = angle;
    wheel.wheelSpeed = speed;
    wheel.motionTimeMs = atMs - 1;
    Take(MotionUpdate(wheel));
    EXPECT_EQ(wheel.motionTimeMs, atMs);
  }
  void Take(const TMotionEvent& e) {
    if (e.kind == mkNone) return;
    events.push_back(e);
    if (e.timed) cycles.push_back(CycleSeconds(e.cycleMs));
  }
  // The kind of the latest event, mkNone before the first.
  TMotionKind Latest() const { return events.empty() ? mkNone : events.back().kind; }

  TWheelState wheel{};
  std::vector<TMotionEvent> events;
  std::vector<double> cycles;
};

TEST_F(Motion, ZeroSpeedStepsAreSkipped) {
  Step(1.0f, 0.0f, 10);
  EXPECT_EQ(wheel.motionState, msIdle);
  Step(1.0f, 0.5f, 20);
  EXPECT_EQ(wheel.motionState, msTurningCW);
  EXPECT_EQ(wheel.refTimeMs, 20u);
  // Touching zero on the way through a reversal changes nothing.
  Step(1.1f, 0.0f, 30);
  EXPECT_EQ(wheel.motionState, msTurningCW);
  EXPECT_EQ(wheel.motionFlags, 0);
  EXPECT_TRUE(events.empty());
}

TEST_F(Motion, TrackingBeginsWithTheFirstMovingStep) {
  struct Case {
    float speed;
    uint8_t state, flags;
  } cases[] = {{0.25f, msTurningCW, 0}, {-0.25f, msTurningCCW, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.speed);
    ResetMotion(wheel);
    Step(2.0f, c.speed, 1234);
    EXPECT_EQ(wheel.motionState, c.state);
    EXPECT_EQ(wheel.motionFlags, c.flags);
    EXPECT_EQ(wheel.refAngle, 2.0f);
    EXPECT_EQ(wheel.refTimeMs, 1234u);
    EXPECT_TRUE(events.empty());
  }
}

TEST_F(Motion, FirstReversalIsUntimedAndTheSecondTimesTheHalfSwing) {
  Step(0.10f, 0.5f, 1);
  Step(0.20f, 0.4f, 2);
  Step(0.25f, -0.1f, 1500);  // reversal to anticlockwise
  EXPECT_EQ(wheel.motionState, msSwingCCW);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].kind, mkReversal);
  EXPECT_EQ(events[0].direction, 1);
  EXPECT_FALSE(events[0].timed);
  EXPECT_EQ(ModeOf(events[0].kind), mmPendulum);
  EXPECT_EQ(wheel.refAngle, 0.25f);
  EXPECT_EQ(wheel.motionFlags, 1);  // the reference bit is cleared at a reversal
  Step(0.0f, -0.3f, 2000);
  Step(-0.1f, 0.2f, 4000);  // reversal back to clockwise, 2.5 s after the first
  EXPECT_EQ(wheel.motionState, msSwingCW);
  ASSERT_EQ(cycles.size(), 1u);
  EXPECT_DOUBLE_EQ(cycles[0], 2.5);
  EXPECT_EQ(events.back().cycleMs, 2500u);
  EXPECT_EQ(events.back().direction, 0);
  Step(0.1f, -0.2f, 5000);  // and again, 1 s later
  EXPECT_EQ(wheel.motionState, msSwingCCW);
  ASSERT_EQ(cycles.size(), 2u);
  EXPECT_DOUBLE_EQ(cycles[1], 1.0);
}

TEST_F(Motion, SteadyRotationShowsRotationAfterEachFullTurn) {
  // Clockwise in steps of 0.5 rad from 1.0, wrapping like the physics step does.
  float angle = 1.0f;
  uint64_t t = 0;
  Step(angle, 3.0f, t);
  std::vector<uint64_t> passes;
  TMotionKind kindBefore = mkNone;
  for (int i = 1; i <= 40; ++i) {
    angle = float((long double)angle + 0.5L);
    if (angle > TWO_PI) angle = float((long double)angle - TWO_PI);
    t += 100;
    const size_t before = cycles.size();
    Step(angle, 3.0f, t);
    if (cycles.size() != before) passes.push_back(t);
    if (i == 12) kindBefore = Latest();
  }
  EXPECT_EQ(kindBefore, mkNone);  // no full turn yet after 6 rad
  EXPECT_EQ(Latest(), mkTurn);
  EXPECT_EQ(ModeOf(Latest()), mmRotation);
  for (const TMotionEvent& e : events) EXPECT_TRUE(e.timed);
  EXPECT_EQ(wheel.motionState, msTurningCW);
  EXPECT_EQ(wheel.refAngle, 1.0f);  // a pass keeps the reference
  // 2 pi / 0.5 = 12.57 steps per turn: passes at steps 13, 26, 38.
  EXPECT_EQ(passes, (std::vector<uint64_t>{1300, 2600, 3800}));
  ASSERT_EQ(cycles.size(), 3u);
  EXPECT_DOUBLE_EQ(cycles[0], 1.3);
  EXPECT_DOUBLE_EQ(cycles[1], 1.3);
  EXPECT_DOUBLE_EQ(cycles[2], 1.2);
}

TEST_F(Motion, AnticlockwiseRotationAfterASwingCountsFromTheReversal) {
  Step(3.0f, 0.5f, 1);
  Step(3.1f, -0.5f, 1001);  // reversal: reference 3.1, state swing anticlockwise
  ASSERT_EQ(wheel.motionState, msSwingCCW);
  float angle = 3.1f;
  uint64_t t = 1001;
  for (int i = 0; i < 14; ++i) {
    angle = float((long double)angle - 0.5L);
    if (angle < 0) angle = float((long double)angle + TWO_PI);
    t += 250;
    Step(angle, -0.5f, t);
  }
  EXPECT_EQ(Latest(), mkTurn);
  EXPECT_EQ(events.back().direction, 1);
  EXPECT_EQ(wheel.motionState, msTurningCCW);
  ASSERT_EQ(cycles.size(), 1u);
  EXPECT_DOUBLE_EQ(cycles[0], 13 * 0.25);
}

TEST_F(Motion, ReferencePassInTheWrongDirectionIsIgnored) {
  wheel.motionState = msTurningCCW;
  wheel.refTimeMs = 5;
  const TMotionEvent e = HandleReferencePass(wheel, 0);
  EXPECT_EQ(wheel.motionState, msTurningCCW);
  EXPECT_EQ(wheel.refTimeMs, 5u);
  EXPECT_EQ(e.kind, mkNone);
  EXPECT_FALSE(e.timed);
}

TEST_F(Motion, FlagsTellDirectionAndWhetherTheReferenceIsAhead) {
  struct Case {
    float ref, angle, speed;
    uint8_t flags;
  } cases[] = {
      {1.0f, 0.5f, 1.0f, 2},    // clockwise, reference just ahead
      {1.0f, 1.5f, 1.0f, 0},    // clockwise, just passed
      {1.0f, 1.5f, -1.0f, 3},   // anticlockwise, reference just ahead
      {1.0f, 0.5f, -1.0f, 1},   // anticlockwise, reference behind
      {0.2f, 6.0f, 1.0f, 2},    // clockwise across the wrap: 0.48 rad ahead
      {6.0f, 0.2f, -1.0f, 3},   // anticlockwise across the wrap
      {1.0f, 1.0f, 1.0f, 0},    // at the reference: not ahead
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.ref << " " << c.angle << " " << c.speed);
    wheel.refAngle = c.ref;
    wheel.wheelAngle = c.angle;
    wheel.wheelSpeed = c.speed;
    EXPECT_EQ(CurrentMotionFlags(wheel), c.flags);
  }
}

TEST_F(Motion, CycleSecondsAreTheDetectorsMilliseconds) {
  struct Case {
    uint64_t ms;
    double seconds;
  } cases[] = {{2500, 2.5}, {1, 0.001}, {0, 0.0}, {32757, 32.757}};
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(CycleSeconds(c.ms), c.seconds) << c.ms;
}

TEST_F(Motion, EveryStepIsOneMillisecondOnTheClockMovingOrNot) {
  for (float speed : {0.0f, 1e-5f, -0.5f, 0.5f, 0.0f}) {
    wheel.wheelSpeed = speed;
    Take(MotionUpdate(wheel));
  }
  EXPECT_EQ(wheel.motionTimeMs, 5u);
}

TEST_F(Motion, ResetClearsStateFlagsAndClockOnly) {
  wheel.motionState = msSwingCW;
  wheel.motionFlags = 3;
  wheel.refAngle = 2.0f;
  wheel.motionTimeMs = 900;
  wheel.refTimeMs = 77;
  ResetMotion(wheel);
  EXPECT_EQ(wheel.motionState, msIdle);
  EXPECT_EQ(wheel.motionFlags, 0);
  EXPECT_EQ(wheel.motionTimeMs, 0u);
  EXPECT_EQ(wheel.refAngle, 2.0f);
  // Tracking takes a fresh reference before any span is measured.
  EXPECT_EQ(wheel.refTimeMs, 77u);
}

TEST_F(Motion, SpeedsBelowTheFloorAreNoMotion) {
  // A stalled wheel's speed trembles around zero: no tracking, no reversal, no text.
  for (int i = 0; i < 40; ++i) Step(1.0f, (i % 2 ? 1 : -1) * 1e-5f * float(1 + i % 7), uint64_t(i) * 1000);
  EXPECT_EQ(wheel.motionState, msIdle);
  Step(1.0f, 0.5f, 50000);
  ASSERT_EQ(wheel.motionState, msTurningCW);
  // Creeping through zero on the way back: only the first step past the floor reverses.
  Step(1.0f, 0.0009f, 60000);
  Step(1.0f, -0.0009f, 61000);
  EXPECT_EQ(wheel.motionState, msTurningCW);
  EXPECT_TRUE(events.empty());
  Step(1.0f, -0.001f, 62000);
  EXPECT_EQ(wheel.motionState, msSwingCCW);
  EXPECT_EQ(Latest(), mkReversal);
}

// The model from the window's start, frame by frame, with the detector's reports collected.
struct Readouts {
  std::vector<TMotionKind> modes;  // every event's kind, in order
  int cyclesShown = 0;
};

Readouts RunFromStart(int fill, int leak, int friction, int frames) {
  TWheelState w = LoadTimeWheelState();
  ApplyReset(w);
  w.fillRateSet = RateFromKnobs(fill, 0);
  w.leakRate = RateFromKnobs(leak, 0);
  w.dynFriction = FrictionFromKnob(friction * 10);
  ApplyStart(w);
  EnterRunLoop(w);
  Readouts r;
  for (int i = 0; i < frames; ++i) {
    TFrameReport report;
    ModelFrame(w, &report);
    for (int k = 0; k < report.steps; ++k) {
      const TMotionEvent& e = report.step[k].motion;
      if (e.kind != mkNone) r.modes.push_back(e.kind);
      if (e.timed) ++r.cyclesShown;
    }
  }
  return r;
}

TEST(MotionFromStart, AWheelThatDoesNotTurnShowsNoMode) {
  struct Case {
    const char* what;
    int fill, leak, friction, frames;
  } cases[] = {
      // The buckets leak as fast as they fill and the wheel rests for the whole minute.
      {"fill 3, leak 3", 3, 3, 1, 60 * 100},
      // The wheel trembles for its first 2.4 s while the top bucket fills, then sets off.
      {"fill 6, leak 1, before it sets off", 6, 1, 1, 240},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Readouts r = RunFromStart(c.fill, c.leak, c.friction, c.frames);
    EXPECT_TRUE(r.modes.empty()) << r.modes.size() << " events, the first of kind " << int(r.modes.front());
    EXPECT_EQ(r.cyclesShown, 0);
  }
}

}  // namespace
