// Plays a recording back through the run control: the recorded state, then each input
// applied (run/Input.h) once exactly as many model events have happened as when it was
// recorded, in the wait or at rest where the window took it. Turn steps are not inputs:
// a turn goes on stepping until its release's event count comes.
//
// Headless (kelvorra-trace, the tests) it runs as fast as the model does and unwinds the
// loops at the end; in the window it keeps the frames' pace and, at the end, leaves the
// loops running for the user.
#pragma once

#include <functional>
#include <string>

#include "run/RunControl.h"
#include "sim/Recording.h"

class TReplay final : public TRunObserver {
 public:
  explicit TReplay(const TRecording& recording, bool windowed);
  ~TReplay() override;

  // The recorded state into the window's wheel, the event count from the recording's.
  void Begin();
  // Plays until the end or a fault; in the window, returns once every loop it started has
  // ended (the user may have taken them over by then).
  void Drive();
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
  // Ends the playing now (the window closes).
  void Abandon();

  void ModelEvent() override;
  void Waiting() override;
  int FrameMultiple(int multiple) override;

 private:
  void ApplyDue();
  void Finish(const std::string& error);
  void Hold();
  uint32_t NextStop() const;
  TRecording r_;
  bool windowed_;
  size_t next_ = 0;
  bool playing_ = false, held_ = false;
  std::string error_;
};

// The whole replay without a window, from the run control's own start: each model event
// calls onEvent with the event count, and a false from it ends the replay there (its
// reader has gone); the run control's window binding is kept. Empty when the recording
// played to its end or was ended so, else "line N: ...".
std::string ReplayHeadless(const TRecording& recording, const std::function<bool(uint32_t)>& onEvent);

// The longest replay, in model events past the recording's start: an hour of running.
// Longer is refused, so no replay (in the window or the trace tool) runs for days.
constexpr uint32_t kMaxReplayFrames = 360000;

// The recording at path, read and played through once headless, so that a file that
// parts from its run is refused before anything shows it; the wheel and the event count
// are left as they were. False with why: "PATH: reason" or "PATH: line N: ...". A file cut
// short before its end line plays up to its last whole line; *warning then says so
// ("PATH: line N: ..."), else it is emptied. One longer than checkUpTo events is not played
// through here (its replay finds out as it goes), one longer than kMaxReplayFrames refused.
bool ReadCheckedRecording(const std::string& path, TRecording& recording, std::string& why,
                          std::string* warning = nullptr, uint32_t checkUpTo = kMaxReplayFrames);

// Longer than any run a window records in a day is not one of ours.
constexpr size_t kRecordingReadLimit = size_t(64) << 20;
