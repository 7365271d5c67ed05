// The progress line of a long sweep or diagram: done of all, the rate and the time left,
// redrawn in place on a terminal.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <thread>

// "120 of 441 cells, 3.4 cells/s, 1 min 34 s left" after seconds; the rate and the time
// left once something is done.
std::string ProgressText(size_t done, size_t total, double seconds, const char* unit);

class TProgressLine {
 public:
  // Draws on fd every interval while running; nothing at all when fd is not a terminal
  // or quiet is set.
  TProgressLine(int fd, bool quiet, size_t total, const char* unit, std::atomic<size_t>& done);
  TProgressLine(const TProgressLine&) = delete;
  TProgressLine& operator=(const TProgressLine&) = delete;
  // Stops and erases the line.
  ~TProgressLine();
  bool Shown() const { return thread_.joinable(); }
  void Finish();

 private:
  void Draw(double seconds);

  int fd_;
  size_t total_;
  const char* unit_;
  std::atomic<size_t>& done_;
  std::mutex lock_;
  std::condition_variable wake_;
  bool stop_ = false;
  std::thread thread_;
};

// Erases a progress line that may be showing; only write(2), so a signal handler may call it.
void EraseProgressLine();
