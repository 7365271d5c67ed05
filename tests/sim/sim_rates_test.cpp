// Knob positions to rates, and the per-frame ramp of the inflow.
#include <gtest/gtest.h>

#include <cmath>

#include "sim/Rates.h"
#include "sim/WheelState.h"

TEST(KnobRates, WholePlusTenths) {
  struct Case {
    int whole, tenths;
    float expected;
  };
  const Case cases[] = {
      {2, 5, 2.5f}, {3, 0, 3.0f}, {0, 0, 0.0f}, {0, 1, 0.1f}, {20, 9, 20.9f},
      {10, 9, 10.9f}, {1, 3, 1.3f}, {7, 7, 7.7f},
  };
  for (const Case& c : cases)
    EXPECT_EQ(RateFromKnobs(c.whole, c.tenths), c.expected) << c.whole << "." << c.tenths;
}

TEST(KnobRates, TenthsAtZeroGiveExactlyTheWholeNumber) {
  for (int whole = 0; whole <= 20; ++whole) EXPECT_EQ(RateFromKnobs(whole, 0), static_cast<float>(whole));
}

TEST(KnobRates, EveryRateIsTheSingleNearestToItsTenths) {
  // Formed in extended precision, so no rate is off by a float rounding of 0.1.
  for (int whole = 0; whole <= 20; ++whole)
    for (int tenths = 0; tenths <= 9; ++tenths) {
      const float rate = RateFromKnobs(whole, tenths);
      const long double exact = whole + tenths / 10.0L;
      // The rate is compared with its two neighbouring floats, one above and one below. If neither
      // lies closer to the decimal value, the rate is the nearest float. The lower search aims at
      // -1 so that even 0.0 has a neighbour below it.
      EXPECT_LE(fabsl(rate - exact), fabsl(nextafterf(rate, 100.0f) - exact)) << whole << "." << tenths;
      EXPECT_LE(fabsl(rate - exact), fabsl(nextafterf(rate, -1.0f) - exact)) << whole << "." << tenths;
    }
}

TEST(KnobRates, Friction) {
  struct Case {
    int position;
    float expected;
  };
  for (const Case& c : {Case{0, 0.0f}, Case{10, 1.0f}, Case{40, 4.0f}, Case{3, 0.3f}, Case{25, 2.5f}, Case{7, 0.7f}})
    EXPECT_EQ(FrictionFromKnob(c.position), c.expected) << c.position;
}

namespace {
// The record these tests drive.
TWheelState wheel = LoadTimeWheelState();
}  // namespace

class RampTest : public ::testing::Test {
 protected:
  // The tests share one global wheel, so each starts from the load-time state and not from what
  // the last test left.
  void SetUp() override { wheel = LoadTimeWheelState(); }
};

TEST_F(RampTest, SetValueOneSettlesAt0Point9500001) {
  wheel.fillRateSet = 1.0f;
  EXPECT_EQ((RampFillRate(wheel), wheel.fillRate), static_cast<float>(0.05L));
  // Each frame starts from the stored float, so the expected sum is rounded after the first step
  // and again after the second.
  EXPECT_EQ((RampFillRate(wheel), wheel.fillRate), static_cast<float>(0.05L + static_cast<float>(0.05L)));
  for (int i = 0; i < 100; ++i) {
    RampFillRate(wheel);
    EXPECT_LE(wheel.fillRate, wheel.fillRateSet);
  }
  EXPECT_EQ(wheel.fillRate, 0.9500001f);
  // The two literals are different floats; if they were one, the check above could not tell the
  // settled value from 0.95.
  EXPECT_NE(0.9500001f, 0.95f);
  RampFillRate(wheel);
  EXPECT_EQ(wheel.fillRate, 0.9500001f);  // every frame: +0.05, then -0.05 again
}

TEST_F(RampTest, EverySetValueSettlesWithinOneStepBelowAndNeverOvershootsOnTheWayUp) {
  for (int whole = 0; whole <= 20; ++whole)
    for (int tenths = 0; tenths <= 9; ++tenths) {
      // The fixture resets the wheel once per test, so the loop does it again for each setting.
      SetUp();
      wheel.fillRateSet = RateFromKnobs(whole, tenths);
      // The highest setting, 20.9, takes about 418 steps of 0.05, so 500 frames are enough for it
      // to settle.
      for (int frame = 0; frame < 500; ++frame) {
        RampFillRate(wheel);
        ASSERT_LE(wheel.fillRate, wheel.fillRateSet) << whole << "." << tenths << " frame " << frame;
      }
      const float settled = wheel.fillRate;
      EXPECT_GT(settled, wheel.fillRateSet - 0.0501f) << whole << "." << tenths;
      RampFillRate(wheel);
      EXPECT_EQ(wheel.fillRate, settled) << whole << "." << tenths;
    }
}

TEST_F(RampTest, LoweringToZeroStepsDownAndSnapsTheRemainder) {
  wheel.fillRate = 0.9500001f;
  wheel.fillRateSet = 0.0f;
  float previous = wheel.fillRate;
  int frames = 0;
  // The frame limit ends the loop if the rate never reaches zero.
  while (wheel.fillRate != 0.0f && frames < 100) {
    previous = wheel.fillRate;
    RampFillRate(wheel);
    ++frames;
    if (wheel.fillRate != 0.0f) {
      EXPECT_NEAR(previous - wheel.fillRate, 0.05f, 1e-6f);
    }
  }
  EXPECT_EQ(wheel.fillRate, 0.0f);
  // Snapped only once the remainder after the step fell below 0.05.
  EXPECT_LT(previous, 0.1f);
  EXPECT_GE(previous, 0.05f);
  // From 0.95, eighteen steps leave about 0.05. Depending on rounding, that remainder snaps in
  // frame 18 or is stepped away in frame 19, so the bound is 18.
  EXPECT_GE(frames, 18);
}

TEST_F(RampTest, SmallRemainderSnapsToZero) {
  wheel.fillRate = 0.07f;
  wheel.fillRateSet = 0.0f;
  RampFillRate(wheel);  // 0.02 is below 0.05
  EXPECT_EQ(wheel.fillRate, 0.0f);
}
