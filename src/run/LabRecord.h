// What the lab keeps of the run, as plain values: the last minute of signed speed and of
// the water's centre of mass, the reversals, the frames of the run for export, and the
// twin. It follows the window's wheel through the same model sequences run control
// applies (AfterWheelStep), so it records whether or not the lab window is open. Nothing
// here draws.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "io/CsvRow.h"
#include "run/RunControl.h"
#include "sim/ChaosMeasure.h"
#include "sim/IdealModel.h"
#include "sim/Measures.h"
#include "sim/WheelState.h"

constexpr int kHistoryFrames = 6000;  // 60 simulated seconds of 10 ms frames
// Frames of the run kept for export: the latest five simulated minutes, in blocks of a
// minute made as the run reaches them and used again in turn after that, so the record
// stays the same size however long the run.
constexpr int kRunBlockFrames = 6000;
constexpr int kRunBlocks = 5;
constexpr int kRunFramesKept = kRunBlockFrames * kRunBlocks;
// Separations kept for the twin's plot: one simulated hour (four bytes a frame).
constexpr int kSeparationFramesKept = 360000;
// The twin's default offset, radians.
constexpr long double kDefaultTwinOffset = 1e-6L;
// A twin offset as the lab writes it (radians, three significant digits).
std::string TwinOffsetText(long double radians);
// Apart by this much (PhaseSeparation, radians) the two wheels are told apart by eye: two
// degrees, several pixels at the rim of the machine view.
constexpr double kVisibleSeparation = 0.0349;


struct TLabSample {
  float speed = 0;     // rad/s, clockwise positive
  float comX = 0;      // rim radii
  float twinSpeed = 0;
  float twinComX = 0;
  bool twin = false;   // the twin ran in this frame
  bool ideal = false;  // the ideal companion ran in this frame
  float idealSpeed = 0;
  float idealComX = 0;
};

// One frame of the run as exported: the columns of a kelvorra-trace row (frame 1 the run's
// first, as the trace tool counts), and the twin's.
struct TRunFrame : TWheelColumns {
  float comX = 0;  // rim radii
  bool twin = false;
  float twinAngle = 0, twinSpeed = 0, twinComX = 0;
};

// The ideal companion's columns of an exported frame.
struct TIdealFrame {
  bool ran = false;
  double angle = 0, speed = 0;  // radians, rad/s, as the ideal model holds them
  double comX = 0;              // rim radii
  double separation = 0;        // IdealSeparation from the wheel
};

// The ideal companion's start state: the wheel's angle, speed and bucket waters.
TIdealState IdealStateOf(const TWheelState& wheel);
// What the companion runs a frame with: the ideal model's reading of the wheel's leak,
// friction and valves (IdealFromKnobs), fed at each open valve with inflow, the rate the
// wheel's pump delivered in that frame (it ramps after a start and is 0 while draining).
TIdealParams IdealCompanionParams(const TWheelState& wheel, float inflow);
// The water's centre of mass sideways, rim radii, of the companion's 15 point buckets.
double IdealCentreOfMassX(const TIdealState& s);
// The distance of the two angle-and-speed points, as PhaseSeparation measures the twin's.
double IdealSeparation(const TIdealState& s, const TWheelState& wheel);

// Reversal counts of the run so far.
struct TReversalStats {
  uint32_t count = 0;
  double meanInterval = 0;  // seconds between successive reversals; 0 with fewer than two
  double longestOneWay = 0; // seconds, the run now going included
};

// The reversal histograms' bins: intervals from 0.1 s wide, turns from one whole turn wide,
// both widened (BinCounts) to keep within kReversalBins bins.
constexpr uint32_t kIntervalBinFrames = 10;
constexpr uint32_t kTurnBin = 1;
constexpr int kReversalBins = 24;

// Over the run: the intervals between successive reversals (bin width in frames of 10 ms)
// and the whole turns the wheel made one way in each of those intervals.
struct TReversalHistograms {
  THistogram intervals, turns;
};

class TLabRecord {
 public:
  TLabRecord();

  // Follows the wheel after run control applied step to it.
  void AfterWheelStep(TWheelStep step, int8_t direction, const TWheelState& wheel);

  // History: frames recorded since the run started, and sample i of the last minute
  // (0 the oldest of HistorySize()).
  uint32_t Frames() const { return frames_; }
  int HistorySize() const { return historyCount_; }
  const TLabSample& HistoryAt(int i) const;
  // Frame numbers of the reversals in the last minute, oldest first.
  const std::vector<uint32_t>& RecentReversals() const { return recentReversals_; }
  TReversalStats Reversals() const;
  // Each spell one way between two successive reversals, in the order they ended: its
  // frames (the interval) and the whole turns it made (its net angle over 2 pi, rounded
  // down). The run's first way, begun from a start, and the way going now are not among
  // them. Eight bytes a reversal.
  const std::vector<uint32_t>& SpellFrames() const { return spellFrames_; }
  const std::vector<uint32_t>& SpellTurns() const { return spellTurns_; }
  TReversalHistograms Histograms() const;
  // The way the wheel turns now: -1, 0 (not yet known) or +1.
  int Way() const { return way_; }

