#include "run/RunControl.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/SysUtils.h"
#include "run/FrameTimer.h"
#include "sim/Frame.h"
#include "sim/Motion.h"

TWheelState wheel = LoadTimeWheelState();

namespace {

// The frame loops in progress, innermost first. A press that would start a loop of a kind
// already in progress takes that loop over instead of nesting another one, so the stack
// holds at most a run, a turn, a run started from that turn and its drain.
enum TLoopKind : uint8_t { lkRun, lkDrain, lkTurn };

struct TLoop {
  TLoopKind kind;
  TLoop* below;
  uint8_t frameCounter = 0;  // run: paces the computing-share readout
  int8_t direction = 0;      // turn: -1 or +1
  bool restarted = false;    // turn: a press took the loop over during its wait
};

TLoop* innermost = nullptr;

// Enters a loop for the lifetime of the scope.
class TLoopScope {
 public:
  explicit TLoopScope(TLoopKind kind) : loop{kind, innermost} { innermost = &loop; }
  ~TLoopScope() { innermost = loop.below; }
  TLoopScope(const TLoopScope&) = delete;
  TLoopScope& operator=(const TLoopScope&) = delete;
  TLoop loop;
};

TLoop* FindLoop(TLoopKind kind) {
  for (TLoop* l = innermost; l; l = l->below)
    if (l->kind == kind) return l;
  return nullptr;
}

// Talks to nobody until a window is bound.
TRunWindow nobody;
TRunWindow* win = &nobody;

uint32_t FrameBound() { return win->SlowDown() ? 20000u : 10000u; }

void MarkStart() {
  if (TFrameTimer* t = win->Timer()) t->MarkStart();
}

uint32_t modelEvents = 0;
std::vector<TRunObserver*> observers;

void Counted() {
  if (modelEvents != UINT32_MAX) ++modelEvents;
  for (size_t i = 0; i < observers.size(); ++i) observers[i]->ModelEvent();
}

void WaitFrame(uint32_t bound) {
  for (size_t i = 0; i < observers.size(); ++i) observers[i]->Waiting();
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

// Start and resume: accepted with a run loop innermost, the press takes it over (a stopped
// run still in its last wait, or a paused one): its first frame now, as a new loop would
// run it, then the old loop's wait goes on from that frame's start.
void RunOrTakeOver() {
  if (innermost && innermost->kind == lkRun) {
    EnterRunLoop(wheel);
    win->AfterWheelStep(wsEnterRunLoop, 0);
    innermost->frameCounter = 0;
    RunningFrame(innermost->frameCounter);
    return;
  }
  RunLoop();
}

// A run to begin when the drain under way has ended.
bool startAfterDrain = false;

// The start command's effects and texts, without its loop.
void BeginRun() {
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
}

void Start() {
  BeginRun();
  RunOrTakeOver();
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
  RunOrTakeOver();
}

void DrainToRest();

void Stop() {
  win->SetText(rtMessage, "stopping");
  win->ShowButtonStates(4);
  ApplyStop(wheel);
  win->AfterWheelStep(wsStop, 0);
  DrainToRest();
}

// The drain of a stop and what follows it.
void DrainToRest() {
  DrainLoop();
  FinishStop(wheel);
  win->AfterWheelStep(wsFinishStop, 0);
  Counted();
  win->SetText(rtMessage, "stopped");
  win->SetText(rtAngle, IntToStr(AngleReadout(wheel.wheelAngle)));
  if (startAfterDrain) {
    // Back in the run loop the stop came from: it goes on, from the opening state.
    startAfterDrain = false;
    BeginRun();
    EnterRunLoop(wheel);
    win->AfterWheelStep(wsEnterRunLoop, 0);
  }
}

// One degree by hand, read out at once, and the start of the wait before the next.
void StepByHand(int8_t direction) {
  TurnStep(wheel, direction);
  win->AfterWheelStep(wsTurnStep, direction);
  Counted();
  win->SetText(rtAngle, IntToStr(AngleReadout(wheel.wheelAngle)));
  MarkStart();
}

void Turn(int8_t direction) {
  BevelFrame(win->TurnButton(direction), clBlack, clWhite, 5);
  // A turn in progress (perhaps under a stopped run's last wait) takes the press: it
  // turns the new way from one degree now, with the long first wait again.
  if (TLoop* turn = FindLoop(lkTurn)) {
    wheel.stopRequest = false;
    turn->direction = direction;
    turn->restarted = true;
    StepByHand(direction);
    return;
  }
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

bool WheelCommandTaken(uint8_t code) {
  const uint8_t state = wheel.runState;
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

void WheelCommand(uint8_t code) {
  if (!WheelCommandTaken(code)) return;
  switch (code) {
    case cmdReset: Reset(); break;
    case cmdStart: Start(); break;
    case cmdPause:
      if (wheel.runState == rsRunning)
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

uint32_t ModelEvents() { return modelEvents; }
void SetModelEvents(uint32_t count) { modelEvents = count; }

void AddRunObserver(TRunObserver* observer) {
  if (observer && std::find(observers.begin(), observers.end(), observer) == observers.end())
    observers.push_back(observer);
}
void RemoveRunObserver(TRunObserver* observer) {
  observers.erase(std::remove(observers.begin(), observers.end(), observer), observers.end());
}

TLoopContext LoopContext() {
  if (!innermost) return lcNone;
  return innermost->kind == lkRun && !innermost->below && !startAfterDrain ? lcRunLoop : lcOther;
}

namespace {
// The window's wheel runs a frame and the window shows what it reported.
void ShownModelFrame() {
  TFrameReport report;
  ModelFrame(wheel, &report);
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

void RunningFrame(uint8_t& frameCounter) {
  MarkStart();
  // Faster runs do more model frames per screen frame, each fading the trail by its row,
  // so the trail and the clock stay in simulated time and every point is plotted.
  int multiple = win->FrameMultiple();
  for (size_t i = 0; i < observers.size(); ++i) multiple = observers[i]->FrameMultiple(multiple);
  for (int k = multiple; k > 1; --k) {
    ShownModelFrame();
    win->AfterWheelStep(wsFrame, 0);
    Counted();
    win->FadePhaseRow();
  }
  ShownModelFrame();
  win->AfterWheelStep(wsFrame, 0);
  Counted();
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

namespace {
void RunFrames(TLoop& loop) {
  // A run that was stopped ends too, even if a turn press in its last wait cleared the flag.
  do {
    RunningFrame(loop.frameCounter);
    WaitFrame(FrameBound());
  } while (!wheel.stopRequest && wheel.runState == rsRunning);
}
}  // namespace

void RunOn() {
  TLoopScope scope(lkRun);
  // As if in the wait of a frame just run: what is pressed there acts first.
  WaitFrame(FrameBound());
  if (!wheel.stopRequest && wheel.runState == rsRunning) RunFrames(scope.loop);
}

void RunLoop() {
  TLoopScope scope(lkRun);
  EnterRunLoop(wheel);
  win->AfterWheelStep(wsEnterRunLoop, 0);
  RunFrames(scope.loop);
}

void DrainLoop() {
  TLoopScope scope(lkDrain);
  // Set first, so a run loop suspended under this one ends as soon as this returns.
  wheel.stopRequest = true;
  bool resting = false;
  do {
    MarkStart();
    resting = DrainFrame(wheel);
    win->AfterWheelStep(wsDrainFrame, 0);
    Counted();
    win->DrawScene();
    WaitFrame(FrameBound());
  } while (!resting);
}

void TurnLoop(int8_t direction) {
  TLoopScope scope(lkTurn);
  TLoop& loop = scope.loop;
  loop.direction = direction;
  wheel.stopRequest = false;
  uint32_t wait = 330000;
  StepByHand(direction);
  for (;;) {
    WaitFrame(wait);
    if (loop.restarted) {  // the press stepped and marked; wait the long wait from there
      loop.restarted = false;
      wait = 330000;
      continue;
    }
    if (wait > 30000) wait -= 10000;
    win->DrawScene();
    if (wheel.stopRequest) break;
    StepByHand(loop.direction);
  }
}

void ReturnToOpening(bool startRun) {
  const uint8_t state = wheel.runState;
  const bool stopRequest = wheel.stopRequest;
  ApplyOpeningState(wheel);
  win->AfterWheelStep(wsOpening, 0);
  win->ShowRates();
  win->SetText(rtCycle, "");
  win->SetText(rtMode, "");
  win->DrawPhaseBackground();
  win->RefreshPhasePlot();
  win->ShowSimTime();
  win->DrawScene();
  switch (state) {
    case rsStopping:
      // The drain loop runs on: its next frame finds the wheel empty and at rest.
      wheel.runState = rsStopping;
      wheel.stopRequest = stopRequest;
      startAfterDrain = startRun;
      return;
    case rsRunning:
      if (startRun) {
        // The loop that is running goes on, from the opening state.
        BeginRun();
        EnterRunLoop(wheel);
        win->AfterWheelStep(wsEnterRunLoop, 0);
        return;
      }
      wheel.stopRequest = true;
      break;
    case rsPaused:
      // A run loop ending its last frame after a pause still waits on the flag.
      wheel.stopRequest = stopRequest;
      break;
    default:
      // A turn loop under way keeps turning from the new angle.
      wheel.stopRequest = stopRequest;
      break;
  }
  if (startRun) {
    Start();
    return;
  }
  win->SetText(rtMessage, "stopped");
  win->SetText(rtAngle, IntToStr(AngleReadout(wheel.wheelAngle)));
  win->ShowButtonStates(0);
}

void CancelPendingStart() { startAfterDrain = false; }

void DrainOn() {
  win->SetText(rtMessage, "stopping");
  win->ShowButtonStates(4);
  DrainToRest();
}
