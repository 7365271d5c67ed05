/*
 * Checks an input's value, then whether the present state takes it, and only then tells the
 * observer and carries it out. Run inputs become command codes for Command; settings are written
 * straight into the wheel state and then shown in the window. A refused input returns false before
 * the observer, the wheel or the window has had it.
 */
#include "run/Input.h"

#include "run/RunControl.h"
#include "sim/Frame.h"
#include "sim/Presets.h"
#include "sim/Rates.h"

namespace {

// The command of a run input, 0xFE for one the state does not take, or 0xFF for a setting.
uint8_t CommandOf(const TInput& in, const TWheelState& w) {
  switch (in.kind) {
    case inStart: return cmdStart;
    // Pause and resume send the same command, so the run state must tell them apart: a resume
    // while running is refused, not passed on as a pause.
    case inPause: return w.runState == rsRunning ? cmdPause : 0xFE;
    case inResume: return w.runState == rsPaused ? cmdPause : 0xFE;
    case inStop: return cmdStop;
    case inTurn: return in.value < 0 ? cmdTurnLeft : cmdTurnRight;
    case inRelease: return cmdTurnRelease;
    case inReset: return cmdOpening;
    default: return 0xFF;
  }
}

// ApplyInput relies on these bounds: a preset's value indexes kPresets unchecked, and the valve
// mask is cut to eight bits. Kinds not listed pass.
bool InRange(const TInput& in) {
  switch (in.kind) {
    case inFill: return in.value >= 0 && in.value <= 209;
    case inLeak: return in.value >= 0 && in.value <= 109;
    case inFriction: return in.value >= 0 && in.value <= 40;
    case inValves: return in.value >= 0 && in.value <= 7;
    case inPreset: return in.value >= 0 && in.value < kPresetCount;
    case inSpeed: return in.value == 0 || in.value == 1 || in.value == 2 || in.value == 4 || in.value == 8;
    case inWater:
      return in.value >= 0 && in.value <= 10 * int(BUCKET_CAPACITY) && in.bucket >= 0 && in.bucket < BUCKET_COUNT;
    default: return true;
  }
}
}  // namespace

bool TRunMachine::ApplyInput(const TInput& in) {
  if (!InRange(in)) return false;
  // Water is poured by hand only into a wheel standing still: not running, paused,
  // draining or turning.
  if (in.kind == inWater && (w_.runState != rsStopped || phase_ != rpRest)) return false;
  const uint8_t code = CommandOf(in, w_);
  if (code != 0xFF) {
    if (code == 0xFE || !Taken(code)) return false;
    // Told before the command runs, while the wheel is still as the input found it.
    if (inputObserver_) inputObserver_->InputTaken(in);
    Command(code);
    return true;
  }
  if (inputObserver_) inputObserver_->InputTaken(in);
  const int v = in.value;
  switch (in.kind) {
    // The value is in tenths: 125 is split into 12 and 5.
    case inFill: w_.fillRateSet = RateFromKnobs(v / 10, v % 10); break;
    case inLeak: w_.leakRate = RateFromKnobs(v / 10, v % 10); break;
    case inFriction: w_.dynFriction = FrictionFromKnob(v); break;
    case inValves: w_.valveMask = uint8_t(v); break;
    case inClearClock: w_.simTimeMs = 0; break;
    case inWater:
      SetBucketWater(w_, in.bucket, RateFromKnobs(v / 10, v % 10));
      win_->AfterWheelStep(wsHandWater, 0);
      break;
    case inPreset: {
      const TPreset& p = kPresets[v];
      w_.fillRateSet = RateFromKnobs(p.fillTenths / 10, p.fillTenths % 10);
      w_.leakRate = RateFromKnobs(p.leakTenths / 10, p.leakTenths % 10);
      w_.dynFriction = FrictionFromKnob(p.frictionPosition);
      w_.valveMask = p.valveMask;
      break;
    }
    default: break;  // the plot and the run speed are the window's alone
  }
  win_->ShowInput(in);
  // Comes last, once the preset's four settings are in the wheel state.
  if (in.kind == inPreset) ReturnToOpening(true);
  return true;
}
