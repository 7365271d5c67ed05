// The classic step with physics switches: off, it is the classic step bit for bit; each
// switch changes what its name says and nothing else.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "sim/Frame.h"
#include "sim/Physics.h"
#include "sim/Rates.h"
#include "sim/SwitchedPhysics.h"

namespace {
TWheelState Started(int fillTenths, int leakTenths, int frictionPosition = 10, int valves = 2) {
  TWheelState w = LoadTimeWheelState();
  ApplyReset(w);
  w.fillRateSet = RateFromKnobs(fillTenths / 10, fillTenths % 10);
  w.leakRate = RateFromKnobs(leakTenths / 10, leakTenths % 10);
  w.dynFriction = FrictionFromKnob(frictionPosition);
  w.valveMask = uint8_t(valves);
  ApplyStart(w);
  EnterRunLoop(w);
  return w;
}

// Every field a step writes, bit for bit.
bool SameBits(const TWheelState& a, const TWheelState& b) {
  auto same = [](float x, float y) { return std::memcmp(&x, &y, sizeof x) == 0; };
  if (!same(a.wheelAngle, b.wheelAngle) || !same(a.wheelSpeed, b.wheelSpeed) || !same(a.pumpAngle, b.pumpAngle) ||
      !same(a.fillRate, b.fillRate) || !same(a.reservoirLevel, b.reservoirLevel) ||
      a.nudgeCountdown != b.nudgeCountdown || a.simTimeMs != b.simTimeMs)
    return false;
  for (int k = 0; k < BUCKET_COUNT; ++k)
    if (!same(a.buckets[k].water, b.buckets[k].water))
      return false;
  return true;
}

// The frame at which two runs first differ, or -1 over frames frames.
int FirstDifference(TWheelState a, const TModelChoice& ma, TWheelState b, const TModelChoice& mb, int frames) {
  TStateShadow sa, sb;
  for (int f = 0; f < frames; ++f) {
    if (ma.PlainClassic()) ModelFrame(a, nullptr);
    else SwitchedModelFrame(a, sa, ma, nullptr);
    if (mb.PlainClassic()) ModelFrame(b, nullptr);
    else SwitchedModelFrame(b, sb, mb, nullptr);
    if (!SameBits(a, b)) return f;
  }
  return -1;
}

TModelChoice With(uint8_t switches, int substeps = 1) {
  TModelChoice m;
  m.switches = switches;
  m.substeps = substeps;
  return m;
}

// Forces the switched step even with no switch on (PlainClassic would route it away).
TWheelState SwitchedFrames(TWheelState w, const TModelChoice& m, int frames) {
  TStateShadow s;
  for (int f = 0; f < frames; ++f) SwitchedModelFrame(w, s, m, nullptr);
  return w;
}
}  // namespace

TEST(SwitchedPhysics, EverySwitchOffIsTheClassicStepBitForBit) {
  struct TCase {
    const char* what;
    int fill, leak, friction, valves;
  };
  const TCase cases[] = {
      {"chaotic reversals", 150, 5, 10, 2},  {"chaotic rotation", 170, 15, 10, 2},
      {"overflowing", 209, 0, 10, 7},        {"stalled and nudged", 1, 10, 10, 2},
      {"outer valves, high friction", 100, 30, 40, 5},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    TWheelState classic = Started(c.fill, c.leak, c.friction, c.valves), off = classic;
    TStateShadow shadow;
    const TModelChoice none;
    for (int f = 0; f < 3000; ++f) {
      ModelFrame(classic, nullptr);
      SwitchedModelFrame(off, shadow, none, nullptr);
      ASSERT_TRUE(SameBits(classic, off)) << "frame " << f;
    }
  }
}

TEST(SwitchedPhysics, RealLeakStopsBrakingByEmptyBuckets) {
  // An empty wheel at 2 rad/s, no dynamic friction, no inflow: only the constant friction
  // (1 / 15 rad/s^2) slows it, at any leak, once only real leak counts.
  for (int leak : {0, 50, 100}) {
    SCOPED_TRACE(leak);
    TWheelState w = Started(0, leak, 0);
    w.wheelSpeed = 2.0f;
    const TWheelState real = SwitchedFrames(w, With(psRealLeak), 100);
    EXPECT_NEAR(real.wheelSpeed, 2.0 - 1.0 / 15, 1e-4);
    TWheelState classic = w;
    for (int f = 0; f < 100; ++f) ModelFrame(classic, nullptr);
    if (leak == 0) EXPECT_EQ(classic.wheelSpeed, real.wheelSpeed);
    else EXPECT_LT(classic.wheelSpeed, 0.2f);  // the nominal leak of 15 empty buckets brakes it
  }
  // At leak 0 nothing leaks, and the switch changes no bit even of a chaotic run.
  EXPECT_EQ(FirstDifference(Started(150, 0), TModelChoice{}, Started(150, 0), With(psRealLeak), 3000), -1);
}

