// Ending a long computation early from another thread (a Ctrl+C in the Python module): the
// caller puts a stop flag on the threads that run the model for it, and once the flag is
// set the next model frame on each of them throws TFrameStopped, which unwinds the work.
// Threads without a flag, the window's and the tools', are never stopped.
#pragma once

#include <atomic>
#include <stdexcept>

struct TFrameStopped : std::runtime_error {
  TFrameStopped() : std::runtime_error("the computation was stopped") {}
};

extern constinit thread_local const std::atomic<bool>* tFrameStopFlag;

// This thread's flag (null: none), to hand on to the threads it starts for the same work.
inline const std::atomic<bool>* FrameStopFlag() { return tFrameStopFlag; }

// Puts flag on this thread for the scope's life.
class TFrameStopScope {
 public:
  explicit TFrameStopScope(const std::atomic<bool>* flag) : before_(tFrameStopFlag) { tFrameStopFlag = flag; }
  ~TFrameStopScope() { tFrameStopFlag = before_; }
  TFrameStopScope(const TFrameStopScope&) = delete;
  TFrameStopScope& operator=(const TFrameStopScope&) = delete;

 private:
  const std::atomic<bool>* before_;
};

// Throws TFrameStopped once this thread's flag is set.
inline void CheckFrameStop() {
  const std::atomic<bool>* flag = tFrameStopFlag;
  if (flag != nullptr && flag->load(std::memory_order_relaxed)) throw TFrameStopped();
}
