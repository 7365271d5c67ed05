// Where the window lends its frame buffer, the machine view composes its frames right on
// the screen. A run shown that way must put on the screen, frame by frame, exactly what the
// same run puts there when every frame is composed in the view's own buffer and copied out.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "lab/LabWindow.h"
#include "platform/HeadlessBackend.h"
#include "run/RunControl.h"
#include "sim/Frame.h"
#include "sim/Rates.h"
#include "ui/MainWindow.h"
#include "../WindowWheel.h"

namespace {

constexpr int kViewX = 8, kViewY = 8, kViewW = 640, kViewH = 760;

// The inlet streams get a new random pattern at every composition: left out.
bool InStream(int x, int y) {
  const int tops[3][2] = {{247, 72}, {297, 62}, {347, 72}};
  for (const auto& t : tops)
    if (x >= t[0] && x < t[0] + 7 && y >= t[1] && y < t[1] + 30) return true;
  return false;
}

struct TShownRun {
  std::vector<uint64_t> frames;
  std::vector<bool> onScreen;  // the view composed on the window's frame buffer
  // Pixels of the view that changed in a frame outside every rectangle it presented: a
  // window system shown a frame buffer updates only those.
  std::vector<int> unpresented;
};

std::vector<uint32_t> Picture(const TBitmap& screen) {
  std::vector<uint32_t> p;
  p.reserve(size_t(kViewW) * kViewH);
  for (int y = 0; y < kViewH; ++y) {
    const uint32_t* row = screen.ScanLine(kViewY + y) + kViewX;
    p.insert(p.end(), row, row + kViewW);
  }
  return p;
}

// The picture as one number, the streams left out.
uint64_t Hash(const std::vector<uint32_t>& picture) {
  uint64_t h = 1469598103934665603ull;
  for (int y = 0; y < kViewH; ++y)
    for (int x = 0; x < kViewW; ++x) {
      const uint32_t p = InStream(x, y) ? 0xFFFFFFFFu : picture[size_t(y) * kViewW + size_t(x)];
      h = (h ^ p) * 1099511628211ull;
    }
  return h;
}

int Unpresented(const std::vector<uint32_t>& before, const std::vector<uint32_t>& after,
                const std::vector<TRect>& presented) {
  std::vector<uint8_t> covered(before.size(), 0);
  for (const TRect& r : presented)
    for (int y = std::max(r.Top - kViewY, 0); y < std::min(r.Bottom - kViewY, kViewH); ++y)
      for (int x = std::max(r.Left - kViewX, 0); x < std::min(r.Right - kViewX, kViewW); ++x)
        covered[size_t(y) * kViewW + size_t(x)] = 1;
  int n = 0;
  for (size_t i = 0; i < before.size(); ++i) n += before[i] != after[i] && covered[i] == 0;
  return n;
}

// A chaotic run of the real window with the pointer over the valve levers, a valve
// clicked, an expose, the lab with a twin, knob changes and the frame buffer taken away
// as a resize does.
TShownRun ShowRun(bool lendFrameBuffer) {
  TShownRun out;
  TApplication app;
  auto b = std::make_unique<THeadlessBackend>();
  THeadlessBackend* backend = b.get();
  backend->offerDirectSurface = lendFrameBuffer;
  backend->advancePerRead = 1000;
  app.Initialize(std::move(b));
  app.CreateForm<TMainWindow>();
  app.ProcessMessages();
  backend->advancePerRead = 0;
  TMainWindow* win = MainWindow();
  TWheelState& w = win->session.wheel;
  ApplyOpeningState(w);
  ApplyReset(w);
  w.fillRateSet = RateFromKnobs(15, 0);
  w.leakRate = 0.5f;
  w.valveMask = 7;
  ApplyStart(w);
  EnterRunLoop(w);
  for (int frame = 0; frame < 300; ++frame) ModelFrame(w, nullptr);
  const int lever = kViewX + 309, leverY = kViewY + 34;  // the middle valve's lever
  std::vector<uint32_t> last = Picture(backend->surface);
  for (int frame = 0; frame < 200; ++frame) {
    backend->presented.clear();
    switch (frame) {
      case 10: backend->PushMouseMove(lever, leverY); break;
      case 25:
        backend->PushMouseDown(lever, leverY);
        backend->PushMouseUp(lever, leverY);
        break;
      case 35: backend->PushMouseMove(lever - 50, leverY); break;
      case 45: backend->PushExpose(); break;
      case 60:
        OpenLab(win->session);
        app.ProcessMessages();
        win->session.lab.StartTwin(w, win->session.twinOffset);
        break;
      case 80: w.fillRateSet = RateFromKnobs(9, 4); break;
      case 95: w.leakRate = 1.7f; break;
      case 105: backend->PushMouseMove(kViewX + 600, kViewY + 700); break;
      case 120: {
        TBackendEvent lost;
        lost.kind = TBackendEvent::SurfaceLost;
        lost.window = win->Window();
        backend->Push(lost);
        break;
      }
      case 135: backend->PushMouseMove(lever + 50, leverY); break;
      case 150: backend->PushExpose(); break;
      case 165:
        win->session.lab.StopTwin();
        CloseLab();
        break;
      default: break;
    }
    win->session.run.RunningFrame();
    app.ProcessMessages();
    std::vector<uint32_t> now = Picture(backend->surface);
    out.frames.push_back(Hash(now));
    out.onScreen.push_back(win->machine.Scene().OnScreen());
    out.unpresented.push_back(lendFrameBuffer ? Unpresented(last, now, backend->presented) : 0);
    last.swap(now);
  }
  return out;
}

TEST(ScreenFrames, FramesComposedOnTheScreenShowWhatCopiedFramesShow) {
  const TShownRun copied = ShowRun(false);
  const TShownRun direct = ShowRun(true);
  ASSERT_EQ(copied.frames.size(), direct.frames.size());
  for (size_t i = 0; i < direct.frames.size(); ++i) {
    EXPECT_FALSE(copied.onScreen[i]) << "frame " << i;
    // The frame buffer is lent until frame 120 takes it away.
    EXPECT_EQ(direct.onScreen[i], i < 120) << "frame " << i;
    ASSERT_EQ(direct.frames[i], copied.frames[i]) << "frame " << i << " shows something else";
    ASSERT_EQ(direct.unpresented[i], 0) << "frame " << i;
  }
  // The run is not a still picture.
  EXPECT_NE(direct.frames[10], direct.frames[11]);
  EXPECT_NE(direct.frames[180], direct.frames[181]);
}

}  // namespace
