// The chaos measures: the separation's units, twins in random directions, the finite-size
// exponent checked on the Lorenz system's published exponent, and the 0-1 test on maps and
// signals whose nature is known.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "sim/ChaosMeasure.h"
#include "sim/WheelState.h"

namespace {
// Bucket k holds 0.5 k, so buckets 0, 2 and 14 start at 0, 1 and 7, and no two buckets match. A
// measure that mixed up or skipped buckets would therefore show. The pump and the reservoir keep
// their load-time values.
TWheelState Filled() {
  TWheelState w = LoadTimeWheelState();
  w.wheelAngle = 3.0f;
  w.wheelSpeed = 1.5f;
  for (int k = 0; k < BUCKET_COUNT; ++k) w.buckets[k].water = 0.5f * k;
  return w;
}
}  // namespace

// Each case changes one kind of component on a copy of the same state, so the expected value shows
// the unit that component is measured in. The states are only measured, not stepped, so bucket 2
// may go from 1 to 11 even though a full bucket is 10.
TEST(WheelSeparation, angle_in_bucket_spacings_speed_in_spacings_per_second_water_in_buckets) {
  const TWheelState a = Filled();
  struct {
    const char* why;
    void (*change)(TWheelState&);
    long double expected;
  } cases[] = {
      {"the same state", [](TWheelState&) {}, 0},
      {"one bucket spacing further", [](TWheelState& w) { w.wheelAngle += BUCKET_SPACING; }, 1},
      {"one bucket spacing per second faster", [](TWheelState& w) { w.wheelSpeed += BUCKET_SPACING; }, 1},
      {"a full bucket more in one", [](TWheelState& w) { w.buckets[2].water += 10.0f; }, 1},
      {"half a bucket in two: Euclidean",
       [](TWheelState& w) {
         // Two changes of 5 out of 10 are half a unit each: sqrt(0.25 + 0.25) = 0.707. A sum of
         // absolute differences would give 1, and a signed sum 0.
         w.buckets[0].water += 5.0f;
         w.buckets[14].water -= 5.0f;
       },
       sqrtl(0.5L)},
      {"the pump crank is no part of it", [](TWheelState& w) { w.pumpAngle += 1.0f; }, 0},
  };
  for (const auto& c : cases) {
    TWheelState b = a;
    c.change(b);
    EXPECT_NEAR(static_cast<double>(WheelSeparation(a, b)), static_cast<double>(c.expected), 1e-6) << c.why;
  }
}

TEST(WheelSeparation, angles_either_side_of_the_top_are_close) {
  TWheelState a = Filled(), b = a;
  // The two angles are 0.02 rad apart across the wrap, while plain subtraction would give about
  // 6.26.
  a.wheelAngle = 0.01f;
  b.wheelAngle = TWO_PI - 0.01f;
  EXPECT_NEAR(static_cast<double>(WheelSeparation(a, b)), 0.02 / BUCKET_SPACING, 1e-5);
  EXPECT_EQ(WheelSeparation(a, b), WheelSeparation(b, a));
}

TEST(RandomTwin, parts_every_component_by_the_separation_asked_for) {
  const TWheelState base = Filled();
  // One generator serves both separations, so the second twin continues the random sequence and
  // gets a different direction from the first.
  TChaosRandom rng{42};
  for (long double sep : {3e-3L, 1e-1L}) {
    const TWheelState t = RandomTwin(base, sep, rng);
    // Dividing by the separation makes the tolerance relative: 0.1 % of 3e-3 as well as of 1e-1.
    EXPECT_NEAR(static_cast<double>(WheelSeparation(base, t) / sep), 1.0, 1e-3) << static_cast<double>(sep);
    EXPECT_NE(t.wheelAngle, base.wheelAngle);
    EXPECT_NE(t.wheelSpeed, base.wheelSpeed);
    long double water = 0;
    for (int k = 0; k < BUCKET_COUNT; ++k) {
      EXPECT_NE(t.buckets[k].water, base.buckets[k].water) << k;
      water += t.buckets[k].water;
    }
    // Water moved into or out of the buckets must be balanced by the reservoir, so the total stays
    // 200.
    EXPECT_FLOAT_EQ(t.reservoirLevel, static_cast<float>(200 - water));
  }
}

