// Run states, the command dispatcher and the three frame loops (running, draining after a
// stop, turning by hand).
//
// A command that starts a loop returns only when that loop has ended; every frame ends in
// the timer's WaitFrame, which dispatches window events, so later commands run nested
// inside the loop that is waiting. A start, resume or turn press that finds a loop of its
// kind in progress takes that loop over instead of nesting another, so the nesting stays
// bounded whatever the input. The loops talk to each other only through wheel.stopRequest
// and wheel.runState.
//
// Run control sits below the instruments, the view and the window, so everything it
// shows or draws goes through TRunWindow, which the window binds at start-up. What the
// model does in a frame is the model's own (sim/Frame.h); the loops add the screen to it.
#pragma once

#include <cstdint>
#include <string>

#include "platform/Controls.h"
#include "platform/Types.h"
#include "sim/WheelState.h"

class TFrameTimer;
struct TInput;

enum TWheelCommand : uint8_t {
  cmdReset = 0,
  cmdStart = 1,
  cmdPause = 2,  // pauses a run, resumes a paused one
  cmdStop = 3,
  cmdStartUp = 4,
  cmdPauseUp = 5,
  cmdStopUp = 6,
  cmdTurnLeft = 7,
  cmdTurnRight = 8,
  cmdTurnRelease = 9,
  cmdOpening = 11,  // back to the opening state, the settings kept (from any run state)
};

// A sequence of the model (sim/Frame.h) run control has just applied to the window's
// wheel, so another value (the lab's twin) can apply the same one and stay in step.
enum TWheelStep : uint8_t {
  wsReset,         // ApplyReset
  wsStart,         // ApplyStart
  wsEnterRunLoop,  // EnterRunLoop (a start or a resume)
  wsFrame,         // ModelFrame
  wsStop,          // ApplyStop
  wsDrainFrame,    // DrainFrame
  wsFinishStop,    // FinishStop
  wsTurnStep,      // TurnStep, with its direction
  wsOpening,       // ApplyOpeningState (a preset or R)
};

// The texts run control writes.
// rtReport is a message that names a file: shown as rtMessage and said on stderr too.
enum TRunText : uint8_t { rtMessage, rtAngle, rtCycle, rtMode, rtProcTime, rtReport };

// What run control reaches above itself: an interface whose methods do nothing by default,
// so a test overrides only what it watches.
class TRunWindow {
 public:
  virtual ~TRunWindow() = default;
  // What a running frame of the window's wheel reported, step by step: the phase point,
  // then the motion detector's finding.
  virtual void PlotPhasePoint(float /*angle*/, float /*speed*/) {}
  // A measured half swing or turn, simulated seconds ("##0.###" in the window).
  virtual void ShowCycleSeconds(double /*seconds*/) {}
  virtual void SetCycleText(const std::string& /*text*/) {}
  virtual void SetModeText(const std::string& /*text*/) {}
  virtual void DrawScene() {}
  virtual void PresentPhasePlot() {}
  virtual void FadePhaseRow() {}
  virtual void DrawPhaseBackground() {}
  virtual void RefreshPhasePlot() {}
  virtual void ShowSimTime() {}
  virtual void ShowRates() {}
  // Frames of the start, pause and stop buttons: a set bit draws that one pressed.
  virtual void ShowButtonStates(uint8_t /*mask*/) {}
  virtual void BevelFrame(TControl* /*control*/, TColor /*topLeft*/, TColor /*bottomRight*/, uint8_t /*width*/) {}
  // Puts fillWholeKnob, fillTenthsKnob, leakWholeKnob and leakTenthsKnob to position 0 (no change events).
  virtual void ResetRateKnobs() {}
  virtual void SetText(TRunText /*which*/, const std::string& /*text*/) {}
  // Slow mode: frames of 20 ms instead of 10, read afresh every frame.
  virtual bool SlowDown() { return false; }
  // The turn buttons, framed while held; null when there are none.
  virtual TControl* TurnButton(int8_t /*direction*/) { return nullptr; }
  // Paces the frames; without one a loop does not wait.
  virtual TFrameTimer* Timer() { return nullptr; }
  // Model frames in one screen frame while running (the run speed above 1), at least 1.
  virtual int FrameMultiple() { return 1; }
  // Shows an input the model has just taken (run/Input.h): the knobs, readouts and run
  // speed it sets, as a hand on the control would have left them.
  virtual void ShowInput(const TInput& /*input*/) {}
  // Right after run control applied step to wheel (direction: the turn's, else 0).
  virtual void AfterWheelStep(TWheelStep /*step*/, int8_t /*direction*/) {}
};

// The window's wheel record. Run control owns it; the view and the instruments draw it.
extern TWheelState wheel;

// The window the run control talks to; null (the default) talks to nobody. The window is
// not owned and must outlive every loop that runs while it is bound.
void BindRunControl(TRunWindow* window);
TRunWindow& RunWindow();

void WheelCommand(uint8_t code);
// Whether the command would act in the wheel's present state (the others do nothing).
bool WheelCommandTaken(uint8_t code);

// Model events the run control has performed by itself: running frames, drain frames,
// turn steps and the ends of drains. Recordings place every input between two of them.
uint32_t ModelEvents();
void SetModelEvents(uint32_t count);

// Watches the run control: its model events and its frame waits. A recorder, a replay
// and the tests are observers; methods do nothing by default.
class TRunObserver {
 public:
  virtual ~TRunObserver() = default;
  // After each model event; ModelEvents() already counts it.
  virtual void ModelEvent() {}
  // A frame wait begins (inputs taken here are taken as the wait's events would be).
  virtual void Waiting() {}
  // How many of the model frames of a screen frame to run (a replay runs no frame past
  // its next input).
  virtual int FrameMultiple(int multiple) { return multiple; }
};
void AddRunObserver(TRunObserver* observer);
void RemoveRunObserver(TRunObserver* observer);

// The frame loops in progress: none, a run loop alone (the state says whether it goes
// on), or anything else (a drain, a turn, loops nested in another's wait).
enum TLoopContext : uint8_t { lcNone, lcRunLoop, lcOther };
TLoopContext LoopContext();
// A run loop for a wheel that is already running (a recording or a state begun mid-run):
// the run loop without its entry, beginning in the wait after a frame, so the state goes
// on exactly as it was.
void RunOn();
// The drain of a wheel already stopping (a state file's), as a stop goes on after its start.
void DrainOn();

// Back to the state the program opens with (sim/Frame.h ApplyOpeningState), the settings
// kept, from any run state; with startRun the run then begins from there (a preset). A run
// loop that is running goes on with the new state instead of a new one starting; a drain,
// left with nothing to drain, ends at its next frame, and the run begins once it has, in
// the run loop the stop came from.
void ReturnToOpening(bool startRun);
// Forgets a run that was to begin after a drain (the window is closing).
void CancelPendingStart();

void RunLoop();
// One frame of RunLoop without its wait; frameCounter paces the computing-share readout.
void RunningFrame(uint8_t& frameCounter);
void DrainLoop();
void TurnLoop(int8_t direction);

// Whole degrees of a wheel angle in -180 .. 179, for any angle the turn loop can reach.
int AngleReadout(float angle);
