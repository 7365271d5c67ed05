#include "run/RunControl.h"

#include <cmath>

#include "platform/SysUtils.h"
#include "run/FrameTimer.h"
#include "sim/Frame.h"

TWheelState wheel = LoadTimeWheelState();

namespace {

// Talks to nobody until a window is bound.
TRunWindow nobody;
TRunWindow* win = &nobody;

uint32_t FrameBound() { return win->SlowDown() ? 20000u : 10000u; }

void MarkStart() {
  if (TFrameTimer* t = win->Timer()) t->MarkStart();
}

void WaitFrame(uint32_t bound) {
  if (TFrameTimer* t = win->Timer()) t->WaitFrame(bound);
}

void BevelFrame(TControl* control, TColor topLeft, TColor bottomRight, uint8_t width) {
  if (control) win->BevelFrame(control, topLeft, bottomRight, width);
}

void Reset() {
  ApplyReset(wheel);
  win->AfterWheelStep(wsReset, 0);
  win->SetText(rtAngle, "1");
  win->ResetRateKnobs();
  win->ShowRates();
  win->DrawScene();
  win->ShowSimTime();
}

void Start() {
  ApplyStart(wheel);
  win->AfterWheelStep(wsStart, 0);
  win->ShowSimTime();
  win->SetText(rtCycle, "");
  win->SetText(rtMode, "");
  win->SetText(rtAngle, "");
  win->SetText(rtMessage, "running");
  win->ShowButtonStates(1);
  win->DrawPhaseBackground();
  win->RefreshPhasePlot();
  RunLoop();
}

void Pause() {
  win->SetText(rtMessage, "paused");
  wheel.stopRequest = true;
  wheel.runState = rsPaused;
  win->ShowButtonStates(3);
}

void Resume() {
  win->SetText(rtMessage, "running");
  wheel.runState = rsRunning;
  win->ShowButtonStates(1);
  RunLoop();
}

void Stop() {
  win->SetText(rtMessage, "stopping");
  win->ShowButtonStates(4);
  ApplyStop(wheel);
  win->AfterWheelStep(wsStop, 0);
  DrainLoop();
  FinishStop(wheel);
  win->AfterWheelStep(wsFinishStop, 0);
  win->SetText(rtMessage, "stopped");
  win->SetText(rtAngle, IntToStr(AngleReadout(wheel.wheelAngle)));
}

void Turn(int8_t direction) {
  BevelFrame(win->TurnButton(direction), clBlack, clWhite, 5);
  TurnLoop(direction);
}

void TurnRelease() {
  BevelFrame(win->TurnButton(-1), clWhite, clBlack, 5);
  BevelFrame(win->TurnButton(+1), clWhite, clBlack, 5);
  wheel.stopRequest = true;
}

}  // namespace

void BindRunControl(TRunWindow* window) { win = window ? window : &nobody; }
TRunWindow& RunWindow() { return *win; }

int AngleReadout(float angle) {
  // Reduced with a real remainder rather than a single "-360", so angles of many turns
  // still read -180 .. 179; no 16-bit intermediate to overflow.
  long double degrees = rintl((long double)angle * RAD_TO_DEG);
  long double r = fmodl(degrees, 360.0L);  // -359 .. 359, exact for whole numbers
  if (r >= 180.0L) r -= 360.0L;
  if (r < -180.0L) r += 360.0L;
  return int(r);
}

void WheelCommand(uint8_t code) {
  const uint8_t state = wheel.runState;
  switch (code) {
    case cmdReset:
      Reset();
      break;
    case cmdStart:
      if (state == rsStopped) Start();
      break;
    case cmdPause:
      if (state == rsRunning)
        Pause();
      else if (state == rsPaused)
        Resume();
      break;
    case cmdStop:
      if (state == rsRunning) Stop();
      break;
    case cmdTurnLeft:
      if (state == rsStopped) Turn(-1);
      break;
    case cmdTurnRight:
      if (state == rsStopped) Turn(+1);
      break;
    case cmdTurnRelease:
      if (state == rsStopped) TurnRelease();
      break;
    default:  // the button releases and unknown codes do nothing
      break;
  }
}

void RunningFrame(uint8_t& frameCounter) {
  MarkStart();
  ModelFrame(wheel, win);
  win->AfterWheelStep(wsFrame, 0);
  win->DrawScene();
  win->PresentPhasePlot();
  win->FadePhaseRow();
  win->ShowSimTime();
  TFrameTimer* timer = win->Timer();
  if (timer) timer->MarkStop();
  frameCounter += 1;
  if (frameCounter > 40) {
    const double elapsed = timer ? timer->ElapsedMicroseconds() : 0.0;
    win->SetText(rtProcTime, FormatFloat("#0.00", elapsed / 100.0));
    frameCounter = 0;
  }
}

void RunLoop() {
  EnterRunLoop(wheel);
  win->AfterWheelStep(wsEnterRunLoop, 0);
  uint8_t frameCounter = 0;
  do {
    RunningFrame(frameCounter);
    WaitFrame(FrameBound());
  } while (!wheel.stopRequest);
}

void DrainLoop() {
  // Set first, so a run loop suspended under this one ends as soon as this returns.
  wheel.stopRequest = true;
  bool resting = false;
  do {
    MarkStart();
    resting = DrainFrame(wheel);
    win->AfterWheelStep(wsDrainFrame, 0);
    win->DrawScene();
    WaitFrame(FrameBound());
  } while (!resting);
}

void TurnLoop(int8_t direction) {
  wheel.stopRequest = false;
  uint32_t wait = 330000;
  do {
    TurnStep(wheel, direction);
    win->AfterWheelStep(wsTurnStep, direction);
    win->SetText(rtAngle, IntToStr(AngleReadout(wheel.wheelAngle)));
    MarkStart();
    WaitFrame(wait);
    if (wait > 30000) wait -= 10000;
    win->DrawScene();
  } while (!wheel.stopRequest);
}
