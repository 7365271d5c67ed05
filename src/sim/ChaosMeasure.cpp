/*
 * Gauges how chaotic the wheel's motion is, from pairs of nearly equal wheel states and from a
 * single series of samples. For pairs, RandomTwin offsets a state by a chosen distance in the
 * scaled units that WheelSeparation measures, TPairGrowth::Sample notes when a distance crosses
 * two scales, and PairGrowthRate and SummariseFsle turn those frames into exponential rates.
 * ZeroOneTest needs only the samples. Random draws come from a TChaosRandom whose state the caller
 * or a seed supplies, so equal seeds give equal results.
 */
#include "sim/ChaosMeasure.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "sim/Measures.h"

namespace {
constexpr long double kPi = 3.14159265358979323846L;
constexpr long double kFullBucket = 10.0L;  // litres

// Brings an angle back by at most one turn. The second test must follow the first: a tiny negative
// angle plus TWO_PI can round up to a full turn as a float.
float WrappedAngle(long double a) {
  float f = static_cast<float>(a);
  if (f < 0.0f) f = static_cast<float>(static_cast<long double>(f) + TWO_PI);
  if (f >= TWO_PI) f = static_cast<float>(static_cast<long double>(f) - TWO_PI);
  return f;
}
}  // namespace

// Euclidean length over angle and speed in bucket spacings and water in full buckets; one bucket
// differing by 1 litre, all else equal, gives 0.1.
long double WheelSeparation(const TWheelState& a, const TWheelState& b) {
  const long double da = AngleDifference(b.wheelAngle, a.wheelAngle) / BUCKET_SPACING;
  const long double dv = (static_cast<long double>(b.wheelSpeed) - a.wheelSpeed) / BUCKET_SPACING;
  long double sum = da * da + dv * dv;
  for (int k = 0; k < BUCKET_COUNT; ++k) {
    const long double dw = (static_cast<long double>(b.buckets[k].water) - a.buckets[k].water) / kFullBucket;
    sum += dw * dw;
  }
  return sqrtl(sum);
}

