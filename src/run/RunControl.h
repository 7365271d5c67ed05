// Run states, the command dispatcher and the three frame loops (running, draining after a
// stop, turning by hand).
//
// A command that starts a loop returns only when that loop has ended; every frame ends in
// the timer's WaitFrame, which dispatches window events, so later commands run nested
// inside the loop that is waiting. The loops talk to each other only through
// wheel.stopRequest and wheel.runState.
//
// Run control sits below the instruments, the view and the window, so everything it
// shows or draws goes through TRunWindow, which the window fills at start-up.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/Controls.h"
#include "platform/Types.h"

class Tzel4Timer;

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

// The texts run control writes.
enum TRunText : uint8_t { rtMessage, rtAngle, rtCycle, rtMode, rtProcTime };

// What run control reaches above itself. Empty hooks and null pointers are skipped, so a
// test binds only what it watches.
struct TRunWindow {
  std::function<void()> drawScene;
  std::function<void()> presentPhasePlot;
  std::function<void()> fadePhaseRow;
  std::function<void()> drawPhaseBackground;
  std::function<void()> refreshPhasePlot;
  std::function<void()> showSimTime;
  std::function<void()> showRates;
  // Frames of the start, pause and stop buttons: a set bit draws that one pressed.
  std::function<void(uint8_t mask)> showButtonStates;
  std::function<void(TControl* control, TColor topLeft, TColor bottomRight, uint8_t width)> bevelFrame;
  // Puts fillspeed1, fillspeed2, leakspeed1 and leakspeed2 to position 0 (no change events).
  std::function<void()> resetRateKnobs;
  std::function<void(TRunText which, const std::string& text)> setText;
  // Down state of the slow toggle, read afresh every frame.
  std::function<bool()> slowDown;
  TControl* leftBtn = nullptr;
  TControl* rightBtn = nullptr;
  Tzel4Timer* timer = nullptr;  // paces the frames; without one a loop does not wait
};

void BindRunControl(const TRunWindow& window);
const TRunWindow& RunWindow();

void WheelCommand(uint8_t code);

void RunLoop();
// One frame of RunLoop without its wait; frameCounter paces the computing-share readout.
void RunningFrame(uint8_t& frameCounter);
void DrainLoop();
void TurnLoop(int8_t direction);

// Whole degrees of a wheel angle in -180 .. 179, for any angle the turn loop can reach.
int AngleReadout(float angle);
