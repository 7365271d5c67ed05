/*
 * Plays recorded inputs into a run machine by matching them against its model event count. Begin
 * loads the start state and registers as an observer; from then on Tick drives the machine, which
 * reports back through the observer methods. ApplyDue takes the inputs whose frame equals the
 * count, with next_ marking the first one not yet taken. Finish ends the playing with a result and
 * calls onEnd, while Abandon ends it without either. ReadCheckedRecording puts a file through
 * ReplayHeadless before handing it over.
 */
#include "run/Replay.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "sim/TextLines.h"

namespace {
// Settings made at rest are shown a moment each, as a hand would make them.
constexpr double kShownAtRestUs = 250000;
constexpr double kInfinity = std::numeric_limits<double>::infinity();
}  // namespace

TReplay::TReplay(TRunMachine& run, const TRecording& recording, bool windowed)
    : run_(run), r_(recording), windowed_(windowed) {}

TReplay::~TReplay() { run_.RemoveObserver(this); }

void TReplay::Begin() {
  run_.Halt();
  run_.Wheel() = r_.start;
  run_.SetModelEvents(r_.startFrame);
  next_ = 0;
  error_.clear();
  playing_ = true;
  // Minus infinity plus the pause at rest is still minus infinity, so a replay that begins at rest
  // takes its first inputs without waiting.
  restUs_ = -kInfinity;
  run_.AddObserver(this);
  if (r_.running) run_.Continue();
}

void TReplay::Finish(const std::string& error) {
  if (!playing_) return;
  playing_ = false;
  held_ = false;
  error_ = error;
  run_.RemoveObserver(this);
  if (onEnd) onEnd();
}

void TReplay::Abandon() {
  if (!playing_) return;
  playing_ = false;
  held_ = false;
  run_.RemoveObserver(this);
}

uint32_t TReplay::NextStop() const { return next_ < r_.inputs.size() ? r_.inputs[next_].frame : r_.endFrame; }

std::string TReplay::LineOfNext() const {
  const size_t line = next_ < r_.inputs.size() ? r_.inputs[next_].line : r_.inputs.empty() ? 0 : r_.inputs.back().line + 1;
  return "line " + std::to_string(line);
}

void TReplay::ApplyDue() {
  // An input may run a step at once (a start its first frame); the count is read afresh.
  if (applying_) return;
  // Keeps a call that comes back through Waiting during ApplyInput from taking further inputs
  // before this one is done.
  applying_ = true;
  while (playing_ && next_ < r_.inputs.size() && r_.inputs[next_].frame == run_.ModelEvents()) {
    // next_ moves on before the input is applied: if an input of frame 100 runs a step to 101,
    // NextStop must already name what follows, or ModelEvent would see 101 > 100 and end the
    // replay as parted.
    const TRecordedInput& in = r_.inputs[next_++];
    if (in.input.kind == inSpeed && onSpeed) onSpeed(in.input.value);
    if (!run_.ApplyInput(in.input)) {
      Finish("line " + std::to_string(in.line) + ": the wheel does not take \"" + InputText(in.input) +
             "\" at frame " + std::to_string(in.frame));
      break;
    }
  }
  applying_ = false;
  if (playing_ && next_ == r_.inputs.size() && run_.ModelEvents() == r_.endFrame) Finish("");
}

void TReplay::ModelEvent() {
  if (!playing_) return;
  if (run_.ModelEvents() > NextStop() && r_.cut && next_ == r_.inputs.size()) {
    Finish("");  // what followed the last whole line was never written
    return;
  }
  // ApplyDue needs an exact match, so an input whose frame has been passed could never be applied.
  if (run_.ModelEvents() > NextStop()) {
    const bool input = next_ < r_.inputs.size();
    Finish(LineOfNext() + ": the run passed frame " + std::to_string(NextStop()) + " before " +
           (input ? "\"" + InputText(r_.inputs[next_].input) + "\"" : std::string("the end")) + " came");
  }
}

void TReplay::Waiting() {
  if (playing_) ApplyDue();
}