  // Frames of the run kept for export, oldest first, and how many of the run's first
  // frames are no longer kept (frame numbers 1 .. RunFramesDropped()).
  int RunFrameCount() const { return runKept_; }
  const TRunFrame& RunFrameAt(int i) const;
  uint32_t RunFramesDropped() const { return frames_ - uint32_t(runKept_); }
  // Bytes the record holds for the run's frames and the twin's separations.
  size_t HeldBytes() const;

  // The twin: a copy of wheel with its angle moved by offset (PerturbAngle), from now on
  // stepped as the wheel is. Starting it again restarts it. (The lab's keys raise an
  // offset too small for the float angle first: EffectiveTwinOffset.)
  void StartTwin(const TWheelState& wheel, long double offset);
  void StopTwin() { twinActive_ = false; }
  bool TwinActive() const { return twinActive_; }
  const TWheelState& Twin() const { return twin_; }
  long double TwinOffset() const { return twinOffset_; }
  // The twin's start angle minus the wheel's as the floats hold them, radians.
  double FloatOffset() const { return floatOffset_; }
  // Natural log of the PhaseSeparation (at least 1e-30) for every frame the twin ran, the
  // first one before any frame.
  const std::vector<float>& LogSeparation() const { return logSeparation_; }
  // The pair's finite-size growth (sim/ChaosMeasure.h, as the map measures each of its
  // pairs): the WheelSeparation timed from kFsleLower to kFsleUpper.
  const TPairGrowth& Growth() const { return growth_; }
  // Its rate, 1/s; NaN until the pair has grown past kFsleUpper.
  double GrowthRate() const { return PairGrowthRate(growth_); }
  // Seconds after the twin's start at which the separation first reached
  // kVisibleSeparation; negative while it has not.
  double PartedAt() const { return partedAt_; }

  // The ideal companion: the ideal model with the wheel's 15 buckets (RK4, 1 ms), from
  // the wheel's state when it is started, stepped frame for frame with the wheel and
  // reading the knobs before every frame (IdealCompanionParams). A start, a preset, R,
  // a turn by hand and the end of a drain set it to the wheel's state again, so every
  // run the two make begins from one state. False where the build has no ideal model.
  static bool IdealAvailable();
  bool StartIdeal(const TWheelState& wheel);
  void StopIdeal() { idealActive_ = false; }
  bool IdealActive() const { return idealActive_; }
  const TIdealState& Ideal() const { return ideal_; }
  // The companion's columns of RunFrameAt(i); null for a frame it did not run in.
  const TIdealFrame* IdealFrameAt(int i) const;
  // Natural log of the IdealSeparation (at least 1e-30) for every frame since the
  // companion last took the wheel's state, the first one before any frame (its first
  // hour, as the twin's).
  const std::vector<float>& IdealLogSeparation() const { return idealLogSeparation_; }
  // Seconds after that at which the separation first reached kVisibleSeparation;
  // negative while it has not.
  double IdealPartedAt() const { return idealPartedAt_; }

  // Count up with every start of a run, of a twin and of the ideal companion's lines:
  // what a view keeps of one is not the other's.
  uint32_t RunId() const { return runId_; }
  uint32_t TwinId() const { return twinId_; }
  uint32_t IdealId() const { return idealId_; }

 private:
  void ClearRun();
  void RecordFrame(const TWheelState& wheel);
  void StepTwin(TWheelStep step, int8_t direction, const TWheelState& wheel);
  void AddSeparation(const TWheelState& wheel);
  void StepIdeal(TWheelStep step, const TWheelState& wheel);
  void SyncIdeal(const TWheelState& wheel);
  void AddIdealSeparation(const TWheelState& wheel);

  uint32_t frames_ = 0;
  std::vector<TLabSample> history_;
  int historyHead_ = 0;  // next slot written
  int historyCount_ = 0;
  std::unique_ptr<TRunFrame[]> runBlocks_[kRunBlocks];
  int runNext_ = 0;  // slot of the next frame, 0 .. kRunFramesKept - 1
  int runKept_ = 0;

  int way_ = 0;
  uint32_t wayStart_ = 0;      // frame the current way began
  uint32_t lastReversal_ = 0;  // frame of the latest reversal
  uint32_t reversals_ = 0;
  uint64_t intervalSum_ = 0;   // frames between successive reversals
  uint32_t longest_ = 0;       // frames of the longest finished run one way
  std::vector<uint32_t> recentReversals_;
  float lastAngle_ = 0;          // the wheel's angle after the latest step, radians
  long double spellAngle_ = 0;   // radians turned since the latest reversal
  std::vector<uint32_t> spellFrames_, spellTurns_;

  bool twinActive_ = false;
  TWheelState twin_{};
  long double twinOffset_ = kDefaultTwinOffset;
  std::vector<float> logSeparation_;
  double partedAt_ = -1;
  double floatOffset_ = 0;
  TPairGrowth growth_;
  uint32_t twinFrames_ = 0;  // frames since the twin's start

  bool idealActive_ = false;
  TIdealState ideal_;
  float idealInflow_ = 0;  // the wheel's pump rate going into its next frame, l/s
  // Beside runBlocks_, made once the companion first runs in a block's frames.
  std::unique_ptr<TIdealFrame[]> idealBlocks_[kRunBlocks];
  std::vector<float> idealLogSeparation_;
  double idealPartedAt_ = -1;
  uint32_t idealFrames_ = 0;  // frames since it last took the wheel's state

  uint32_t runId_ = 0, twinId_ = 0, idealId_ = 0;
};
