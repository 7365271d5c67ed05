// The ideal wheel against the literature: its continuum limit is the Lorenz system with b = 1,
// so its steady rotation is the Lorenz fixed point, its steady rotation loses stability at the
// Hopf threshold sigma (sigma + 4) / (sigma - 2), and its largest Lyapunov exponent is K times
// the Lorenz one, computed here by a separate small integrator and Gram-Schmidt (Benettin).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "LorenzReference.h"
#include "sim/IdealModel.h"

using lorenz_reference::LorenzExponents;

namespace {
constexpr double kPi = 3.14159265358979323846;

// A continuum wheel fed by the middle stream alone, its I and nu chosen for the given sigma
// and rho at leak K (the reduction solved backwards).
TIdealParams LorenzWheel(double sigma, double rho, double K = 0.1, double inflow = 1.0) {
  TIdealParams p = IdealFromKnobs(10, 10, 10, 2, TModelChoice{});
  p.buckets = kIdealContinuum;
  p.streams[1].rate = inflow;
  p.leak = K;
  const TInflowModes q = IdealInflowModes(p);
  const double nuE = kPi * p.gravity * q.cos1 / (K * K * rho);
  p.friction = nuE - q.total;
  p.inertia = nuE / (K * sigma) - q.total / K;
  p.step = 0.01;
  return p;
}

// The state at the Lorenz fixed point x = y = sqrt(rho - 1), z = rho - 1, water settled.
TIdealState AtFixedPoint(const TIdealParams& p, double sign = 1) {
  const TInflowModes q = IdealInflowModes(p);
  const TLorenzValues l = IdealLorenz(p);
  const double K = p.leak, nuE = p.friction + q.total;
  const double c = kPi * p.gravity / (K * nuE);
  const double x = sign * std::sqrt(l.rho - 1);
  TIdealState s = IdealStart(p);
  s.x[1] = K * x;
  s.x[2] = q.total / K;
  s.x[3] = x / c;
  s.x[4] = q.cos1 / K - (l.rho - 1) / c;
  return s;
}

double Distance(const TIdealState& a, const TIdealState& b) {
  double sum = 0;
  for (size_t k = 1; k < a.x.size(); ++k) sum += (a.x[k] - b.x[k]) * (a.x[k] - b.x[k]);
  return std::sqrt(sum);
}

// The model's largest exponent, 1/s, from a twin renormalised every 'every' frames.
double TwinExponent(const TIdealParams& p, TIdealState base, int transientFrames, int frames, int every = 100) {
  for (int f = 0; f < transientFrames; ++f) IdealFrame(p, base);
  const double d0 = 1e-7;
  TIdealState twin = base;
  twin.x[1] += d0;
  double logSum = 0;
  for (int f = 1; f <= frames; ++f) {
    IdealFrame(p, base);
    IdealFrame(p, twin);
    if (f % every) continue;
    const double d = Distance(base, twin);
    logSum += std::log(d / d0);
    for (size_t k = 1; k < twin.x.size(); ++k) twin.x[k] = base.x[k] + (twin.x[k] - base.x[k]) * d0 / d;
    twin.x[0] = base.x[0];
  }
  return logSum / (frames * 0.01);
}
}  // namespace

TEST(IdealLorenz, ReductionGivesTheSigmaAndRhoItWasSolvedFor) {
  for (const auto& [sigma, rho] : std::vector<std::pair<double, double>>{{10, 28}, {10, 17.5}, {3, 40}, {1.5, 5}}) {
    const TLorenzValues l = IdealLorenz(LorenzWheel(sigma, rho));
    EXPECT_NEAR(l.sigma, sigma, 1e-12 * sigma);
    EXPECT_NEAR(l.rho, rho, 1e-12 * rho);
    EXPECT_TRUE(l.symmetric);
    if (sigma > 2) EXPECT_NEAR(l.hopf, sigma * (sigma + 4) / (sigma - 2), 1e-9);
    else EXPECT_TRUE(std::isnan(l.hopf));
  }
}

TEST(IdealLorenz, InflowModesAreTheProfilesFourierCoefficients) {
  // The exact first modes against a plain quadrature of the density, for each valve set.
  for (int mask = 1; mask <= 7; ++mask) {
    const TIdealParams p = IdealFromKnobs(123, 5, 10, mask, TModelChoice{});
    const int n = 200000;
    double total = 0, c1 = 0, s1 = 0;
    for (int i = 0; i < n; ++i) {
      const double th = -kPi + (i + 0.5) * 2 * kPi / n, q = IdealInflowDensity(p, th) * 2 * kPi / n;
      total += q;
      c1 += q * std::cos(th) / kPi;
      s1 += q * std::sin(th) / kPi;
    }
    const TInflowModes m = IdealInflowModes(p);
    SCOPED_TRACE(mask);
    EXPECT_NEAR(m.total, total, 1e-6);
    EXPECT_NEAR(m.total, 12.3 * __builtin_popcount(mask), 1e-9);
    EXPECT_NEAR(m.cos1, c1, 1e-6);
    EXPECT_NEAR(m.sin1, s1, 1e-6);
    EXPECT_EQ(IdealLorenz(p).symmetric, mask == 2 || mask == 5 || mask == 7);
  }
}

