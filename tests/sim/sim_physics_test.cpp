// The wheel state and the 1 ms physics step: constants, load and command states, the
// valve windows, overflow and leak, friction at rest, the stall nudge and the angle wrap.
#include <gtest/gtest.h>
#include <numbers>

#include <cmath>
#include <cstring>
#include <random>
#include <set>
#include <vector>

#include "sim/Frame.h"
#include "sim/Motion.h"
#include "sim/Physics.h"
#include "sim/Rates.h"
#include "sim/WheelState.h"

namespace {
// The record these tests drive.
TWheelState wheel = LoadTimeWheelState();


// The single nearest to the given number of degrees, as radians.
float Degrees(long double d) { return static_cast<float>(d * std::numbers::pi_v<long double> / 180); }

// The result can be 360: an angle just under TWO_PI rounds up and is not folded back to 0. Callers
// that may meet this take % 360 themselves.
int WheelDegrees(float angle) { return static_cast<int>(nearbyintl(static_cast<long double>(angle) * RAD_TO_DEG)); }

// The model under test is the shared wheel above, not a member, so SetUp must rebuild it
// completely. Tests that walk a table of cases call SetUp() again for each case; otherwise water,
// speed and countdown would carry over from the case before.
class PhysicsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    wheel = LoadTimeWheelState();
    // The load-time record has 0 here. A full countdown gives the stall tests a known start and
    // keeps the nudge out of tests that run only a few steps.
    wheel.nudgeCountdown = 5000;
  }
};

// Compares with exactly 0, so even the smallest trace of inflow makes a bucket wet. Indices come
// out in ascending order, and expected lists must be written that way, as in {0, 14}.
std::vector<int> WetBuckets() {
  std::vector<int> wet;
  for (int k = 0; k < BUCKET_COUNT; ++k)
    if (wheel.buckets[k].water != 0.0f) wet.push_back(k);
  return wet;
}
}  // namespace

TEST(WheelConstants, AreTheStatedSingles) {
  uint32_t bits = 0;
  // Compares bit patterns, since a decimal literal in a test could hide a difference in the last
  // place. memcpy reads the float's bytes without breaking the aliasing rules.
  auto Bits = [&](float f) { std::memcpy(&bits, &f, 4); return bits; };
  EXPECT_EQ(Bits(TWO_PI), 0x40C90FDBu);
  EXPECT_EQ(Bits(BUCKET_SPACING), 0x3ED67750u);
  EXPECT_EQ(Bits(RAD_TO_DEG), 0x42652EE1u);
  // One unit in the last place below the single nearest to pi/180 (0x3C8EFA35).
  EXPECT_EQ(Bits(DEG_TO_RAD), 0x3C8EFA34u);
  EXPECT_EQ(BASE_INERTIA, 15.0f);
  EXPECT_EQ(STATIC_FRICTION, 1.0f);
  EXPECT_EQ(BUCKET_COUNT, 15);
}

TEST(WheelState, LoadTimeValues) {
  const TWheelState s = LoadTimeWheelState();
  EXPECT_EQ(s.wheelAngle, 0.0f);
  EXPECT_EQ(s.dynFriction, 1.0f);
  EXPECT_EQ(s.valveMask, 2);
  EXPECT_EQ(s.reservoirLevel, 200.0f);
  EXPECT_EQ(s.runState, rsStopped);
  EXPECT_FALSE(s.stopRequest);
  EXPECT_EQ(s.nudgeCountdown, 0);
  EXPECT_EQ(s.fillRate, 0.0f);
  EXPECT_EQ(s.simTimeMs, 0u);
  for (const TBucket& b : s.buckets) EXPECT_EQ(b.water, 0.0f);
}