int TReplay::FrameMultiple(int multiple) {
  if (!playing_) return multiple;
  const uint32_t now = run_.ModelEvents(), stop = NextStop();
  // Cuts a multiple short so the count lands on the stop: at frame 100 with the stop at 103, 8
  // becomes 3.
  return stop > now ? int(std::min<uint32_t>(uint32_t(multiple), stop - now)) : 1;
}

double TReplay::DueAt() {
  if (!playing_ || held_) return kInfinity;
  if (run_.Busy()) return run_.DueAt();
  // In the window, a rest begun at 1,000,000 is due at 1,250,000; headless, a rest is due at once.
  return windowed_ ? restUs_ + kShownAtRestUs : -kInfinity;
}

void TReplay::Tick(double nowUs) {
  if (!playing_ || held_) return;
  if (run_.Busy()) {
    // Inputs due before the next step (those at a running start's own count).
    ApplyDue();
    // ApplyDue may have ended the replay, and one more step would carry the machine beyond the
    // recording's end.
    if (!playing_) return;
    run_.Tick(nowUs);
    if (!run_.Busy()) restUs_ = nowUs;
    return;
  }
  if (!(nowUs > DueAt())) return;
  const uint32_t before = run_.ModelEvents();
  const size_t taken = next_;
  ApplyDue();
  if (!playing_) return;
  if (next_ == taken && run_.ModelEvents() == before && !run_.Busy()) {
    // At rest, nothing moves the count on: the next input or the end can never come.
    Finish(LineOfNext() + ": the wheel rests at frame " + std::to_string(run_.ModelEvents()) +
           "; nothing brings it to frame " + std::to_string(NextStop()));
    return;
  }
  restUs_ = nowUs;
}

std::string ReplayHeadless(const TRecording& recording,
                           const std::function<bool(const TWheelState&, uint32_t)>& onEvent) {
  TWheelState w = recording.start;
  TRunMachine run(w);
  TReplay replay(run, recording, false);
  struct TWatch : TRunObserver {
    const std::function<bool(const TWheelState&, uint32_t)>* f;
    TRunMachine* run;
    TReplay* replay;
    void ModelEvent() override {
      // onEvent may be empty, as ReadCheckedRecording passes it. Abandon leaves the error empty,
      // so stopping here returns the same as a clean end.
      if (*f && replay->Playing() && !(*f)(run->Wheel(), run->ModelEvents())) replay->Abandon();
    }
  } watch;
  watch.f = &onEvent;
  watch.run = &run;
  watch.replay = &replay;
  replay.Begin();
  run.AddObserver(&watch);
  while (replay.Playing()) replay.Tick(kInfinity);
  run.RemoveObserver(&watch);
  return replay.Error();
}

bool ReadCheckedRecording(const std::string& path, TRecording& recording, std::string& why, std::string* warning,
                          uint32_t checkUpTo) {
  std::string text;
  int err = 0;
  if (!ReadFileText(path, kRecordingReadLimit, text, err)) {
    why = path + ": " + ReadFailure(err, kRecordingReadLimit);
    return false;
  }
  const TRecordingRead r = ReadRecordingText(text);
  if (!r.ok) {
    why = path + ": " + r.error;
    return false;
  }
  // In 64 bits an end before the start wraps to a huge length, which the limit below refuses.
  const uint64_t length = uint64_t(r.recording.endFrame) - r.recording.startFrame;
  if (length > kMaxReplayFrames) {
    why = path + ": the recording runs " + std::to_string(length) + " frames past its start, more than the " +
          std::to_string(kMaxReplayFrames) + " (an hour of running) a replay plays";
    return false;
  }
  if (length <= checkUpTo) {
    const std::string parted = ReplayHeadless(r.recording, nullptr);
    if (!parted.empty()) {
      why = path + ": " + parted;
      return false;
    }
  }
  // Reached only on success: after a refusal the caller's recording and warning are as they were.
  recording = r.recording;
  if (warning) *warning = r.cut ? path + ": " + r.warning : "";
  return true;
}
