// kelvorra-map's sections and spectra checked against other ways of computing them: sines
// and noise of known spectra, the Lorenz system's map of successive maxima, and the wheel's
// crossings found step by step instead of frame by frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "MapFigure.h"
#include "MapSection.h"
#include "sim/MapSpectrum.h"
#include "sim/Report.h"
#include "TraceArgs.h"
#include "TraceRun.h"
#include "Picture.h"
#include "sim/Frame.h"

namespace {
constexpr double kTwoPi = 6.283185307179586;

std::vector<double> Sines(size_t n, double dt, const std::vector<std::pair<double, double>>& parts, double noise = 0,
                          unsigned seed = 1) {
  std::mt19937 rng(seed);
  std::normal_distribution<double> gauss(0, 1);
  std::vector<double> x(n);
  for (size_t i = 0; i < n; ++i) {
    for (const auto& [amp, freq] : parts) x[i] += amp * std::sin(kTwoPi * freq * double(i) * dt + 0.3);
    if (noise > 0) x[i] += noise * gauss(rng);
  }
  return x;
}

// The Lorenz system at sigma 10, b 8/3, r 28 by classical Runge-Kutta, z every dt.
std::vector<double> LorenzZ(size_t n, double dt, std::vector<double>* xs = nullptr) {
  double x = 1, y = 1, z = 20;
  auto f = [](double a, double b, double c, double out[3]) {
    out[0] = 10 * (b - a);
    out[1] = a * (28 - c) - b;
    out[2] = a * b - 8.0 / 3.0 * c;
  };
  std::vector<double> zs;
  for (size_t i = 0; i < n + 2000; ++i) {
    double k1[3], k2[3], k3[3], k4[3];
    f(x, y, z, k1);
    f(x + dt / 2 * k1[0], y + dt / 2 * k1[1], z + dt / 2 * k1[2], k2);
    f(x + dt / 2 * k2[0], y + dt / 2 * k2[1], z + dt / 2 * k2[2], k3);
    f(x + dt * k3[0], y + dt * k3[1], z + dt * k3[2], k4);
    x += dt / 6 * (k1[0] + 2 * k2[0] + 2 * k3[0] + k4[0]);
    y += dt / 6 * (k1[1] + 2 * k2[1] + 2 * k3[1] + k4[1]);
    z += dt / 6 * (k1[2] + 2 * k2[2] + 2 * k3[2] + k4[2]);
    if (i >= 2000) {  // past the approach to the attractor
      zs.push_back(z);
      if (xs) xs->push_back(x);
    }
  }
  return zs;
}
}  // namespace

// Known spectra: lines give a share near 1 wherever they fall between bins, noise near 0, a
// half-and-half mixture about a half; the densities add up to the variance (Parseval).
TEST(MapSpectrum, line_share_of_known_signals) {
  const double dt = 0.01;
  struct TCase {
    const char* what;
    std::vector<double> series;
    double lo, hi;
  };
  const size_t n = 8192;
  const double amp = std::sqrt(2.0);  // a sine of unit variance
  const std::vector<TCase> cases = {
      {"a sine on a bin", Sines(n, dt, {{1, 128 / (n * dt)}}), 0.999, 1.0},
      {"a sine between bins", Sines(n, dt, {{1, 0.7731}}), 0.995, 1.0},
      {"two incommensurate sines", Sines(n, dt, {{1, 0.5}, {0.4, 0.5 * std::sqrt(5.0)}}), 0.995, 1.0},
      {"white noise", Sines(n, dt, {}, 1.0), 0.0, 0.02},
      {"a sine in noise of equal power", Sines(n, dt, {{amp, 2.3456}}, 1.0), 0.4, 0.6},
  };
  for (const TCase& c : cases) {
    const TSpectrum s = PowerSpectrum(c.series, dt);
    ASSERT_EQ(s.samples, n) << c.what;
    const double share = LineShare(s);
    EXPECT_GE(share, c.lo) << c.what;
    EXPECT_LE(share, c.hi) << c.what;
    long double mean = 0, squares = 0, sum = 0;
    for (double v : c.series) mean += v;
    mean /= n;
    for (double v : c.series) squares += (v - mean) * (v - mean);
    for (double p : s.psd) sum += p * s.df;
    EXPECT_NEAR(double(sum), double(squares / n), 0.03 * double(squares / n)) << c.what;
  }
  // The line sits at its frequency.
  const TSpectrum s = PowerSpectrum(Sines(n, dt, {{1, 0.7731}}), dt);
  const size_t top = size_t(std::max_element(s.psd.begin(), s.psd.end()) - s.psd.begin());
  EXPECT_NEAR(double(top) * s.df, 0.7731, s.df);
  EXPECT_DOUBLE_EQ(s.df, 1 / (n * dt));
}

