#include "platform/HeadlessBackend.h"

#include <algorithm>
#include <cstring>
#include <utility>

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
void THeadlessBackend::PushExpose(int64_t due) { Push(Mouse(TBackendEvent::Expose, 0, 0, mbLeft), due); }
void THeadlessBackend::PushClose(int64_t due) { Push(Mouse(TBackendEvent::Close, 0, 0, mbLeft), due); }

bool THeadlessBackend::CreateWindow(const TWindowOptions& o) {
  options = o;
  windowCreated = true;
  windowShown = false;
  surface.SetSize(o.clientWidth, o.clientHeight);
  return true;
}

bool THeadlessBackend::PollEvent(TBackendEvent& event) {
  if (queue_.empty()) return false;
  // Delivery keeps the order of pushing: an event not yet due holds back those behind it.
  const Queued& q = queue_.front();
  if (q.due >= 0 && q.due > nowUs_) return false;
  event = q.event;
  queue_.pop_front();
  return true;
}

bool THeadlessBackend::WaitEvent(int64_t timeoutMicroseconds) {
  if (onWait) onWait();
  if (timeoutMicroseconds < 0) timeoutMicroseconds = 0;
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

uint32_t* THeadlessBackend::DirectSurface(int* pitchWords) {
  if (!offerDirectSurface || !windowCreated || surface.Width() == 0 || surface.Height() == 0) return nullptr;
  if (pitchWords != nullptr) *pitchWords = surface.RowPitch();
  return surface.ScanLine(0);
}

void THeadlessBackend::Present(const TBitmap& s, const TRect* rects, int count) {
  ++presentCount;
  if (s.Height() > 0 && surface.Height() > 0 && s.ScanLine(0) == std::as_const(surface).ScanLine(0)) {
    presented.insert(presented.end(), rects, rects + count);  // already there
    return;
  }
  TRect both = Intersect(Rect(0, 0, s.Width(), s.Height()), Rect(0, 0, surface.Width(), surface.Height()));
  for (int i = 0; i < count; ++i) {
    presented.push_back(rects[i]);
    TRect r = Intersect(rects[i], both);
    if (r.IsEmpty()) continue;
    for (int y = r.Top; y < r.Bottom; ++y)
      std::memcpy(surface.ScanLine(y) + r.Left, s.ScanLine(y) + r.Left, size_t(r.Width()) * sizeof(uint32_t));
  }
}

uint32_t THeadlessBackend::TickCount() {
  uint32_t t = uint32_t(uint64_t(nowUs_ / 1000) + tickBase);
  nowUs_ += advancePerRead;
  return t;
}

uint64_t THeadlessBackend::Counter() {
  uint64_t c = uint64_t(nowUs_) * counterPerMicrosecond;
  nowUs_ += advancePerRead;
  return c;
}
