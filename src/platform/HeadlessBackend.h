// A backend without a screen, for tests: the test queues input and drives the clock.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "platform/Backend.h"
#include "platform/Graphics.h"

class THeadlessBackend : public IBackend {
 public:
  // --- what a test does ---
  // Input, delivered in order. An event with a due time is held back until the clock
  // reaches it (WaitEvent advances the clock to the next due time or the timeout).
  void Push(const TBackendEvent& e, int64_t dueMicroseconds = -1);
  void PushMouseDown(int x, int y, TMouseButton b = mbLeft, int64_t due = -1);
  void PushMouseUp(int x, int y, TMouseButton b = mbLeft, int64_t due = -1);
  void PushMouseMove(int x, int y, int64_t due = -1);
  void PushExpose(int64_t due = -1);
  void PushClose(int64_t due = -1);
  size_t Pending() const { return queue_.size(); }

  // The clock, in microseconds since the backend was made. Both clocks derive from it:
  // TickCount = now / 1000 (+ tickBase), Counter = now * counterPerMicrosecond.
  int64_t Now() const { return nowUs_; }
  void Advance(int64_t microseconds) { nowUs_ += microseconds; }
  // Each clock read advances the clock by this much (so busy loops over the clock end).
  int64_t advancePerRead = 0;
  uint32_t tickBase = 0;
  uint64_t counterPerMicrosecond = 1000;
  // Called at the start of every WaitEvent, before the clock moves (a test's hook).
  std::function<void()> onWait;
  // Set before the window is made: the form draws straight into `surface`, as it does
  // into the window at scale 1, and presenting only records the rectangles.
  bool offerDirectSurface = false;

  // --- what a test reads ---
  TBitmap surface;                 // the last presented pixels (whole client area)
  std::vector<TRect> presented;    // rectangles of every Present, in order
  int presentCount = 0;
  TCursor cursor = crDefault;
  std::vector<std::string> openedUrls;
  bool windowCreated = false, windowShown = false;
  TWindowOptions options;
  int64_t waitedMicroseconds = 0;  // total time the clock moved inside WaitEvent

  // --- IBackend ---
  bool CreateWindow(const TWindowOptions& o) override;
  void ShowWindow() override { windowShown = true; }
  void HideWindow() override { windowShown = false; }
  void DestroyWindow() override { windowCreated = windowShown = false; }
  bool PollEvent(TBackendEvent& event) override;
  bool WaitEvent(int64_t timeoutMicroseconds) override;
  void Present(const TBitmap& s, const TRect* rects, int count) override;
  uint32_t* DirectSurface(int* pitchWords) override;
  void SetCursor(TCursor c) override { cursor = c; }
  bool OpenUrl(const std::string& url) override {
    openedUrls.push_back(url);
    return true;
  }
  uint32_t TickCount() override;
  uint64_t Counter() override;

 private:
  struct Queued {
    TBackendEvent event;
    int64_t due;
  };
  std::deque<Queued> queue_;
  int64_t nowUs_ = 0;
};