// The fields start at values that neither a reset nor a fresh load would give, so a field wrongly
// kept shows as clearly as one wrongly cleared.
TEST_F(PhysicsTest, ResetPutsTheWheelAtOneDegreeAndKeepsWaterValvesFrictionAndInflow) {
  wheel.wheelAngle = 3.0f;
  wheel.wheelSpeed = -2.0f;
  wheel.pumpAngle = 1.0f;
  wheel.fillRate = 4.5f;
  wheel.fillRateSet = 5.0f;
  wheel.leakRate = 2.0f;
  wheel.dynFriction = 0.3f;
  wheel.valveMask = 5;
  wheel.simTimeMs = 1234;
  wheel.runState = rsPaused;
  wheel.buckets[3].water = 7.5f;
  ApplyReset(wheel);
  EXPECT_EQ(wheel.wheelAngle, DEG_TO_RAD);
  EXPECT_EQ(WheelDegrees(wheel.wheelAngle), 1);
  EXPECT_EQ(wheel.wheelSpeed, 0.0f);
  EXPECT_EQ(wheel.pumpAngle, 0.0f);
  EXPECT_EQ(wheel.fillRateSet, 0.0f);
  EXPECT_EQ(wheel.leakRate, 0.0f);
  EXPECT_EQ(wheel.simTimeMs, 0u);
  EXPECT_EQ(wheel.runState, rsStopped);
  // Only the knob's value, fillRateSet, is cleared by a reset. The inflow in effect, fillRate,
  // survives it and is zeroed by ApplyStart, as the next test checks.
  EXPECT_EQ(wheel.fillRate, 4.5f);
  EXPECT_EQ(wheel.dynFriction, 0.3f);
  EXPECT_EQ(wheel.valveMask, 5);
  EXPECT_EQ(wheel.buckets[3].water, 7.5f);
}

TEST_F(PhysicsTest, StartClearsClockInflowAndMotionDetector) {
  wheel.simTimeMs = 990;
  wheel.fillRate = 3.0f;
  wheel.fillRateSet = 3.0f;
  wheel.motionState = 3;
  wheel.motionFlags = 2;
  wheel.wheelAngle = 2.0f;
  ApplyStart(wheel);
  EXPECT_EQ(wheel.simTimeMs, 0u);
  EXPECT_EQ(wheel.fillRate, 0.0f);
  EXPECT_EQ(wheel.motionState, 0);
  EXPECT_EQ(wheel.motionFlags, 0);
  EXPECT_EQ(wheel.runState, rsRunning);
  // The set value must outlive the start although the inflow in effect restarts from 0; the
  // window's settings are made before the start.
  EXPECT_EQ(wheel.fillRateSet, 3.0f);
  EXPECT_EQ(wheel.wheelAngle, 2.0f);
}

// Which buckets one step fills, by the position of bucket 0 and the open valves.
// Windows: left 341..352, middle 354..6, right 8..19 degrees; bucket k at d0 + 24k.
TEST_F(PhysicsTest, ValveWindows) {
  struct Case {
    int degrees;  // of bucket 0
    uint8_t mask;
    std::vector<int> wet;
    const char* why;
  };
  // Each window is 12 or 13 degrees wide and buckets are 24 apart, so a valve never has two
  // buckets under it. Positions are taken modulo 360: with bucket 0 at 12, bucket 14 is at 12 +
  // 336 = 348, inside the left window, while bucket 0 itself is inside the right one.
  const Case cases[] = {
      {0, 2, {0}, "top bucket under the middle valve"},
      {6, 2, {0}, "upper edge of the middle window"},
      {354, 2, {0}, "lower edge of the middle window"},
      {7, 7, {14}, "7 is under no valve; bucket 14 at 343 is under the left one"},
      {7, 2, {}, "7 is between the middle and the right window"},
      {353, 2, {}, "353 is between the left and the middle window"},
      {353, 7, {1}, "bucket 1 at 17 is under the right valve"},
      {8, 4, {0}, "lower edge of the right window"},
      {19, 4, {0}, "upper edge of the right window"},
      {20, 4, {}, "just past the right window"},
      {20, 2, {14}, "bucket 14 at 356"},
      {341, 1, {0}, "lower edge of the left window"},
      {352, 1, {0}, "upper edge of the left window"},
      {340, 1, {}, "just before the left window"},
      {1, 5, {}, "middle valve closed, nothing at the side windows"},
      {0, 0, {}, "all valves closed"},
      {12, 7, {0, 14}, "two valves, two buckets in the same step"},
      {12, 2, {}, "no bucket near the top"},
  };
  for (const Case& c : cases) {
    // Without a fresh record the buckets wetted by earlier cases would still be in the list.
    SetUp();
    wheel.wheelAngle = Degrees(c.degrees);
    wheel.valveMask = c.mask;
    // The pump angle is 0 after SetUp, so its cosine is 1 and each bucket under an open valve gets
    // the full 0.0015 * 2 = 0.003.
    wheel.fillRate = 2.0f;
    PhysicsStep(wheel, nullptr);
    EXPECT_EQ(WetBuckets(), c.wet) << c.degrees << " deg, mask " << int(c.mask) << ": " << c.why;
  }
}

