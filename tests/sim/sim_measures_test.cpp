// The measures every caller shares: the water's centre of mass, angle differences, the
// separation of two wheels, the way of turning with its dead band, and binned counts.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

#include "sim/Frame.h"
#include "sim/Measures.h"
#include "sim/WheelState.h"

namespace {

constexpr double kPi = std::numbers::pi;

TWheelState Empty(float angle) {
  TWheelState w = LoadTimeWheelState();
  ApplyReset(w);
  w.wheelAngle = angle;
  return w;
}

// Against the mean of the bucket positions worked out here in double precision.
TEST(CentreOfMass, is_the_water_weighted_mean_of_the_bucket_positions) {
  struct Case {
    const char* why;
    float angle;
    std::vector<float> water;  // litres of buckets 0, 1, ...
  } cases[] = {
      {"one bucket at the top", 0.0f, {4.0f}},
      {"one bucket a quarter turn clockwise", 1.57079637f, {4.0f}},
      {"two uneven buckets", 0.3f, {3.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f}},
      {"a full wheel of different waters", 2.0f, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0.5f, 0.25f, 7, 3, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    TWheelState w = Empty(c.angle);
    double mass = 0, x = 0, y = 0;
    for (size_t k = 0; k < c.water.size(); ++k) {
      w.buckets[k].water = c.water[k];
      const double theta = c.angle + double(k) * 2 * kPi / BUCKET_COUNT;
      mass += c.water[k];
      x += c.water[k] * std::sin(theta);
      y += c.water[k] * std::cos(theta);
    }
    EXPECT_NEAR(CentreOfMassX(w), x / mass, 1e-6);
    EXPECT_NEAR(CentreOfMassY(w), y / mass, 1e-6);
    EXPECT_DOUBLE_EQ(double(WaterOnWheel(w)), mass);
  }
}

TEST(CentreOfMass, sits_at_the_axle_for_an_even_load_and_for_no_water) {
  TWheelState even = Empty(0.7f);
  for (TBucket& b : even.buckets) b.water = 2.5f;
  EXPECT_NEAR(CentreOfMassX(even), 0.0, 1e-7);
  EXPECT_NEAR(CentreOfMassY(even), 0.0, 1e-7);
  const TWheelState dry = Empty(0.7f);
  EXPECT_EQ(CentreOfMassX(dry), 0.0);
  EXPECT_EQ(CentreOfMassY(dry), 0.0);
  EXPECT_EQ(WaterOnWheel(dry), 0.0L);
}

TEST(AngleDifference, goes_the_short_way_round) {
  struct Case {
    const char* why;
    float to, from;
    double expected;
  } cases[] = {
      {"the same angle", 1.0f, 1.0f, 0.0},
      {"forwards", 3.0f, 0.5f, 2.5},
      {"backwards", 0.5f, 3.0f, -2.5},
      {"forwards across the top", 0.1f, 6.2f, 0.1 - 6.2 + 2 * kPi},
      {"backwards across the top", 6.2f, 0.1f, 6.2 - 0.1 - 2 * kPi},
      {"from 2 pi to 0", 0.0f, TWO_PI, -double(TWO_PI) + 2 * kPi},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_NEAR(double(AngleDifference(c.to, c.from)), c.expected, 1e-6);
    EXPECT_NEAR(AngleDifference(double(c.to), double(c.from)), c.expected, 1e-6);
  }
  // The double form reduces by as many turns as it takes.
  EXPECT_NEAR(AngleDifference(20.0, 0.0), 20.0 - 6 * kPi, 1e-12);
  EXPECT_NEAR(AngleDifference(-20.0, 0.0), -20.0 + 6 * kPi, 1e-12);
}

// The two forms are different arithmetic for one definition: on the model's angles they
// agree to the last bits a double can tell.
TEST(AngleDifference, float_and_double_forms_agree_on_the_models_angles) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> angle(0.0f, TWO_PI);
  for (int i = 0; i < 100000; ++i) {
    const float a = angle(rng), b = angle(rng);
    const double viaFloat = double(AngleDifference(a, b)), viaDouble = AngleDifference(double(a), double(b));
    ASSERT_LE(std::fabs(viaFloat), kPi) << a << " " << b;
    ASSERT_NEAR(viaFloat, viaDouble, 1e-15) << a << " " << b;
  }
}

TEST(PhaseSeparation, is_the_distance_of_the_angle_speed_points) {
  EXPECT_EQ(PhaseSeparation(1.0f, 2.0f, 1.0f, 2.0f), 0.0);
  EXPECT_NEAR(PhaseSeparation(1.0f, 2.0f, 1.3f, 2.4f), 0.5, 1e-6);  // 0.3, 0.4
  // Close across the top, not a turn apart.
  EXPECT_NEAR(PhaseSeparation(0.001f, 0.0f, 6.282f, 0.0f), 0.001 + 2 * kPi - 6.282, 1e-6);
  EXPECT_EQ(PhaseSeparation(0.2f, -1.0f, 5.0f, 3.0f), PhaseSeparation(5.0f, 3.0f, 0.2f, -1.0f));
  TWheelState a = Empty(0.25f), b = Empty(0.5f);
  a.wheelSpeed = 1.0f;
  EXPECT_EQ(PhaseSeparation(a, b), PhaseSeparation(0.25f, 1.0f, 0.5f, 0.0f));
}

// Speeds one a frame and the frames (from 0) at which a reversal is reported.
struct TWayCase {
  const char* why;
  double band;
  std::vector<double> speeds;
  std::vector<int> reversals;
  int finalWay;
};

TEST(TurningWay, counts_a_reversal_only_past_the_band_the_other_way) {
  const TWayCase cases[] = {
      {"tremble inside the band: no way, no reversal", 0.05, {1e-5, -1e-5, 0.04, -0.049}, {}, 0},
      {"the first way is no reversal", 0.05, {0.0, 0.3, 0.5}, {}, 1},
      {"a swing through zero", 0.05, {0.3, 0.1, -0.01, -0.2, -0.3}, {3}, -1},
      {"dipping into the band and back keeps the way", 0.05, {0.3, 0.01, -0.04, 0.2}, {}, 1},
      {"exactly the band is not past it", 0.1, {0.3, -0.1, -0.1, -0.1000001}, {3}, -1},
      {"each swing of a pendulum", 0.05, {0.2, -0.2, 0.2, -0.2}, {1, 2, 3}, -1},
  };
  for (const TWayCase& c : cases) {
    SCOPED_TRACE(c.why);
    TTurningWay t;
    std::vector<int> got;
    for (size_t i = 0; i < c.speeds.size(); ++i)
      if (t.Sample(c.speeds[i], c.band)) got.push_back(int(i));
    EXPECT_EQ(got, c.reversals);
    EXPECT_EQ(t.way, c.finalWay);
  }
}

// Why the two bands differ: a swing whose speed peaks between them is a reversal the lab
// marks and motion the map calls rest.
TEST(TurningWay, the_labs_band_sees_slow_swings_the_map_calls_rest) {
  static_assert(double(kLabReversalBand) < kMapReversalBand);
  TTurningWay lab, map;
  int labReversals = 0, mapReversals = 0;
  for (int f = 0; f < 2000; ++f) {
    const double v = 0.08 * std::sin(f * 0.01);  // peaks of 0.08 rad/s
    labReversals += lab.Sample(v, kLabReversalBand);
    mapReversals += map.Sample(v, kMapReversalBand);
  }
  EXPECT_EQ(labReversals, 6);  // zero crossings at 3.14 s, 6.28 s, ... 18.85 s
  EXPECT_EQ(mapReversals, 0);
  EXPECT_EQ(map.way, 0);
}

// Counted by hand: the expected width is the first of least x 1, 2, 5, 10, ... for which
// the largest value's bin index is below maxBins.
TEST(BinCounts, bins_of_a_round_width_from_zero_hold_every_value_once) {
  struct Case {
    const char* why;
    std::vector<uint32_t> values;
    uint32_t least;
    int maxBins;
    uint32_t width;
    std::vector<uint32_t> counts;
  };
  const Case cases[] = {
      {"no values: no bins, the least width", {}, 10, 24, 10, {}},
      {"the upper edge belongs to the next bin", {0, 9, 10, 25}, 10, 24, 10, {2, 1, 1}},
      {"the largest in the last allowed bin keeps the width", {239}, 10, 24, 10,
       {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}},
      {"one past it doubles the width", {0, 240}, 10, 24, 20, {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}},
      {"then five times: 1000 / 50 is bin 20", {1000, 49, 50}, 10, 24, 50,
       {1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}},
      {"past a decade: 1000 in at most 10 bins needs 200", {1000, 199}, 1, 10, 200, {1, 0, 0, 0, 0, 1}},
      {"no bins asked for is one bin", {5, 0}, 1, 0, 10, {2}},
      {"the widest value does not wrap the width", {UINT32_MAX, 0}, 1, 24, 200000000,
       {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const THistogram h = BinCounts(c.values, c.least, c.maxBins);
    EXPECT_EQ(h.width, c.width);
    EXPECT_EQ(h.counts, c.counts);
  }
}

}  // namespace
