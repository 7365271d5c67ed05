// One grid point of the regime map: the model run from the start state, the motion after
// the transient reduced to a few numbers, and the class those numbers fall in.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

#include "sim/WheelState.h"
#include "sim/Measures.h"
#include "sim/ModelChoice.h"

enum TRegime : uint8_t {
  rgRest = 0,
  rgStickSlip = 1,
  rgPendulum = 2,
  rgChaoticReversals = 3,
  rgRegularRotation = 4,
  rgChaoticRotation = 5,
  rgUnsettled = 6,
  rgDisagree = 7,
};
constexpr int kRegimeCount = 8;

// The names used in the CSV and the legend.
const char* RegimeName(TRegime r);
// rgRest .. rgUnsettled for a name, -1 for anything else.
int RegimeFromName(const char* name);
// The colour of a class in the map's pictures and the window's map, red in the low byte
// (0x00BBGGRR); white for a cell not computed.
uint32_t RegimeColor(int regime);

// Thresholds of the classifier (documented in --help and the README).
constexpr double kRestSpeed = 0.1;        // rad/s: a wheel slower than this is at rest
static_assert(kRestSpeed == kMapReversalBand, "a wheel the map calls at rest never reverses");
constexpr double kStickSlipShare = 0.5;   // a moving wheel at rest this share of the time or more is stick-slip
constexpr uint32_t kMinReversals = 3;     // fewest reversals of a pendulum or of chaotic reversals
constexpr uint32_t kRateReversals = 3;    // ... and chaotic reversals reverse at least this often
constexpr uint32_t kRateFrames = 12000;   //     per this many frames (3 in 120 s, 6 in 240 s)
constexpr int kMaxPeriod = 8;             // longest period looked for, in half swings
constexpr uint32_t kPeriodFrames = 2;     // repeated half swings last the same to this many 10 ms frames
constexpr double kPeriodPeak = 0.02;      // ... and reach the same peak |speed| to this share
constexpr double kChaosExponent = 0.1;    // 1/s: a finite-size exponent above this is positive
constexpr double kChaosK = 0.5;           // a 0-1 test K above this says chaotic
constexpr double kFillingLitres = 2.0;    // water gained over the window along its fitted line ...
constexpr double kFillingFit = 0.7;       // ... rising steadily (the line explains this share): filling

// The twin pairs of the finite-size exponent (sim/ChaosMeasure.h): this many, started at
// even times along the window's first part, each followed until its separation reaches
// kFsleUpper or for kFollowFrames (half the window if that is shorter).
// The other models' twin (MeasureModelPoint): one twin started this share of a full bucket's
// 10 litres away, scaled back every kRenormFrames, its mean log growth the exponent;
// stretches with differing discrete decisions or a stalled wheel (below kStuckSpeed) are
// left out, and with less than kMinUsedShare of the time left there is none.
constexpr long double kTwinSeparation = 1.0e-5L;
constexpr long double kStateScale = 10.0L;
constexpr int kRenormFrames = 10;           // 0.1 s of simulated time
constexpr uint32_t kTwinLeadFrames = 1000;  // the twin starts this long before the window, to align
constexpr double kMinUsedShare = 0.2;
constexpr double kStuckSpeed = 0.001;       // rad/s
constexpr int kTwinPairs = 16;
constexpr uint32_t kFollowFrames = 3000;  // 30 s
// The 0-1 test samples the speed every kZeroOneFrames over the run's last kZeroOneSpanFrames
// (the window and the end of the transient before it; the window alone if the run is
// shorter): finer sampling sees the smooth flow between samples and reads chaos as regular.
constexpr uint32_t kZeroOneFrames = 50;         // 0.5 s
constexpr uint32_t kZeroOneSpanFrames = 36000;  // 360 s, 720 samples
constexpr int kZeroOneValues = 16;              // frequencies c, the median K taken

// Settling: after the transient, windows of the measured length are run one after another
// until two in a row fall in the same class, at most this many; the later of the two is the
// cell's measurement. Without two that agree the cell is not settled.
constexpr int kSettleWindows = 6;  // the default run: 300 s + 6 x 120 s = 1020 s at the longest

// What came before the settled motion.
enum TTransient : uint8_t {
  trNone = 0,     // the first window already showed the settled class
  trChaos = 1,    // chaotic windows first, then a motion that is not chaotic: transient chaos
  trChanged = 2,  // another class first
};
const char* TransientName(int transient);  // "none", "transient chaos", "changed"
int TransientFromName(const char* name);   // -1 for anything else

struct TPointSettings {
  int fillTenths = 0;      // 0 .. 209
  int leakTenths = 0;      // 0 .. 109
  int frictionPosition = 10;
  int valveMask = 2;
  uint32_t transientFrames = 0;
  uint32_t measuredFrames = 100;  // at least 2
  int twinPairs = kTwinPairs;
  uint32_t zeroOneFrames = kZeroOneFrames;
  // Run on from this state (another run's end, its knobs set to these) instead of starting
  // as the trace tool starts; not owned.
  const TWheelState* start = nullptr;
  long double twinSeparation = kTwinSeparation;
  int renormFrames = kRenormFrames;
  TModelChoice model;  // classic unless chosen otherwise
  bool throughInterface = false;  // the plain classic too through MeasureModelPoint (step checks)
  // Set by whoever may end the work early: every frame loop then stops (MapStop.h); not owned.
  const std::atomic<bool>* stop = nullptr;
};