uint64_t TChaosRandom::Next() {
  uint64_t z = (state += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

// The top 53 bits plus a half, over 2^53: the result is never 0, so Normal's logarithm stays
// finite.
long double TChaosRandom::Uniform() { return (static_cast<long double>(Next() >> 11) + 0.5L) / 9007199254740992.0L; }

// Box-Muller transform keeping only the cosine half, so each call uses two draws.
long double TChaosRandom::Normal() {
  const long double u = Uniform(), v = Uniform();
  return sqrtl(-2.0L * logl(u)) * cosl(2.0L * kPi * v);
}

// The casts to uint32_t keep a negative setting from spreading ones over the upper bits; one Next
// then mixes the packed settings.
uint64_t ChaosSeed(int fillTenths, int leakTenths, int frictionPosition, int valveMask) {
  TChaosRandom r;
  r.state = uint64_t(uint32_t(fillTenths)) << 32 | uint64_t(uint32_t(leakTenths)) << 8;
  r.state ^= uint64_t(uint32_t(frictionPosition)) << 20 ^ uint64_t(uint32_t(valveMask)) << 56;
  return r.Next();
}

// Normal components scaled to a common length give a direction with no preferred axis.
TWheelState RandomTwin(const TWheelState& base, long double separation, TChaosRandom& rng) {
  constexpr int kComponents = 2 + BUCKET_COUNT;
  long double d[kComponents];
  long double norm = 0;
  for (long double& c : d) {
    c = rng.Normal();
    norm += c * c;
  }
  norm = sqrtl(norm);
  // With no usable length, the whole offset goes into the angle.
  if (!(norm > 0)) norm = 1, d[0] = 1;
  const long double s = separation / norm;
  TWheelState t = base;
  t.wheelAngle = WrappedAngle(base.wheelAngle + s * d[0] * BUCKET_SPACING);
  t.wheelSpeed = static_cast<float>(base.wheelSpeed + s * d[1] * BUCKET_SPACING);
  for (int k = 0; k < BUCKET_COUNT; ++k) {
    const long double w0 = base.buckets[k].water;
    long double dw = s * d[2 + k] * kFullBucket;
    // Turning the change round keeps its size where clamping would shorten it: 9.9 litres with
    // +0.3 becomes 9.6.
    if (w0 + dw < 0 || w0 + dw > kFullBucket) dw = -dw;
    const long double w = std::clamp(w0 + dw, 0.0L, kFullBucket);
    t.buckets[k].water = static_cast<float>(w);
  }
  long double water = 0;
  for (const TBucket& b : t.buckets) water += b.water;
  // Summed from the stored floats, so buckets and reservoir together hold 200 litres.
  t.reservoirLevel = static_cast<float>(200.0L - water);
  return t;
}

void TPairGrowth::Sample(long double separation, long double lower, long double upper) {
  ++frames;
  if (lowerFrame < 0 && separation >= lower) lowerFrame = frames;
  // Tested after the lower scale, so one large sample can set both frames; a negative frame means
  // not crossed yet.
  if (lowerFrame >= 0 && upperFrame < 0 && separation >= upper) upperFrame = frames;
}

double PairGrowthRate(const TPairGrowth& p, long double lower, long double upper) {
  if (!p.Reached()) return std::numeric_limits<double>::quiet_NaN();
  // Both scales crossed within one frame: the rate is at least this.
  const long double frames = p.upperFrame > p.lowerFrame ? p.upperFrame - p.lowerFrame : 1;
  // Takes a frame as 0.01 s: from 0.01 to 0.1 in 230 frames is ln 10 / 2.3 s, about 1.0 per
  // second.
  return static_cast<double>(logl(upper / lower) / (frames * 0.01L));
}

TFsle SummariseFsle(const std::vector<TPairGrowth>& pairs, double secondsPerFrame, long double lower,
                    long double upper) {
  constexpr double nan = std::numeric_limits<double>::quiet_NaN();
  TFsle f;
  f.pairs = static_cast<uint32_t>(pairs.size());
  if (pairs.empty()) {
    f.exponent = f.low = f.high = nan;
    return f;
  }
  // Events (pairs reaching upper) per exposure (seconds spent between the scales): a ratio
  // estimate whose spread over pairs gives its interval.
  std::vector<long double> events, exposure;
  long double sumEvents = 0, sumExposure = 0;
  for (const TPairGrowth& p : pairs) {
    if (p.lowerFrame < 0) continue;
    // A pair that has not reached upper still adds its time without an event; leaving it out would
    // push the rate up.
    const int64_t endFrame = p.Reached() ? p.upperFrame : int64_t(p.frames);
    // A pair that crossed both scales in one frame spent at most a frame between them.
    const long double t = std::max<int64_t>(endFrame - p.lowerFrame, p.Reached() ? 1 : 0) * secondsPerFrame;
    events.push_back(p.Reached() ? 1 : 0);
    exposure.push_back(t);
    sumEvents += events.back();
    sumExposure += t;
  }
  f.reached = static_cast<uint32_t>(sumEvents);
  f.used = static_cast<double>(sumEvents / pairs.size());
  const long double lnr = logl(upper / lower);
  if (!(sumExposure > 0)) {
    f.exponent = f.low = 0;
    f.high = sumEvents > 0 ? std::numeric_limits<double>::infinity() : nan;
    return f;
  }
  const long double rate = sumEvents / sumExposure;
  f.exponent = static_cast<double>(lnr * rate);
  if (sumEvents == 0) {
    f.low = 0;
    // With no events seen, about 3 expected ones is the 95 percent upper limit, since exp(-3) is
    // near 0.05.
    f.high = static_cast<double>(lnr * 3.0L / sumExposure);
    return f;
  }
  const size_t m = events.size();
  long double var = 0;
  for (size_t i = 0; i < m; ++i) {
    // These residuals sum to zero by the choice of rate, so no mean is subtracted.
    const long double r = events[i] - rate * exposure[i];
    var += r * r;
  }
  const long double meanExposure = sumExposure / m;
  // A single pair has no spread, so the error is set to the rate itself and the low end becomes 0.
  const long double se = m > 1 ? sqrtl(var / (m - 1) / m) / meanExposure : rate;
  f.low = static_cast<double>(lnr * std::max(0.0L, rate - 1.96L * se));
  f.high = static_cast<double>(lnr * (rate + 1.96L * se));
  return f;
}

double ZeroOneTest(const std::vector<double>& samples, uint64_t seed, int cValues) {
  constexpr double nan = std::numeric_limits<double>::quiet_NaN();
  const size_t n = samples.size();
  if (n < 100 || cValues < 1) return nan;
  long double mean = 0;
  for (double v : samples) mean += v;
  mean /= n;
  long double spread = 0;
  for (double v : samples) spread += (v - mean) * (v - mean);
  // A constant series has nothing to correlate; written this way, the test also catches NaN.
  if (!(spread > 0)) return nan;
  // Keeps j + k within n: 1000 samples give lags up to 100 over 900 starting points.
  const size_t cut = n / 10, span = n - cut;
  TChaosRandom rng{seed};
  std::vector<long double> p(n + 1), q(n + 1), d(cut);
  std::vector<double> ks;
  for (int i = 0; i < cValues; ++i) {
    const long double c = kPi / 5 + rng.Uniform() * (3 * kPi / 5);
    p[0] = q[0] = 0;
    for (size_t j = 1; j <= n; ++j) {
      const long double phi = samples[j - 1] - mean;
      p[j] = p[j - 1] + phi * cosl(j * c);
      q[j] = q[j - 1] + phi * sinl(j * c);
    }
    // Mean square displacement; the mean was taken out, so no oscillating term remains.
    for (size_t k = 1; k <= cut; ++k) {
      long double m = 0;
      for (size_t j = 1; j <= span; ++j) {
        const long double dp = p[j + k] - p[j], dq = q[j + k] - q[j];
        m += dp * dp + dq * dq;
      }
      d[k - 1] = m / span;
    }
    // Correlation of the displacement with time.
    long double sx = 0, sy = 0, sxx = 0, syy = 0, sxy = 0;
    for (size_t k = 1; k <= cut; ++k) {
      const long double x = k, y = d[k - 1];
      sx += x;
      sy += y;
      sxx += x * x;
      syy += y * y;
      sxy += x * y;
    }
    const long double vx = cut * sxx - sx * sx, vy = cut * syy - sy * sy, cxy = cut * sxy - sx * sy;
    // Near 1 when displacement grows steadily with time, as in chaos, and near 0 when it stays
    // bounded; a flat one counts as 0.
    ks.push_back(vx > 0 && vy > 0 ? static_cast<double>(cxy / sqrtl(vx * vy)) : 0.0);
  }
  std::sort(ks.begin(), ks.end());
  const size_t h = ks.size() / 2;
  // The median keeps a few values of c that resonate with the series from swaying the result.
  return ks.size() % 2 ? ks[h] : 0.5 * (ks[h - 1] + ks[h]);
}
