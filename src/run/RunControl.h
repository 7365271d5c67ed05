// Run states, the command dispatcher and the three frame loops (running, draining after a
// stop, turning by hand).
//
// A command that starts a loop returns only when that loop has ended; every frame ends in
// the timer's WaitFrame, which dispatches window events, so later commands run nested
// inside the loop that is waiting. The loops talk to each other only through
// wheel.stopRequest and wheel.runState.
//
// Run control sits below the instruments, the view and the window, so everything it
// shows or draws goes through TRunWindow, which the window binds at start-up. What the
// model does in a frame is the model's own (sim/Frame.h); the loops add the screen to it.
#pragma once

#include <cstdint>
#include <string>

#include "platform/Controls.h"
#include "platform/Types.h"
#include "sim/Hooks.h"
#include "sim/WheelState.h"

class TFrameTimer;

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
};

// The texts run control writes.
enum TRunText : uint8_t { rtMessage, rtAngle, rtCycle, rtMode, rtProcTime };

// What run control reaches above itself, in the model's hook style: an interface whose
// methods do nothing by default, so a test overrides only what it watches. It is also the
// model's hooks while the window's wheel runs.
class TRunWindow : public TModelHooks {
 public:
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
  // The turn buttons, framed while held; null when there are none.
  virtual TControl* TurnButton(int8_t /*direction*/) { return nullptr; }
  // Paces the frames; without one a loop does not wait.
  virtual TFrameTimer* Timer() { return nullptr; }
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

void RunLoop();
// One frame of RunLoop without its wait; frameCounter paces the computing-share readout.
void RunningFrame(uint8_t& frameCounter);
void DrainLoop();
void TurnLoop(int8_t direction);

// Whole degrees of a wheel angle in -180 .. 179, for any angle the turn loop can reach.
int AngleReadout(float angle);