// The motion over a stretch of the measured window.
struct TMotionStats {
  uint32_t frames = 0;
  uint32_t reversals = 0;     // direction changes (through the dead band) inside the stretch
  uint32_t intervals = 0;     // half swings: times between consecutive reversals inside it
  double meanInterval = 0;    // seconds; NaN without a half swing
  double cv = 0;              // standard deviation / mean of the half swings; NaN with fewer than two
  int period = 0;             // half swings after which the swing repeats, 1 .. kMaxPeriod; 0: none
  double periodSeconds = 0;   // the time of one period; NaN without one
  double restShare = 0;       // share of frames with |speed| below kRestSpeed
  double netTurns = 0;        // turns made, clockwise positive
  double fsle = 0;            // 1/s, finite-size Lyapunov exponent of the twin pairs; NaN without pairs
  double fsleLow = 0, fsleHigh = 0;  // its 95 % confidence interval
  double fsleUsed = 0;        // share of the pairs that grew from kFsleLower to kFsleUpper
  double k01 = 0;             // 0-1 test's K of the sampled speed; NaN if too short or constant
  double meanSpeed = 0;       // rad/s, mean |wheelSpeed| over the frames
  double maxSpeed = 0;        // rad/s, largest |wheelSpeed|
  double meanWater = 0;       // litres on the wheel, mean over the frames
  double waterRise = 0;       // litres gained over the stretch along the least-squares line
  double waterFit = 0;        // the share of the water's variance that line explains, 0 .. 1
};

struct TPointStats : TMotionStats {  // the whole window
  TMotionStats halves[2];
  double lineShare = 0;  // share of the speed's power in spectral lines (SeriesLineShare); NaN at rest
};

struct TPointResult {
  int32_t index = -1;  // position in the whole sweep's grid
  int32_t fillTenths = 0;
  int32_t leakTenths = 0;
  int32_t frictionPosition = 10;
  uint8_t regime = rgRest;
  uint8_t xKnob = 0, yKnob = 1;  // the sweep's axes (TKnob), the row's first two columns
  uint8_t transient = trNone;  // TTransient
  double settledSeconds = 0;   // simulated time from which the class held; NaN: not settled
  TPointStats stats;
};

// The class of one stretch of motion. Chaos is told by two measures: the finite-size
// exponent of twin pairs above kChaosExponent and the 0-1 test's K above kChaosK.
//  rest               largest |speed| below kRestSpeed;
//  stick-slip         at rest kStickSlipShare of the time or more;
//  regular rotation   no reversal, neither measure says chaotic;
//  regular pendulum   at least kMinReversals reversals and a period of 1 .. kMaxPeriod half swings;
//  chaotic reversals  both measures say chaotic, no period, at least kMinReversals reversals
//                     and at least kRateReversals per kRateFrames;
//  chaotic rotation   both say chaotic, fewer reversals;
//  measures disagree  one measure says chaotic and the other not (no period);
//  not settled        anything else (reversals, no period, neither says chaotic).
// The reversal rate rather than a count keeps a rarely reversing wheel in one class however
// long the window.
TRegime ClassifyMotion(const TMotionStats& stats);
// The class of a point: not settled while the wheel is still filling (kFillingLitres,
// kFillingFit) or when a half of the window falls in another family than the whole (rest and
// stick-slip; the rotations and chaotic reversals, which differ only in how often one chaotic
// wheel reverses; the pendulum), else the whole window's class.
TRegime ClassifyPoint(const TPointStats& stats);

// Runs one point until it settles (kSettleWindows) and classes it; from start instead of the
// start state when given, and leaves the wheel at the end in *end when given.
TPointResult SettledPoint(const TPointSettings& settings, const TWheelState* start = nullptr, TWheelState* end = nullptr);

// Runs one point and measures its window; touches nothing but its own model values, so
// points may run on several threads at once.
TPointStats MeasurePoint(const TPointSettings& settings);
// Measures successive windows of measuredFrames each after the transient, in one run, until
// goOn (when given) returns false after a window or maxWindows are measured; *endState, when
// given, is the wheel at the end.
using TWindowsGoOn = std::function<bool(const std::vector<TPointStats>& windows)>;
std::vector<TPointStats> MeasureWindows(const TPointSettings& settings, int maxWindows, const TWindowsGoOn& goOn,
                                        TWheelState* endState);
// from with the knobs and valves of settings: where a continued sweep starts its next cell.
TWheelState ContinuedState(const TWheelState& from, const TPointSettings& settings);
// The same through the model interface (MapModel.h), for any model: the twin is scaled back
// every renormFrames, stretches with differing discrete decisions or a stuck wheel left out.
// MeasurePoint runs the plain classic model by its own path, which carries a jumped twin's
// separation over and keeps the published maps' bits.
TPointStats MeasureModelPoint(const TPointSettings& settings);

// The measured window of one run as series, in time order: the local maxima of |speed|,
// alone and with their sign (those below kRestSpeed left out, so a wheel at rest adds
// none), and the times between consecutive reversals (seconds).
struct TSpeedSeries {
  std::vector<double> absMaxima;
  std::vector<double> signedMaxima;
  std::vector<double> intervals;
};
// Runs one point without a twin; as MeasurePoint, safe to call on several threads at once.
TSpeedSeries MeasureSeries(const TPointSettings& settings);
