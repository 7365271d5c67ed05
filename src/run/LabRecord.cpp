#include "run/LabRecord.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "sim/Frame.h"
#include "sim/NumberText.h"
#include "sim/Twin.h"

namespace {
constexpr double kFrameSeconds = 0.01;
// Separations below this are taken as this: the log stays finite when the two agree.
constexpr double kLeastSeparation = 1e-30;
constexpr size_t kSeparationKept = kSeparationFramesKept;
constexpr long double kTurn = 6.28318530717958647692L;

constexpr double kTwoPi = 6.283185307179586;

// The companion's choice of ideal model: its defaults, 15 point buckets and RK4 at 1 ms.
TModelChoice CompanionChoice() {
  TModelChoice c;
  c.ideal = true;
  return c;
}

}  // namespace

TIdealState IdealStateOf(const TWheelState& wheel) {
  TIdealState s;
  s.x.assign(2 + BUCKET_COUNT, 0.0);
  s.x[0] = wheel.wheelAngle;
  s.x[1] = wheel.wheelSpeed;
  for (int k = 0; k < BUCKET_COUNT; ++k) s.x[2 + size_t(k)] = wheel.buckets[k].water;
  return s;
}

#ifdef KELVORRA_WITH_IDEAL
TIdealParams IdealCompanionParams(const TWheelState& wheel, float inflow) {
  TIdealParams p = IdealFromKnobs(int(std::lround(wheel.fillRateSet * 10.0)), int(std::lround(wheel.leakRate * 10.0)),
                                  int(std::lround(wheel.dynFriction * 10.0)), wheel.valveMask, CompanionChoice());
  for (int v = 0; v < 3; ++v) p.streams[v].rate = (wheel.valveMask >> v & 1) ? double(inflow) : 0.0;
  return p;
}
bool TLabRecord::IdealAvailable() { return true; }
#else
// The page leaves the ideal model out: nothing here may reach it.
TIdealParams IdealCompanionParams(const TWheelState&, float) { return TIdealParams{}; }
bool TLabRecord::IdealAvailable() { return false; }
#endif

double IdealCentreOfMassX(const TIdealState& s) {
  const size_t n = s.x.size() - 2;
  double sum = 0, water = 0;
  for (size_t k = 0; k < n; ++k) {
    const double m = s.x[2 + k];
    sum += m * std::sin(s.x[0] + double(k) * kTwoPi / double(n));
    water += m;
  }
  return water > 0 ? sum / water : 0.0;
}

double IdealSeparation(const TIdealState& s, const TWheelState& wheel) {
  return std::hypot(AngleDifference(s.x[0], double(wheel.wheelAngle)), s.x[1] - double(wheel.wheelSpeed));
}

std::string TwinOffsetText(long double radians) {
  return GeneralText(radians, 3);
}

TLabRecord::TLabRecord() : history_(kHistoryFrames) {}

const TLabSample& TLabRecord::HistoryAt(int i) const {
  int k = historyHead_ - historyCount_ + i;
  if (k < 0) k += kHistoryFrames;
  return history_[size_t(k)];
}

const TRunFrame& TLabRecord::RunFrameAt(int i) const {
  int slot = runNext_ - runKept_ + i;
  if (slot < 0) slot += kRunFramesKept;
  return runBlocks_[slot / kRunBlockFrames][size_t(slot % kRunBlockFrames)];
}

size_t TLabRecord::HeldBytes() const {
  size_t blocks = 0;
  for (const auto& b : runBlocks_) blocks += b != nullptr;
  size_t idealBlocks = 0;
  for (const auto& b : idealBlocks_) idealBlocks += b != nullptr;
  return blocks * kRunBlockFrames * sizeof(TRunFrame) + idealBlocks * kRunBlockFrames * sizeof(TIdealFrame) +
         (logSeparation_.capacity() + idealLogSeparation_.capacity()) * sizeof(float);
}

const TIdealFrame* TLabRecord::IdealFrameAt(int i) const {
  int slot = runNext_ - runKept_ + i;
  if (slot < 0) slot += kRunFramesKept;
  const auto& block = idealBlocks_[slot / kRunBlockFrames];
  if (!block) return nullptr;
  const TIdealFrame& f = block[size_t(slot % kRunBlockFrames)];
  return f.ran ? &f : nullptr;
}

TReversalStats TLabRecord::Reversals() const {
  TReversalStats s;
  s.count = reversals_;
  if (reversals_ >= 2) s.meanInterval = double(intervalSum_) / double(reversals_ - 1) * kFrameSeconds;
  uint32_t longest = longest_;
  if (way_ != 0) longest = std::max(longest, frames_ - wayStart_);
  s.longestOneWay = longest * kFrameSeconds;
  return s;
}

TReversalHistograms TLabRecord::Histograms() const {
  return {BinCounts(spellFrames_, kIntervalBinFrames, kReversalBins), BinCounts(spellTurns_, kTurnBin, kReversalBins)};
}

