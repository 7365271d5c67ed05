/*
 * Steps a wheel model through a transient and the measured frames after it, reduces those frames
 * to statistics for the whole window and its two halves, and derives a regime class from them.
 * Per-frame speed, water and turn go into a stretch accumulator beside a reversal detector; a
 * summary then gives most numbers, and the measuring functions add the 0-1 test and the line
 * share. Classification reads finished statistics, so those must be filled in first. The plain
 * classic model normally runs successive windows with many twin pairs until two classes agree;
 * other models run one window with one rescaled twin.
 */
#include "sim/MapRun.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "sim/MapModel.h"
#include "sim/MapSpectrum.h"
#include "sim/MapStop.h"
#include "sim/ChaosMeasure.h"
#include "sim/Frame.h"
#include "sim/Measures.h"

namespace {
// Indexed by TRegime, so the order must follow the enum: RegimeName reads by value and
// RegimeFromName returns the index it finds.
const char* const kRegimeNames[kRegimeCount] = {"rest",           "stick-slip",       "regular pendulum",
                                                "chaotic reversals", "regular rotation", "chaotic rotation",
                                                "not settled",    "measures disagree"};
constexpr long double kPi = 3.14159265358979323846L;

TWheelState StartState(const TPointSettings& p) {
  return ClassicStartState(p.fillTenths, p.leakTenths, p.frictionPosition, p.valveMask);
}

struct THalfSwing {
  uint32_t frames;
  double peak;  // largest |speed| between its reversals
};

// What a stretch of the window adds up as it runs.
struct TStretch {
  uint32_t frames = 0, restFrames = 0, reversals = 0;
  long double speedSum = 0, waterSum = 0, turns = 0;
  // Raw sums for a least-squares line of water against frame number, so the trend needs no stored
  // series.
  long double timeSum = 0, timeSquares = 0, waterSquares = 0, timeWater = 0;  // for the water's trend
  double maxSpeed = 0;
  std::vector<THalfSwing> swings;
  std::vector<TPairGrowth> pairs;
  std::vector<double> samples;  // the speed every zeroOneFrames, for the 0-1 test