TEST(RandomTwin, keeps_water_within_the_buckets_and_repeats_for_a_seed) {
  TWheelState base = Filled();
  // With buckets alternately empty and full, each can move in one direction only. A twin that
  // merely clipped its water to 0 .. 10 would lose part of its displacement and miss the
  // separation checked below.
  for (int k = 0; k < BUCKET_COUNT; ++k) base.buckets[k].water = k % 2 ? 10.0f : 0.0f;
  // Generators a and b share a seed and must be drawn from equally often to stay in step, hence
  // one twin from each per pass. c has another seed and must give other twins.
  TChaosRandom a{7}, b{7}, c{8};
  for (int i = 0; i < 50; ++i) {
    const TWheelState t = RandomTwin(base, 0.1L, a);
    for (const TBucket& bucket : t.buckets) {
      EXPECT_GE(bucket.water, 0.0f);
      EXPECT_LE(bucket.water, 10.0f);
    }
    EXPECT_NEAR(static_cast<double>(WheelSeparation(base, t)), 0.1, 1e-4) << "no component cut off";
    const TWheelState same = RandomTwin(base, 0.1L, b);
    EXPECT_EQ(same.wheelAngle, t.wheelAngle);
    EXPECT_EQ(same.buckets[3].water, t.buckets[3].water);
    const TWheelState other = RandomTwin(base, 0.1L, c);
    EXPECT_NE(other.wheelSpeed, t.wheelSpeed);
  }
}

// Equal arguments must repeat the seed, so a cell's result can be reproduced. After that each
// argument in turn is raised by one.
TEST(ChaosSeed, differs_between_neighbouring_cells) {
  EXPECT_EQ(ChaosSeed(150, 5, 10, 2), ChaosSeed(150, 5, 10, 2));
  EXPECT_NE(ChaosSeed(150, 5, 10, 2), ChaosSeed(151, 5, 10, 2));
  EXPECT_NE(ChaosSeed(150, 5, 10, 2), ChaosSeed(150, 6, 10, 2));
  EXPECT_NE(ChaosSeed(150, 5, 10, 2), ChaosSeed(150, 5, 11, 2));
  EXPECT_NE(ChaosSeed(150, 5, 10, 2), ChaosSeed(150, 5, 10, 3));
}

// Separations growing as exp(rate t) at 10 ms frames: every pair times the decade between
// the scales at ln 10 / rate.
TEST(FiniteSizeExponent, recovers_the_rate_of_exponential_growth) {
  for (double rate : {0.3, 0.9, 2.5}) {
    std::vector<TPairGrowth> pairs(8);
    for (size_t i = 0; i < pairs.size(); ++i) {
      // Starts from 1e-3 to 1.7e-3 make the pairs cross the scales at different points between
      // frames.
      const double start = 1e-3 * (1 + 0.1 * i);
      for (int f = 1; !pairs[i].Reached() && f < 100000; ++f) pairs[i].Sample(start * std::exp(rate * f * 0.01));
      // Crossings are seen only at whole frames: at rate 2.5 the decade takes 2.303 / 2.5 = 0.92
      // s, about 92 frames, so one frame is already 1 % of the 2 % allowed.
      EXPECT_NEAR(PairGrowthRate(pairs[i]), rate, rate * 0.02);
    }
    const TFsle f = SummariseFsle(pairs);
    EXPECT_NEAR(f.exponent, rate, rate * 0.02);
    EXPECT_LE(f.low, f.exponent);
    EXPECT_GE(f.high, f.exponent);
    EXPECT_EQ(f.reached, 8u);
    EXPECT_EQ(f.used, 1.0);
  }
}

