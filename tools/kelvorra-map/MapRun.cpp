#include "MapRun.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "TraceArgs.h"
#include "TraceRun.h"
#include "sim/Frame.h"

namespace {
const char* const kRegimeNames[kRegimeCount] = {"rest", "steady rotation", "regular pendulum", "chaotic reversals"};

// Separation of two states: wheel angle (the short way round), speed and every bucket's water.
long double Distance(const TWheelState& a, const TWheelState& b) {
  long double da = static_cast<long double>(b.wheelAngle) - a.wheelAngle;
  if (da > 3.14159265358979323846L) da -= 2 * 3.14159265358979323846L;
  if (da < -3.14159265358979323846L) da += 2 * 3.14159265358979323846L;
  const long double dv = static_cast<long double>(b.wheelSpeed) - a.wheelSpeed;
  long double sum = da * da + dv * dv;
  for (int k = 0; k < BUCKET_COUNT; ++k) {
    const long double dw = static_cast<long double>(b.buckets[k].water) - a.buckets[k].water;
    sum += dw * dw;
  }
  return sqrtl(sum);
}

// Moves twin along its separation from base so that the separation becomes scale times
// what it was, keeping the twin a state the model can hold.
void Rescale(const TWheelState& base, TWheelState& twin, long double scale) {
  long double da = static_cast<long double>(twin.wheelAngle) - base.wheelAngle;
  if (da > 3.14159265358979323846L) da -= 2 * 3.14159265358979323846L;
  if (da < -3.14159265358979323846L) da += 2 * 3.14159265358979323846L;
  float angle = static_cast<float>(base.wheelAngle + scale * da);
  if (angle < 0.0f) angle = static_cast<float>(static_cast<long double>(angle) + TWO_PI);
  if (angle >= TWO_PI) angle = static_cast<float>(static_cast<long double>(angle) - TWO_PI);
  twin.wheelAngle = angle;
  twin.wheelSpeed =
      static_cast<float>(base.wheelSpeed + scale * (static_cast<long double>(twin.wheelSpeed) - base.wheelSpeed));
  for (int k = 0; k < BUCKET_COUNT; ++k) {
    const long double w = base.buckets[k].water +
                          scale * (static_cast<long double>(twin.buckets[k].water) - base.buckets[k].water);
    twin.buckets[k].water = static_cast<float>(w < 0 ? 0.0L : w > 10 ? 10.0L : w);
  }
}

// Direction of turning with a dead band, so jitter about zero is no reversal.
struct TReversalCounter {
  int direction = 0;  // +1, -1, or 0 before the wheel first moved
  bool inWindow = false;
  uint32_t frame = 0;
  uint32_t lastReversal = 0;
  bool haveLast = false;
  TPointStats* stats = nullptr;
  long double intervalSum = 0, intervalSquares = 0, speedSum = 0;
  uint32_t speedFrames = 0;

  void Sample(float speed) {
    ++frame;
    const long double v = speed;
    int now = direction;
    if (v > kRestSpeed) now = 1;
    else if (v < -kRestSpeed) now = -1;
    const bool reversed = direction != 0 && now != direction;
    direction = now;
    if (!inWindow) return;
    const long double a = fabsl(v);
    speedSum += a;
    ++speedFrames;
    if (a > stats->maxSpeed) stats->maxSpeed = static_cast<double>(a);
    if (!reversed) return;
    ++stats->reversals;
    if (haveLast) {
      const long double t = (frame - lastReversal) * 0.01L;
      intervalSum += t;
      intervalSquares += t * t;
      ++stats->intervals;
    }
    lastReversal = frame;
    haveLast = true;
  }
};
}  // namespace

const char* RegimeName(TRegime r) { return r < kRegimeCount ? kRegimeNames[r] : "?"; }

int RegimeFromName(const char* name) {
  for (int i = 0; i < kRegimeCount; ++i)
    if (std::strcmp(name, kRegimeNames[i]) == 0) return i;
  return -1;
}

TRegime ClassifyPoint(const TPointStats& s) {
  if (!(s.maxSpeed >= kRestSpeed)) return rgRest;
  if (s.reversals == 0) return rgSteady;
  if (s.intervals >= 2 && s.cv < kRegularCv && s.lyapunov <= kLyapunovFloor) return rgPendulum;
  return rgChaotic;
}

TPointStats MeasurePoint(const TPointSettings& p) {
  TTraceOptions o;
  o.fillWhole = p.fillTenths / 10;
  o.fillTenths = p.fillTenths % 10;
  o.leakWhole = p.leakTenths / 10;
  o.leakTenths = p.leakTenths % 10;
  o.frictionPosition = p.frictionPosition;
  o.valveMask = p.valveMask;
  TWheelState base = TraceStartState(o);
  TWheelState twin = base;
  twin.wheelAngle = std::nextafterf(base.wheelAngle, std::numeric_limits<float>::infinity());

  TPointStats stats;
  TReversalCounter counter;
  counter.stats = &stats;
  long double logGrowth = 0;
  long double measuredSeconds = 0;

  const uint32_t phases[2] = {p.transientFrames, p.measuredFrames};
  for (int phase = 0; phase < 2; ++phase) {
    counter.inWindow = phase == 1;
    for (uint32_t left = phases[phase]; left > 0;) {
      const uint32_t chunk = left < kRenormFrames ? left : static_cast<uint32_t>(kRenormFrames);
      left -= chunk;
      const long double before = Distance(base, twin);
      for (uint32_t f = 0; f < chunk; ++f) {
        ModelFrame(base, nullptr);
        counter.Sample(base.wheelSpeed);
      }
      for (uint32_t f = 0; f < chunk; ++f) ModelFrame(twin, nullptr);

      long double after = Distance(base, twin);
      if (after == 0) {
        // The twins have met to the last bit: their separation fell below what a float
        // holds, so take it as that bound and part them again along the angle.
        after = 1.0e-9L;
        twin = base;
        twin.wheelAngle = std::nextafterf(base.wheelAngle, std::numeric_limits<float>::infinity());
      }
      if (phase == 1) {
        logGrowth += logl(after / before);
        measuredSeconds += chunk * 0.01L;
      }
      Rescale(base, twin, kTwinDistance / Distance(base, twin));
    }
  }
  stats.lyapunov = static_cast<double>(logGrowth / measuredSeconds);
  stats.meanSpeed = counter.speedFrames ? static_cast<double>(counter.speedSum / counter.speedFrames) : 0.0;
  if (stats.intervals > 0) {
    const long double mean = counter.intervalSum / stats.intervals;
    stats.meanInterval = static_cast<double>(mean);
    if (stats.intervals >= 2) {
      long double var = counter.intervalSquares / stats.intervals - mean * mean;
      if (var < 0) var = 0;
      stats.cv = static_cast<double>(sqrtl(var) / mean);
    } else {
      stats.cv = std::numeric_limits<double>::quiet_NaN();
    }
  } else {
    stats.meanInterval = std::numeric_limits<double>::quiet_NaN();
    stats.cv = std::numeric_limits<double>::quiet_NaN();
  }
  return stats;
}
