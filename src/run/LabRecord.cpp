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

}  // namespace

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
  return blocks * kRunBlockFrames * sizeof(TRunFrame) + logSeparation_.capacity() * sizeof(float);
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
  ++runId_;
}

void TLabRecord::AfterWheelStep(TWheelStep step, int8_t direction, const TWheelState& wheel) {
  // The twin first: the frame recorded below holds both wheels after the same step.
  if (twinActive_) StepTwin(step, direction, wheel);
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
  history_[size_t(historyHead_)] = s;
  historyHead_ = (historyHead_ + 1) % kHistoryFrames;
  historyCount_ = std::min(historyCount_ + 1, kHistoryFrames);

  TTurningWay turning{way_};
  const bool reversed = turning.Sample(wheel.wheelSpeed, kLabReversalBand);
  const int way = turning.way;
  if (way != way_) {
    if (reversed) {
      if (reversals_ > 0) intervalSum_ += frames_ - lastReversal_;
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
  runNext_ = (runNext_ + 1) % kRunFramesKept;
  runKept_ = std::min(runKept_ + 1, kRunFramesKept);
}
