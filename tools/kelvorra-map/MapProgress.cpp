/*
 * Formats and redraws a progress line from a thread of its own, while the counter it reads is
 * advanced elsewhere. The constructor draws the first line and starts the thread; Finish stops it,
 * joins it and erases the line. The descriptor in use is also kept in a global atomic, so
 * EraseProgressLine can clear the line without the object.
 */
#include "MapProgress.h"

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>

#include "sim/NumberText.h"

namespace {
std::atomic<int> g_shownFd{-1};

std::string Duration(double s) {
  // Rounding comes before the split into units, so 59.6 becomes "1 min 0 s", not "60 s".
  const long t = std::lround(s);
  char buf[48];
  if (t < 60) std::snprintf(buf, sizeof buf, "%ld s", t);
  else if (t < 3600) std::snprintf(buf, sizeof buf, "%ld min %ld s", t / 60, t % 60);
  else std::snprintf(buf, sizeof buf, "%ld h %ld min", t / 3600, t / 60 % 60);
  return buf;
}

void WriteAll(int fd, const std::string& s) {
  for (size_t at = 0; at < s.size();) {
    const ssize_t n = write(fd, s.data() + at, s.size() - at);
    if (n <= 0) return;  // a terminal that went away gets no more
    at += size_t(n);
  }
}
}  // namespace

std::string ProgressText(size_t done, size_t total, double seconds, const char* unit) {
  std::string s = std::to_string(done) + " of " + std::to_string(total) + " " + unit;
  if (done > 0 && seconds > 0) {
    const double rate = done / seconds;
    s += ", " + FixedText(rate, rate < 10 ? 2 : 1) + " " + unit + "/s";
    if (done < total) s += ", " + Duration((total - done) / rate) + " left";
  }
  return s;
}

TProgressLine::TProgressLine(int fd, bool quiet, size_t total, const char* unit, std::atomic<size_t>& done)
    : fd_(fd), total_(total), unit_(unit), done_(done) {
  // No thread is started then, so Shown is false and Finish has nothing to do.
  if (quiet || !isatty(fd)) return;
  g_shownFd = fd;
  // The first line before any worker can finish a point, so a run always opens at 0.
  Draw(0);
  thread_ = std::thread([this] {
    const auto start = std::chrono::steady_clock::now();
    std::unique_lock<std::mutex> hold(lock_);
    while (!wake_.wait_for(hold, std::chrono::milliseconds(250), [this] { return stop_; }))
      Draw(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    Draw(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  });
}

void TProgressLine::Draw(double seconds) {
  WriteAll(fd_, "\r" + ProgressText(done_.load(), total_, seconds, unit_) + "\033[K");
}

void TProgressLine::Finish() {
  if (!thread_.joinable()) return;
  {
    // Setting stop_ under the lock keeps the change from falling between the thread's test and its
    // sleep, where the wake-up would be lost.
    std::lock_guard<std::mutex> hold(lock_);
    stop_ = true;
  }
  wake_.notify_all();
  thread_.join();
  WriteAll(fd_, "\r\033[K");
  g_shownFd = -1;
}

TProgressLine::~TProgressLine() { Finish(); }

void EraseProgressLine() {
  const int fd = g_shownFd.load();
  if (fd >= 0) {
    const ssize_t n = write(fd, "\r\033[K", 4);
    (void)n;
  }
}
