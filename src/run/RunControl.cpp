#include "run/RunControl.h"

#include <algorithm>
#include <cmath>

#include "run/FrameTimer.h"
#include "sim/Frame.h"
#include "sim/Motion.h"

int AngleReadout(float angle) {
  // Reduced with a real remainder rather than a single "-360", so angles of many turns
  // still read -180 .. 179; no 16-bit intermediate to overflow.
  long double degrees = rintl((long double)angle * RAD_TO_DEG);
  long double r = fmodl(degrees, 360.0L);  // -359 .. 359, exact for whole numbers
  if (r >= 180.0L) r -= 360.0L;
  if (r < -180.0L) r += 360.0L;
  return int(r);
}

double TRunMachine::Now() {
  TFrameTimer* t = win_->Timer();
  return t ? t->NowUs() : 0.0;
}

void TRunMachine::MarkStart() {
  if (TFrameTimer* t = win_->Timer()) {
    t->MarkStart();
    startUs_ = t->StartUs();
  } else {
    startUs_ = 0;
  }
}

void TRunMachine::Counted() {
  if (modelEvents_ != UINT32_MAX) ++modelEvents_;
  for (size_t i = 0; i < observers_.size(); ++i) observers_[i]->ModelEvent();
}

void TRunMachine::Waited() {
  for (size_t i = 0; i < observers_.size(); ++i) observers_[i]->Waiting();
}

void TRunMachine::AddObserver(TRunObserver* observer) {
  if (observer && std::find(observers_.begin(), observers_.end(), observer) == observers_.end())
    observers_.push_back(observer);
}

void TRunMachine::RemoveObserver(TRunObserver* observer) {
  observers_.erase(std::remove(observers_.begin(), observers_.end(), observer), observers_.end());
}

TLoopContext TRunMachine::LoopContext() const {
  if (phase_ == rpRest) return lcNone;
  return phase_ == rpRunning && !startAfterDrain_ ? lcRunLoop : lcOther;
}

bool TRunMachine::Taken(uint8_t code) const {
  const uint8_t state = w_.runState;
  switch (code) {
    case cmdReset:
    case cmdOpening:
      return true;
    case cmdStart:
    case cmdTurnLeft:
    case cmdTurnRight:
    case cmdTurnRelease:
      return state == rsStopped;
    case cmdPause:
      return state == rsRunning || state == rsPaused;
    case cmdStop:
      return state == rsRunning;
    default:  // the button releases and unknown codes do nothing
      return false;
  }
}

void TRunMachine::Command(uint8_t code) {
  if (!Taken(code)) return;
  switch (code) {
    case cmdReset: Reset(); break;
    case cmdStart: Start(); break;
    case cmdPause:
      if (w_.runState == rsRunning)
        Pause();
      else
        Resume();
      break;
    case cmdStop: Stop(); break;
    case cmdTurnLeft: Turn(-1); break;
    case cmdTurnRight: Turn(+1); break;
    case cmdTurnRelease: TurnRelease(); break;
    case cmdOpening: ReturnToOpening(false); break;
    default: break;
  }
}

void TRunMachine::Reset() {
  ApplyReset(w_);
  win_->AfterWheelStep(wsReset, 0);
  win_->SetText(rtAngle, "1");
  win_->ResetRateKnobs();
  win_->ShowRates();
  win_->DrawScene();
  win_->ShowSimTime();
}

// The start command's effects and texts, before its first frame.
void TRunMachine::BeginRun() {
  ApplyStart(w_);
  win_->AfterWheelStep(wsStart, 0);
  win_->ShowSimTime();
  win_->SetText(rtCycle, "");
  win_->SetText(rtMode, "");
  win_->SetText(rtAngle, "");
  win_->SetText(rtMessage, "running");
  win_->ShowButtonStates(1);
  win_->DrawPhaseBackground();
  win_->RefreshPhasePlot();
}

