// Records the window's run while it happens: the state it began from, then every input the
// model takes, at the model event count it took effect at (ApplyInput), into a file.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "run/RunControl.h"

class TRecorder final : public TInputObserver, public TRunObserver {
 public:
  // The run speed now (TInput's speed value), written first so a replay paces alike.
  TRecorder(TRunMachine& run, std::function<int()> speedNow) : run_(run), speedNow_(std::move(speedNow)) {}
  ~TRecorder() override;

  // Takes the file (a descriptor of a new file, owned from here) and watches the run. It
  // begins at once when the wheel is at rest or running in a plain run; in a drain or a turn
  // it begins as that ends. Every line is written as it is taken.
  void Begin(int fd, const std::string& path, const std::string& programVersion);
  // Writes the end line and closes the file; false if any write failed (Error says why). A
  // recording that never began, or whose head could not be written whole, leaves no file;
  // after a failed write the file ends on the last whole line written.
  bool End();
  bool Recording() const { return fd_ >= 0; }
  bool Started() const { return started_; }
  bool Failed() const { return failed_; }
  // "PATH: reason" of the first failed write or close.
  const std::string& Error() const { return error_; }
  const std::string& Path() const { return path_; }
  // Called once, with Error(), when a write first fails.
  std::function<void(const std::string&)> onFailed;

  void InputTaken(const TInput& input) override;
  void Waiting() override;

 private:
  void TryStart();
  void Put(const std::string& s);
  TRunMachine& run_;
  std::function<int()> speedNow_;
  int fd_ = -1;
  std::string path_, program_, error_;
  bool started_ = false, failed_ = false;
  size_t written_ = 0, headBytes_ = 0;
};
