// Ending a long measurement early from another thread (a Ctrl+C in the Python module): the
// caller that may stop the work hands its flag down with the work's options, and once the
// flag is set the next frame of every loop that measures throws TFrameStopped, which unwinds
// the work on every thread it runs on. Work handed no flag is never stopped.
#pragma once

#include <atomic>
#include <stdexcept>

struct TFrameStopped : std::runtime_error {
  TFrameStopped() : std::runtime_error("the computation was stopped") {}
};

// Throws TFrameStopped once stop (null: none) is set.
inline void CheckFrameStop(const std::atomic<bool>* stop) {
  if (stop != nullptr && stop->load(std::memory_order_relaxed)) throw TFrameStopped();
}