// TWO_PI is a value the wheel can really hold, because the wrap in the step is strict (see
// AngleWrapIsStrictAtTwoPi). The valve test must therefore treat it as the same place as 0.
TEST_F(PhysicsTest, AngleOfExactlyTwoPiSeesBucketZeroAtTheTop) {
  wheel.wheelAngle = TWO_PI;  // Round(360.00000...) = 360, then 360 - 360 = 0
  wheel.valveMask = 2;
  wheel.fillRate = 2.0f;
  PhysicsStep(wheel, nullptr);
  EXPECT_EQ(WetBuckets(), std::vector<int>{0});
}

TEST_F(PhysicsTest, InflowFollowsTheMagnitudeOfThePumpCosine) {
  struct Case {
    float pumpAngle;
    float fillRate;
  };
  // The cosines of 2.5 and 4.0 are negative, about -0.80 and -0.65, so these two cases fail if the
  // magnitude is not taken. The last case checks that a very small rate still pours.
  const Case cases[] = {{0.0f, 2.0f}, {2.5f, 2.0f}, {4.0f, 20.9f}, {1.0f, 0.05f}};
  for (const Case& c : cases) {
    SetUp();
    wheel.wheelAngle = 0.0f;
    wheel.pumpAngle = c.pumpAngle;
    wheel.fillRate = c.fillRate;
    PhysicsStep(wheel, nullptr);
    // Worked in extended precision and rounded to single once, at the end; the comparison is
    // exact, so regrouping the product can break it. It uses the pump angle from before the step,
    // although the same step also turns the pump.
    const float expected = static_cast<float>(fabsl(cosl(c.pumpAngle)) * (0.0015L * c.fillRate));
    EXPECT_GT(wheel.buckets[0].water, 0.0f) << "pump angle " << c.pumpAngle;
    EXPECT_EQ(wheel.buckets[0].water, expected) << "pump angle " << c.pumpAngle;
  }
  // A quarter turn of the crank: the pump is between strokes and pours (almost) nothing.
  SetUp();
  wheel.pumpAngle = static_cast<float>(std::numbers::pi_v<long double> / 2);
  wheel.fillRate = 20.0f;
  PhysicsStep(wheel, nullptr);
  // The single nearest to pi/2 is not pi/2 itself: its cosine is about 4e-8 in size, which leaves
  // roughly 1.3e-9 of water. Hence a bound and not a test for zero.
  EXPECT_LT(wheel.buckets[0].water, 1e-7f);
}

TEST_F(PhysicsTest, OverflowClampsToExactlyTenAndTheBucketStillLeaks) {
  wheel.wheelAngle = 0.0f;
  wheel.fillRate = 2.0f;  // inflow 0.003
  wheel.leakRate = 1.0f;  // leak 0.001 per step
  wheel.buckets[0].water = 9.999f;
  PhysicsStep(wheel, nullptr);
  const float leakStep = static_cast<float>(0.001L * 1.0f);
  EXPECT_EQ(wheel.buckets[0].water, static_cast<float>(10.0L - leakStep));
}

