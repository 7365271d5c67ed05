// A burst of input far beyond what a frame can take, on the real main window headless:
// the frames go on while it drains, a close behind it is honoured before the rest of it,
// and the frame loops do not nest deeper for it. Every key handler here costs 100 us of
// the test's clock, as a handler that draws costs real time.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <vector>

#include "platform/Forms.h"
#include "platform/HeadlessBackend.h"
#include "platform/SysUtils.h"
#include "run/RunControl.h"
#include "sim/WheelState.h"
#include "ui/MainWindow.h"
#include "../WindowWheel.h"

namespace {

constexpr int64_t kMs = 1000;
constexpr int64_t kHandlerUs = 100;
constexpr int kBurst = 40000;

// Key downs taken at each model event: how many had been dispatched by then.
struct TFrameLog : TRunObserver {
  const int* keys = nullptr;
  std::vector<int> keysAtFrame;
  void ModelEvent() override { keysAtFrame.push_back(*keys); }
};

class Flood : public ::testing::Test {
 protected:
  void SetUp() override {
    backend = StartHeadlessWindow(app);
    form = MainWindow();
    auto keyDown = form->OnKeyDown;
    form->OnKeyDown = [this, keyDown](TObject* s, TKeyCode k, TShiftState sh, bool r) {
      ++keys;
      backend->Advance(kHandlerUs);
      keyDown(s, k, sh, r);
    };
    frames.keys = &keys;
    form->session.run.AddObserver(&frames);
    backend->onWait = [this] { maxDepth = std::max(maxDepth, app->DispatchDepth()); };
  }
  void TearDown() override {
    if (MainWindow()) MainWindow()->session.run.RemoveObserver(&frames);
    app.reset();
  }
  void Key(TKeyCode k, int64_t due) {
    backend->PushKeyDown(k, 0, false, due);
    backend->PushKeyUp(k, 0, due);
  }
  static TPoint Centre(TControl* c) { return {c->Left() + c->Width() / 2, c->Top() + c->Height() / 2}; }

  // count clicks and key presses of every kind the window takes, all due at once.
  void QueueBurst(std::mt19937& rng, int count, int64_t due) {
    TControl* const buttons[] = {form->startBtn, form->pauseBtn, form->stopBtn, form->leftBtn,
                                 form->rightBtn, form->slowBtn,  form->clearClockBtn};
    const TKeyCode keysToPress[] = {vkSpace, vkS, vkLeft, vkRight, vk1, vk4, vkAdd, vkSubtract,
                                    vkOemOpenBracket, vkOemCloseBracket};
    for (int i = 0; i < count; ++i) {
      if (rng() % 2) {
        const TPoint p = Centre(buttons[rng() % std::size(buttons)]);
        backend->PushMouseMove(p.X, p.Y, due);
        backend->PushMouseDown(p.X, p.Y, mbLeft, due);
        backend->PushMouseUp(p.X, p.Y, mbLeft, due);
      } else {
        Key(keysToPress[rng() % std::size(keysToPress)], due);
      }
    }
  }

  THeadlessBackend* backend = nullptr;
  std::unique_ptr<TApplication> app;
  TMainWindow* form = nullptr;
  TFrameLog frames;
  int keys = 0;
  int maxDepth = 0;
};

}  // namespace

TEST_F(Flood, a_close_in_the_middle_of_a_burst_goes_before_all_of_it) {
  std::mt19937 rng(29);
  const int64_t t0 = backend->Now();
  Key(vkSpace, t0);  // running
  QueueBurst(rng, kBurst / 2, t0 + 100 * kMs);
  backend->PushClose(t0 + 100 * kMs);
  QueueBurst(rng, kBurst / 2, t0 + 100 * kMs);
  app->Run();
  EXPECT_EQ(MainWindow(), nullptr) << "the close ended the program";
  EXPECT_EQ(keys, 1) << "only the start was taken; the burst queued before the close was not";
  EXPECT_EQ(maxDepth, 0) << "a wait inside a dispatch";
  EXPECT_EQ(app->DeepestDispatch(), 1);
  EXPECT_EQ(app->NestedCalls(), 0);
  form = nullptr;
}

TEST_F(Flood, a_burst_while_running_drains_over_many_frames_every_key_in_its_order) {
  const int64_t t0 = backend->Now();
  Key(vkSpace, t0);  // running
  // Fill up a tenth and down again, 40,000 times in one burst: the knob ends where it began.
  for (int i = 0; i < kBurst; ++i) Key(i % 2 ? vkSubtract : vkAdd, t0 + 100 * kMs);
  Key(vkSpace, t0 + 100 * kMs);  // the pause after it
  backend->PushClose(t0 + 100 * kMs + 60000 * kMs);
  app->Run();
  EXPECT_EQ(keys, kBurst + 2) << "every key was taken";
  EXPECT_EQ(TheWheel().fillRateSet, 0.0f);
  EXPECT_EQ(TheWheel().runState, rsPaused) << "the pause after the burst came after all of it";
  // Frames ran while the burst drained, and none of them waited for more than a batch of
  // handlers past its 10 ms.
  int framesDuring = 0, mostInAFrame = 0;
  for (size_t i = 1; i < frames.keysAtFrame.size(); ++i) {
    const int before = frames.keysAtFrame[i - 1], after = frames.keysAtFrame[i];
    if (before > 1 && before < kBurst + 1) ++framesDuring;
    mostInAFrame = std::max(mostInAFrame, after - before);
  }
  EXPECT_GE(framesDuring, kBurst * kHandlerUs / (10 * kMs) / 2);
  EXPECT_LE(mostInAFrame, 10 * kMs / kHandlerUs + 64 + 2);
  EXPECT_EQ(maxDepth, 0) << "a wait inside a dispatch";
  EXPECT_EQ(app->DeepestDispatch(), 1);
  EXPECT_EQ(app->NestedCalls(), 0);
  form = nullptr;
}
