// Measures of chaos on model values: the separation of two wheels, twins parted in random
// directions, the finite-size growth of twin pairs, and the 0-1 test for chaos. The map
// tool, the Python module and the lab's twin all measure with these.
//
// Why finite size: the model pours by whole-degree window tests, so an infinitesimally
// displaced twin gets exactly the same water, and a separation up to about one step's
// inflow (1e-3 of a full bucket) can appear or vanish at a branch. Only the growth of
// separations well above that scale says whether nearby motions part.
#pragma once

#include <cstdint>
#include <vector>

#include "sim/WheelState.h"

// The separation of two wheels, Euclidean over the angle (the short way round, in bucket
// spacings), the speed (bucket spacings per second) and each bucket's water (in full
// buckets of 10 l). The pump crank is a clock, not part of the wheel's motion: left out.
long double WheelSeparation(const TWheelState& a, const TWheelState& b);

// The finite-size scales, in WheelSeparation's units.
constexpr long double kFsleStart = 3e-3L;  // a new twin's separation: above one step's inflow
constexpr long double kFsleLower = 1e-2L;  // the growth is timed from the first reach of this ...
constexpr long double kFsleUpper = 1e-1L;  // ... to the first reach of this

// A small seeded generator (splitmix64): the same seed gives the same numbers on every
// machine and thread.
struct TChaosRandom {
  uint64_t state = 0;
  uint64_t Next();
  long double Uniform();  // in (0, 1)
  long double Normal();   // standard normal (Box-Muller)
};

// A seed made of a cell's settings, so a cell draws the same twins whoever computes it.
uint64_t ChaosSeed(int fillTenths, int leakTenths, int frictionPosition, int valveMask);

// A twin of base parted by about separation (WheelSeparation) in a random direction of
// the angle, the speed and the fifteen waters. Water stays within 0 .. 10 l: a component
// that would leave it points the other way. The float state's rounding makes the actual
// separation differ a little; measure it with WheelSeparation.
TWheelState RandomTwin(const TWheelState& base, long double separation, TChaosRandom& rng);

// One twin pair as it runs: feed the separation after every frame.
struct TPairGrowth {
  uint32_t frames = 0;      // frames followed
  int64_t lowerFrame = -1;  // frame count when the separation first reached the lower scale
  int64_t upperFrame = -1;  // ... and the upper one (at or after the lower)
  void Sample(long double separation, long double lower = kFsleLower, long double upper = kFsleUpper);
  bool Reached() const { return upperFrame >= 0; }
};

// The growth rate of one pair that reached the upper scale, 1/s: ln(upper / lower) over
// the time between the two; NaN before that.
double PairGrowthRate(const TPairGrowth& pair, long double lower = kFsleLower, long double upper = kFsleUpper);

// The finite-size Lyapunov exponent of pairs followed along a trajectory.
struct TFsle {
  double exponent = 0;  // 1/s: ln(upper / lower) x pairs that reached upper / seconds spent
                        // between the scales (a pair still below upper counts its time so far)
  double low = 0, high = 0;  // 95 % confidence interval of the exponent
  uint32_t pairs = 0;        // pairs followed
  uint32_t reached = 0;      // pairs that grew from lower to upper
  double used = 0;           // reached / pairs (0 without pairs)
};
// Over pairs each followed until it reached the upper scale or its time was up. Pairs never
// reaching the lower scale add no time. No pair at all: exponent NaN. With none reached the
// exponent is 0 and the high end of the interval the rule of three on the time spent.
TFsle SummariseFsle(const std::vector<TPairGrowth>& pairs, double secondsPerFrame = 0.01,
                    long double lower = kFsleLower, long double upper = kFsleUpper);

// The 0-1 test for chaos (Gottwald and Melbourne, the correlation method) on an observable
// sampled at equal times: K for each of cValues frequencies c drawn from (pi/5, 4pi/5) with
// seed, the median returned. Near 1 for chaotic, near 0 for regular (periodic or
// quasi-periodic) motion. NaN with fewer than 100 samples or a constant observable.
double ZeroOneTest(const std::vector<double>& samples, uint64_t seed, int cValues = 16);