TEST(FiniteSizeExponent, pairs_that_never_part_score_zero_and_none_score_nan) {
  std::vector<TPairGrowth> pairs(4);
  // Four pairs of 3000 frames at 10 ms make 120 s between the scales without a parting. A single
  // parting in that time would have meant a rate of only 2.303 / 120 = 0.019, which is why the
  // upper bound can be small but not zero.
  for (TPairGrowth& p : pairs)
    for (int f = 0; f < 3000; ++f) p.Sample(0.02);  // above the lower scale, stuck there
  const TFsle stuck = SummariseFsle(pairs);
  EXPECT_EQ(stuck.exponent, 0.0);
  EXPECT_EQ(stuck.reached, 0u);
  EXPECT_GT(stuck.high, 0.0) << "an upper bound from the time spent";
  EXPECT_LT(stuck.high, 0.1);
  // A single pair that has not parted has no rate at all, unlike the summary, which scores zero.
  EXPECT_TRUE(std::isnan(PairGrowthRate(pairs[0])));

  // Pairs that stay below the lower scale spent no time between the scales.
  std::vector<TPairGrowth> below(3);
  for (TPairGrowth& p : below)
    for (int f = 0; f < 100; ++f) p.Sample(1e-3);
  EXPECT_EQ(SummariseFsle(below).exponent, 0.0);
  // No pairs means no data, which must stay distinct from pairs that were followed and did not
  // part.
  EXPECT_TRUE(std::isnan(SummariseFsle({}).exponent));

  // Half the pairs part: the rate counts only the ones that did, over all time spent.
  std::vector<TPairGrowth> mixed(2);
  for (int f = 1; !mixed[0].Reached(); ++f) mixed[0].Sample(1e-2 * std::exp(f * 0.01));
  for (int f = 0; f < 3000; ++f) mixed[1].Sample(0.02);
  const TFsle m = SummariseFsle(mixed);
  // The first pair takes ln 10 = 2.303 s for its decade at rate 1 and the second adds 30 s without
  // parting, so the rate is 2.303 / 32.303 = 0.071.
  EXPECT_NEAR(m.exponent, std::log(10.0) / (std::log(10.0) + 30.0), 1e-3);
  EXPECT_EQ(m.used, 0.5);
}

namespace {
using TLorenz = std::array<double, 3>;
TLorenz LorenzRate(const TLorenz& s) {
  return {10.0 * (s[1] - s[0]), s[0] * (28.0 - s[2]) - s[1], s[0] * s[1] - 8.0 / 3.0 * s[2]};
}
// One RK4 step in place. All four slopes read the old s, so it is updated only after the last of
// them.
void LorenzStep(TLorenz& s, double h) {
  auto add = [](const TLorenz& a, const TLorenz& b, double k) {
    return TLorenz{a[0] + k * b[0], a[1] + k * b[1], a[2] + k * b[2]};
  };
  const TLorenz k1 = LorenzRate(s), k2 = LorenzRate(add(s, k1, h / 2)), k3 = LorenzRate(add(s, k2, h / 2)),
                k4 = LorenzRate(add(s, k3, h));
  for (int i = 0; i < 3; ++i) s[i] += h / 6 * (k1[i] + 2 * k2[i] + 2 * k3[i] + k4[i]);
}
double Apart(const TLorenz& a, const TLorenz& b) {
  return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}
}  // namespace

