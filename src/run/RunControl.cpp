#include "run/RunControl.h"

#include <cmath>

#include "platform/SysUtils.h"
#include "run/zel4components.h"
#include "sim/Motion.h"
#include "sim/Physics.h"
#include "sim/Rates.h"
#include "sim/WheelState.h"

namespace {

TRunWindow win;

void Call(const std::function<void()>& f) {
  if (f) f();
}

void SetText(TRunText which, const std::string& text) {
  if (win.setText) win.setText(which, text);
}

void ShowButtonStates(uint8_t mask) {
  if (win.showButtonStates) win.showButtonStates(mask);
}

void BevelFrame(TControl* control, TColor topLeft, TColor bottomRight, uint8_t width) {
  if (win.bevelFrame && control) win.bevelFrame(control, topLeft, bottomRight, width);
}

uint32_t FrameBound() { return (win.slowDown && win.slowDown()) ? 20000u : 10000u; }

void MarkStart() {
  if (win.timer) win.timer->MarkStart();
}

void WaitFrame(uint32_t bound) {
  if (win.timer) win.timer->WaitFrame(bound);
}

// A wheel turned by hand is not wrapped, but once it is this many turns out it is brought
// back, so the model's 16-bit degree conversions stay in range however long a button is held.
constexpr long double kTurnWrapBound = 16.0L * TWO_PI;

void Reset() {
  wheel.wheelAngle = DEG_TO_RAD;
  SetText(rtAngle, "1");
  wheel.pumpAngle = 0;
  wheel.wheelSpeed = 0;
  wheel.fillRateSet = 0;
  wheel.leakRate = 0;
  Call(win.resetRateKnobs);
  Call(win.showRates);
  wheel.runState = rsStopped;
  Call(win.drawScene);
  wheel.simTimeMs = 0;
  Call(win.showSimTime);
}

void Start() {
  wheel.simTimeMs = 0;
  Call(win.showSimTime);
  ResetMotion();
  SetText(rtCycle, "");
  SetText(rtMode, "");
  SetText(rtAngle, "");
  SetText(rtMessage, "running");
  ShowButtonStates(1);
  wheel.fillRate = 0;
  wheel.runState = rsRunning;
  Call(win.drawPhaseBackground);
  Call(win.refreshPhasePlot);
  RunLoop();
}

void Pause() {
  SetText(rtMessage, "paused");
  wheel.stopRequest = true;
  wheel.runState = rsPaused;
  ShowButtonStates(3);
}

void Resume() {
  SetText(rtMessage, "running");
  wheel.runState = rsRunning;
  ShowButtonStates(1);
  RunLoop();
}

void Stop() {
  SetText(rtMessage, "stopping");
  ShowButtonStates(4);
  wheel.fillRate = 0;
  wheel.runState = rsStopping;
  DrainLoop();
  wheel.runState = rsStopped;
  SetText(rtMessage, "stopped");
  SetText(rtAngle, IntToStr(AngleReadout(wheel.wheelAngle)));
}

void Turn(int8_t direction) {
  BevelFrame(direction < 0 ? win.leftBtn : win.rightBtn, clBlack, clWhite, 5);
  TurnLoop(direction);
}

void TurnRelease() {
  BevelFrame(win.leftBtn, clWhite, clBlack, 5);
  BevelFrame(win.rightBtn, clWhite, clBlack, 5);
  wheel.stopRequest = true;
}

}  // namespace

void BindRunControl(const TRunWindow& window) { win = window; }
const TRunWindow& RunWindow() { return win; }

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
  for (int i = 0; i < 10; ++i) PhysicsStep();
  RampFillRate();
  Call(win.drawScene);
  Call(win.presentPhasePlot);
  Call(win.fadePhaseRow);
  wheel.simTimeMs += 10;
  Call(win.showSimTime);
  if (win.timer) win.timer->MarkStop();
  frameCounter += 1;
  if (frameCounter > 40) {
    double elapsed = win.timer ? win.timer->ElapsedMicroseconds() : 0.0;
    SetText(rtProcTime, FormatFloat("#0.00", elapsed / 100.0));
    frameCounter = 0;
  }
}

void RunLoop() {
  wheel.stopRequest = false;
  wheel.nudgeCountdown = 5000;
  uint8_t frameCounter = 0;
  do {
    RunningFrame(frameCounter);
    WaitFrame(FrameBound());
  } while (!wheel.stopRequest);
}

void DrainLoop() {
  // Set first, so a run loop suspended under this one ends as soon as this returns.
  wheel.stopRequest = true;
  float sum = 0;
  do {
    MarkStart();
    sum = 0;
    for (TBucket& b : wheel.buckets) {
      b.water = float((long double)b.water - 0.1L);
      if ((long double)b.water < 0.1L) b.water = 0;
      b.waterHeight = uint8_t(rintl((long double)b.water * 6.0L));
      sum = float((long double)sum + b.water);
    }
    wheel.wheelAngle = float(0.01L * wheel.wheelSpeed + wheel.wheelAngle);
    if (wheel.wheelAngle >= TWO_PI)
      wheel.wheelAngle = float((long double)wheel.wheelAngle - TWO_PI);
    else if (wheel.wheelAngle < 0)
      wheel.wheelAngle = float((long double)wheel.wheelAngle + TWO_PI);
    if (wheel.wheelSpeed >= 0) {
      wheel.wheelSpeed = float((long double)wheel.wheelSpeed - 0.01L);
      if (wheel.wheelSpeed < 0) wheel.wheelSpeed = 0;
    } else {
      wheel.wheelSpeed = float((long double)wheel.wheelSpeed + 0.01L);
      if (wheel.wheelSpeed > 0) wheel.wheelSpeed = 0;
    }
    wheel.reservoirLevel = float(200.0L - sum);
    Call(win.drawScene);
    WaitFrame(FrameBound());
  } while (wheel.wheelSpeed != 0 || sum != 0);
}

void TurnLoop(int8_t direction) {
  wheel.stopRequest = false;
  uint32_t wait = 330000;
  do {
    wheel.wheelAngle = float((long double)direction * DEG_TO_RAD + wheel.wheelAngle);
    if (fabsl(wheel.wheelAngle) > kTurnWrapBound) wheel.wheelAngle = float(fmodl(wheel.wheelAngle, TWO_PI));
    SetText(rtAngle, IntToStr(AngleReadout(wheel.wheelAngle)));
    MarkStart();
    WaitFrame(wait);
    if (wait > 30000) wait -= 10000;
    Call(win.drawScene);
  } while (!wheel.stopRequest);
}