TEST(MapSpectrum, a_chaotic_flow_has_a_broad_spectrum_and_edges_are_refused) {
  std::vector<double> x;
  LorenzZ(16384, 0.01, &x);
  EXPECT_LT(SeriesLineShare(x, 0.01), 0.3);
  // Only the last power of two counts; a constant or too short a series has no share.
  std::vector<double> longer = Sines(10000, 0.01, {{1, 0.7731}});
  EXPECT_EQ(PowerSpectrum(longer, 0.01).samples, 8192u);
  EXPECT_TRUE(std::isnan(SeriesLineShare(std::vector<double>(4096, 2.5), 0.01)));
  EXPECT_TRUE(PowerSpectrum(std::vector<double>(kSpectrumShortest - 1, 1.0), 0.01).psd.empty());
  EXPECT_TRUE(std::isnan(SeriesLineShare(std::vector<double>(kSpectrumShortest - 1, 1.0), 0.01)));
  // A spectrum may be shorter than a line share can be trusted on.
  const std::vector<double> brief = Sines(kLineShareShortest - 1, 0.01, {{1, 0.7731}});
  EXPECT_EQ(PowerSpectrum(brief, 0.01).samples, kLineShareShortest / 2);
  EXPECT_TRUE(std::isnan(SeriesLineShare(brief, 0.01)));
  EXPECT_GT(SeriesLineShare(Sines(kLineShareShortest, 0.01, {{1, 0.7731}}), 0.01), 0.99);
}

// Maxima of a sampled sine, refined between samples, at the times and the level of the
// sine's own; a flat top counts once, in its middle.
TEST(MapPeaks, refined_maxima_of_a_sine_and_a_flat_top) {
  const double dt = 0.01, f = 0.37;
  TPeakFinder finder;
  std::vector<TPeak> peaks;
  for (int i = 0; i < 3000; ++i)
    if (finder.Sample(std::sin(kTwoPi * f * i * dt)) == TPeakFinder::kPeak) peaks.push_back(finder.Peak());
  ASSERT_EQ(peaks.size(), 11u);  // 30 s of a 0.37 Hz sine
  for (size_t k = 0; k < peaks.size(); ++k) {
    const double t = (0.25 + double(k)) / f;  // where sin peaks
    EXPECT_NEAR(peaks[k].at * dt, t, 1e-4) << k;
    EXPECT_NEAR(peaks[k].value, 1.0, 1e-5) << k;
  }
  TPeakFinder flat;
  std::vector<TPeak> tops;
  for (double y : {0.0, 1.0, 2.0, 2.0, 2.0, 1.0, 1.0, 3.0, 3.0})
    if (flat.Sample(y) == TPeakFinder::kPeak) tops.push_back(flat.Peak());
  ASSERT_EQ(tops.size(), 1u);  // the last plateau has not ended
  EXPECT_EQ(tops[0].at, 3.0);
  EXPECT_EQ(tops[0].value, 2.0);
}

// A ripple smaller than the drop makes no maxima of its own; the maxima it rides on stay,
// at their place. Without a drop every wiggle is one.
TEST(MapPeaks, ripple_below_the_drop_is_no_maximum) {
  const double dt = 0.01, f = 0.37;
  auto count = [&](double drop, double ripple, std::vector<TPeak>* out) {
    TPeakFinder finder(drop);
    size_t n = 0;
    for (int i = 0; i < 3000; ++i) {
      const double t = i * dt;
      if (finder.Sample(std::sin(kTwoPi * f * t) + ripple * std::sin(kTwoPi * 20 * t)) == TPeakFinder::kPeak) {
        ++n;
        if (out) out->push_back(finder.Peak());
      }
    }
    return n;
  };
  std::vector<TPeak> peaks;
  EXPECT_EQ(count(1e-2, 4e-3, &peaks), 11u);
  EXPECT_GT(count(0, 4e-3, nullptr), 20u);
  for (size_t k = 0; k < peaks.size(); ++k) EXPECT_NEAR(peaks[k].at * dt, (0.25 + double(k)) / f, 0.05) << k;
  EXPECT_EQ(count(1e-2, 0, nullptr), 11u);
}