TEST_F(PhysicsTest, OverflowCountsInTheMassCorrection) {
  // A full bucket at the top of a turning wheel: without the overflow term the speed
  // correction would see 10 litres entering and none leaving.
  wheel.wheelAngle = 0.0f;
  wheel.wheelSpeed = 2.0f;
  wheel.fillRate = 20.0f;  // inflow 0.03, all of it overflows
  wheel.dynFriction = 0.0f;
  wheel.valveMask = 2;
  wheel.buckets[0].water = 10.0f;
  PhysicsStep(wheel, nullptr);
  // The sum is rounded to single before 10 is subtracted, so the overflow is close to 0.03 but not
  // equal to it. The exact comparison below needs this same rounding.
  const float overflow = static_cast<float>((static_cast<float>(10.0L + 0.03f) - 10.0L));
  // Inertia is the base 15 plus 10 litres of water, and the clamp makes it the same before and
  // after the step.
  const float before = 25.0f, after = 25.0f;
  // The speed is scaled by the root of the inertia ratio, with the overflow taken off above and
  // added below: 2 * sqrt(24.97 / 25.03) is about 1.9976.
  const float corrected =
      static_cast<float>(2.0f * sqrtl((static_cast<long double>(before) - overflow) / (static_cast<long double>(after) + overflow)));
  EXPECT_LT(corrected, 2.0f);
  // Bucket 0 starts the step exactly at the top, so only the friction acts.
  const long double torque = sinl(0.0L) * (9.8L * 10.0f) - 1.0L;
  // The acceleration is added to the corrected speed, not to the old one. Here it is only 0.001 *
  // -1 / 25 = -0.00004.
  EXPECT_EQ(wheel.wheelSpeed, static_cast<float>(0.001L * torque / after + corrected));
  EXPECT_EQ(wheel.buckets[0].water, 10.0f);
}

TEST_F(PhysicsTest, LeakSumCountsEmptyBuckets) {
  wheel.valveMask = 0;
  wheel.leakRate = 10.0f;
  wheel.dynFriction = 0.0f;
  wheel.wheelSpeed = 2.0f;
  PhysicsStep(wheel, nullptr);
  const float leakStep = static_cast<float>(0.001L * 10.0f);
  float leakSum = 0;
  // Added up bucket by bucket with a rounding each time, as a single multiplication by 15 could
  // differ in the last place. The sum is about 0.15, though no water leaves: the buckets stay at 0
  // and the reservoir at 200.
  for (int k = 0; k < BUCKET_COUNT; ++k) leakSum = static_cast<float>(static_cast<long double>(leakSum) + leakStep);
  // With 15 as the inertia of the empty wheel this is 2 * sqrt(14.85 / 15), about 1.98997.
  const float corrected = static_cast<float>(2.0f * sqrtl((15.0L - leakSum) / 15.0L));
  const float expected = static_cast<float>(0.001L * -1.0f / 15.0f + corrected);
  EXPECT_EQ(wheel.wheelSpeed, expected);
  EXPECT_LT(wheel.wheelSpeed, 1.995f);  // 2 * sqrt(0.99): far more than the friction alone takes
  for (const TBucket& b : wheel.buckets) EXPECT_EQ(b.water, 0.0f);
  EXPECT_EQ(wheel.reservoirLevel, 200.0f);
}

TEST_F(PhysicsTest, MassCorrectionOnlyAboveTheSpeedThreshold) {
  struct Case {
    float speed;
    bool corrected;
  };
  // The speeds bracket a threshold of 0.001 from both sides and in both directions, so it must
  // apply to the magnitude. The high leak rate makes the correction factor about 0.995, enough to
  // change even so small a speed in single precision.
  for (const Case& c : {Case{0.0009f, false}, Case{-0.0009f, false}, Case{0.0011f, true}, Case{-0.0011f, true}}) {
    SetUp();
    wheel.valveMask = 0;
    wheel.leakRate = 10.0f;
    wheel.dynFriction = 0.0f;
    wheel.wheelSpeed = c.speed;
    PhysicsStep(wheel, nullptr);
    const float friction = c.speed > 0 ? -1.0f : 1.0f;
    // What the step gives from friction alone: dynFriction is 0, so only the constant 1 acts,
    // against the direction of motion.
    const float uncorrected = static_cast<float>(0.001L * friction / 15.0f + c.speed);
    if (c.corrected)
      EXPECT_NE(wheel.wheelSpeed, uncorrected) << c.speed;
    else
      EXPECT_EQ(wheel.wheelSpeed, uncorrected) << c.speed;
  }
}

