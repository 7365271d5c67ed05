#include "MapRun.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "MapModel.h"
#include "MapSpectrum.h"
#include "StepWatch.h"
#include "TraceArgs.h"
#include "TraceRun.h"
#include "sim/Frame.h"

namespace {
const char* const kRegimeNames[kRegimeCount] = {"rest",           "stick-slip",       "regular pendulum",
                                                "chaotic reversals", "regular rotation", "chaotic rotation",
                                                "not settled"};
constexpr long double kPi = 3.14159265358979323846L;

long double AngleDifference(float to, float from) {
  long double d = static_cast<long double>(to) - from;
  if (d > kPi) d -= 2 * kPi;
  if (d < -kPi) d += 2 * kPi;
  return d;
}

// The trace tool's start state for a point's settings, so both tools start a run alike.
TWheelState StartState(const TPointSettings& p) {
  TTraceOptions o;
  o.fillWhole = p.fillTenths / 10;
  o.fillTenths = p.fillTenths % 10;
  o.leakWhole = p.leakTenths / 10;
  o.leakTenths = p.leakTenths % 10;
  o.frictionPosition = p.frictionPosition;
  o.valveMask = p.valveMask;
  return TraceStartState(o);
}

// Separation of two states: wheel angle (the short way round), speed and every bucket's water.
long double Distance(const TWheelState& a, const TWheelState& b) {
  const long double da = AngleDifference(b.wheelAngle, a.wheelAngle);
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
  float angle = static_cast<float>(base.wheelAngle + scale * AngleDifference(twin.wheelAngle, base.wheelAngle));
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

// A twin parted from base along the wheel angle by distance.
TWheelState PartedTwin(const TWheelState& base, long double distance) {
  TWheelState twin = base;
  float angle = static_cast<float>(base.wheelAngle + distance);
  if (angle >= TWO_PI) angle = static_cast<float>(static_cast<long double>(angle) - TWO_PI);
  twin.wheelAngle = angle;
  return twin;
}

// The discrete decisions of every step of a stretch of frames: which buckets are poured
// into, the side friction acts on, whether the stall nudge fired. Where the twins' decisions
// differ, their separation jumps by a step's worth of water, friction or a whole degree.
class TDecisionWatch : public TStepWatch {
 public:
  TDecisionWatch(const TWheelState& w, std::vector<uint32_t>& out) : TStepWatch(w), out_(out) {}
  void Begin(const TWheelState& w) {
    pending_ = StartDecisions(w);
    countdown_ = w.nudgeCountdown;
    out_.clear();
  }

 protected:
  void Step(const TWheelState& after) override {
    uint32_t d = pending_;
    if (countdown_ == 1 && after.nudgeCountdown == 5000) d |= 1u << 18;
    out_.push_back(d);
    pending_ = StartDecisions(after);
    countdown_ = after.nudgeCountdown;
  }

 private:
  static uint32_t StartDecisions(const TWheelState& w) {
    const uint32_t side = w.wheelSpeed > 0 ? 1u : w.wheelSpeed < 0 ? 2u : 0u;
    return PouredBuckets(w) | side << 16;
  }
  std::vector<uint32_t>& out_;
  uint32_t pending_ = 0;
  int32_t countdown_ = 0;
};

struct THalfSwing {
  uint32_t frames;
  double peak;  // largest |speed| between its reversals
};

// What a stretch of the window adds up as it runs.
struct TStretch {
  uint32_t frames = 0, restFrames = 0, reversals = 0;
  long double speedSum = 0, waterSum = 0, turns = 0;
  long double timeSum = 0, timeSquares = 0, waterSquares = 0, timeWater = 0;  // for the water's trend
  double maxSpeed = 0;
  std::vector<THalfSwing> swings;
  long double logGrowth = 0, usedSeconds = 0;

  void Frame(long double speed, long double water, long double turn) {
    const long double t = frames;
    timeSum += t;
    timeSquares += t * t;
    waterSquares += water * water;
    timeWater += t * water;
    ++frames;
    const long double a = fabsl(speed);
    if (a < kRestSpeed) ++restFrames;
    speedSum += a;
    waterSum += water;
    turns += turn;
    if (a > maxSpeed) maxSpeed = static_cast<double>(a);
  }
  TMotionStats Summary() const;
};

void FindPeriod(const std::vector<THalfSwing>& s, TMotionStats& m) {
  const size_t n = s.size();
  m.period = 0;
  m.periodSeconds = std::numeric_limits<double>::quiet_NaN();
  for (size_t k = 1; k <= static_cast<size_t>(kMaxPeriod); ++k) {
    if (n < 3 * k) break;
    bool repeats = true;
    for (size_t i = k; i < n && repeats; ++i) {
      const uint32_t a = s[i].frames, b = s[i - k].frames;
      const uint32_t dt = a > b ? a - b : b - a;
      const double peak = std::fmax(s[i].peak, s[i - k].peak);
      repeats = dt <= kPeriodFrames && std::fabs(s[i].peak - s[i - k].peak) <= kPeriodPeak * peak;
    }
    if (repeats) {
      long double sum = 0;
      for (const THalfSwing& h : s) sum += h.frames;
      m.period = static_cast<int>(k);
      m.periodSeconds = static_cast<double>(sum / n * k * 0.01L);
      return;
    }
  }
}

TMotionStats TStretch::Summary() const {
  constexpr double nan = std::numeric_limits<double>::quiet_NaN();
  TMotionStats m;
  m.frames = frames;
  m.reversals = reversals;
  m.intervals = static_cast<uint32_t>(swings.size());
  m.restShare = frames ? static_cast<double>(restFrames) / frames : 1.0;
  m.netTurns = static_cast<double>(turns / (2 * kPi));
  m.meanSpeed = frames ? static_cast<double>(speedSum / frames) : 0.0;
  m.maxSpeed = maxSpeed;
  m.meanWater = frames ? static_cast<double>(waterSum / frames) : 0.0;
  const long double n = frames;
  const long double stt = n * timeSquares - timeSum * timeSum, sww = n * waterSquares - waterSum * waterSum,
                    stw = n * timeWater - timeSum * waterSum;
  m.waterRise = stt > 0 ? static_cast<double>(stw / stt * n) : 0.0;
  m.waterFit = stt > 0 && sww > 0 ? static_cast<double>(stw * stw / (stt * sww)) : 0.0;
  m.usedShare = frames ? static_cast<double>(usedSeconds / (frames * 0.01L)) : 0.0;
  m.lyapunov = m.usedShare >= kMinUsedShare ? static_cast<double>(logGrowth / usedSeconds) : nan;
  m.meanInterval = m.cv = nan;
  if (!swings.empty()) {
    long double sum = 0, squares = 0;
    for (const THalfSwing& h : swings) {
      const long double t = h.frames * 0.01L;
      sum += t;
      squares += t * t;
    }
    const long double mean = sum / swings.size();
    m.meanInterval = static_cast<double>(mean);
    if (swings.size() >= 2) {
      long double var = squares / swings.size() - mean * mean;
      if (var < 0) var = 0;
      m.cv = static_cast<double>(sqrtl(var) / mean);
    }
  }
  FindPeriod(swings, m);
  return m;
}

// Direction of turning with a dead band, so jitter about zero is no reversal.
struct TReversals {
  int direction = 0;  // +1, -1, or 0 before the wheel first moved
  bool haveLast = false;
  uint32_t lastFrame = 0;
  int lastHalf = 0;
  double peak = 0;

  // True when this frame's speed reverses the direction.
  bool Sample(long double v) {
    int now = direction;
    if (v > kRestSpeed) now = 1;
    else if (v < -kRestSpeed) now = -1;
    const bool reversed = direction != 0 && now != direction;
    direction = now;
    return reversed;
  }
};
}  // namespace

const char* RegimeName(TRegime r) { return r < kRegimeCount ? kRegimeNames[r] : "?"; }

int RegimeFromName(const char* name) {
  for (int i = 0; i < kRegimeCount; ++i)
    if (std::strcmp(name, kRegimeNames[i]) == 0) return i;
  return -1;
}

TRegime ClassifyMotion(const TMotionStats& s) {
  if (!(s.maxSpeed >= kRestSpeed)) return rgRest;
  if (!(s.restShare < kStickSlipShare)) return rgStickSlip;
  const bool positive = s.lyapunov > kChaosExponent;
  if (s.reversals == 0) return positive ? rgChaoticRotation : rgRegularRotation;
  if (s.reversals >= kMinReversals && s.period > 0) return rgPendulum;
  const uint64_t byRate = (uint64_t(s.frames) * kRateReversals + kRateFrames - 1) / kRateFrames;
  if (positive && s.reversals >= kMinReversals && s.reversals >= byRate) return rgChaoticReversals;
  // A chaotic speed that dips through zero now and then is still a rotation.
  if (positive) return rgChaoticRotation;
  return rgUnsettled;
}

namespace {
// Classes a stretch of one motion can show in part of its time: a wheel that twitches
// rarely may not twitch in one half; an exponent near its margin may fall either side; a
// chaotic wheel that reverses now and then may not reverse in one half.
int Family(TRegime r) {
  switch (r) {
    case rgRest:
    case rgStickSlip: return 0;
    case rgRegularRotation:
    case rgChaoticRotation:
    case rgChaoticReversals: return 1;
    default: return 2 + r;
  }
}
}  // namespace

TRegime ClassifyPoint(const TPointStats& s) {
  // Water that rises steadily, not the swings of a moving wheel's load.
  if (s.waterRise > kFillingLitres && s.waterFit >= kFillingFit) return rgUnsettled;
  const TRegime whole = ClassifyMotion(s);
  if (Family(ClassifyMotion(s.halves[0])) != Family(whole) || Family(ClassifyMotion(s.halves[1])) != Family(whole))
    return rgUnsettled;
  return whole;
}

TPointStats MeasurePoint(const TPointSettings& p) {
  if (!p.model.PlainClassic() || p.throughInterface) return MeasureModelPoint(p);
  const long double separation = p.twinSeparation * kStateScale;
  const uint32_t renorm = static_cast<uint32_t>(p.renormFrames > 0 ? p.renormFrames : 1);
  const uint32_t window = p.measuredFrames, half = window / 2;
  const uint32_t start = p.transientFrames, end = start + window;
  const uint32_t twinFrom = start > kTwinLeadFrames ? start - kTwinLeadFrames : 0;

  TWheelState base = StartState(p);
  TWheelState twin = base;
  std::vector<uint32_t> baseDecisions, twinDecisions;
  baseDecisions.reserve(renorm * STEPS_PER_FRAME);
  twinDecisions.reserve(renorm * STEPS_PER_FRAME);
  TDecisionWatch baseWatch(base, baseDecisions), twinWatch(twin, twinDecisions);

  TStretch whole, halves[2];
  TReversals rev;
  std::vector<double> speeds;
  speeds.reserve(window);
  float lastAngle = base.wheelAngle;
  uint32_t chunkStart = twinFrom;
  long double before = separation;  // the separation at chunkStart
  TWheelState baseAtStart = base, twinAtStart = twin;
  bool chunkMoved = false;  // the wheel left the rest band during the stretch
  for (uint32_t frame = 0; frame < end; ++frame) {
    if (frame == twinFrom) {
      twin = PartedTwin(base, separation);
      before = Distance(base, twin);
    }
    const bool twinRuns = frame >= twinFrom;
    if (twinRuns && frame == chunkStart) {
      baseWatch.Begin(base);
      baseAtStart = base;
      twinAtStart = twin;
    }
    ModelFrame(base, twinRuns ? &baseWatch : nullptr);

    const long double v = base.wheelSpeed;
    const bool reversed = rev.Sample(v);
    if (fabsl(v) >= kStuckSpeed) chunkMoved = true;
    if (frame >= start) {
      const uint32_t f = frame - start;
      const int h = f < half ? 0 : 1;
      const long double water = 200.0L - base.reservoirLevel;
      const long double turn = AngleDifference(base.wheelAngle, lastAngle);
      whole.Frame(v, water, turn);
      speeds.push_back(static_cast<double>(v));
      halves[h].Frame(v, water, turn);
      if (reversed) {
        ++whole.reversals;
        ++halves[h].reversals;
        if (rev.haveLast) {
          const THalfSwing swing{f - rev.lastFrame, rev.peak};
          whole.swings.push_back(swing);
          if (rev.lastHalf == h) halves[h].swings.push_back(swing);
        }
        rev.haveLast = true;
        rev.lastFrame = f;
        rev.lastHalf = h;
        rev.peak = 0;
      }
      if (fabsl(v) > rev.peak) rev.peak = static_cast<double>(fabsl(v));
    }
    lastAngle = base.wheelAngle;

    // The twin catches up at every renormalisation and wherever a stretch ends.
    const uint32_t next = frame + 1;
    if (!twinRuns || !(next - chunkStart == renorm || next == start || next == start + half || next == end)) continue;
    twinWatch.Begin(twin);
    for (uint32_t f = chunkStart; f < next; ++f) ModelFrame(twin, &twinWatch);
    long double after = Distance(base, twin);
    const bool jumped = baseDecisions != twinDecisions;
    const bool moved = chunkMoved;
    chunkMoved = false;
    if (jumped) {
      // The jump would leave the twin off along the decision that differed; carry the
      // separation the twins had before it over to where the wheel is now.
      TWheelState moved = twinAtStart;
      const TWheelState& from = baseAtStart;
      moved.wheelAngle = static_cast<float>(base.wheelAngle + AngleDifference(twinAtStart.wheelAngle, from.wheelAngle));
      if (moved.wheelAngle >= TWO_PI) moved.wheelAngle = static_cast<float>(static_cast<long double>(moved.wheelAngle) - TWO_PI);
      if (moved.wheelAngle < 0) moved.wheelAngle = static_cast<float>(static_cast<long double>(moved.wheelAngle) + TWO_PI);
      moved.wheelSpeed = static_cast<float>(base.wheelSpeed + (static_cast<long double>(twinAtStart.wheelSpeed) - from.wheelSpeed));
      for (int k = 0; k < BUCKET_COUNT; ++k) {
        long double w = base.buckets[k].water + (static_cast<long double>(twinAtStart.buckets[k].water) - from.buckets[k].water);
        moved.buckets[k].water = static_cast<float>(w < 0 ? 0.0L : w > 10 ? 10.0L : w);
      }
      TWheelState t = base;
      t.wheelAngle = moved.wheelAngle;
      t.wheelSpeed = moved.wheelSpeed;
      for (int k = 0; k < BUCKET_COUNT; ++k) t.buckets[k].water = moved.buckets[k].water;
      twin = t;
      after = Distance(base, twin);
      if (after > 0) Rescale(base, twin, separation / after);
      else twin = PartedTwin(base, separation);
    } else if (after == 0) {
      // The twins have met to the last bit: the separation shrank below what the floats
      // hold, so take it as that bound and part them again.
      after = kStateScale * std::numeric_limits<float>::epsilon();
      twin = PartedTwin(base, separation);
    } else {
      Rescale(base, twin, separation / after);
    }
    if (chunkStart >= start && !jumped && moved) {
      const long double growth = logl(after / before), seconds = (next - chunkStart) * 0.01L;
      TStretch& h = halves[chunkStart - start < half ? 0 : 1];
      whole.logGrowth += growth;
      whole.usedSeconds += seconds;
      h.logGrowth += growth;
      h.usedSeconds += seconds;
    }
    before = Distance(base, twin);
    chunkStart = next;
  }

  TPointStats stats;
  static_cast<TMotionStats&>(stats) = whole.Summary();
  stats.halves[0] = halves[0].Summary();
  stats.halves[1] = halves[1].Summary();
  stats.lineShare = SeriesLineShare(speeds, 0.01);
  return stats;
}

TPointStats MeasureModelPoint(const TPointSettings& p) {
  const double separation = static_cast<double>(p.twinSeparation * kStateScale);
  const uint32_t renorm = static_cast<uint32_t>(p.renormFrames > 0 ? p.renormFrames : 1);
  const uint32_t window = p.measuredFrames, half = window / 2;
  const uint32_t start = p.transientFrames, end = start + window;
  const uint32_t twinFrom = start > kTwinLeadFrames ? start - kTwinLeadFrames : 0;

  std::unique_ptr<TMapModel> base = MakeMapModel(p.fillTenths, p.leakTenths, p.frictionPosition, p.valveMask, p.model);
  std::unique_ptr<TMapModel> twin;
  TStretch whole, halves[2];
  TReversals rev;
  double lastAngle = base->Angle(), before = separation;
  uint32_t chunkStart = twinFrom;
  bool chunkMoved = false;
  for (uint32_t frame = 0; frame < end; ++frame) {
    if (frame == twinFrom) {
      twin = base->Clone();
      base->PartTwin(*twin, separation);
      before = base->Distance(*twin);
    }
    if (twin && frame == chunkStart) {
      base->BeginStretch();
      twin->BeginStretch();
    }
    base->Frame();
    if (twin) twin->Frame();

    const long double v = base->Speed();
    const bool reversed = rev.Sample(v);
    if (fabsl(v) >= kStuckSpeed) chunkMoved = true;
    if (frame >= start) {
      const uint32_t f = frame - start;
      const int h = f < half ? 0 : 1;
      const long double water = base->Water();
      const long double turn = std::remainder(base->Angle() - lastAngle, 2 * static_cast<double>(kPi));
      whole.Frame(v, water, turn);
      halves[h].Frame(v, water, turn);
      if (reversed) {
        ++whole.reversals;
        ++halves[h].reversals;
        if (rev.haveLast) {
          const THalfSwing swing{f - rev.lastFrame, rev.peak};
          whole.swings.push_back(swing);
          if (rev.lastHalf == h) halves[h].swings.push_back(swing);
        }
        rev.haveLast = true;
        rev.lastFrame = f;
        rev.lastHalf = h;
        rev.peak = 0;
      }
      if (fabsl(v) > rev.peak) rev.peak = static_cast<double>(fabsl(v));
    }
    lastAngle = base->Angle();

    const uint32_t next = frame + 1;
    if (!twin || !(next - chunkStart == renorm || next == start || next == start + half || next == end)) continue;
    double after = base->Distance(*twin);
    const bool jumped = !base->SameDecisions(*twin);
    const bool moved = chunkMoved;
    chunkMoved = false;
    if (jumped || after == 0) {
      // A jump by a differing decision, or twins met to the last bit: part them afresh.
      base->PartTwin(*twin, separation);
    } else {
      base->Rescale(*twin, separation / after);
    }
    if (chunkStart >= start && !jumped && moved && after > 0) {
      const long double growth = logl(after / before), seconds = (next - chunkStart) * 0.01L;
      TStretch& h = halves[chunkStart - start < half ? 0 : 1];
      whole.logGrowth += growth;
      whole.usedSeconds += seconds;
      h.logGrowth += growth;
      h.usedSeconds += seconds;
    }
    before = base->Distance(*twin);
    chunkStart = next;
  }

  TPointStats stats;
  static_cast<TMotionStats&>(stats) = whole.Summary();
  stats.halves[0] = halves[0].Summary();
  stats.halves[1] = halves[1].Summary();
  return stats;
}

namespace {
// Local maxima of a sampled value; a flat top counts once, at its level.
struct TMaxima {
  bool have = false, rising = false;
  double last = 0;
  std::vector<double>& out;
  explicit TMaxima(std::vector<double>& o) : out(o) {}
  void Sample(double v) {
    if (have && v > last) rising = true;
    else if (have && v < last) {
      if (rising && std::fabs(last) >= kRestSpeed) out.push_back(last);
      rising = false;
    }
    last = v;
    have = true;
  }
};
}  // namespace

TSpeedSeries MeasureSeries(const TPointSettings& p) {
  std::unique_ptr<TMapModel> w = MakeMapModel(p.fillTenths, p.leakTenths, p.frictionPosition, p.valveMask, p.model);
  TSpeedSeries s;
  TMaxima absMax(s.absMaxima);
  TReversals rev;
  double lastSpeed = 0;
  const uint32_t start = p.transientFrames, end = start + p.measuredFrames;
  for (uint32_t frame = 0; frame < end; ++frame) {
    w->Frame();
    const double v = w->Speed();
    const bool reversed = rev.Sample(v);
    if (frame < start) continue;
    // Each maximum of |speed| with its sign: a swing's peaks either way.
    const size_t had = s.absMaxima.size();
    absMax.Sample(std::fabs(v));
    if (s.absMaxima.size() > had) s.signedMaxima.push_back(std::copysign(s.absMaxima.back(), lastSpeed));
    lastSpeed = v;
    if (reversed) {
      if (rev.haveLast) s.intervals.push_back((frame - start - rev.lastFrame) * 0.01);
      rev.haveLast = true;
      rev.lastFrame = frame - start;
    }
  }
  return s;
}