// The Lorenz map of successive maxima of z (Lorenz 1963): a thin single-humped curve,
// rising up to its cusp near z = 38.5 and falling after it, every maximum within 28 .. 48.
TEST(MapPeaks, lorenz_map_of_a_simple_integrator_is_a_thin_cusp) {
  const std::vector<double> z = LorenzZ(60000, 0.005);
  TPeakFinder finder;
  std::vector<double> maxima;
  for (double v : z)
    if (finder.Sample(v) == TPeakFinder::kPeak) maxima.push_back(finder.Peak().value);
  ASSERT_GT(maxima.size(), 300u);
  std::vector<std::pair<double, double>> pairs;
  for (size_t i = 0; i + 1 < maxima.size(); ++i) pairs.emplace_back(maxima[i], maxima[i + 1]);
  std::sort(pairs.begin(), pairs.end());
  size_t apart = 0, wrongWay = 0;
  for (size_t i = 0; i + 1 < pairs.size(); ++i) {
    EXPECT_GT(pairs[i].first, 28.0);
    EXPECT_LT(pairs[i].first, 48.0);
    const double gap = pairs[i + 1].second - pairs[i].second;
    if (std::fabs(gap) > 1.0) ++apart;
    const double mid = pairs[i].first;
    if ((mid < 37.5 && gap < -0.2) || (mid > 39.5 && gap > 0.2)) ++wrongWay;
  }
  // Neighbours along z_n are neighbours along z_n+1: one curve, not a cloud.
  EXPECT_LT(apart, pairs.size() / 50);
  EXPECT_LT(wrongWay, pairs.size() / 50);
  const auto peak = std::max_element(pairs.begin(), pairs.end(),
                                     [](const auto& a, const auto& b) { return a.second < b.second; });
  EXPECT_NEAR(peak->first, 38.5, 1.0);
}

namespace {
TPointSettings Point(int fill, int leak, uint32_t transient, uint32_t measured) {
  TPointSettings p;
  p.fillTenths = fill;
  p.leakTenths = leak;
  p.transientFrames = transient;
  p.measuredFrames = measured;
  return p;
}

// The wheel watched after every 1 ms step rather than every 10 ms frame.
struct TStepCrossings : TStepWatch {
  bool on = false;
  long double steps = 0, turned = 0;
  float lastAngle = 0, lastSpeed = 0;
  long double startMs = 0;
  std::vector<double> passages, zeros, passageSpeeds;
  void AfterStep(const TWheelState& a, const TStepReport&) override {
    ++steps;
    if (on) {
      long double d = static_cast<long double>(a.wheelAngle) - lastAngle;
      if (d > 3.14159265358979L) d -= TWO_PI;
      if (d < -3.14159265358979L) d += TWO_PI;
      const long double next = turned + d / BUCKET_SPACING;
      if (std::floor(next) != std::floor(turned)) {
        passages.push_back(double((startMs + steps) * 0.001L));
        passageSpeeds.push_back(a.wheelSpeed);
      }
      turned = next;
      if ((lastSpeed > 0 && a.wheelSpeed <= 0) || (lastSpeed < 0 && a.wheelSpeed >= 0))
        zeros.push_back(double((startMs + steps) * 0.001L));
    }
    lastAngle = a.wheelAngle;
    lastSpeed = a.wheelSpeed;
  }
};
}  // namespace