TEST_F(PhysicsTest, SpeedExactlyZeroFeelsNoFriction) {
  wheel.valveMask = 0;
  wheel.wheelAngle = static_cast<float>(std::numbers::pi_v<long double> / 2);  // bucket 0 level with the axle
  wheel.buckets[0].water = 0.05f;                  // torque 0.49, below the static friction
  PhysicsStep(wheel, nullptr);
  const float torque = static_cast<float>(sinl(static_cast<long double>(static_cast<float>(std::numbers::pi_v<long double> / 2))) * (9.8L * 0.05f));
  const float inertia = static_cast<float>(15.0L + 0.05f);
  // With no friction the torque of 0.49 alone gives 0.001 * 0.49 / 15.05, about 0.000033. At any
  // other speed the friction of 1 would apply and the wheel would be pushed against its motion.
  EXPECT_EQ(wheel.wheelSpeed, static_cast<float>(0.001L * torque / inertia)) << "no friction at speed 0";
  const float first = wheel.wheelSpeed;
  PhysicsStep(wheel, nullptr);  // now moving: friction 1 outweighs the torque
  EXPECT_LT(wheel.wheelSpeed, first);
  // It jitters around 0 instead of coming to rest.
  bool negative = false, positive = false;
  // Friction acts at its full size of 1 however slow the wheel is, so one step carries the speed
  // past 0 and the next one pushes it back. This is why code that looks for motion needs a floor
  // and cannot test for speed 0.
  for (int i = 0; i < 200; ++i) {
    PhysicsStep(wheel, nullptr);
    negative |= wheel.wheelSpeed < 0;
    positive |= wheel.wheelSpeed > 0;
  }
  EXPECT_TRUE(negative && positive);
}

TEST_F(PhysicsTest, FrictionOpposesMotionInBothDirections) {
  for (float speed : {3.0f, -3.0f}) {
    SetUp();
    wheel.valveMask = 0;
    wheel.wheelSpeed = speed;
    wheel.dynFriction = 2.0f;
    PhysicsStep(wheel, nullptr);
    // Friction is the square of the speed times dynFriction plus the constant 1: 9 * 2 + 1 = 19.
    // The speed changes by 0.001 * 19 / 15, about 0.0013. The mass correction does apply at this
    // speed, but with no water and no leak its factor is exactly 1.
    const float friction = static_cast<float>(static_cast<long double>(speed) * speed * 2.0f + 1.0f);
    const float expected = static_cast<float>(0.001L * (speed > 0 ? -friction : friction) / 15.0f + speed);
    EXPECT_EQ(wheel.wheelSpeed, expected) << speed;
    EXPECT_LT(fabsf(wheel.wheelSpeed), fabsf(speed));
  }
}

TEST_F(PhysicsTest, AngleWrapIsStrictAtTwoPi) {
  struct Case {
    float angle, speed;
    float expected;
    const char* why;
  };
  // The moved angle is rounded to single first and only then is TWO_PI taken off or added, so the
  // expected values carry two roundings. The wheel is empty and the valves shut, so no torque
  // disturbs the two cases at rest.
  const Case cases[] = {
      {TWO_PI, 0.0f, TWO_PI, "exactly TWO_PI stays"},
      {TWO_PI, 1.0f, static_cast<float>(static_cast<float>(0.001L + TWO_PI) - static_cast<long double>(TWO_PI)),
       "past TWO_PI wraps"},
      {0.0f, -1.0f, static_cast<float>(static_cast<long double>(-0.001f) + TWO_PI), "below 0 wraps up"},
      {0.0f, 0.0f, 0.0f, "0 stays"},
  };
  for (const Case& c : cases) {
    SetUp();
    wheel.valveMask = 0;
    wheel.dynFriction = 0.0f;
    wheel.wheelAngle = c.angle;
    wheel.wheelSpeed = c.speed;
    PhysicsStep(wheel, nullptr);
    EXPECT_EQ(wheel.wheelAngle, c.expected) << c.why;
  }
}