TEST(IdealFixedPoint, SteadyRotationIsTheAnalyticFixedPoint) {
  // From the knobs (sigma near 1: the rotation is stable) the empty wheel fills and settles;
  // below the Hopf threshold a wheel started near the fixed point settles on it.
  struct TCase {
    const char* what;
    TIdealParams p;
    bool fromEmpty;
    int frames;
  };
  TIdealParams knobs = IdealFromKnobs(150, 5, 10, 2, TModelChoice{});
  knobs.buckets = kIdealContinuum;
  knobs.step = 0.005;
  TIdealParams leaky = IdealFromKnobs(80, 40, 20, 5, TModelChoice{});
  leaky.buckets = kIdealContinuum;
  leaky.stepper = TIdealStepper::dopri5;
  const TCase cases[] = {
      {"knobs 15 / 0.5 / 1.0, middle valve", knobs, true, 120000},
      {"knobs 8 / 4 / 2.0, outer valves, dopri5", leaky, true, 30000},
      {"sigma 10, rho 15", LorenzWheel(10, 15), false, 200000},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    const TLorenzValues l = IdealLorenz(c.p);
    ASSERT_GT(l.rho, 1);
    TIdealState s = c.fromEmpty ? IdealStart(c.p) : AtFixedPoint(c.p);
    if (!c.fromEmpty) s.x[1] *= 1.01;
    for (int f = 0; f < c.frames; ++f) IdealFrame(c.p, s);
    EXPECT_NEAR(std::fabs(s.x[1]), l.steadySpeed, 1e-6 * l.steadySpeed);
    EXPECT_NEAR(IdealWater(c.p, s), l.steadyWater, 1e-4 * l.steadyWater);
  }
}

TEST(IdealFixedPoint, PointBucketsApproachTheContinuum) {
  TIdealParams p = IdealFromKnobs(150, 5, 10, 2, TModelChoice{});
  p.step = 0.005;
  const double steady = IdealLorenz(p).steadySpeed;
  for (int n : {8, 15, 32, 64}) {
    p.buckets = n;
    TIdealState s = IdealStart(p);
    double sum = 0;
    const int frames = 60000, measured = 10000;
    for (int f = 0; f < frames; ++f) {
      IdealFrame(p, s);
      if (f >= frames - measured) sum += std::fabs(s.x[1]);
    }
    const double error = std::fabs(sum / measured - steady) / steady;
    SCOPED_TRACE(n);
    EXPECT_LT(error, 0.02);
  }
}

TEST(IdealHopf, SteadyRotationLosesStabilityAtTheHopfThreshold) {
  // A small disturbance of the fixed point dies out 3 % below the threshold and grows 3 %
  // above it, with either stepper.
  const double sigma = 10, hopf = sigma * (sigma + 4) / (sigma - 2);
  for (TIdealStepper stepper : {TIdealStepper::rk4, TIdealStepper::dopri5}) {
    for (double share : {0.97, 1.03}) {
      TIdealParams p = LorenzWheel(sigma, hopf * share);
      p.stepper = stepper;
      p.tolerance = 1e-10;
      const TIdealState fixed = AtFixedPoint(p);
      TIdealState s = fixed;
      s.x[1] *= 1.001;
      const double before = Distance(s, fixed);
      for (int f = 0; f < 200000; ++f) IdealFrame(p, s);  // 200 Lorenz time units
      const double after = Distance(s, fixed);
      SCOPED_TRACE(share);
      if (share < 1) EXPECT_LT(after, 0.2 * before);
      else EXPECT_GT(after, 5 * before);
    }
  }
}

TEST(IdealLyapunov, ContinuumExponentIsTheLorenzExponentTimesK) {
  const double sigma = 10, rho = 28, K = 0.1;
  const std::vector<double> lorenz = LorenzExponents(sigma, rho, 5000);
  // The independent method checks itself: the exponents sum to the divergence -(sigma + b + 1).
  EXPECT_NEAR(lorenz[0] + lorenz[1] + lorenz[2], -(sigma + 2), 1e-4);
  EXPECT_GT(lorenz[0], 0.3);
  EXPECT_NEAR(lorenz[1], 0, 0.02);
  const TIdealParams p = LorenzWheel(sigma, rho, K);
  TIdealState s = AtFixedPoint(p);
  s.x[1] *= 1.05;
  const double model = TwinExponent(p, s, 20000, 2000000);  // 2000 Lorenz time units
  EXPECT_NEAR(model / K, lorenz[0], 0.04 * lorenz[0]) << "model " << model / K << " lorenz " << lorenz[0];
}

TEST(IdealLorenz, HelpPageNumbersOfTheKnobMapping) {
  // The help page: on the default map (fill 0 .. 20, leak 0.5 .. 10, friction 1.0, middle
  // valve) sigma stays below 2, so no setting has a Hopf threshold; the chaotic corner fill
  // 0.1, leak 0.6, friction 4.0 is sigma 5.1, rho 53, beyond its threshold.
  double most = 0;
  for (int fill = 10; fill <= 200; fill += 10)
    for (int leak = 5; leak <= 100; leak += 5) most = std::max(most, IdealLorenz(IdealFromKnobs(fill, leak, 10, 2, {})).sigma);
  EXPECT_LT(most, 2);
  const TLorenzValues corner = IdealLorenz(IdealFromKnobs(1, 6, 40, 2, {}));
  EXPECT_NEAR(corner.sigma, 5.1, 0.05);
  EXPECT_NEAR(corner.rho, 53, 0.5);
  EXPECT_GT(corner.rho, corner.hopf);
  // The mapping as the page states it, written out here.
  const TIdealParams p = IdealFromKnobs(123, 45, 27, 2, {});
  EXPECT_DOUBLE_EQ(p.leak, 0.45);
  EXPECT_DOUBLE_EQ(p.friction, 3.7);
  EXPECT_DOUBLE_EQ(p.inertia, 15);
  EXPECT_DOUBLE_EQ(IdealInflowModes(p).total, 12.3);
}