// Passages and reversals interpolated inside 10 ms frames fall where a step-by-step watch
// sees them, to about a step; a reversal is one of the speed's zero crossings.
TEST(MapSection, crossings_match_a_step_by_step_watch) {
  for (const auto& [fill, leak] : {std::pair{180, 70}, std::pair{150, 5}, std::pair{100, 10}}) {
    const TPointSettings p = Point(fill, leak, 3000, 4000);
    const TSectionRun run = MeasureSections(p, true);
    TTraceOptions t;
    t.fillWhole = fill / 10;
    t.fillTenths = fill % 10;
    t.leakWhole = leak / 10;
    t.leakTenths = leak % 10;
    TWheelState w = TraceStartState(t);
    TStepCrossings watch;
    for (uint32_t f = 0; f < p.transientFrames + p.measuredFrames; ++f) {
      if (f == p.transientFrames) {
        watch.on = true;
        watch.turned = static_cast<long double>(w.wheelAngle) / BUCKET_SPACING;
      }
      ModelFrame(w, nullptr, &watch);
    }
    const std::string at = std::to_string(fill) + "/" + std::to_string(leak);
    // The slow pendulum swings about a bucket at the top and never carries one past it.
    EXPECT_EQ(run.passage.empty(), fill == 180) << at;
    EXPECT_EQ(watch.passages.empty(), fill == 180) << at;
    // A frame sees a boundary crossed and crossed back inside it as no passage at all;
    // every other passage is the step watch's, in order.
    size_t j = 0;
    for (size_t i = 0; i < run.passage.size(); ++i) {
      while (j < watch.passages.size() && watch.passages[j] < run.passage[i].t - 0.0015) ++j;
      ASSERT_LT(j, watch.passages.size()) << at << " passage " << i;
      EXPECT_NEAR(run.passage[i].t, watch.passages[j], 0.0015) << at << " passage " << i;
      EXPECT_NEAR(run.passage[i].speed, watch.passageSpeeds[j], 0.01) << at << " passage " << i;
      EXPECT_EQ(run.passage[i].direction, watch.passageSpeeds[j] > 0 ? 1 : -1) << at;
      ++j;
    }
    const size_t missed = watch.passages.size() - run.passage.size();
    EXPECT_EQ(missed % 2, 0u) << at;
    EXPECT_LE(missed, watch.passages.size() / 50) << at;
    for (const TSectionPoint& r : run.reversal) {
      const auto near = std::min_element(watch.zeros.begin(), watch.zeros.end(),
                                         [&](double a, double b) { return std::fabs(a - r.t) < std::fabs(b - r.t); });
      ASSERT_NE(near, watch.zeros.end()) << at;
      EXPECT_NEAR(*near, r.t, 0.0015) << at;
      EXPECT_NEAR(r.speed, 0.0, 1e-6) << at;
    }
    EXPECT_EQ(run.speed.size(), p.measuredFrames);
    if (fill == 100) {
      EXPECT_TRUE(run.reversal.empty()) << at;  // one way
    } else {
      EXPECT_GT(run.reversal.size(), 5u) << at;
    }
  }
}

// A period-1 pendulum's sections at its reversals and at its maxima of height are one point
// each way; a chaotic wheel's are spread out.
TEST(MapSection, a_periodic_pendulum_cuts_its_sections_in_one_point_each_way) {
  auto spread = [](const std::vector<TSectionPoint>& s, int direction, double TSectionPoint::*field) {
    double lo = INFINITY, hi = -INFINITY;
    size_t n = 0;
    for (const TSectionPoint& q : s)
      if (q.direction == direction) {
        lo = std::min(lo, q.*field);
        hi = std::max(hi, q.*field);
        ++n;
      }
    return n >= 3 ? hi - lo : INFINITY;
  };
  const TSectionRun pendulum = MeasureSections(Point(180, 70, 3000, 4000), false);
  for (int way : {1, -1}) {
    EXPECT_LT(spread(pendulum.reversal, way, &TSectionPoint::comX), 1e-3) << way;
    EXPECT_LT(spread(pendulum.heightMax, way, &TSectionPoint::height), 1e-4) << way;
  }
  const TSectionRun chaotic = MeasureSections(Point(150, 5, 3000, 4000), false);
  for (int way : {1, -1}) {
    EXPECT_GT(spread(chaotic.passage, way, &TSectionPoint::speed), 1.0) << way;
    EXPECT_GT(spread(chaotic.reversal, way, &TSectionPoint::comX), 0.02) << way;
    EXPECT_GT(spread(chaotic.heightMax, way, &TSectionPoint::height), 0.03) << way;
  }
}