TEST(SwitchedPhysics, MomentumInflowBrakesByTheMomentumOfTheWaterAdded) {
  // One step into a turning wheel without leak or dynamic friction: the classic scales the
  // speed by sqrt(Ib / Ia), the switch by Ib / Ia, so Ia * w' = Ib * w: the water poured in
  // at rest takes exactly its share of the angular momentum.
  TWheelState w = Started(150, 0, 0);
  w.fillRate = 15.0f;
  w.wheelSpeed = 2.0f;
  w.wheelAngle = 0.01f;  // bucket 0 under the middle valve
  for (int k = 0; k < BUCKET_COUNT; ++k) w.buckets[k].water = 3.0f;
  long double before = BASE_INERTIA, after = BASE_INERTIA;
  for (int k = 0; k < BUCKET_COUNT; ++k) before += w.buckets[k].water;
  const float poured = StepInflow(w);
  ASSERT_EQ(PouredBuckets(w), 1u);
  after = before + poured;
  TWheelState classic = w, momentum = w;
  TStateShadow shadow;
  PhysicsStep(classic, nullptr);
  SwitchedPhysicsStep(momentum, shadow, With(psMomentumInflow), 0, nullptr);
  const long double q = before / after;
  EXPECT_NEAR(static_cast<long double>(momentum.wheelSpeed) - classic.wheelSpeed, 2.0L * (q - sqrtl(q)), 2e-7);
  EXPECT_LT(momentum.wheelSpeed, classic.wheelSpeed);
  // Without inflow the ratio is 1 either way, and the switch changes no bit.
  EXPECT_EQ(FirstDifference(Started(0, 20), TModelChoice{}, Started(0, 20), With(psMomentumInflow), 500), -1);
}

TEST(SwitchedPhysics, SpillFreeWaterNeverJoinsTheWheel) {
  // Pouring into a full bucket: with the switch, the spilt water is as if never poured, so the
  // wheel moves exactly as one with the valves shut; the classic brakes it by the spill.
  TWheelState full = Started(209, 0, 0);
  full.fillRate = 20.9f;
  full.wheelSpeed = 1.5f;
  full.wheelAngle = 0.01f;
  for (int k = 0; k < BUCKET_COUNT; ++k) full.buckets[k].water = 10.0f;
  TWheelState shut = full;
  shut.valveMask = 0;
  TWheelState spillFree = full, classic = full;
  TStateShadow s1, s2;
  for (int i = 0; i < 5; ++i) {
    SwitchedPhysicsStep(spillFree, s1, With(psSpillFree), 0, nullptr);
    SwitchedPhysicsStep(shut, s2, With(psSpillFree), 0, nullptr);
    PhysicsStep(classic, nullptr);
  }
  EXPECT_EQ(spillFree.wheelSpeed, shut.wheelSpeed);
  EXPECT_EQ(spillFree.wheelAngle, shut.wheelAngle);
  EXPECT_LT(classic.wheelSpeed, spillFree.wheelSpeed);
  // Where no bucket overflows the switch changes no bit.
  TWheelState low = Started(20, 3);
  float most = 0;
  for (int f = 0; f < 3000; ++f) {
    ModelFrame(low, nullptr);
    for (const TBucket& b : low.buckets) most = std::max(most, b.water);
  }
  ASSERT_LT(most, 10.0f);
  EXPECT_EQ(FirstDifference(Started(20, 3), TModelChoice{}, Started(20, 3), With(psSpillFree), 3000), -1);
}

TEST(SwitchedPhysics, DoubleStateOnlyKeepsMoreDigits) {
  // A steadily turning wheel: the double run stays within float rounding's drift of the
  // classic one but is not the same bits, and the record holds its values rounded to float.
  const TWheelState start = Started(80, 10);
  TWheelState classic = start, dbl = start;
  TStateShadow shadow;
  const TModelChoice m = With(psDoubleState);
  bool differs = false;
  for (int f = 0; f < 300; ++f) {
    ModelFrame(classic, nullptr);
    SwitchedModelFrame(dbl, shadow, m, nullptr);
    differs = differs || !SameBits(classic, dbl);
  }
  EXPECT_TRUE(differs);
  EXPECT_NEAR(dbl.wheelSpeed, classic.wheelSpeed, 1e-3);
  EXPECT_EQ(dbl.wheelSpeed, static_cast<float>(shadow.speed));
  EXPECT_EQ(dbl.buckets[3].water, static_cast<float>(shadow.waters[3]));
  EXPECT_NE(shadow.speed, static_cast<double>(dbl.wheelSpeed));
}

TEST(SwitchedPhysics, SmallerStepsKeepTheTimeAndChangeTheRunByLittle) {
  // Ten substeps of 0.1 ms make the same 10 ms frame: the pump turns as far, the clock
  // shows the same, and 5 s in the wheel's speed is within a percent of the 1 ms run's.
  // A float state loses the creep of a nearly stuck wheel to rounding at small steps, so
  // the finer run keeps its state in double.
  const TWheelState start = Started(80, 10);
  const TWheelState one = SwitchedFrames(start, With(psDoubleState, 1), 500);
  const TWheelState ten = SwitchedFrames(start, With(psDoubleState, 10), 500);
  EXPECT_EQ(one.simTimeMs, ten.simTimeMs);
  EXPECT_NEAR(one.pumpAngle, ten.pumpAngle, 1e-4);
  EXPECT_NEAR(ten.wheelSpeed, one.wheelSpeed, 0.01 * std::fabs(one.wheelSpeed));
  EXPECT_NE(ten.wheelSpeed, one.wheelSpeed);
  // A stalled wheel is still nudged after 5000 ms, not after 5000 substeps.
  auto firstNudge = [](const TModelChoice& m) {
    TWheelState w = Started(1, 10);
    TStateShadow shadow;
    for (int f = 0; f < 1000; ++f) {
      const float before = w.wheelAngle;
      SwitchedModelFrame(w, shadow, m, nullptr);
      if (std::fabs(w.wheelAngle - before) > 0.01f) return f;  // a whole degree at once
    }
    return -1;
  };
  const int classicNudge = firstNudge(With(0, 1));
  EXPECT_GE(classicNudge, 499);  // 5 s of stall
  EXPECT_NEAR(firstNudge(With(0, 10)), classicNudge, 2);
}
