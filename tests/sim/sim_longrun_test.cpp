// Long runs of the model: invariants at random settings, and a recorded chaotic run.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <string>

#include "sim/Frame.h"
#include "sim/Physics.h"
#include "sim/Rates.h"
#include "sim/WheelState.h"

namespace {
// The record these tests drive.
TWheelState wheel = LoadTimeWheelState();

void StartRun(int fill10, int leak10, int frictionPosition, int valves) {
  wheel = LoadTimeWheelState();
  ApplyReset(wheel);
  wheel.fillRateSet = RateFromKnobs(fill10 / 10, fill10 % 10);
  wheel.leakRate = RateFromKnobs(leak10 / 10, leak10 % 10);
  wheel.dynFriction = FrictionFromKnob(frictionPosition);
  wheel.valveMask = static_cast<uint8_t>(valves);
  ApplyStart(wheel);
  wheel.nudgeCountdown = 5000;
}

void Frame() { ModelFrame(wheel, nullptr); }

std::string Hex(float f) {
  char s[32];
  std::snprintf(s, sizeof s, "%a", static_cast<double>(f));
  return s;
}
}  // namespace

TEST(LongRun, InvariantsHoldAtRandomSettings) {
  std::mt19937 rng(20240611u);
  for (int run = 0; run < 12; ++run) {
    StartRun(int(rng() % 210), int(rng() % 110), int(rng() % 41), int(rng() % 8));
    for (int frame = 0; frame < 4000; ++frame) {
      if (rng() % 500 == 0) {  // the user moves a knob or clicks a valve between frames
        switch (rng() % 4) {
          case 0: wheel.fillRateSet = RateFromKnobs(int(rng() % 21), int(rng() % 10)); break;
          case 1: wheel.leakRate = RateFromKnobs(int(rng() % 11), int(rng() % 10)); break;
          case 2: wheel.dynFriction = FrictionFromKnob(int(rng() % 41)); break;
          case 3: wheel.valveMask ^= uint8_t(1u << (rng() % 3)); break;
        }
      }
      Frame();
      long double sum = 0;
      for (const TBucket& b : wheel.buckets) {
        ASSERT_GE(b.water, 0.0f);
        ASSERT_LE(b.water, 10.0f);
        sum += b.water;
      }
      // Fifteen single-precision additions of at most 165: a few ulps of 128.
      ASSERT_NEAR(wheel.reservoirLevel, static_cast<float>(200 - sum), 1e-4f) << "run " << run << " frame " << frame;
      ASSERT_GE(wheel.wheelAngle, 0.0f);
      ASSERT_LE(wheel.wheelAngle, TWO_PI);
      ASSERT_GE(wheel.pumpAngle, 0.0f);
      ASSERT_LE(wheel.pumpAngle, TWO_PI);
      ASSERT_TRUE(std::isfinite(wheel.wheelSpeed)) << "run " << run << " frame " << frame;
      ASSERT_LE(wheel.fillRate, 20.9f);
    }
  }
}

TEST(LongRun, AngleTurnedFarOutsideByHandComesBackOneTurnPerStep) {
  StartRun(0, 0, 10, 2);
  wheel.wheelAngle = 3 * TWO_PI + 0.5f;  // several turns by hand
  PhysicsStep(wheel, nullptr);
  PhysicsStep(wheel, nullptr);
  PhysicsStep(wheel, nullptr);
  EXPECT_GE(wheel.wheelAngle, 0.0f);
  EXPECT_LE(wheel.wheelAngle, TWO_PI);
}

// Fill 10, leak 1, friction 1.0, middle valve: the wheel reverses at irregular times.
// The final state was recorded from this implementation; any change to the order or the
// precision of a single operation in the step changes it.
TEST(LongRun, RecordedChaoticRunIsReproducedExactly) {
  StartRun(100, 10, 10, 2);
  int reversals = 0;
  float lastSign = 0;
  for (int frame = 0; frame < 20000; ++frame) {
    Frame();
    const float sign = wheel.wheelSpeed > 0 ? 1.0f : (wheel.wheelSpeed < 0 ? -1.0f : 0.0f);
    if (sign != 0 && lastSign != 0 && sign != lastSign) ++reversals;
    if (sign != 0) lastSign = sign;
  }
  EXPECT_GT(reversals, 3) << "the scenario is meant to be chaotic";
  EXPECT_EQ(wheel.simTimeMs, 200000u);
  std::string actual = Hex(wheel.wheelAngle) + " " + Hex(wheel.wheelSpeed) + " " + Hex(wheel.pumpAngle) + " " +
                       Hex(wheel.fillRate) + " " + Hex(wheel.reservoirLevel);
  for (const TBucket& b : wheel.buckets) actual += " " + Hex(b.water);
  const std::string recorded = 
      "0x1.26a826p+2 -0x1.cf2818p+0 0x1.b61374p-1 0x1.3e669p+3 0x1.89da2ap+7 0x0p+0 0x1.d4a182p-1 "
      "0x1.d0ccbep-1 0x1.236a3p-2 0x1.7d8fd4p-1 0x0p+0 0x0p+0 0x0p+0 0x0p+0 0x0p+0 0x0p+0 0x0p+0 "
      "0x0p+0 0x1.c48e64p-3 0x0p+0";
  EXPECT_EQ(actual, recorded) << "final angle, speed, pump angle, fill rate, reservoir, then water 0 .. 14";
}
