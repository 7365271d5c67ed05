// The motion readouts of the real main window, headless, with time driven by the test: the
// cycle times it shows are simulated seconds, whatever the real clock does meanwhile.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/Forms.h"
#include "platform/HeadlessBackend.h"
#include "platform/SysUtils.h"
#include "sim/Rates.h"
#include "sim/WheelState.h"
#include "ui/MainWindow.h"
#include "../WindowWheel.h"

namespace {

constexpr int64_t kMs = 1000;

struct Disturbance {
  const char* what;
  bool slowMode;
  int64_t pauseUs;  // a pause this long at 20 s of simulated time
  int64_t frameUs;  // how long every running frame's work takes
};

// Runs the window from its start with fill 10, leak 0.5, friction 2 (a swinging wheel) for
// 40 s of simulated time and returns every cycle time it showed, in order.
std::vector<std::string> CycleTexts(const Disturbance& d) {
  std::unique_ptr<TApplication> app;
  THeadlessBackend* backend = StartHeadlessWindow(app);
  TMainWindow* f = MainWindow();
  if (!f) return {"no window"};
  TheWheel().fillRateSet = RateFromKnobs(10, 0);
  TheWheel().leakRate = RateFromKnobs(0, 5);
  TheWheel().dynFriction = FrictionFromKnob(20);

  auto click = [&](TControl* c, int64_t due) {
    const int x = c->Left() + c->Width() / 2, y = c->Top() + c->Height() / 2;
    backend->PushMouseDown(x, y, mbLeft, due);
    backend->PushMouseUp(x, y, mbLeft, due);
  };
  int64_t t = backend->Now();
  if (d.slowMode) click(f->slowBtn, t), t += 5 * kMs;
  click(f->startBtn, t);

  std::vector<std::string> shown;
  uint32_t lastFrame = 0;
  bool paused = false, closing = false;
  backend->onWait = [&] {
    if (!MainWindow() || TheWheel().simTimeMs == lastFrame) return;
    lastFrame = TheWheel().simTimeMs;  // once per running frame
    backend->Advance(d.frameUs);
    const std::string c = f->cycleText->Caption();
    if (!c.empty() && (shown.empty() || shown.back() != c)) shown.push_back(c);
    if (d.pauseUs && !paused && TheWheel().simTimeMs >= 20000) {
      paused = true;
      click(f->pauseBtn, backend->Now());
      click(f->pauseBtn, backend->Now() + d.pauseUs);
    }
    if (!closing && TheWheel().simTimeMs >= 40000) {
      closing = true;
      backend->PushClose(backend->Now());
    }
  };
  app->Run();
  return shown;
}

TEST(MotionReadouts, CycleTimesAreSimulatedSecondsWhateverTheRealClockDoes) {
  const std::vector<std::string> undisturbed = CycleTexts({"undisturbed", false, 0, 0});
  ASSERT_GE(undisturbed.size(), 5u);
  const Disturbance cases[] = {
      {"slow mode", true, 0, 0},
      {"a 30 s pause", false, 30000 * kMs, 0},
      {"frames that take 25 ms", false, 0, 25 * kMs},
  };
  for (const Disturbance& d : cases) {
    SCOPED_TRACE(d.what);
    EXPECT_EQ(CycleTexts(d), undisturbed);
  }
}

}  // namespace
