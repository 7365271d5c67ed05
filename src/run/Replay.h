// Plays a recording back through a run machine: the recorded state, then each input
// applied (ApplyInput) once exactly as many model events have happened as when it was
// recorded, after that event and before the next. Turn steps are not inputs: a turn goes
// on stepping until its release's event count comes.
//
// The replay is a phase the caller ticks as it ticks the machine (Tick, DueAt). Headless
// (kelvorra-trace, the tests) it is ticked without waiting; in the window it keeps the
// frames' pace, shows each setting made at rest a moment, and at the end leaves the
// machine as it is for the user.
#pragma once

#include <functional>
#include <string>

#include "run/RunControl.h"
#include "sim/Recording.h"

class TReplay final : public TRunObserver {
 public:
  TReplay(TRunMachine& run, const TRecording& recording, bool windowed);
  ~TReplay() override;

  // The recorded state into the machine's wheel, the event count from the recording's;
  // a recording begun mid-run goes on running.
  void Begin();
  // What is due by now (the machine's clock): the inputs due at this event count, the
  // machine's next step, or at rest the next inputs.
  void Tick(double nowUs);
  // When the replay next has something to do; infinity while held or ended.
  double DueAt();
  // Still playing.
  bool Playing() const { return playing_; }
  // Empty, or "line N: ..." saying where the recording and the run parted.
  const std::string& Error() const { return error_; }
  // The window's run speed to use (0 half, 1, 2, 4, 8), told when a speed input comes.
  std::function<void(int)> onSpeed;
  // Called once when the playing ends (error empty at a clean end).
  std::function<void()> onEnd;
  // A hold: the model stands still until released (the user's pause while replaying).
  void SetHeld(bool held) { held_ = held; }
  bool Held() const { return held_; }
  // Ends the playing now (the window closes, the reader has gone).
  void Abandon();

  void ModelEvent() override;
  void Waiting() override;
  int FrameMultiple(int multiple) override;

 private:
  void ApplyDue();
  void Finish(const std::string& error);
  uint32_t NextStop() const;
  std::string LineOfNext() const;
  TRunMachine& run_;
  TRecording r_;
  bool windowed_;
  size_t next_ = 0;
  bool playing_ = false, held_ = false, applying_ = false;
  double restUs_ = 0;  // the clock when the machine last came to rest
  std::string error_;
};

// The whole replay without a window, on a wheel of its own: after each model event onEvent
// is given the wheel and the event count, and a false from it ends the replay there (its
// reader has gone). Empty when the recording played to its end or was ended so, else
// "line N: ...".
std::string ReplayHeadless(const TRecording& recording,
                           const std::function<bool(const TWheelState&, uint32_t)>& onEvent);

// The longest replay, in model events past the recording's start: an hour of running.
// Longer is refused, so no replay (in the window or the trace tool) runs for days.
constexpr uint32_t kMaxReplayFrames = 360000;

// The recording at path, read and played through once headless, so that a file that
// parts from its run is refused before anything shows it (on a wheel of its own). False
// with why: "PATH: reason" or "PATH: line N: ...". A file cut short before its end line plays up to its last whole line; *warning then says so
// ("PATH: line N: ..."), else it is emptied. One longer than checkUpTo events is not played
// through here (its replay finds out as it goes), one longer than kMaxReplayFrames refused.
bool ReadCheckedRecording(const std::string& path, TRecording& recording, std::string& why,
                          std::string* warning = nullptr, uint32_t checkUpTo = kMaxReplayFrames);

// Longer than any run a window records in a day is not one of ours.
constexpr size_t kRecordingReadLimit = size_t(64) << 20;