void TLabRecord::ClearRun() {
  frames_ = 0;
  historyHead_ = historyCount_ = 0;
  // The blocks stay: the next run fills them again.
  runNext_ = runKept_ = 0;
  way_ = 0;
  wayStart_ = lastReversal_ = 0;
  reversals_ = 0;
  intervalSum_ = 0;
  longest_ = 0;
  recentReversals_.clear();
  spellAngle_ = 0;
  spellFrames_.clear();
  spellTurns_.clear();
  ++runId_;
}

void TLabRecord::AfterWheelStep(TWheelStep step, int8_t direction, const TWheelState& wheel) {
  // The twin first: the frame recorded below holds both wheels after the same step.
  if (twinActive_) StepTwin(step, direction, wheel);
  if (idealActive_) StepIdeal(step, wheel);
  switch (step) {
    case wsStart:
    case wsOpening:  // a preset or R: the run begins again from the opening state
      ClearRun();
      break;
    case wsFrame:
    case wsDrainFrame:
      RecordFrame(wheel);
      break;
    default:
      break;
  }
  // A turn by hand between frames is no motion of the run's.
  lastAngle_ = wheel.wheelAngle;
}

void TLabRecord::StepTwin(TWheelStep step, int8_t direction, const TWheelState& wheel) {
  // The settings of the knobs, the valves and the run state are the user's, not the
  // model's: the twin takes the wheel's before every step, exactly as the wheel had
  // them for it.
  twin_.fillRateSet = wheel.fillRateSet;
  twin_.leakRate = wheel.leakRate;
  twin_.dynFriction = wheel.dynFriction;
  twin_.valveMask = wheel.valveMask;
  twin_.runState = wheel.runState;
  bool frame = false;
  switch (step) {
    case wsReset: ApplyReset(twin_); break;
    case wsStart: ApplyStart(twin_); break;
    case wsEnterRunLoop: EnterRunLoop(twin_); break;
    case wsFrame:
      // No report: the twin plots nothing and its motion detector, which never feeds back
      // into the model, stays unfed, as in kelvorra-trace.
      ModelFrame(twin_, nullptr);
      frame = true;
      break;
    case wsStop: ApplyStop(twin_); break;
    case wsDrainFrame:
      DrainFrame(twin_);
      frame = true;
      break;
    case wsFinishStop: FinishStop(twin_); break;
    case wsTurnStep: TurnStep(twin_, direction); break;
    case wsOpening: ApplyOpeningState(twin_); break;
    case wsHandWater:
      // Poured into both: at rest the twin's buckets are the wheel's.
      for (int k = 0; k < BUCKET_COUNT; ++k) twin_.buckets[k] = wheel.buckets[k];
      twin_.reservoirLevel = wheel.reservoirLevel;
      break;
  }
  // The clock can be cleared by hand; the two clocks stay one.
  twin_.simTimeMs = wheel.simTimeMs;
  twin_.runState = wheel.runState;
  if (frame) AddSeparation(wheel);
}

bool TLabRecord::StartIdeal(const TWheelState& wheel) {
  if (!IdealAvailable()) return false;
  idealActive_ = true;
  // Its whole size once, as the twin's: grown by doubling it would end a half larger.
  idealLogSeparation_.reserve(kSeparationKept);
  SyncIdeal(wheel);
  return true;
}

void TLabRecord::SyncIdeal(const TWheelState& wheel) {
  ideal_ = IdealStateOf(wheel);
  idealInflow_ = wheel.fillRate;
  ++idealId_;
  idealLogSeparation_.clear();
  idealPartedAt_ = -1;
  idealFrames_ = 0;
  AddIdealSeparation(wheel);
}

void TLabRecord::StepIdeal(TWheelStep step, const TWheelState& wheel) {
  switch (step) {
    case wsFrame:
    case wsDrainFrame:
#ifdef KELVORRA_WITH_IDEAL
      // With the inflow the wheel had for this frame: its ramp moved on at the frame's end.
      IdealFrame(IdealCompanionParams(wheel, idealInflow_), ideal_);
#endif
      AddIdealSeparation(wheel);
      break;
    case wsStart:
    case wsReset:
    case wsOpening:
    case wsTurnStep:
    case wsFinishStop:
    case wsHandWater:
      SyncIdeal(wheel);
      break;
    default:
      break;
  }
  idealInflow_ = wheel.fillRate;
}

void TLabRecord::AddIdealSeparation(const TWheelState& wheel) {
  const double sep = IdealSeparation(ideal_, wheel);
  const double t = idealFrames_++ * kFrameSeconds;
  if (idealLogSeparation_.size() < kSeparationKept)
    idealLogSeparation_.push_back(float(std::log(std::max(sep, kLeastSeparation))));
  if (idealPartedAt_ < 0 && sep >= kVisibleSeparation) idealPartedAt_ = t;
}

