/*
 * Writes a recording piece by piece: the starting state, the run speed, each input taken and an
 * end line. Begin registers for inputs and for waits, and both retry TryStart until the loops are
 * in a state a replay can begin from.
 */
#include "run/Recorder.h"

#include <unistd.h>

TRecorder::~TRecorder() { End(); }

void TRecorder::Begin(std::FILE* file, const std::string& path, const std::string& programVersion) {
  End();
  file_ = file;
  path_ = path;
  program_ = programVersion;
  started_ = failed_ = false;
  SetInputObserver(this);
  AddRunObserver(this);
  TryStart();
}

void TRecorder::TryStart() {
  if (started_ || !file_) return;
  const TLoopContext c = LoopContext();
  const bool atRest = wheel.runState == rsStopped || wheel.runState == rsPaused;
  const bool running = wheel.runState == rsRunning && !wheel.stopRequest;
  // A paused run still in its last wait is at rest: what follows is what an idle window does.
  if (!(c == lcNone && atRest) && !(c == lcRunLoop && (atRest || running))) return;
  started_ = true;
  Put(RecordingHead(wheel, ModelEvents(), c == lcRunLoop && running, program_));
  Put(RecordingInputLine(ModelEvents(), TInput{inSpeed, speedNow_()}));
}

void TRecorder::Put(const std::string& s) {
  // After one failed write the rest is dropped, and End reports the failure.
  if (!file_ || failed_) return;
  if (std::fwrite(s.data(), 1, s.size(), file_) != s.size() || std::fflush(file_) != 0) failed_ = true;
}

void TRecorder::InputTaken(const TInput& input) {
  // Tried before the input acts, so the head holds the state the input found.
  TryStart();
  if (started_) Put(RecordingInputLine(ModelEvents(), input));
}

void TRecorder::Waiting() { TryStart(); }

bool TRecorder::End() {
  if (!file_) return true;
  SetInputObserver(nullptr);
  RemoveRunObserver(this);
  if (started_) Put(RecordingEndLine(ModelEvents()));
  // fclose stands first so that the file is closed even after a failed write.
  const bool ok = std::fclose(file_) == 0 && !failed_;
  file_ = nullptr;
  if (!started_) unlink(path_.c_str());
  return ok;
}
