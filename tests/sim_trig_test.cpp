// WheelSin and WheelCos against the C library's sinl and cosl.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "sim/Trig.h"
#include "sim/WheelState.h"

namespace {

// Distance in units of the last place of a long double.
long double Ulps(long double got, long double want) {
  if (got == want) return 0;
  const long double ulp = nextafterl(fabsl(want), INFINITY) - fabsl(want);
  return fabsl(got - want) / ulp;
}

TEST(WheelTrig, within_a_unit_in_the_last_place_at_every_quarter) {
  const long double q = 1.57079632679489661923132169163975144L;
  const long double angles[] = {0.0L,      -0.0L,       0.5L,        q / 2,      q / 2 + 1e-12L, q - 1e-15L,
                                q,         q + 1e-15L,  2 * q,       3 * q,      4 * q,          4 * q + 1e-17L,
                                5 * q,     -q,          -2.5L,       13.2L,      1000.25L,       -98765.4321L,
                                7 * q / 2, 9 * q / 2,   BUCKET_SPACING * 14 + 6.2831853L};
  for (long double x : angles) {
    EXPECT_LE(Ulps(WheelSin(x), sinl(x)), 1) << double(x);
    EXPECT_LE(Ulps(WheelCos(x), cosl(x)), 1) << double(x);
  }
}

TEST(WheelTrig, beyond_the_reduced_range_it_is_the_library) {
  const long double inf = std::numeric_limits<long double>::infinity();
  const long double angles[] = {1.0e7L, -3.0e9L, 1.0e300L};
  for (long double x : angles) {
    EXPECT_EQ(WheelSin(x), sinl(x)) << double(x);
    EXPECT_EQ(WheelCos(x), cosl(x)) << double(x);
  }
  EXPECT_TRUE(std::isnan(WheelSin(inf)));
  EXPECT_TRUE(std::isnan(WheelCos(-inf)));
  EXPECT_TRUE(std::isnan(WheelSin(std::numeric_limits<long double>::quiet_NaN())));
}

// The angles the model takes (a float wheel angle plus whole bucket spacings) and what it
// keeps of them: floats of the sines and of the torque sum are those of the library's.
TEST(WheelTrig, the_floats_the_model_keeps_are_the_same) {
  std::mt19937 gen(2026);
  std::uniform_real_distribution<float> angle(-0.1f, 6.3f), water(0.0f, 10.0f), torque(-500.0f, 500.0f);
  for (int i = 0; i < 300000; ++i) {
    const long double x = (long double)(i % BUCKET_COUNT) * BUCKET_SPACING + angle(gen);
    ASSERT_LE(Ulps(WheelSin(x), sinl(x)), 1) << double(x);
    ASSERT_LE(Ulps(WheelCos(x), cosl(x)), 1) << double(x);
    ASSERT_EQ(float(WheelSin(x)), float(sinl(x))) << double(x);
    ASSERT_EQ(float(WheelCos(x)), float(cosl(x))) << double(x);
    const float w = water(gen), t = torque(gen);
    ASSERT_EQ(float((long double)t + WheelSin(x) * (9.8L * w)), float((long double)t + sinl(x) * (9.8L * w)))
        << double(x);
  }
}

}  // namespace