TEST_F(PhysicsTest, AngleMovesWithTheSpeedBeforeThisStepsAcceleration) {
  wheel.valveMask = 0;
  wheel.wheelAngle = static_cast<float>(std::numbers::pi_v<long double> / 2);
  wheel.buckets[0].water = 10.0f;  // large torque
  wheel.wheelSpeed = 0.5f;
  PhysicsStep(wheel, nullptr);
  // The angle must move by 0.001 * 0.5. The new speed is about 0.5039, and using it would shift
  // the angle by a further 4e-6, many units in the last place at 1.57, so the exact comparison
  // tells the two orders apart.
  EXPECT_EQ(wheel.wheelAngle, static_cast<float>(0.001L * 0.5f + static_cast<float>(std::numbers::pi_v<long double> / 2)));
  EXPECT_GT(wheel.wheelSpeed, 0.5f);
}

TEST_F(PhysicsTest, PumpTurnsWithTheInflowAndWraps) {
  wheel.valveMask = 0;
  wheel.fillRate = 10.0f;
  wheel.pumpAngle = 6.28f;
  PhysicsStep(wheel, nullptr);
  const float raw = static_cast<float>(0.001L * 10.0f + 6.28f);
  // Makes sure the chosen start really crosses the wrap: 6.28 + 0.01 = 6.29, which leaves about
  // 0.0068. Without a crossing the next line would prove nothing.
  ASSERT_GT(raw, TWO_PI);
  EXPECT_EQ(wheel.pumpAngle, static_cast<float>(static_cast<long double>(raw) - TWO_PI));
}

TEST_F(PhysicsTest, TheReportHoldsTheNewAngleAndSpeedTheDetectorSaw) {
  wheel.valveMask = 0;
  wheel.wheelAngle = 1.0f;
  wheel.wheelSpeed = 2.0f;
  wheel.motionTimeMs = 6;
  TStepReport report;
  report.motion.kind = mkTurn;  // left over from an earlier step: must be overwritten
  PhysicsStep(wheel, &report);
  EXPECT_EQ(report.angle, wheel.wheelAngle);
  EXPECT_EQ(report.speed, wheel.wheelSpeed);
  EXPECT_NE(report.angle, 1.0f);
  // An idle detector begins tracking on the first step that moves, at the step's
  // millisecond and from the new angle; it reports nothing yet.
  EXPECT_EQ(report.motion.kind, mkNone);
  EXPECT_EQ(wheel.refAngle, wheel.wheelAngle);
  EXPECT_EQ(wheel.refTimeMs, 7u);
  EXPECT_EQ(wheel.motionState, msTurningCW);
}

TEST_F(PhysicsTest, WithoutAReportTheDetectorIsNotFed) {
  wheel.valveMask = 0;
  wheel.wheelSpeed = 2.0f;
  PhysicsStep(wheel, nullptr);
  EXPECT_EQ(wheel.motionState, msIdle);
  EXPECT_EQ(wheel.motionTimeMs, 0u);
}

// A stalled wheel: inflow too small to outlast the leak, so no water and no torque.
class StallTest : public PhysicsTest {
 protected:
  // Per step at most 0.0015 * 0.1 = 0.00015 flows in and up to 0.001 leaks out, so a bucket is
  // empty again before the step ends. Inflow and open valves are still needed, because the
  // countdown does not run without them.
  void Stall(float angle) {
    SetUp();
    wheel.wheelAngle = angle;
    wheel.fillRate = 0.1f;
    wheel.leakRate = 1.0f;
    wheel.valveMask = 7;
  }
  void Steps(int n) {
    for (int i = 0; i < n; ++i) PhysicsStep(wheel, nullptr);
  }
};

