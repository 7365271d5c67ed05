/*
 * Simulates windows, input and time in memory, so a run depends only on what a test queues and how
 * far the clock moves. The push helpers build events and append them to one queue, which PollEvent
 * drains from the front while TakeClose can pull a close out of the middle. Both compare due times
 * with the same clock that WaitEvent and the clock reads advance. Windows live in reusable slots,
 * and presenting copies pixels into a slot's surface and logs the rectangles for the test to read.
 */
#include "platform/HeadlessBackend.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "platform/Damage.h"

void THeadlessBackend::Push(const TBackendEvent& e, int64_t dueMicroseconds) {
  queue_.push_back(Queued{e, dueMicroseconds});
}

namespace {
TBackendEvent Mouse(TBackendEvent::Kind k, int x, int y, TMouseButton b) {
  TBackendEvent e;
  e.kind = k;
  e.x = x;
  e.y = y;
  e.button = b;
  return e;
}
TBackendEvent Key(TBackendEvent::Kind k, TKeyCode key, TShiftState shift, bool repeat, TWindowId w) {
  TBackendEvent e;
  e.kind = k;
  e.key = key;
  e.shift = shift;
  e.repeat = repeat;
  e.window = w;
  return e;
}
}  // namespace

void THeadlessBackend::PushMouseDown(int x, int y, TMouseButton b, int64_t due) {
  Push(Mouse(TBackendEvent::MouseDown, x, y, b), due);
}
void THeadlessBackend::PushMouseUp(int x, int y, TMouseButton b, int64_t due) {
  Push(Mouse(TBackendEvent::MouseUp, x, y, b), due);
}
void THeadlessBackend::PushMouseMove(int x, int y, int64_t due) {
  Push(Mouse(TBackendEvent::MouseMove, x, y, mbLeft), due);
}
void THeadlessBackend::PushMouseWheel(int x, int y, int notches, TShiftState shift, int64_t due) {
  TBackendEvent e = Mouse(TBackendEvent::MouseWheel, x, y, mbLeft);
  e.wheel = notches;
  e.shift = shift;
  Push(e, due);
}
void THeadlessBackend::PushKeyDown(TKeyCode key, TShiftState shift, bool repeat, int64_t due, TWindowId w) {
  Push(Key(TBackendEvent::KeyDown, key, shift, repeat, w), due);
}
void THeadlessBackend::PushKeyUp(TKeyCode key, TShiftState shift, int64_t due, TWindowId w) {
  Push(Key(TBackendEvent::KeyUp, key, shift, false, w), due);
}
void THeadlessBackend::PushExpose(int64_t due) { Push(Mouse(TBackendEvent::Expose, 0, 0, mbLeft), due); }
void THeadlessBackend::PushClose(int64_t due, TWindowId w) {
  TBackendEvent e = Mouse(TBackendEvent::Close, 0, 0, mbLeft);
  e.window = w;
  Push(e, due);
}

THeadlessWindow& THeadlessBackend::Window(TWindowId w) {
  if (w < 0 || w >= int(windows_.size())) {
    none_.created = none_.shown = false;
    return none_;
  }
  return windows_[size_t(w)];
}

// Gives null for a destroyed window as well as an unknown number, so the calls built on it quietly
// do nothing, whereas Window still returns a destroyed window's slot for reading.
THeadlessWindow* THeadlessBackend::Live(TWindowId w) {
  if (w < 0 || w >= int(windows_.size()) || !windows_[size_t(w)].created) return nullptr;
  return &windows_[size_t(w)];
}

TWindowId THeadlessBackend::CreateWindow(const TWindowOptions& o) {
  size_t slot = 0;
  while (slot < windows_.size() && windows_[slot].created) ++slot;
  // Growing a deque at its end leaves references to existing elements valid, which the header's
  // references into window 0 rely on.
  if (slot == windows_.size()) windows_.emplace_back();
  THeadlessWindow& w = windows_[slot];
  w.options = o;
  w.created = true;
  w.shown = false;
  w.surface.SetSize(o.clientWidth, o.clientHeight);
  return TWindowId(slot);
}

void THeadlessBackend::ShowWindow(TWindowId w) {
  if (THeadlessWindow* win = Live(w)) win->shown = true;
}
void THeadlessBackend::HideWindow(TWindowId w) {
  if (THeadlessWindow* win = Live(w)) win->shown = false;
}
void THeadlessBackend::DestroyWindow(TWindowId w) {
  if (THeadlessWindow* win = Live(w)) win->created = win->shown = false;
}
void THeadlessBackend::SetCursor(TWindowId w, TCursor c) {
  if (THeadlessWindow* win = Live(w)) win->cursor = c;
}

void THeadlessBackend::SetFullScreen(TWindowId w, bool on, uint32_t border) {
  if (THeadlessWindow* win = Live(w)) {
    win->fullScreen = on;
    win->border = border;
  }
}