// The map's line share is that of the same window's speed through the spectrum's own path.
TEST(MapSection, map_line_share_is_the_spectrum_of_the_window) {
  for (const auto& [fill, leak] : {std::pair{180, 70}, std::pair{150, 5}, std::pair{50, 50}}) {
    const TPointSettings p = Point(fill, leak, 3000, 4100);
    const TPointStats stats = MeasurePoint(p);
    const TSectionRun run = MeasureSections(p, true);
    const double share = SeriesLineShare(run.speed, 0.01);
    if (std::isnan(share)) {
      EXPECT_TRUE(std::isnan(stats.lineShare)) << fill;
    } else {
      EXPECT_EQ(stats.lineShare, share) << fill;
    }
    if (fill == 180) {
      EXPECT_GT(stats.lineShare, 0.99);  // period 1
    }
    if (fill == 50) {
      EXPECT_LT(run.maxSpeed, kRestSpeed);  // the rest edge is covered
    }
  }
  // A chaotic wheel's spectrum is broad.
  EXPECT_LT(SeriesLineShare(MeasureSections(Point(150, 5, 3000, 12000), true).speed, 0.01), 0.2);
}

// Many points on one pixel are drawn as one larger mark with their count; a cloud of
// distinct points stays dots.
TEST(MapPicture, points_that_fall_together_are_drawn_larger_with_their_count) {
  auto blue = [](const TPicture& b) {
    int n = 0;
    for (int y = 0; y < b.Height(); ++y)
      for (int x = 0; x < b.Width(); ++x) n += b.ScanLine(y)[x] == SwapRedBlue(kPoint);
    return n;
  };
  const TPlot plot{20, 20, 200, 200, 0, 1, 0, 1};
  TPicture one;
  TPicturePainter onePile(one, 240, 240);
  EXPECT_EQ(Scatter(onePile, plot, std::vector<std::pair<double, double>>(50, {0.5, 0.5}), kPoint), 1);
  TPicture spread;
  TPicturePainter cloud(spread, 240, 240);
  std::vector<std::pair<double, double>> points;
  for (int i = 0; i < 50; ++i) points.emplace_back(0.02 * i, 0.5 + 0.4 * std::sin(i));
  EXPECT_EQ(Scatter(cloud, plot, points, kPoint), 0);
  EXPECT_EQ(blue(spread), 50 * 4);  // fifty 2 x 2 dots
  EXPECT_GT(blue(one), 4 * 20);     // a disc, its label in the same colour
  // A pile jittered over neighbouring pixels is one pile with one label.
  TPicture jittered;
  TPicturePainter twoPixels(jittered, 240, 240);
  std::vector<std::pair<double, double>> near(30, {0.5, 0.5});
  near.insert(near.end(), 20, {0.5 + 1.0 / 199, 0.5});
  EXPECT_EQ(Scatter(twoPixels, plot, near, kPoint), 1);
  // Its label covers none of another series' marks beside it.
  std::vector<std::pair<double, double>> right;
  for (int i = 0; i < 40; ++i) right.emplace_back(0.56 + 0.02 * (i % 20), 0.47 + 0.06 * (i / 20));
  TPicture crowded;
  TPicturePainter both(crowded, 240, 240);
  Scatter(both, plot, right, kOtherPoint);
  std::vector<std::pair<int, int>> red;
  for (int y = 0; y < crowded.Height(); ++y)
    for (int x = 0; x < crowded.Width(); ++x)
      if (crowded.ScanLine(y)[x] == SwapRedBlue(kOtherPoint)) red.emplace_back(x, y);
  ASSERT_EQ(red.size(), 40u * 4);
  EXPECT_EQ(Scatter(both, plot, std::vector<std::pair<double, double>>(50, {0.5, 0.5}), kPoint, &right), 1);
  for (const auto& [x, y] : red) ASSERT_EQ(crowded.ScanLine(y)[x], SwapRedBlue(kOtherPoint)) << x << "," << y;
}