namespace {
// The wheel runs a frame and the window shows what it reported.
void ShownModelFrame(TWheelState& w, TRunWindow* win) {
  TFrameReport report;
  ModelFrame(w, &report);
  for (int i = 0; i < report.steps; ++i) {
    const TStepReport& s = report.step[i];
    win->PlotPhasePoint(s.angle, s.speed);
    if (s.motion.kind == mkNone) continue;
    if (s.motion.timed) win->ShowCycleSeconds(CycleSeconds(s.motion.cycleMs));
    else win->SetCycleText("");
    win->SetModeText(ModeOf(s.motion.kind) == mmRotation ? "rotation" : "pendulum");
  }
}
}  // namespace

// A start or a resume: the run's first frame now, in the press's own turn, then its waits.
void TRunMachine::EnterRun() {
  EnterRunLoop(w_);
  win_->AfterWheelStep(wsEnterRunLoop, 0);
  phase_ = rpRunning;
  frameCounter_ = 0;
  RunningFrame();
}

void TRunMachine::Start() {
  BeginRun();
  EnterRun();
}

void TRunMachine::Pause() {
  win_->SetText(rtMessage, "paused");
  w_.stopRequest = true;
  w_.runState = rsPaused;
  win_->ShowButtonStates(3);
}

void TRunMachine::Resume() {
  win_->SetText(rtMessage, "running");
  w_.runState = rsRunning;
  win_->ShowButtonStates(1);
  EnterRun();
}

void TRunMachine::Stop() {
  win_->SetText(rtMessage, "stopping");
  win_->ShowButtonStates(4);
  ApplyStop(w_);
  win_->AfterWheelStep(wsStop, 0);
  // Set first: the run it ends takes no further frame.
  w_.stopRequest = true;
  DrainStep();
}

void TRunMachine::DrainStep() {
  phase_ = rpDraining;
  MarkStart();
  const bool resting = DrainFrame(w_);
  win_->AfterWheelStep(wsDrainFrame, 0);
  Counted();
  win_->DrawScene();
  // The drain ends after the wait of its last frame.
  if (resting) phase_ = rpFinishing;
}

void TRunMachine::FinishDrain() {
  phase_ = rpRest;
  FinishStop(w_);
  win_->AfterWheelStep(wsFinishStop, 0);
  Counted();
  win_->SetText(rtMessage, "stopped");
  win_->SetText(rtAngle, std::to_string(AngleReadout(w_.wheelAngle)));
  if (startAfterDrain_) {
    // A preset pressed during the drain: the run begins now, its first frame after a wait.
    startAfterDrain_ = false;
    BeginRun();
    EnterRunLoop(w_);
    win_->AfterWheelStep(wsEnterRunLoop, 0);
    phase_ = rpRunning;
    startUs_ = -std::numeric_limits<double>::infinity();
  }
}

// One degree by hand, read out at once, and the start of the wait before the next.
void TRunMachine::StepByHand(int8_t direction) {
  TurnStep(w_, direction);
  win_->AfterWheelStep(wsTurnStep, direction);
  Counted();
  win_->SetText(rtAngle, std::to_string(AngleReadout(w_.wheelAngle)));
  MarkStart();
}

void TRunMachine::Turn(int8_t direction) {
  win_->ShowTurnButton(direction, true);
  // A turn under way turns the new way from one degree now, with the long first wait again.
  w_.stopRequest = false;
  phase_ = rpTurning;
  turnDirection_ = direction;
  turnWaitUs_ = kTurnFirstWaitUs;
  StepByHand(direction);
}

void TRunMachine::TurnRelease() {
  win_->ShowTurnButton(-1, false);
  win_->ShowTurnButton(+1, false);
  w_.stopRequest = true;
}

