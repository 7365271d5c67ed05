#include "run/Recorder.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "io/ExportFolder.h"

TRecorder::~TRecorder() { End(); }

void TRecorder::Begin(int fd, const std::string& path, const std::string& programVersion) {
  End();
  fd_ = fd;
  path_ = path;
  program_ = programVersion;
  started_ = failed_ = false;
  error_.clear();
  written_ = headBytes_ = 0;
  run_.SetInputObserver(this);
  run_.AddObserver(this);
  TryStart();
}

void TRecorder::TryStart() {
  if (started_ || fd_ < 0) return;
  const TLoopContext c = run_.LoopContext();
  const TWheelState& wheel = run_.Wheel();
  const bool atRest = wheel.runState == rsStopped || wheel.runState == rsPaused;
  const bool running = wheel.runState == rsRunning && !wheel.stopRequest;
  // A paused run still in its last wait is at rest: what follows is what an idle window does.
  if (!(c == lcNone && atRest) && !(c == lcRunLoop && (atRest || running))) return;
  started_ = true;
  const std::string head = RecordingHead(wheel, run_.ModelEvents(), c == lcRunLoop && running, program_) +
                           RecordingInputLine(run_.ModelEvents(), TInput{inSpeed, speedNow_()});
  Put(head);
  headBytes_ = head.size();
}

void TRecorder::Put(const std::string& s) {
  if (fd_ < 0 || failed_) return;
  // One write per line: whatever ends the program, the file holds every line taken so far.
  int err = 0;
  if (WriteAll(fd_, s.data(), s.size(), err)) {
    written_ += s.size();
    return;
  }
  failed_ = true;
  error_ = path_ + ": " + std::strerror(err);
  // A line written in part is taken back, so the file still ends on a whole line.
  [[maybe_unused]] const int cut = ftruncate(fd_, off_t(written_));
  if (onFailed) onFailed(error_);
}

void TRecorder::InputTaken(const TInput& input) {
  TryStart();
  if (started_) Put(RecordingInputLine(run_.ModelEvents(), input));
}

void TRecorder::Waiting() { TryStart(); }

bool TRecorder::End() {
  if (fd_ < 0) return true;
  run_.SetInputObserver(nullptr);
  run_.RemoveObserver(this);
  if (started_) Put(RecordingEndLine(run_.ModelEvents()));
  bool ok = !failed_;
  if (close(fd_) != 0 && ok) {
    ok = false;
    error_ = path_ + ": " + std::strerror(errno);
  }
  fd_ = -1;
  // Without its whole head the file replays nothing: it is not left behind.
  if (!started_ || written_ < headBytes_ || headBytes_ == 0) unlink(path_.c_str());
  return ok;
}