  void Frame(long double speed, long double water, long double turn) {
    // Time is taken before the count goes up, so the first frame of a stretch is t = 0.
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

// Finds the smallest k for which each half swing matches the one k before it in length and peak.
// With lengths 100, 150, 101, 149, 100, 150 and equal peaks, k = 1 fails on 150 against 100 and k
// = 2 holds; the mean length of 125 frames times 2 gives a period of 2.5 s.
void FindPeriod(const std::vector<THalfSwing>& s, TMotionStats& m) {
  const size_t n = s.size();
  m.period = 0;
  m.periodSeconds = std::numeric_limits<double>::quiet_NaN();
  for (size_t k = 1; k <= static_cast<size_t>(kMaxPeriod); ++k) {
    // A period must be seen three times over, so k = 8 needs 24 half swings. Larger k would need
    // still more, hence the break.
    if (n < 3 * k) break;
    bool repeats = true;
    for (size_t i = k; i < n && repeats; ++i) {
      const uint32_t a = s[i].frames, b = s[i - k].frames;
      const uint32_t dt = a > b ? a - b : b - a;
      // The tolerance is a share of the larger peak, which makes the comparison the same in either
      // direction.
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

// Turns the raw sums into the stretch's numbers. An empty stretch gets defined values instead of a
// division by zero, and k01 stays NaN until the caller runs the 0-1 test on the samples.
TMotionStats TStretch::Summary() const {
  constexpr double nan = std::numeric_limits<double>::quiet_NaN();
  TMotionStats m;
  m.frames = frames;
  m.reversals = reversals;
  m.intervals = static_cast<uint32_t>(swings.size());
  // A stretch without frames counts as wholly at rest.
  m.restShare = frames ? static_cast<double>(restFrames) / frames : 1.0;
  m.netTurns = static_cast<double>(turns / (2 * kPi));
  m.meanSpeed = frames ? static_cast<double>(speedSum / frames) : 0.0;
  m.maxSpeed = maxSpeed;
  m.meanWater = frames ? static_cast<double>(waterSum / frames) : 0.0;
  const long double n = frames;
  // Variances and covariance, each scaled by n squared; the scale cancels in the quotients below.
  // Waters 1, 2, 3 give stt = 6, sww = 6 and stw = 6: a slope of 1 per frame, a rise of 3 over the
  // stretch and a fit of 1.
  const long double stt = n * timeSquares - timeSum * timeSum, sww = n * waterSquares - waterSum * waterSum,
                    stw = n * timeWater - timeSum * waterSum;
  // With fewer than two frames stt is 0 and no line exists, so the rise is reported as 0.
  m.waterRise = stt > 0 ? static_cast<double>(stw / stt * n) : 0.0;
  // Constant water makes sww 0; a fit of 0 then keeps it from being taken for filling.
  m.waterFit = stt > 0 && sww > 0 ? static_cast<double>(stw * stw / (stt * sww)) : 0.0;
  const TFsle f = SummariseFsle(pairs);
  m.fsle = f.exponent;
  m.fsleLow = f.low;
  m.fsleHigh = f.high;
  m.fsleUsed = f.used;
  m.k01 = nan;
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
      // Rounding can leave nearly equal swings with a slightly negative variance, whose square
      // root would be NaN.
      if (var < 0) var = 0;
      m.cv = static_cast<double>(sqrtl(var) / mean);
    }
  }
  FindPeriod(swings, m);
  return m;
}

// Reversals through the map's dead band, and the half swings between them.
struct TReversals {
  TTurningWay turning;
  // False until the current window has had a reversal. It is cleared for each new window while the
  // turning detector keeps its state, so no half swing spans two windows.
  bool haveLast = false;
  uint32_t lastFrame = 0;
  int lastHalf = 0;
  double peak = 0;

  // True when this frame's speed reverses the direction.
  bool Sample(long double v) { return turning.Sample(v, kMapReversalBand); }
  // A measured frame f of half h: a reversal counts in the window and its half, and closes
  // the half swing since the one before (in a half only when both ends lie in it).
  void Count(bool reversed, long double v, uint32_t f, int h, TStretch& whole, TStretch halves[2]) {
    if (reversed) {
      ++whole.reversals;
      ++halves[h].reversals;
      // The first reversal only opens a half swing; there is no earlier end to measure from.
      if (haveLast) {
        const THalfSwing swing{f - lastFrame, peak};
        whole.swings.push_back(swing);
        if (lastHalf == h) halves[h].swings.push_back(swing);
      }
      haveLast = true;
      lastFrame = f;
      lastHalf = h;
      // Reset before the speed below is compared, so the reversing frame's speed belongs to the
      // new half swing.
      peak = 0;
    }
    if (fabsl(v) > peak) peak = static_cast<double>(fabsl(v));
  }
};
}  // namespace

namespace {
// Packs red into the low byte: Rgb(0x2B, 0x6C, 0xC4) is 0x00C46C2B.
constexpr uint32_t Rgb(uint32_t r, uint32_t g, uint32_t b) { return r | g << 8 | b << 16; }
}  // namespace

uint32_t RegimeColor(int regime) {
  switch (regime) {
    case rgRest: return Rgb(0xC8, 0xC8, 0xC8);
    case rgStickSlip: return Rgb(0x8A, 0x7F, 0x70);
    case rgPendulum: return Rgb(0x3A, 0xA6, 0x4B);
    case rgChaoticReversals: return Rgb(0xD9, 0x4A, 0x2B);
    case rgRegularRotation: return Rgb(0x2B, 0x6C, 0xC4);
    case rgChaoticRotation: return Rgb(0x8E, 0x4F, 0xC1);
    case rgUnsettled: return Rgb(0xF2, 0xC1, 0x4E);
    case rgDisagree: return Rgb(0xE8, 0x8F, 0xC8);
    default: return Rgb(0xFF, 0xFF, 0xFF);
  }
}

const char* RegimeName(TRegime r) { return r < kRegimeCount ? kRegimeNames[r] : "?"; }

int RegimeFromName(const char* name) {
  for (int i = 0; i < kRegimeCount; ++i)
    if (std::strcmp(name, kRegimeNames[i]) == 0) return i;
  return -1;
}

// The order of the tests matters: rest and stick-slip are settled before the chaos measures count,
// and a repeating swing is a pendulum even when those measures disagree.
TRegime ClassifyMotion(const TMotionStats& s) {
  // Written as a negated comparison so that a NaN speed ends up as rest.
  if (!(s.maxSpeed >= kRestSpeed)) return rgRest;
  if (!(s.restShare < kStickSlipShare)) return rgStickSlip;
  // A NaN measure compares false and so votes against chaos: two missing measures count as
  // regular, while one missing beside a chaotic one counts as disagreement.
  const bool byFsle = s.fsle > kChaosExponent, byK = s.k01 > kChaosK;
  const bool chaotic = byFsle && byK, disagree = byFsle != byK;
  if (s.reversals >= kMinReversals && s.period > 0) return rgPendulum;
  if (disagree) return rgDisagree;
  if (s.reversals == 0) return chaotic ? rgChaoticRotation : rgRegularRotation;
  // The required reversals, rounded up: 12000 frames need 3, 12001 need 4. The product is taken in
  // 64 bits so a long stretch cannot overflow it.
  const uint64_t byRate = (uint64_t(s.frames) * kRateReversals + kRateFrames - 1) / kRateFrames;
  if (chaotic && s.reversals >= kMinReversals && s.reversals >= byRate) return rgChaoticReversals;
  // A chaotic speed that dips through zero now and then is still a rotation.
  if (chaotic) return rgChaoticRotation;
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
    case rgChaoticReversals:
    case rgDisagree: return 1;
    // Each remaining class becomes a family of its own, clear of 0 and 1: the pendulum is 4, not
    // settled is 8.
    default: return 2 + r;
  }
}
}  // namespace

// Tests for filling first, then compares the families of the halves with that of the whole. A
// wheel at rest in the first half and rotating in the second is stick-slip as a whole, family 0,
// but its second half is family 1, so the point is not settled.
TRegime ClassifyPoint(const TPointStats& s) {
  // Water that rises steadily, not the swings of a moving wheel's load.
  if (s.waterRise > kFillingLitres && s.waterFit >= kFillingFit) return rgUnsettled;
  const TRegime whole = ClassifyMotion(s);
  if (Family(ClassifyMotion(s.halves[0])) != Family(whole) || Family(ClassifyMotion(s.halves[1])) != Family(whole))
    return rgUnsettled;
  return whole;
}

namespace {
// A twin pair running beside the wheel.
struct TRunningTwin {
  TWheelState twin;
  TPairGrowth growth;
  int half;  // the half of the window it started in
};
}  // namespace

// Takes just the two rates, the friction and the valve mask from the new settings; everything
// else, the motion and the water included, carries on from the earlier state.
TWheelState ContinuedState(const TWheelState& from, const TPointSettings& p) {
  const TWheelState settings = StartState(p);
  TWheelState w = from;
  w.fillRateSet = settings.fillRateSet;
  w.leakRate = settings.leakRate;
  w.dynFriction = settings.dynFriction;
  w.valveMask = settings.valveMask;
  return w;
}

// Each window is run once to collect the motion and, where needed, again from its saved start with
// twins beside it. At least one window is measured even for maxWindows of 0 or less, so the result
// is never empty and callers may take its front or back.
std::vector<TPointStats> MeasureWindows(const TPointSettings& p, int maxWindows, const TWindowsGoOn& goOn,
                                        TWheelState* endState) {
  std::vector<TPointStats> out;
  // Two frames at least, so neither half is empty; an odd window gives its extra frame to the
  // second half.
  const uint32_t window = std::max<uint32_t>(p.measuredFrames, 2), half = window / 2;
  const uint32_t start = p.transientFrames;
  const uint32_t follow = std::min(kFollowFrames, std::max<uint32_t>(half, 1));
  const int pairCount = std::max(p.twinPairs, 0);
  // Pairs start along the part of the window that leaves each its whole follow time.
  const uint32_t spacing = pairCount > 0 ? std::max<uint32_t>((window - follow) / pairCount, 1) : 0;
  const uint32_t sampleEvery = std::max<uint32_t>(p.zeroOneFrames, 1);
  // A window's 0-1 test reaches back into the run before it for a series long enough to
  // tell; the halves' tests use their own samples only.
  const uint32_t span = std::max(kZeroOneSpanFrames, window);
  const uint64_t seed = ChaosSeed(p.fillTenths, p.leakTenths, p.frictionPosition, p.valveMask);
  TChaosRandom rng{seed};

  TWheelState base = p.start ? ContinuedState(*p.start, p) : StartState(p);
  std::vector<double> samples;      // the speed every sampleEvery frames of the whole run ...
  std::vector<uint32_t> sampledAt;  // ... and the frames they were taken at
  TReversals rev;
  std::vector<double> speeds;
  speeds.reserve(window);
  float lastAngle = base.wheelAngle;
  uint32_t frame = 0;
  for (; frame < start; ++frame) {
    CheckFrameStop(p.stop);
    ModelFrame(base, nullptr);
    // The result is dropped, but the detector must know the direction of motion before the window
    // opens.
    rev.Sample(base.wheelSpeed);
    // Aligns the sampling with the window's first frame: a start of 30010 and a step of 50 sample
    // frames 10, 60 and so on up to 30010.
    if (frame % sampleEvery == start % sampleEvery) {
      samples.push_back(base.wheelSpeed);
      sampledAt.push_back(frame);
    }
    lastAngle = base.wheelAngle;
  }
  for (int w = 0; w < std::max(maxWindows, 1); ++w) {
    const uint32_t from = frame, end = from + window;
    TStretch whole, halves[2];
    rev.haveLast = false;
    // Copied before the window's first frame, because the twins' pass has to begin from exactly
    // this state.
    const TWheelState windowStart = base;
    for (; frame < end; ++frame) {
      const uint32_t f = frame - from;
      CheckFrameStop(p.stop);
      ModelFrame(base, nullptr);

      const long double v = base.wheelSpeed;
      const bool reversed = rev.Sample(v);
      if (frame % sampleEvery == start % sampleEvery) {
        samples.push_back(base.wheelSpeed);
        sampledAt.push_back(frame);
      }
      const int h = f < half ? 0 : 1;
      // The wheel's water is taken as 200 less the reservoir level instead of being summed over
      // buckets.
      const long double water = 200.0L - base.reservoirLevel;
      const long double turn = AngleDifference(base.wheelAngle, lastAngle);
      whole.Frame(v, water, turn);
      speeds.push_back(static_cast<double>(v));
      halves[h].Frame(v, water, turn);
      // The halves gather their samples here; the whole window's series is cut from the run's
      // samples once the window ends.
      if (f % sampleEvery == 0) halves[h].samples.push_back(base.wheelSpeed);
      rev.Count(reversed, v, f, h, whole, halves);
      lastAngle = base.wheelAngle;
    }

    // The twins run on a second pass over the window, only where its class can depend on
    // them: a wheel at rest, or at rest half the time, is rest or stick-slip whatever they say.
    if (pairCount > 0 && whole.maxSpeed >= kRestSpeed && whole.restFrames * 2 < whole.frames) {
      // Replays the window from its start, so the twins are set against the same motion the
      // statistics were taken from.
      TWheelState again = windowStart;
      std::vector<TRunningTwin> twins;
      int started = 0;
      for (uint32_t f = 0; f < window; ++f) {
        // A pair is made before the frame is stepped, so the wheel and its new twin both run this
        // frame.
        if (started < pairCount && f == started * spacing) {
          twins.push_back({RandomTwin(again, kFsleStart, rng), {}, f < half ? 0 : 1});
          ++started;
        }
        CheckFrameStop(p.stop);
        ModelFrame(again, nullptr);
        for (size_t i = 0; i < twins.size();) {
          TRunningTwin& t = twins[i];
          ModelFrame(t.twin, nullptr);
          t.growth.Sample(WheelSeparation(again, t.twin));
          // Every started pair is recorded, even one cut short by the window's end, so pairs that
          // never grew enough still count in the summary.
          if (t.growth.Reached() || t.growth.frames >= follow || f + 1 == window) {
            whole.pairs.push_back(t.growth);
            halves[t.half].pairs.push_back(t.growth);
            // The last pair fills the freed slot and i stays put, so the moved pair still gets its
            // step in this frame.
            twins[i] = twins.back();
            twins.pop_back();
          } else {
            ++i;
          }
        }
      }
    }

    TPointStats stats;
    static_cast<TMotionStats&>(stats) = whole.Summary();
    stats.halves[0] = halves[0].Summary();
    stats.halves[1] = halves[1].Summary();
    // With a start of 30000 and a window of 12000, the end of 42000 less 36000 gives 6000: 720
    // samples at a step of 50. A run no longer than the span uses no samples from the transient.
    const uint32_t first = end > span ? end - span : start;
    // Both vectors grow together and the frames ascend, so the position found in sampledAt is also
    // the position in samples.
    const auto lo = std::lower_bound(sampledAt.begin(), sampledAt.end(), first) - sampledAt.begin();
    whole.samples.assign(samples.begin() + lo, samples.end());
    stats.k01 = ZeroOneTest(whole.samples, seed, kZeroOneValues);
    for (int h = 0; h < 2; ++h) stats.halves[h].k01 = ZeroOneTest(halves[h].samples, seed, kZeroOneValues);
    stats.lineShare = SeriesLineShare(speeds, 0.01);
    speeds.clear();
    out.push_back(stats);
    // goOn is asked after the window has been added, so it can judge the newest one by the last
    // element.
    if (goOn && !goOn(out)) break;
  }
  if (endState) *endState = base;
  return out;
}

TPointStats MeasurePoint(const TPointSettings& p) {
  if (!p.model.PlainClassic() || p.throughInterface) return MeasureModelPoint(p);
  return MeasureWindows(p, 1, nullptr, nullptr).front();
}

namespace {
const char* const kTransientNames[] = {"none", "transient chaos", "changed"};
// Both measures must have agreed on chaos; a window where they disagree does not count as chaotic
// here.
bool Chaotic(TRegime r) { return r == rgChaoticReversals || r == rgChaoticRotation; }
}  // namespace

const char* TransientName(int t) { return t >= 0 && t < 3 ? kTransientNames[t] : "?"; }
int TransientFromName(const char* name) {
  for (int i = 0; i < 3; ++i)
    if (std::strcmp(name, kTransientNames[i]) == 0) return i;
  return -1;
}

// Classes each window as it is measured and stops at the first two in a row that agree. The
// statistics returned are those of the last window run, whether or not agreement was reached.
TPointResult SettledPoint(const TPointSettings& settings, const TWheelState* start, TWheelState* end) {
  if (!settings.model.PlainClassic() || settings.throughInterface) {
    // Another model, or the classic one through the model interface: one window, its class;
    // whether it had settled is not asked.
    TPointResult r;
    r.fillTenths = settings.fillTenths;
    r.leakTenths = settings.leakTenths;
    r.frictionPosition = settings.frictionPosition;
    r.stats = MeasureModelPoint(settings);
    r.regime = ClassifyPoint(r.stats);
    r.settledSeconds = std::numeric_limits<double>::quiet_NaN();
    r.transient = trNone;
    return r;
  }
  TPointSettings p = settings;
  // The start argument replaces the one in settings, even when it is null.
  p.start = start;
  std::vector<TRegime> classes;
  const std::vector<TPointStats> windows = MeasureWindows(
      p, kSettleWindows,
      [&](const std::vector<TPointStats>& w) {
        classes.push_back(ClassifyPoint(w.back()));
        return !(classes.size() >= 2 && classes[classes.size() - 1] == classes[classes.size() - 2]);
      },
      end);
  TPointResult r;
  r.fillTenths = p.fillTenths;
  r.leakTenths = p.leakTenths;
  r.frictionPosition = p.frictionPosition;
  r.stats = windows.back();
  const size_t n = classes.size();
  const bool settled = n >= 2 && classes[n - 1] == classes[n - 2];
  r.regime = settled ? classes[n - 1] : rgUnsettled;
  // Counts from the start of the earlier of the two agreeing windows. For classes A, B, B with a
  // 30000 frame transient and 12000 frame windows, that is 42000 frames, or 420 s.
  r.settledSeconds = settled ? (p.transientFrames + (n - 2) * uint64_t(p.measuredFrames)) * 0.01
                             : std::numeric_limits<double>::quiet_NaN();
  r.transient = trNone;
  if (settled && classes.front() != r.regime) {
    // The last two classes are the settled ones and are left out. A first class that differs from
    // them means at least three windows ran, so the range is not empty.
    const bool chaosBefore = std::any_of(classes.begin(), classes.end() - 2, Chaotic);
    r.transient = chaosBefore && !Chaotic(TRegime(r.regime)) ? trChaos : trChanged;
  }
  return r;
}

// Runs one twin beside the model and cuts the run into short chunks. Each chunk's log growth of
// the separation is added up where it is usable, the twin is then brought back to the starting
// separation, and the sum over the used time becomes the exponent.
TPointStats MeasureModelPoint(const TPointSettings& p) {
  const double separation = static_cast<double>(p.twinSeparation * kStateScale);
  const uint32_t renorm = static_cast<uint32_t>(p.renormFrames > 0 ? p.renormFrames : 1);
  const uint32_t window = p.measuredFrames, half = window / 2;
  const uint32_t start = p.transientFrames, end = start + window;
  // A transient no longer than the lead starts the twin at frame 0.
  const uint32_t twinFrom = start > kTwinLeadFrames ? start - kTwinLeadFrames : 0;

  std::unique_ptr<TMapModel> base = MakeMapModel(p.fillTenths, p.leakTenths, p.frictionPosition, p.valveMask, p.model);
  std::unique_ptr<TMapModel> twin;
  TStretch whole, halves[2];
  long double logGrowth[3] = {0, 0, 0}, usedSeconds[3] = {0, 0, 0};  // the halves, then the whole
  std::vector<double> speeds;
  const uint32_t sampleEvery = std::max<uint32_t>(p.zeroOneFrames, 1);
  TReversals rev;
  double lastAngle = base->Angle(), before = separation;
  uint32_t chunkStart = twinFrom;
  bool chunkMoved = false;
  for (uint32_t frame = 0; frame < end; ++frame) {
    if (frame == twinFrom) {
      twin = base->Clone();
      base->PartTwin(*twin, separation);
      // Measured instead of assumed, so growth is counted from the separation the model really
      // produced.
      before = base->Distance(*twin);
    }
    if (twin && frame == chunkStart) {
      // Both models must begin the stretch before its first frame, since SameDecisions later
      // compares what they did from here on.
      base->BeginStretch();
      twin->BeginStretch();
    }
    CheckFrameStop(p.stop);
    base->Frame();
    if (twin) twin->Frame();

    const long double v = base->Speed();
    const bool reversed = rev.Sample(v);
    // One frame at or above this speed is enough for the whole chunk to count as moving.
    if (fabsl(v) >= kStuckSpeed) chunkMoved = true;
    if (frame >= start) {
      const uint32_t f = frame - start;
      const int h = f < half ? 0 : 1;
      const long double water = base->Water();
      const long double turn = AngleDifference(base->Angle(), lastAngle);
      whole.Frame(v, water, turn);
      halves[h].Frame(v, water, turn);
      speeds.push_back(static_cast<double>(v));
      if (f % sampleEvery == 0) {
        whole.samples.push_back(static_cast<double>(v));
        halves[h].samples.push_back(static_cast<double>(v));
      }
      rev.Count(reversed, v, f, h, whole, halves);
    }
    lastAngle = base->Angle();

    const uint32_t next = frame + 1;
    // Besides every renorm frames, a chunk ends at the window's start, middle and end, so none
    // straddles the transient or both halves. A window of 125 frames has its middle at 62, which
    // cuts the seventh chunk to 2 frames when chunks line up with the start.
    if (!twin || !(next - chunkStart == renorm || next == start || next == start + half || next == end)) continue;
    double after = base->Distance(*twin);
    const bool jumped = !base->SameDecisions(*twin);
    const bool moved = chunkMoved;
    chunkMoved = false;
    // A separation of 0 can be neither scaled up nor put through a logarithm, so it is handled
    // like a jump.
    if (jumped || after == 0) {
      // A jump by a differing decision, or twins met to the last bit: part them afresh.
      base->PartTwin(*twin, separation);
    } else {
      base->Rescale(*twin, separation / after);
    }
    // Chunks before the window only let the twin align and are not counted. Growing from 1.0e-4 to
    // 1.2e-4 in 10 frames adds ln 1.2, about 0.18, over 0.1 s: a rate near 1.8 per second.
    if (chunkStart >= start && !jumped && moved && after > 0) {
      const long double growth = logl(after / before), seconds = (next - chunkStart) * 0.01L;
      const int h = chunkStart - start < half ? 0 : 1;
      logGrowth[2] += growth;
      usedSeconds[2] += seconds;
      logGrowth[h] += growth;
      usedSeconds[h] += seconds;
    }
    // Taken again after the twin was moved, because this is the base of the next chunk's growth.
    before = base->Distance(*twin);
    chunkStart = next;
  }

  TPointStats stats;
  static_cast<TMotionStats&>(stats) = whole.Summary();
  stats.halves[0] = halves[0].Summary();
  stats.halves[1] = halves[1].Summary();
  // The one twin's mean log growth stands in for the finite-size exponent; it has no interval.
  const uint64_t seed = ChaosSeed(p.fillTenths, p.leakTenths, p.frictionPosition, p.valveMask);
  // The order must match logGrowth and usedSeconds: first half, second half, whole.
  const TStretch* parts[3] = {&halves[0], &halves[1], &whole};
  TMotionStats* into[3] = {&stats.halves[0], &stats.halves[1], &stats};
  for (int k = 0; k < 3; ++k) {
    const long double seconds = parts[k]->frames * 0.01L;
    const double used = seconds > 0 ? static_cast<double>(usedSeconds[k] / seconds) : 0.0;
    // In this path the field holds the share of time whose chunks were usable, not a share of
    // pairs.
    into[k]->fsleUsed = used;
    // The minimum share is above 0, so the division is never reached with no used time.
    into[k]->fsle = used >= kMinUsedShare ? static_cast<double>(logGrowth[k] / usedSeconds[k])
                                          : std::numeric_limits<double>::quiet_NaN();
    into[k]->fsleLow = into[k]->fsleHigh = std::numeric_limits<double>::quiet_NaN();
    into[k]->k01 = ZeroOneTest(parts[k]->samples, seed, kZeroOneValues);
  }
  stats.lineShare = SeriesLineShare(speeds, 0.01);
  return stats;
}

namespace {
// Local maxima of a sampled value; a flat top counts once, at its level.
struct TMaxima {
  bool have = false, rising = false;
  double last = 0;
  // A reference to the caller's vector, which has to outlive this object.
  std::vector<double>& out;
  explicit TMaxima(std::vector<double>& o) : out(o) {}
  // A maximum is reported on the first lower sample after a rise, one sample late. For 1, 2, 2, 1
  // the equal sample changes nothing and the drop stores 2 once; a rise still under way at the end
  // stores none.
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

// Steps the model through the interface whatever the choice. The reversal detector runs from the
// first frame, but maxima and intervals are gathered from the window alone.
TSpeedSeries MeasureSeries(const TPointSettings& p) {
  std::unique_ptr<TMapModel> w = MakeMapModel(p.fillTenths, p.leakTenths, p.frictionPosition, p.valveMask, p.model);
  TSpeedSeries s;
  TMaxima absMax(s.absMaxima);
  TReversals rev;
  double lastSpeed = 0;
  const uint32_t start = p.transientFrames, end = start + p.measuredFrames;
  for (uint32_t frame = 0; frame < end; ++frame) {
    CheckFrameStop(p.stop);
    w->Frame();
    const double v = w->Speed();
    const bool reversed = rev.Sample(v);
    if (frame < start) continue;
    // Each maximum of |speed| with its sign: a swing's peaks either way.
    const size_t had = s.absMaxima.size();
    absMax.Sample(std::fabs(v));
    // The maximum belongs to the frame before, so its sign comes from lastSpeed: speeds -0.5,
    // -0.8, -0.6 store 0.8 at the third frame and -0.8 here.
    if (s.absMaxima.size() > had) s.signedMaxima.push_back(std::copysign(s.absMaxima.back(), lastSpeed));
    lastSpeed = v;
    if (reversed) {
      // The window's first reversal has no partner inside it and only sets the starting point for
      // the next interval.
      if (rev.haveLast) s.intervals.push_back((frame - start - rev.lastFrame) * 0.01);
      rev.haveLast = true;
      rev.lastFrame = frame - start;
    }
  }
  return s;
}