TEST_F(StallTest, NudgesOneDegreeTowardsTheNearestBucketAtTheTopAfter5000Steps) {
  struct Case {
    int degrees, expected;
  };
  const Case cases[] = {
      {1, 0},    // 0 .. 11 past a multiple of 24: down
      {11, 10},  //
      {12, 13},  // 12 .. 23 past: up
      {23, 24},  //
      {24, 23},  // exactly a multiple: down
      {48, 47},  //
      {0, 359},  // down through 0 wraps to just below TWO_PI
      {359, 0},  // 359 = 336 + 23: up, through TWO_PI back to 0
      {180, 181},
      {155, 154},  // 155 = 144 + 11
      {167, 168},  // 167 = 144 + 23
  };
  for (const Case& c : cases) {
    Stall(Degrees(c.degrees));
    const float start = wheel.wheelAngle;
    Steps(4999);
    EXPECT_EQ(wheel.wheelAngle, start) << c.degrees << ": moved before the 5000th step";
    EXPECT_EQ(wheel.nudgeCountdown, 1);
    Steps(1);
    // The modulo is for the case that goes up from 359: it may end just below TWO_PI, which rounds
    // to 360, the same place as 0.
    EXPECT_EQ(WheelDegrees(wheel.wheelAngle) % 360, c.expected) << c.degrees;
    EXPECT_GE(wheel.wheelAngle, 0.0f);
    EXPECT_LT(wheel.wheelAngle, TWO_PI);
    // The countdown is refilled in the very step that nudges, so the next nudge comes 5000 steps
    // later.
    EXPECT_EQ(wheel.nudgeCountdown, 5000);
  }
}

TEST_F(StallTest, ACountdownNeverArmedOrAtItsLowestNudgesAtOnceAndRearms) {
  // The lowest value cannot be counted down without wrapping to the highest, which would
  // put the nudge off for two billion steps.
  for (int32_t countdown : {0, -1, INT32_MIN}) {
    Stall(Degrees(5));
    wheel.nudgeCountdown = countdown;
    Steps(1);
    EXPECT_EQ(WheelDegrees(wheel.wheelAngle), 4) << countdown;
    EXPECT_EQ(wheel.nudgeCountdown, 5000) << countdown;
  }
}

TEST_F(StallTest, NudgeMovesByExactlyOneDegreeConstant) {
  Stall(Degrees(1));
  Steps(5000);
  // Written with DEG_TO_RAD and not as Degrees(0), because the constant lies one unit in the last
  // place below the nearest single and the two results differ.
  EXPECT_EQ(wheel.wheelAngle, static_cast<float>(static_cast<long double>(Degrees(1)) - DEG_TO_RAD));
  Stall(Degrees(13));
  Steps(5000);
  EXPECT_EQ(wheel.wheelAngle, static_cast<float>(static_cast<long double>(Degrees(13)) + DEG_TO_RAD));
}

TEST_F(StallTest, KeepsNudgingEvery5000Steps) {
  Stall(Degrees(1));
  Steps(5000);
  // The angle is about 2e-9 here and not exactly 0, since Degrees(1) and DEG_TO_RAD differ in the
  // last place. It still rounds to 0 degrees, a multiple of 24, which sends the next nudge down.
  EXPECT_EQ(WheelDegrees(wheel.wheelAngle), 0);
  const float after1 = wheel.wheelAngle;
  Steps(4999);
  EXPECT_EQ(wheel.wheelAngle, after1);
  Steps(1);
  EXPECT_EQ(WheelDegrees(wheel.wheelAngle), 359);  // from a multiple of 24: down again
}

TEST_F(StallTest, NoNudgeWithoutInflowOrWithAllValvesClosed) {
  struct Case {
    float fillRate;
    uint8_t mask;
  };
  for (const Case& c : {Case{0.0f, 7}, Case{0.1f, 0}}) {
    Stall(Degrees(5));
    wheel.fillRate = c.fillRate;
    wheel.valveMask = c.mask;
    const float start = wheel.wheelAngle;
    Steps(20000);
    EXPECT_EQ(wheel.wheelAngle, start) << c.fillRate << " " << int(c.mask);
    // 20000 steps are four full countdowns, so 5000 alone could also mean a countdown just
    // refilled. Together with the unchanged angle it shows that the countdown never ran.
    EXPECT_EQ(wheel.nudgeCountdown, 5000);
    EXPECT_TRUE(WetBuckets().empty());
  }
}

