// One grid point of the regime map: the model run from the start state, the motion after
// the transient reduced to a few numbers, and the class those numbers fall in.
#pragma once

#include <cstdint>
#include <vector>

#include "sim/ModelChoice.h"

enum TRegime : uint8_t {
  rgRest = 0,
  rgStickSlip = 1,
  rgPendulum = 2,
  rgChaoticReversals = 3,
  rgRegularRotation = 4,
  rgChaoticRotation = 5,
  rgUnsettled = 6,
};
constexpr int kRegimeCount = 7;

// The names used in the CSV and the legend.
const char* RegimeName(TRegime r);
// rgRest .. rgUnsettled for a name, -1 for anything else.
int RegimeFromName(const char* name);

// Thresholds of the classifier (documented in --help and the README).
constexpr double kRestSpeed = 0.1;        // rad/s: a wheel slower than this is at rest; dead band of a reversal
constexpr double kStickSlipShare = 0.5;   // a moving wheel at rest this share of the time or more is stick-slip
constexpr uint32_t kMinReversals = 3;     // fewest reversals of a pendulum or of chaotic reversals
constexpr uint32_t kRateReversals = 3;    // ... and chaotic reversals reverse at least this often
constexpr uint32_t kRateFrames = 12000;   //     per this many frames (3 in 120 s, 6 in 240 s)
constexpr int kMaxPeriod = 8;             // longest period looked for, in half swings
constexpr uint32_t kPeriodFrames = 2;     // repeated half swings last the same to this many 10 ms frames
constexpr double kPeriodPeak = 0.02;      // ... and reach the same peak |speed| to this share
constexpr double kChaosExponent = 0.1;    // 1/s: an exponent above this is positive with margin
constexpr double kFillingLitres = 2.0;    // water gained over the window along its fitted line ...
constexpr double kFillingFit = 0.7;       // ... rising steadily (the line explains this share): filling

// The twin behind the Lyapunov estimate: its separation from the wheel, as a share of a full
// bucket's 10 litres (the state's largest component), and how often it is scaled back.
constexpr long double kTwinSeparation = 1.0e-5L;
constexpr long double kStateScale = 10.0L;
constexpr int kRenormFrames = 10;      // 0.1 s of simulated time
constexpr uint32_t kTwinLeadFrames = 1000;  // the twin starts this long before the window, to align
// Stretches in which the twins' discrete decisions differed, or in which the wheel stayed
// stuck below kStuckSpeed (its speed jitters about zero as friction changes side), are left out of the
// estimate; with less than this share of the time left there is no estimate.
constexpr double kMinUsedShare = 0.2;
constexpr double kStuckSpeed = 0.001;  // rad/s: below this the model counts a wheel as stalled

struct TPointSettings {
  int fillTenths = 0;      // 0 .. 209
  int leakTenths = 0;      // 0 .. 109
  int frictionPosition = 10;
  int valveMask = 2;
  uint32_t transientFrames = 0;
  uint32_t measuredFrames = 100;  // at least 2
  long double twinSeparation = kTwinSeparation;
  int renormFrames = kRenormFrames;
  TModelChoice model;  // classic unless chosen otherwise
  bool throughInterface = false;  // the plain classic too through MeasureModelPoint (step checks)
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
  double lyapunov = 0;        // 1/s, largest exponent estimated from the twin; NaN if never measurable
  double usedShare = 0;       // share of the stretch's time the estimate could use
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
  uint8_t pad = 0;
  TPointStats stats;
};

// The class of one stretch of motion:
//  rest               largest |speed| below kRestSpeed;
//  stick-slip         at rest kStickSlipShare of the time or more;
//  regular rotation   no reversal, exponent at most kChaosExponent;
//  regular pendulum   at least kMinReversals reversals and a period of 1 .. kMaxPeriod half swings;
//  chaotic reversals  exponent above kChaosExponent, no period, at least kMinReversals reversals
//                     and at least kRateReversals per kRateFrames;
//  chaotic rotation   exponent above it, fewer reversals;
//  not settled        anything else (reversals, no period, no positive exponent).
// The reversal rate rather than a count keeps a rarely reversing wheel in one class however
// long the window.
TRegime ClassifyMotion(const TMotionStats& stats);
// The class of a point: not settled while the wheel is still filling (kFillingLitres,
// kFillingFit) or when a half of the window falls in another family than the whole (rest and
// stick-slip; the rotations and chaotic reversals, which differ only in how often one chaotic
// wheel reverses; the pendulum), else the whole window's class.
TRegime ClassifyPoint(const TPointStats& stats);

// Runs one point and measures it; touches nothing but its own model values, so points may
// run on several threads at once.
TPointStats MeasurePoint(const TPointSettings& settings);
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
