/*
 * Reduces wheel states to single numbers and whole-number samples to a histogram, keeping nothing
 * between calls. The two centre-of-mass functions share one water-weighted mean and differ only in
 * the trig function they pass. The distance between two wheels builds on the double-precision
 * angle difference.
 */
#include "sim/Measures.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr long double kPi = 3.14159265358979323846L;
constexpr double kPiDouble = 3.14159265358979323846;

// The water-weighted mean of trig(bucket angle); the C library's sine and cosine, as every
// exported centre of mass has been computed.
template <class F>
double Moment(const TWheelState& w, F trig) {
  long double sum = 0, water = 0;
  for (int k = 0; k < BUCKET_COUNT; ++k) {
    const long double theta = static_cast<long double>(k) * BUCKET_SPACING + w.wheelAngle;
    sum += w.buckets[k].water * trig(theta);
    water += w.buckets[k].water;
  }
  return water > 0 ? double(sum / water) : 0.0;
}
}  // namespace

double CentreOfMassX(const TWheelState& w) { return Moment(w, [](long double t) { return sinl(t); }); }
double CentreOfMassY(const TWheelState& w) { return Moment(w, [](long double t) { return cosl(t); }); }

long double WaterOnWheel(const TWheelState& w) {
  long double water = 0;
  for (const TBucket& b : w.buckets) water += b.water;
  return water;
}

// One wrap is enough for angles within a turn: to = 0.1 and from = 6.2 give -6.1, which becomes
// about 0.183.
long double AngleDifference(float to, float from) {
  long double d = static_cast<long double>(to) - from;
  if (d > kPi) d -= 2 * kPi;
  if (d < -kPi) d += 2 * kPi;
  return d;
}

double AngleDifference(double to, double from) { return std::remainder(to - from, 2 * kPiDouble); }

double PhaseSeparation(float angleA, float speedA, float angleB, float speedB) {
  // The casts pick the double overload, whose remainder takes off any number of whole turns.
  return std::hypot(AngleDifference(double(angleA), double(angleB)), double(speedA) - double(speedB));
}

double PhaseSeparation(const TWheelState& a, const TWheelState& b) {
  return PhaseSeparation(a.wheelAngle, a.wheelSpeed, b.wheelAngle, b.wheelSpeed);
}

THistogram BinCounts(const std::vector<uint32_t>& values, uint32_t least, int maxBins) {
  THistogram h;
  h.width = std::max(least, 1u);
  if (values.empty()) return h;
  const uint64_t largest = *std::max_element(values.begin(), values.end());
  const uint64_t bins = uint64_t(std::max(maxBins, 1));
  // 1, 2, 5 times a power of ten, in 64 bits: the width never wraps before it fits.
  static constexpr uint64_t kSteps[] = {1, 2, 5};
  uint64_t width = h.width, decade = 1;
  // With least 10, maxBins 20 and a largest value of 730, widths 10 and 20 would need 74 and 37
  // bins; 50 needs 15 and ends the loop.
  for (int i = 0; largest / width >= bins;) {
    if (++i == 3) {
      i = 0;
      decade *= 10;
    }
    width = uint64_t(h.width) * kSteps[i] * decade;
  }
  h.width = uint32_t(std::min<uint64_t>(width, UINT32_MAX));
  h.counts.assign(size_t(largest / width + 1), 0);
  for (uint32_t v : values) ++h.counts[size_t(v / width)];
  return h;
}
