// Records the window's run while it happens: the state it began from, then every input the
// model takes, at the model event count it took effect at (run/Input.h), into a file.
#pragma once

#include <cstdio>
#include <functional>
#include <string>

#include "run/Input.h"
#include "run/RunControl.h"

class TRecorder final : public TInputObserver, public TRunObserver {
 public:
  // The run speed now (TInput's speed value), written first so a replay paces alike.
  explicit TRecorder(std::function<int()> speedNow) : speedNow_(std::move(speedNow)) {}
  ~TRecorder() override;

  // Takes the file (owned from here) and watches the run. It begins at once when the wheel
  // is at rest or running in a plain run loop; in a drain or a turn it begins as that ends.
  void Begin(std::FILE* file, const std::string& path, const std::string& programVersion);
  // Writes the end line and closes the file; false if any write failed. A recording that
  // never began leaves no file.
  bool End();
  bool Recording() const { return file_ != nullptr; }
  bool Started() const { return started_; }
  const std::string& Path() const { return path_; }

  void InputTaken(const TInput& input) override;
  void Waiting() override;

 private:
  void TryStart();
  void Put(const std::string& s);
  std::function<int()> speedNow_;
  std::FILE* file_ = nullptr;
  std::string path_, program_;
  bool started_ = false, failed_ = false;
};
