// The window's session: its wheel, the run machine that drives it, the recorder and
// replay that watch or feed it, and the lab's record of the run with its twin. The
// application's loop paces it between dispatches.
#pragma once

#include <memory>

#include "run/LabRecord.h"
#include "run/Recorder.h"
#include "run/Replay.h"
#include "run/RunControl.h"

class TSession {
 public:
  TSession() : run(wheel) {}
  TSession(const TSession&) = delete;
  TSession& operator=(const TSession&) = delete;

  TWheelState wheel = LoadTimeWheelState();  // before run, which holds it
  TRunMachine run;
  std::unique_ptr<TRecorder> recorder;
  std::unique_ptr<TReplay> replay;
  // Follows the wheel's steps (the window's run link hands them over).
  TLabRecord lab;
  // The twin's offset for the lab's next T, radians.
  long double twinOffset = kDefaultTwinOffset;

  bool Replaying() const { return replay && replay->Playing(); }
  // Something is due sooner or later without any input (a run, a drain, a turn, a replay).
  bool Busy() const { return Replaying() ? !replay->Held() : run.Busy(); }
  // What is due by nowUs, of the replay while it plays, else of the machine.
  void Tick(double nowUs);
  double DueAt();
  // One idle turn of the application's loop, never dispatching: sleeps in the window
  // timer's wait until the next step is due (then does it) or input is waiting.
  void Pace();
};