bool THeadlessBackend::PollEvent(TBackendEvent& event) {
  if (queue_.empty()) return false;
  // Delivery keeps the order of pushing: an event not yet due holds back those behind it.
  const Queued& q = queue_.front();
  // A negative due time means deliverable at once, whatever the clock says.
  if (q.due >= 0 && q.due > nowUs_) return false;
  event = q.event;
  queue_.pop_front();
  return true;
}

// Lets a close overtake input queued before it; the other events stay in order. With the clock at
// 600, a move without a due time followed by a close due at 500 yields the close, but if the move
// were due at 700 the search would stop there.
bool THeadlessBackend::TakeClose(TBackendEvent& event) {
  // Only what has arrived: the events up to the first one not yet due.
  for (auto it = queue_.begin(); it != queue_.end() && (it->due < 0 || it->due <= nowUs_); ++it)
    if (it->event.kind == TBackendEvent::Close) {
      event = it->event;
      queue_.erase(it);
      return true;
    }
  return false;
}

bool THeadlessBackend::WaitEvent(int64_t timeoutMicroseconds) {
  // Runs before the queue and clock are looked at, so events the hook pushes or time it adds count
  // in this very wait.
  if (onWait) onWait();
  if (timeoutMicroseconds < 0) timeoutMicroseconds = 0;
  // The clock jumps to the front event's due time or the timeout, whichever is earlier. From 1000
  // with a timeout of 500, an event due at 1200 moves it to 1200 and gives true; one due at 2000
  // moves it to 1500 and gives false.
  int64_t until = nowUs_ + timeoutMicroseconds;
  bool arrives = false;
  if (!queue_.empty()) {
    int64_t due = queue_.front().due;
    if (due < 0 || due <= nowUs_) return true;  // something is waiting already
    arrives = due <= until;
    until = std::min(until, due);
  }
  waitedMicroseconds += until - nowUs_;
  nowUs_ = until;
  return arrives;
}

uint32_t* THeadlessBackend::DirectSurface(TWindowId w, int* pitchWords) {
  THeadlessWindow* win = Live(w);
  if (!offerDirectSurface || !win || win->surface.Width() == 0 || win->surface.Height() == 0) return nullptr;
  if (pitchWords != nullptr) *pitchWords = win->surface.RowPitch();
  return win->surface.ScanLine(0);
}

void THeadlessBackend::Present(TWindowId w, const TBitmap& s, const TRect* rects, int count) {
  THeadlessWindow* win = Live(w);
  if (!win) return;
  TBitmap& surface = win->surface;
  ++win->presentCount;
  // Equal row addresses mean the form drew straight into this surface, so there is nothing to
  // copy. The const view avoids counting a mere comparison as a change to the surface, and the
  // height checks ensure that row 0 exists.
  if (s.Height() > 0 && surface.Height() > 0 && s.ScanLine(0) == std::as_const(surface).ScanLine(0)) {
    win->presented.insert(win->presented.end(), rects, rects + count);  // already there
    return;
  }
  TRect both = Intersect(Rect(0, 0, s.Width(), s.Height()), Rect(0, 0, surface.Width(), surface.Height()));
  for (int i = 0; i < count; ++i) {
    // Logged as given, before clipping, so even a rectangle that copies nothing shows up.
    win->presented.push_back(rects[i]);
    TRect r = Intersect(rects[i], both);
    if (r.IsEmpty()) continue;
    for (int y = r.Top; y < r.Bottom; ++y)
      std::memcpy(surface.ScanLine(y) + r.Left, s.ScanLine(y) + r.Left, size_t(r.Width()) * sizeof(uint32_t));
  }
}

void THeadlessBackend::PresentMarked(TWindowId w, const TBitmap& s, const TRect* rects, int count,
                                     const TDamage& marks) {
  THeadlessWindow* win = Live(w);
  if (win != nullptr && marks.MarksComplete()) {
    const size_t n = size_t(marks.MarkWords()) * size_t(marks.MarkedRows());
    // Marks of another layout cannot be ORed word by word, so a changed row width or total size
    // starts the accumulation again from zero.
    if (win->presentedMarkWords != marks.MarkWords() || win->presentedMarks.size() != n) {
      win->presentedMarkWords = marks.MarkWords();
      win->presentedMarks.assign(n, 0);
    }
    for (size_t i = 0; i < n; ++i) win->presentedMarks[i] |= marks.Marks(0)[i];
  }
  Present(w, s, rects, count);
}

uint32_t THeadlessBackend::TickCount() {
  // The sum is made in 64 bits and then cut to 32, so the count wraps: at 1000 microseconds a
  // tickBase of 4294967295 gives 0. The value is taken before the clock advances, so a read does
  // not include its own step.
  uint32_t t = uint32_t(uint64_t(nowUs_ / 1000) + tickBase);
  nowUs_ += advancePerRead;
  return t;
}

uint64_t THeadlessBackend::Counter() {
  uint64_t c = uint64_t(nowUs_) * counterPerMicrosecond;
  nowUs_ += advancePerRead;
  return c;
}