TEST_F(StallTest, AMovingWheelRestartsTheCountdown) {
  Stall(Degrees(5));
  Steps(3000);
  EXPECT_EQ(wheel.nudgeCountdown, 2000);
  // One step in motion is enough to give up the 3000 steps already counted; the stall must last
  // 5000 steps without a break.
  wheel.wheelSpeed = 0.5f;  // not stalled for a step
  PhysicsStep(wheel, nullptr);
  EXPECT_EQ(wheel.nudgeCountdown, 5000);
}

TEST_F(StallTest, TorqueThresholdIs1Point1) {
  // Bucket 2 level with the axle: torque 9.8 * water. No bucket sits under a valve there
  // except bucket 13 at 354 degrees, which the tiny inflow barely wets.
  struct Case {
    float water;
    int countdown;
  };
  // 9.8 * 0.11 = 1.078 is below the threshold and counts as stalled, so the countdown drops by
  // one. 9.8 * 0.12 = 1.176 is above it and refills the countdown.
  for (const Case& c : {Case{0.11f, 4999}, Case{0.12f, 5000}}) {
    // 90 - 2 * 24 = 42 degrees for bucket 0 puts bucket 2 at 90, where the sine is 1 and the
    // torque is simply 9.8 * water.
    Stall(static_cast<float>(std::numbers::pi_v<long double> / 2 - 2 * static_cast<long double>(BUCKET_SPACING)));
    wheel.leakRate = 0.0f;
    // It must not be 0, as the countdown does not run without inflow, yet it must add no torque
    // that matters next to the threshold.
    wheel.fillRate = 0.0001f;
    wheel.dynFriction = 0.0f;
    wheel.buckets[2].water = c.water;
    PhysicsStep(wheel, nullptr);
    EXPECT_EQ(wheel.nudgeCountdown, c.countdown) << c.water;
  }
}

// A step keeps the bucket sines of the last angle it saw for the next step. Two wheels
// stepped in turn on one thread (as the map tool steps a wheel and its twin) must each
// come out exactly as stepped alone: a sine kept past a change of angle would not.
TEST(PhysicsStepSines, WheelsSteppedInTurnMatchEachAlone) {
  auto start = [](float fill, float leak, float angle) {
    TWheelState w = LoadTimeWheelState();
    ApplyReset(w);
    w.fillRateSet = fill;
    w.leakRate = leak;
    w.valveMask = 7;
    w.wheelAngle = angle;
    ApplyStart(w);
    EnterRunLoop(w);
    return w;
  };
  struct Case {
    const char* what;
    TWheelState a, b;
  };
  const Case cases[] = {
      {"two turning wheels", start(15.0f, 0.5f, 0.0f), start(10.0f, 1.0f, 0.3f)},
      {"a turning and a resting wheel", start(15.0f, 0.5f, 0.0f), start(0.0f, 0.0f, 1.0f)},
      {"the same angle, different water", start(15.0f, 0.5f, 0.0f), start(2.0f, 5.0f, 0.0f)},
  };
  for (const Case& c : cases) {
    TWheelState a = c.a, b = c.b, aloneA = c.a, aloneB = c.b;
    for (int i = 0; i < 2000; ++i) ModelFrame(aloneA, nullptr);
    for (int i = 0; i < 2000; ++i) ModelFrame(aloneB, nullptr);
    for (int i = 0; i < 2000; ++i) {
      ModelFrame(a, nullptr);
      ModelFrame(b, nullptr);
    }
    EXPECT_EQ(std::memcmp(&a, &aloneA, sizeof a), 0) << c.what;
    EXPECT_EQ(std::memcmp(&b, &aloneB, sizeof b), 0) << c.what;
    EXPECT_NE(a.wheelAngle, c.a.wheelAngle) << c.what << ": the first wheel turned";
  }
}