void TRunMachine::RunningFrame() {
  MarkStart();
  // Faster runs do more model frames per screen frame, each fading the trail by its row,
  // so the trail and the clock stay in simulated time and every point is plotted.
  int multiple = win_->FrameMultiple();
  for (size_t i = 0; i < observers_.size(); ++i) multiple = observers_[i]->FrameMultiple(multiple);
  for (int k = multiple; k > 1; --k) {
    ShownModelFrame(w_, win_);
    win_->AfterWheelStep(wsFrame, 0);
    Counted();
    win_->FadePhaseRow();
  }
  ShownModelFrame(w_, win_);
  win_->AfterWheelStep(wsFrame, 0);
  Counted();
  win_->DrawScene();
  win_->PresentPhasePlot();
  win_->FadePhaseRow();
  win_->ShowSimTime();
  TFrameTimer* timer = win_->Timer();
  if (timer) timer->MarkStop();
  frameCounter_ += 1;
  if (frameCounter_ > 40) {
    const double elapsed = timer ? timer->ElapsedMicroseconds() : 0.0;
    win_->ShowComputingShare(elapsed / 100.0);
    frameCounter_ = 0;
  }
}

double TRunMachine::DueAt() {
  switch (phase_) {
    case rpRest: return std::numeric_limits<double>::infinity();
    case rpTurning: return startUs_ + turnWaitUs_;
    default: return startUs_ + FrameBound();
  }
}

void TRunMachine::Tick(double nowUs) {
  if (phase_ == rpRest || !(nowUs > DueAt())) return;
  switch (phase_) {
    case rpRunning:
      // A run that was stopped ends too, even if a turn press in its last wait cleared the flag.
      if (w_.stopRequest || w_.runState != rsRunning) {
        phase_ = rpRest;
        return;
      }
      RunningFrame();
      break;
    case rpDraining: DrainStep(); break;
    case rpFinishing: FinishDrain(); break;
    case rpTurning:
      if (turnWaitUs_ > kTurnLeastWaitUs) turnWaitUs_ -= kTurnWaitStepUs;
      win_->DrawScene();
      if (w_.stopRequest) {
        phase_ = rpRest;
        return;
      }
      StepByHand(turnDirection_);
      break;
    default: break;
  }
  Waited();
}

void TRunMachine::RunToRest(uint64_t maxSteps) {
  for (uint64_t i = 0; i < maxSteps && Busy(); ++i) Tick(std::numeric_limits<double>::infinity());
}

void TRunMachine::Continue() {
  if (w_.runState == rsRunning) {
    // As if in the wait of a frame just run: what comes first acts before the next frame.
    phase_ = rpRunning;
    frameCounter_ = 0;
    startUs_ = -std::numeric_limits<double>::infinity();
  } else if (w_.runState == rsStopping) {
    win_->SetText(rtMessage, "stopping");
    win_->ShowButtonStates(4);
    w_.stopRequest = true;
    phase_ = rpDraining;
    startUs_ = -std::numeric_limits<double>::infinity();
  }
}

void TRunMachine::ReturnToOpening(bool startRun) {
  const uint8_t state = w_.runState;
  const bool stopRequest = w_.stopRequest;
  ApplyOpeningState(w_);
  win_->AfterWheelStep(wsOpening, 0);
  win_->ShowRates();
  win_->SetText(rtCycle, "");
  win_->SetText(rtMode, "");
  win_->DrawPhaseBackground();
  win_->RefreshPhasePlot();
  win_->ShowSimTime();
  win_->DrawScene();
  switch (state) {
    case rsStopping:
      // The drain goes on: its next frame finds the wheel empty and at rest.
      w_.runState = rsStopping;
      w_.stopRequest = stopRequest;
      startAfterDrain_ = startRun;
      return;
    case rsRunning:
      if (startRun) {
        // The run under way goes on, from the opening state, at its own next frame.
        BeginRun();
        EnterRunLoop(w_);
        win_->AfterWheelStep(wsEnterRunLoop, 0);
        return;
      }
      w_.stopRequest = true;
      break;
    default:
      // A paused run waits on the flag as it was; a turn under way turns on from the new angle.
      w_.stopRequest = stopRequest;
      break;
  }
  if (startRun) {
    Start();
    return;
  }
  win_->SetText(rtMessage, "stopped");
  win_->SetText(rtAngle, std::to_string(AngleReadout(w_.wheelAngle)));
  win_->ShowButtonStates(0);
}

void TRunMachine::Halt() {
  startAfterDrain_ = false;
  w_.stopRequest = true;
  phase_ = rpRest;
}
