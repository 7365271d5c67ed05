// A backend without a screen, for tests: the test queues input and drives the clock.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "platform/Backend.h"
#include "platform/Graphics.h"

// What a headless window keeps for a test to read.
struct THeadlessWindow {
  TWindowOptions options;
  TBitmap surface;               // the last presented pixels (whole client area)
  std::vector<TRect> presented;  // rectangles of every Present, in order
  // The damage's marks of every present that came with complete ones, ORed together
  // (rows of presentedMarkWords words, as TDamage::Marks); empty until one did.
  std::vector<uint64_t> presentedMarks;
  int presentedMarkWords = 0;
  int presentCount = 0;
  TCursor cursor = crDefault;
  bool created = false, shown = false;
  bool fullScreen = false;
  uint32_t border = 0;  // the pixel word SetFullScreen was given
};

class THeadlessBackend : public IBackend {
  // Declared first: the main window's fields below are references into it. A window's
  // slot stays when the window goes, and the next window made takes the lowest free one.
  std::deque<THeadlessWindow> windows_{1};

 public:
  // --- what a test does ---
  // Input, delivered in order. An event with a due time is held back until the clock
  // reaches it (WaitEvent advances the clock to the next due time or the timeout).
  // Events go to window 0 (the main form's) unless they name another.
  void Push(const TBackendEvent& e, int64_t dueMicroseconds = -1);
  void PushMouseDown(int x, int y, TMouseButton b = mbLeft, int64_t due = -1);
  void PushMouseUp(int x, int y, TMouseButton b = mbLeft, int64_t due = -1);
  void PushMouseMove(int x, int y, int64_t due = -1);
  void PushMouseWheel(int x, int y, int notches, TShiftState shift = 0, int64_t due = -1);
  void PushKeyDown(TKeyCode key, TShiftState shift = 0, bool repeat = false, int64_t due = -1, TWindowId w = 0);
  void PushKeyUp(TKeyCode key, TShiftState shift = 0, int64_t due = -1, TWindowId w = 0);
  void PushExpose(int64_t due = -1);
  void PushClose(int64_t due = -1, TWindowId w = 0);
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
  // Set before a window is made: its form draws straight into the window's `surface`, as
  // it does into the window at scale 1, and presenting only records the rectangles.
  bool offerDirectSurface = false;
  // What WantsMarks answers for every window.
  bool wantsMarks = false;

  // --- what a test reads ---
  // Any window ever made (an unknown number gives an empty, never created one).
  THeadlessWindow& Window(TWindowId w);
  int WindowSlots() const { return int(windows_.size()); }
  // Window 0, the main form's.
  TBitmap& surface = windows_.front().surface;
  std::vector<TRect>& presented = windows_.front().presented;
  int& presentCount = windows_.front().presentCount;
  TCursor& cursor = windows_.front().cursor;
  bool& windowCreated = windows_.front().created;
  bool& windowShown = windows_.front().shown;
  TWindowOptions& options = windows_.front().options;
  std::vector<std::string> openedUrls;
  bool openUrlResult = true;  // what OpenUrl answers: false as when no browser can be started
  int64_t waitedMicroseconds = 0;  // total time the clock moved inside WaitEvent

  // --- IBackend ---
  TWindowId CreateWindow(const TWindowOptions& o) override;
  void ShowWindow(TWindowId w = 0) override;
  void HideWindow(TWindowId w = 0) override;
  void DestroyWindow(TWindowId w = 0) override;
  bool PollEvent(TBackendEvent& event) override;
  bool TakeClose(TBackendEvent& event) override;
  bool WaitEvent(int64_t timeoutMicroseconds) override;
  void Present(TWindowId w, const TBitmap& s, const TRect* rects, int count) override;
  bool WantsMarks(TWindowId) override { return wantsMarks; }
  void PresentMarked(TWindowId w, const TBitmap& s, const TRect* rects, int count, const TDamage& marks) override;
  uint32_t* DirectSurface(TWindowId w, int* pitchWords) override;
  void SetCursor(TWindowId w, TCursor c) override;
  void SetFullScreen(TWindowId w, bool on, uint32_t border) override;
  bool OpenUrl(const std::string& url) override {
    openedUrls.push_back(url);
    return openUrlResult;
  }
  uint32_t TickCount() override;
  uint64_t Counter() override;
  uint64_t CounterPerMicrosecond() override { return counterPerMicrosecond; }

 private:
  struct Queued {
    TBackendEvent event;
    int64_t due;
  };
  THeadlessWindow* Live(TWindowId w);
  std::deque<Queued> queue_;
  int64_t nowUs_ = 0;
  THeadlessWindow none_;
};