void TLabRecord::StartTwin(const TWheelState& wheel, long double offset) {
  twin_ = wheel;
  PerturbAngle(twin_, offset);
  twinOffset_ = offset;
  floatOffset_ = AngleDifference(double(twin_.wheelAngle), double(wheel.wheelAngle));
  twinActive_ = true;
  ++twinId_;
  logSeparation_.clear();
  // Its whole size at once: grown by doubling it would end a half larger than it needs.
  logSeparation_.reserve(kSeparationKept);
  twinFrames_ = 0;
  partedAt_ = -1;
  growth_ = TPairGrowth{};
  AddSeparation(wheel);
}

void TLabRecord::AddSeparation(const TWheelState& wheel) {
  const double sep = PhaseSeparation(twin_, wheel);
  const double y = std::log(std::max(sep, kLeastSeparation));
  // Counted apart from the kept separations, which stop growing after an hour.
  const double t = twinFrames_++ * kFrameSeconds;
  if (logSeparation_.size() < kSeparationKept) logSeparation_.push_back(float(y));
  if (partedAt_ < 0 && sep >= kVisibleSeparation) partedAt_ = t;
  // The start is no frame of the pair's growth.
  if (t > 0) growth_.Sample(WheelSeparation(wheel, twin_));
}

void TLabRecord::RecordFrame(const TWheelState& wheel) {
  ++frames_;
  TLabSample s;
  s.speed = wheel.wheelSpeed;
  s.comX = float(CentreOfMassX(wheel));
  if (twinActive_) {
    s.twin = true;
    s.twinSpeed = twin_.wheelSpeed;
    s.twinComX = float(CentreOfMassX(twin_));
  }
  double idealComX = 0;
  if (idealActive_) {
    idealComX = IdealCentreOfMassX(ideal_);
    s.ideal = true;
    s.idealSpeed = float(ideal_.x[1]);
    s.idealComX = float(idealComX);
  }
  history_[size_t(historyHead_)] = s;
  historyHead_ = (historyHead_ + 1) % kHistoryFrames;
  historyCount_ = std::min(historyCount_ + 1, kHistoryFrames);

  spellAngle_ += AngleDifference(wheel.wheelAngle, lastAngle_);
  TTurningWay turning{way_};
  const bool reversed = turning.Sample(wheel.wheelSpeed, kLabReversalBand);
  const int way = turning.way;
  if (way != way_) {
    if (reversed) {
      if (reversals_ > 0) {
        intervalSum_ += frames_ - lastReversal_;
        spellFrames_.push_back(frames_ - lastReversal_);
        spellTurns_.push_back(uint32_t(std::floor(std::fabs(spellAngle_) / kTurn)));
      }
      spellAngle_ = 0;
      longest_ = std::max(longest_, frames_ - 1 - wayStart_);
      lastReversal_ = frames_;
      ++reversals_;
      recentReversals_.push_back(frames_);
    }
    way_ = way;
    // The way began with the step into this frame.
    wayStart_ = frames_ - 1;
  }
  const uint32_t oldest = frames_ > uint32_t(kHistoryFrames) ? frames_ - kHistoryFrames : 0;
  size_t drop = 0;
  while (drop < recentReversals_.size() && recentReversals_[drop] <= oldest) ++drop;
  if (drop) recentReversals_.erase(recentReversals_.begin(), recentReversals_.begin() + long(drop));

  TRunFrame f;
  static_cast<TWheelColumns&>(f) = WheelColumns(wheel, frames_);
  f.comX = s.comX;
  if (twinActive_) {
    f.twin = true;
    f.twinAngle = twin_.wheelAngle;
    f.twinSpeed = twin_.wheelSpeed;
    f.twinComX = s.twinComX;
  }
  std::unique_ptr<TRunFrame[]>& block = runBlocks_[runNext_ / kRunBlockFrames];
  if (block == nullptr) block = std::make_unique<TRunFrame[]>(kRunBlockFrames);
  block[size_t(runNext_ % kRunBlockFrames)] = f;
  std::unique_ptr<TIdealFrame[]>& idealBlock = idealBlocks_[runNext_ / kRunBlockFrames];
  if (idealBlock == nullptr && idealActive_) idealBlock = std::make_unique<TIdealFrame[]>(kRunBlockFrames);
  if (idealBlock != nullptr) {
    TIdealFrame g;
    if (idealActive_)
      g = TIdealFrame{true, ideal_.x[0], ideal_.x[1], idealComX, IdealSeparation(ideal_, wheel)};
    idealBlock[size_t(runNext_ % kRunBlockFrames)] = g;
  }
  runNext_ = (runNext_ + 1) % kRunFramesKept;
  runKept_ = std::min(runKept_ + 1, kRunFramesKept);
}
