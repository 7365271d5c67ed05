// Arguments on which the model's sine and cosine must equal the C library's, by source:
// angles of real model runs, the drawing's angles, a uniform sweep and the edges of every
// interval the routines treat apart. Shared by the unit test (a sample) and trig-check
// (the full run); scale multiplies every count.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>

#include "sim/Frame.h"
#include "sim/Physics.h"
#include "sim/Rates.h"
#include "sim/WheelState.h"

namespace trigargs {

// Bucket angles k * BUCKET_SPACING + wheelAngle, formed as the model forms them, and the
// pump angle, of every step of several runs: chaotic, steady, overflowing, resting and
// reversing wheels (random settings for further runs, or all of them without
// fixedCases), plus a hand-turned wheel far out of 0 .. 2*pi.
template <class F>
void ModelRuns(long scale, uint64_t seed, F&& use, bool fixedCases = true) {
  struct TCase {
    int fill, fillTenths, leak, leakTenths, friction, valves;
  };
  const TCase fixed[] = {{15, 0, 0, 5, 10, 7}, {10, 0, 1, 0, 10, 2}, {20, 9, 0, 0, 10, 7},
                         {5, 5, 10, 9, 10, 7}, {17, 0, 1, 5, 3, 1},  {14, 2, 2, 6, 20, 4}};
  std::mt19937_64 rng(seed);
  const int runs = static_cast<int>(6 * scale);
  for (int run = 0; run < runs; ++run) {
    TCase c = fixed[run % 6];
    if (run >= 6 || !fixedCases) {
      c = {static_cast<int>(rng() % 21), static_cast<int>(rng() % 10), static_cast<int>(rng() % 11),
           static_cast<int>(rng() % 10), static_cast<int>(rng() % 41), static_cast<int>(1 + rng() % 7)};
    }
    TWheelState w = LoadTimeWheelState();
    ApplyReset(w);
    w.fillRateSet = RateFromKnobs(c.fill, c.fillTenths);
    w.leakRate = RateFromKnobs(c.leak, c.leakTenths);
    w.dynFriction = FrictionFromKnob(c.friction);
    w.valveMask = static_cast<uint8_t>(c.valves);
    ApplyStart(w);
    EnterRunLoop(w);
    for (int frame = 0; frame < 2000; ++frame) {
      for (int s = 0; s < STEPS_PER_FRAME; ++s) {
        for (int k = 0; k < BUCKET_COUNT; ++k) use(static_cast<long double>(k) * BUCKET_SPACING + w.wheelAngle);
        use(static_cast<long double>(w.pumpAngle));
        PhysicsStep(w, nullptr);
      }
      RampFillRate(w);
    }
  }
  // Turned by hand up to the wrap bound both ways, a degree at a time.
  for (int dir : {-1, 1}) {
    TWheelState w = LoadTimeWheelState();
    for (int i = 0; i < 1000 * scale && i < 6000; ++i) {
      TurnStep(w, static_cast<int8_t>(dir));
      for (int k = 0; k < BUCKET_COUNT; ++k) use(static_cast<long double>(k) * BUCKET_SPACING + w.wheelAngle);
    }
  }
}

// The drawing's angles: bucket angles rounded to single, the crank's four spokes a
// quarter turn apart, the phase plot's point and grid, the speed dial's degrees.
template <class F>
void DrawingAngles(long scale, uint64_t seed, F&& use) {
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<float> turn(0.0f, TWO_PI);
  const long n = 20000 * scale;
  for (long i = 0; i < n; ++i) {
    const float angle = turn(rng);
    for (int k = 0; k < BUCKET_COUNT; ++k)
      use(static_cast<long double>(static_cast<float>(static_cast<long double>(k) * BUCKET_SPACING + angle)));
    float a = angle;
    for (int j = 0; j < 4; ++j) {
      use(static_cast<long double>(a));
      a = static_cast<float>(a + 1.57079632679489661923132169163975144L);
    }
    use(static_cast<long double>(angle));
    const float speed = static_cast<float>(rng() % 20001) * 0.001f;
    use(static_cast<long double>(static_cast<float>((24.0L * speed + 30.0L) * DEG_TO_RAD)));
  }
  for (int k = 0; k <= 11; ++k) use(k * 0.2618L);
  for (int i = 0; i <= 25; ++i) use(static_cast<long double>(static_cast<float>((30 + 12 * i) * static_cast<long double>(DEG_TO_RAD))));
}

// Uniform in (-16, 16), and with a random 64-bit mantissa at every exponent from 2^-40
// up to 2^3, so the last bits the model never produces are exercised too.
template <class F>
void Sweep(long scale, uint64_t seed, F&& use) {
  std::mt19937_64 rng(seed);
  const long n = 200000 * scale;
  for (long i = 0; i < n; ++i) {
    use(static_cast<long double>(static_cast<int64_t>(rng())) * 0x1p-59L);
    const uint64_t mant = rng() | (1ULL << 63);
    const int exp = static_cast<int>(rng() % 44) - 40;
    const long double x = ldexpl(static_cast<long double>(mant), exp - 63);
    use(rng() & 1 ? -x : x);
  }
}

// Where the routines change course, each with its neighbours up to `spread` units in
// the last place away on both sides (a quarter of that for the reduced half-way points): the multiples of pi/4 (quadrant and reduction
// bounds) and where the two reductions hand over, the kernels' nodes and half-way points, the one-polynomial bound, the
// no-reduction bound, the tiny-argument bound, the powers of two where the exponent
// changes, the bound of the range and the special values.
template <class F>
void Edges(int spread, F&& use) {
  auto around = [&](long double c) {
    for (long double x : {c, -c}) {
      long double up = x, down = x;
      use(x);
      for (int i = 0; i < spread; ++i) {
        up = nextafterl(up, INFINITY);
        down = nextafterl(down, -INFINITY);
        use(up);
        use(down);
      }
    }
  };
  const long double quarterPi = 0.785398163397448309615660845819875721L;
  for (int k = 1; k <= 21; ++k) {
    around(k * quarterPi);
    // Where the short reduction hands over to the integer one: a reduced argument of
    // 2^-30, and one of 0.78539816339 (just below pi/4).
    if (k % 2 == 0) {
      around(k * quarterPi + 0x1p-30L);
      around(k * quarterPi - 0x1p-30L);
    } else {
      around(k * quarterPi + (quarterPi - static_cast<long double>(0.78539816339)));
      around(k * quarterPi - (quarterPi - static_cast<long double>(0.78539816339)));
    }
  }
  for (int j = 19; j <= 101; ++j) around(j / 128.0L);
  for (int j = 37; j <= 203; j += 2) around(j / 256.0L);
  // Reduced arguments on the nodes' half-way points, where a tie of the node's rounding
  // can fall after the reduction too.
  const long double halfPi = 2 * quarterPi;
  const int halfSpread = spread / 4;
  for (int n = 1; n <= 10; ++n)
    for (int j = 37; j <= 203; j += 2) {
      const long double y = j / 256.0L;
      for (long double c : {n * halfPi + y, n * halfPi - y}) {
        long double up = c, down = c;
        use(c);
        for (int i = 0; i < halfSpread; ++i) {
          use(up = nextafterl(up, INFINITY));
          use(down = nextafterl(down, -INFINITY));
        }
      }
    }
  for (long double c : {0.1484375L, 0xc90fdaa2ffffffffp-64L, 0x1p-33L, 0.5L, 1.0L, 2.0L, 4.0L, 8.0L, 16.0L, 0x1p-16383L})
    around(c);
  for (long double c : {0.0L, 1e-4950L, static_cast<long double>(INFINITY), static_cast<long double>(NAN), 1e300L, 1e4000L}) {
    use(c);
    use(-c);
  }
}

// Bit-for-bit equality of two 80-bit values (the padding bytes do not count).
inline bool Same(long double a, long double b) { return std::memcmp(&a, &b, 10) == 0; }

}  // namespace trigargs