// The finite-size code on the continuous Lorenz system (sigma 10, b 8/3, r 28): at scales far
// below the attractor's size the exponent is the largest Lyapunov exponent, 0.906 per unit
// time in the literature. Pairs start along the attractor in random directions, as the
// wheel's do.
TEST(FiniteSizeExponent, reproduces_the_lorenz_exponent) {
  // The same h must go to SummariseFsle below, as it turns sample counts into time.
  constexpr double h = 0.001;  // time units per sample ("frame")
  TLorenz s{1, 1, 20};
  for (int i = 0; i < 20000; ++i) LorenzStep(s, h);  // onto the attractor
  TChaosRandom rng{2027};
  std::vector<TPairGrowth> pairs;
  for (int pair = 0; pair < 300; ++pair) {
    // Three normal draws scaled to unit length give a direction uniform over the sphere.
    TLorenz d{double(rng.Normal()), double(rng.Normal()), double(rng.Normal())};
    const double n = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    // Starting at 1e-9, two decades below the lower scale, gives the difference time to turn into
    // the fastest growing direction before the timing begins. At 0.906 the whole way to 1e-4 takes
    // about ln(1e5) / 0.906 = 12.7 time units, or 12700 steps, well inside the cap of 40000.
    TLorenz t{s[0] + 1e-9 * d[0] / n, s[1] + 1e-9 * d[1] / n, s[2] + 1e-9 * d[2] / n};
    TPairGrowth g;
    for (int f = 0; f < 40000 && !g.Reached(); ++f) {
      LorenzStep(s, h);
      LorenzStep(t, h);
      // These scales replace the defaults and must match those given to SummariseFsle.
      g.Sample(Apart(s, t), 1e-7L, 1e-4L);
    }
    pairs.push_back(g);
    for (int i = 0; i < 700; ++i) LorenzStep(s, h);  // the next pair starts elsewhere
  }
  const TFsle f = SummariseFsle(pairs, h, 1e-7L, 1e-4L);
  EXPECT_EQ(f.reached, pairs.size());
  EXPECT_NEAR(f.exponent, 0.906, 0.05) << "interval " << f.low << " .. " << f.high;
  EXPECT_LT(f.low, 0.906 + 0.05);
  EXPECT_GT(f.high, 0.906 - 0.05);
}

TEST(ZeroOneTest, tells_chaotic_from_regular_series) {
  const uint64_t seed = 99;
  std::vector<double> logistic(2000), periodic(2000), quasi(2000), noisy(2000);
  double x = 0.3;
  TChaosRandom noise{5};
  for (size_t j = 0; j < logistic.size(); ++j) {
    x = 3.97 * x * (1 - x);
    logistic[j] = x;
    // 2.1 is three times 0.7, so this is one frequency with its third harmonic and the signal is
    // truly periodic.
    periodic[j] = std::sin(0.7 * j) + 0.3 * std::cos(2.1 * j);
    quasi[j] = std::sin(0.5 * j) + std::sin(0.5 * std::sqrt(2.0) * j);
    noisy[j] = static_cast<double>(noise.Uniform());
  }
  EXPECT_GT(ZeroOneTest(logistic, seed), 0.9) << "the logistic map at 3.97";
  EXPECT_GT(ZeroOneTest(noisy, seed), 0.9) << "independent noise grows as a random walk";
  EXPECT_LT(ZeroOneTest(periodic, seed), 0.2);
  EXPECT_LT(ZeroOneTest(quasi, seed), 0.2) << "two incommensurate frequencies";
  // The seed fixes the test's random choices, so a repeat must agree exactly, not just closely.
  EXPECT_EQ(ZeroOneTest(logistic, seed), ZeroOneTest(logistic, seed));
}

TEST(ZeroOneTest, needs_a_long_enough_varying_series) {
  EXPECT_TRUE(std::isnan(ZeroOneTest(std::vector<double>(99, 0.0), 1)));
  EXPECT_TRUE(std::isnan(ZeroOneTest(std::vector<double>(500, 2.5), 1))) << "constant";
  // A varying series of 100 values is already long enough to get a number.
  std::vector<double> hundred(100);
  for (size_t j = 0; j < hundred.size(); ++j) hundred[j] = std::sin(0.9 * j);
  EXPECT_FALSE(std::isnan(ZeroOneTest(hundred, 1)));
}
