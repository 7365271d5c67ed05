#include "run/Replay.h"

#include <algorithm>
#include <cstring>

#include "platform/Forms.h"
#include "run/FrameTimer.h"
#include "run/Input.h"
#include "sim/TextLines.h"

namespace {
// Unwinds the loops of a headless replay at its end.
struct TReplayUnwind {};
}  // namespace

TReplay::TReplay(const TRecording& recording, bool windowed) : r_(recording), windowed_(windowed) {}

TReplay::~TReplay() { RemoveRunObserver(this); }

void TReplay::Begin() {
  wheel = r_.start;
  SetModelEvents(r_.startFrame);
  next_ = 0;
  error_.clear();
  playing_ = true;
  AddRunObserver(this);
}

void TReplay::Finish(const std::string& error) {
  if (!playing_) return;
  playing_ = false;
  held_ = false;
  error_ = error;
  RemoveRunObserver(this);
  if (onEnd) onEnd();
  if (!windowed_) throw TReplayUnwind{};
}

void TReplay::Abandon() {
  if (!playing_) return;
  playing_ = false;
  held_ = false;
  RemoveRunObserver(this);
}

uint32_t TReplay::NextStop() const { return next_ < r_.inputs.size() ? r_.inputs[next_].frame : r_.endFrame; }

void TReplay::ApplyDue() {
  // Each input may start loops whose waits come back here; the count is read afresh.
  while (playing_ && next_ < r_.inputs.size() && r_.inputs[next_].frame == ModelEvents()) {
    const TRecordedInput& in = r_.inputs[next_++];
    if (in.input.kind == inSpeed && onSpeed) onSpeed(in.input.value);
    if (!ApplyInput(in.input)) {
      Finish("line " + std::to_string(in.line) + ": the wheel does not take \"" + InputText(in.input) +
             "\" at frame " + std::to_string(in.frame));
      return;
    }
  }
  if (playing_ && next_ == r_.inputs.size() && ModelEvents() == r_.endFrame) Finish("");
}

void TReplay::ModelEvent() {
  if (!playing_) return;
  if (ModelEvents() > NextStop() && r_.cut && next_ == r_.inputs.size()) {
    Finish("");  // what followed the last whole line was never written
    return;
  }
  if (ModelEvents() > NextStop()) {
    const bool input = next_ < r_.inputs.size();
    Finish("line " + std::to_string(input ? r_.inputs[next_].line : r_.inputs.empty() ? 0 : r_.inputs.back().line + 1) +
           ": the run passed frame " + std::to_string(NextStop()) + " before " +
           (input ? "\"" + InputText(r_.inputs[next_].input) + "\"" : std::string("the end")) + " came");
  }
}

void TReplay::Hold() {
  while (windowed_ && held_ && playing_ && !Application->Terminated) {
    Application->WaitForEvent(50000);
    Application->ProcessMessages();
  }
}

void TReplay::Waiting() {
  if (!playing_) return;
  Hold();
  ApplyDue();
}

int TReplay::FrameMultiple(int multiple) {
  if (!playing_) return multiple;
  const uint32_t now = ModelEvents(), stop = NextStop();
  return stop > now ? int(std::min<uint32_t>(uint32_t(multiple), stop - now)) : 1;
}

void TReplay::Drive() {
  try {
    if (playing_ && r_.running) RunOn();
    while (playing_) {
      Hold();
      if (!playing_) break;
      const uint32_t before = ModelEvents();
      const size_t taken = next_;
      ApplyDue();
      if (!playing_) break;
      if (next_ == taken && ModelEvents() == before) {
        // At rest, nothing moves the count on: the next input or the end can never come.
        const bool input = next_ < r_.inputs.size();
        Finish("line " + std::to_string(input ? r_.inputs[next_].line : r_.inputs.empty() ? 0 : r_.inputs.back().line + 1) +
               ": the wheel rests at frame " + std::to_string(ModelEvents()) + "; nothing brings it to frame " +
               std::to_string(NextStop()));
        break;
      }
      // Settings made at rest are shown a moment each, as a hand would make them.
      if (windowed_ && playing_)
        if (TFrameTimer* t = RunWindow().Timer()) {
          t->MarkStart();
          t->WaitFrame(250000);
        }
    }
  } catch (const TReplayUnwind&) {
    CancelPendingStart();
  }
}

std::string ReplayHeadless(const TRecording& recording, const std::function<bool(uint32_t)>& onEvent) {
  TRunWindow* bound = &RunWindow();
  BindRunControl(nullptr);
  TReplay replay(recording, false);
  struct TWatch : TRunObserver {
    const std::function<bool(uint32_t)>* f;
    TReplay* replay;
    void ModelEvent() override {
      if (!*f || (*f)(ModelEvents()) || !replay->Playing()) return;
      replay->Abandon();
      throw TReplayUnwind{};
    }
  } watch;
  watch.f = &onEvent;
  watch.replay = &replay;
  replay.Begin();
  AddRunObserver(&watch);
  replay.Drive();
  RemoveRunObserver(&watch);
  BindRunControl(bound);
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
  const uint64_t length = uint64_t(r.recording.endFrame) - r.recording.startFrame;
  if (length > kMaxReplayFrames) {
    why = path + ": the recording runs " + std::to_string(length) + " frames past its start, more than the " +
          std::to_string(kMaxReplayFrames) + " (an hour of running) a replay plays";
    return false;
  }
  if (length <= checkUpTo) {
    const TWheelState before = wheel;
    const uint32_t events = ModelEvents();
    const std::string parted = ReplayHeadless(r.recording, nullptr);
    wheel = before;
    SetModelEvents(events);
    if (!parted.empty()) {
      why = path + ": " + parted;
      return false;
    }
  }
  recording = r.recording;
  if (warning) *warning = r.cut ? path + ": " + r.warning : "";
  return true;
}
