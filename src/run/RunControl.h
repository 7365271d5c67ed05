// Run states and the run machine: the running frames, the drain after a stop and the
// turning by hand, as one state machine over one wheel.
//
// Nothing here waits or dispatches. A command acts at once (a start runs its first frame
// before it returns, as a stop its first drain frame and a turn its first degree) and
// leaves the machine in a phase; Tick does what that phase has due by then, and DueAt
// says when that is. The application's loop polls events, ticks, presents and sleeps
// until the next due time; a headless caller ticks without waiting (RunToRest). A run ends
// when the wheel's stopRequest is set or its runState leaves rsRunning, a turn when
// stopRequest is set, each at the end of the wait it is in.
//
// Run control sits below the instruments, the view and the window, so everything it
// shows or draws goes through TRunWindow, which the window binds. What the model does in a
// frame is the model's own (sim/Frame.h); the machine adds the screen to it.
#pragma once

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "sim/Recording.h"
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
  wsHandWater,     // SetBucketWater: water poured into or let out of the wheel at rest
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
  // Draws a turn button (direction -1 left, +1 right) held down or let go.
  virtual void ShowTurnButton(int8_t /*direction*/, bool /*pressed*/) {}
  // Puts fillWholeKnob, fillTenthsKnob, leakWholeKnob and leakTenthsKnob to position 0 (no change events).
  virtual void ResetRateKnobs() {}
  virtual void SetText(TRunText /*which*/, const std::string& /*text*/) {}
  // The share of a screen frame's time the last frame spent computing, percent (the
  // rtProcTime text, in the window's number format).
  virtual void ShowComputingShare(double /*percent*/) {}
  // Slow mode: frames of 20 ms instead of 10, read afresh every frame.
  virtual bool SlowDown() { return false; }
  // The pacing clock; without one every phase is due at once.
  virtual TFrameTimer* Timer() { return nullptr; }
  // Model frames in one screen frame while running (the run speed above 1), at least 1.
  virtual int FrameMultiple() { return 1; }
  // Shows an input the model has just taken (ApplyInput): the knobs, readouts and run
  // speed it sets, as a hand on the control would have left them.
  virtual void ShowInput(const TInput& /*input*/) {}
  // Right after run control applied step to the wheel (direction: the turn's, else 0).
  virtual void AfterWheelStep(TWheelStep /*step*/, int8_t /*direction*/) {}
};

// Watches a run machine: its model events and the ends of its steps. A recorder, a replay
// and the tests are observers; methods do nothing by default.
class TRunObserver {
 public:
  virtual ~TRunObserver() = default;
  // After each model event; ModelEvents() already counts it.
  virtual void ModelEvent() {}
  // A step has ended and its wait begins (what is applied here acts before the next step).
  virtual void Waiting() {}
  // How many of the model frames of a screen frame to run (a replay runs no frame past
  // its next input).
  virtual int FrameMultiple(int multiple) { return multiple; }
};

// Watches the inputs the model takes (a recorder); told before the input acts, so the
// model event count it reads is the one the input took effect at.
class TInputObserver {
 public:
  virtual ~TInputObserver() = default;
  virtual void InputTaken(const TInput& input) = 0;
};

// What the machine has due: nothing (at rest), the next running frame, the next drain
// frame, the end of a drain that has come to rest, or the next degree of a turn.
enum TRunPhase : uint8_t { rpRest, rpRunning, rpDraining, rpFinishing, rpTurning };

// Where the machine stands for a recording to begin: at rest, in a plain run, or inside
// a drain, a turn or a run that is to begin after a drain.
enum TLoopContext : uint8_t { lcNone, lcRunLoop, lcOther };

class TRunMachine {
 public:
  explicit TRunMachine(TWheelState& wheel) : w_(wheel) {}
  TRunMachine(const TRunMachine&) = delete;
  TRunMachine& operator=(const TRunMachine&) = delete;

  TWheelState& Wheel() { return w_; }
  const TWheelState& Wheel() const { return w_; }

  // The window the machine talks to; null talks to nobody. Not owned.
  void Bind(TRunWindow* window) { win_ = window ? window : &nobody_; }
  TRunWindow& Window() { return *win_; }

  // Whether the command would act in the wheel's present state (the others do nothing).
  bool Taken(uint8_t code) const;
  void Command(uint8_t code);

  // Applies an input: commands through Command, settings to the wheel, then the window
  // shows it. False (nothing changed, nobody told) when the wheel's state does not take
  // it, as a start while running. Every change of the model by a hand or a replay comes
  // through here.
  bool ApplyInput(const TInput& input);
  void SetInputObserver(TInputObserver* observer) { inputObserver_ = observer; }

  // Does what is due by now (microseconds on the window timer's clock, NowUs): at most one
  // step of the phase. Returns at once.
  void Tick(double nowUs);
  // When the next step is due (NowUs's clock); infinity at rest. A step is due once the
  // clock has passed this strictly.
  double DueAt();
  TRunPhase Phase() const { return phase_; }
  bool Busy() const { return phase_ != rpRest; }
  TLoopContext LoopContext() const;
  // Ticks without waiting until the machine rests (headless), or for at most maxSteps.
  void RunToRest(uint64_t maxSteps = std::numeric_limits<uint64_t>::max());

  // A wheel already running or stopping (a state file's, a recording's start) goes on
  // as it was: a run from the wait after a frame, a drain from its next frame.
  void Continue();

  // Back to the state the program opens with (sim/Frame.h ApplyOpeningState), the settings
  // kept, from any run state; with startRun the run then begins from there (a preset). A
  // run under way goes on with the new state instead of a new one starting; a drain, left
  // with nothing to drain, ends at its next frame, and the run begins once it has.
  void ReturnToOpening(bool startRun);
  // Forgets a run that was to begin after a drain, and ends any phase (the window closes).
  void Halt();

  // Model events performed so far: running frames, drain frames, turn steps and the ends of
  // drains. Recordings place every input between two of them.
  uint32_t ModelEvents() const { return modelEvents_; }
  void SetModelEvents(uint32_t count) { modelEvents_ = count; }

  void AddObserver(TRunObserver* observer);
  void RemoveObserver(TRunObserver* observer);

  // One running frame, its model frames and its drawing, with the computing-share
  // readout every 41st (benchmarks time it alone).
  void RunningFrame();

 private:
  static constexpr double kTurnFirstWaitUs = 330000, kTurnLeastWaitUs = 30000, kTurnWaitStepUs = 10000;
  uint32_t FrameBound() { return win_->SlowDown() ? 20000u : 10000u; }
  double Now();
  void MarkStart();
  void Counted();
  void Waited();
  void Reset();
  void BeginRun();
  void EnterRun();
  void Start();
  void Pause();
  void Resume();
  void Stop();
  void DrainStep();
  void FinishDrain();
  void StepByHand(int8_t direction);
  void Turn(int8_t direction);
  void TurnRelease();

  TWheelState& w_;
  TRunWindow nobody_;
  TRunWindow* win_ = &nobody_;
  TInputObserver* inputObserver_ = nullptr;
  std::vector<TRunObserver*> observers_;
  uint32_t modelEvents_ = 0;
  TRunPhase phase_ = rpRest;
  double startUs_ = 0;        // the clock at the present step's start
  double turnWaitUs_ = kTurnFirstWaitUs;
  int8_t turnDirection_ = 0;
  uint8_t frameCounter_ = 0;  // paces the computing-share readout
  bool startAfterDrain_ = false;
};

// Whole degrees of a wheel angle in -180 .. 179, for any angle the turn loop can reach.
int AngleReadout(float angle);
