// The real main window on the headless backend: start-up, every handler the window wires,
// and shut-down while a loop is running, draining or turning. Presses go through the
// event dispatch at the controls' places, with time driven by the test.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "instruments/PhasePlot.h"
#include "platform/Forms.h"
#include "platform/HeadlessBackend.h"
#include "platform/SysUtils.h"
#include "run/RunControl.h"
#include "sim/Motion.h"
#include "sim/Physics.h"
#include "sim/WheelState.h"
#include "ui/HelpRoot.h"
#include "ui/MainWindow.h"
#include "view/Scene.h"
#include "../WindowWheel.h"

namespace {

constexpr int64_t kMs = 1000;

class Wiring : public ::testing::Test {
 protected:
  void SetUp() override {
    backend = StartHeadlessWindow(app);
    form = MainWindow();
  }
  void TearDown() override { app.reset(); }
  // The application's loop, as Run makes it, until every queued event has been taken and
  // nothing is under way.
  void Pump() {
    app->ProcessMessages();
    while (!app->Terminated && (backend->Pending() || form->session.Busy())) app->RunOnce();
  }

  static TPoint Centre(TControl* c) { return {c->Left() + c->Width() / 2, c->Top() + c->Height() / 2}; }
  void Press(TControl* c, int64_t due, TMouseButton b = mbLeft) {
    backend->PushMouseDown(Centre(c).X, Centre(c).Y, b, due);
  }
  void Release(TControl* c, int64_t due, TMouseButton b = mbLeft) {
    backend->PushMouseUp(Centre(c).X, Centre(c).Y, b, due);
  }
  void Click(TControl* c, int64_t due) {
    Press(c, due);
    Release(c, due);
  }
  // Drags a vertical knob up by dy pixels from its centre.
  void DragUp(TControl* c, int dy, int64_t due) {
    const TPoint p = Centre(c);
    backend->PushMouseDown(p.X, p.Y, mbLeft, due);
    for (int y = 1; y <= dy; ++y) backend->PushMouseMove(p.X, p.Y - y, due);
    backend->PushMouseUp(p.X, p.Y - dy, mbLeft, due);
  }

  THeadlessBackend* backend = nullptr;
  std::unique_ptr<TApplication> app;
  TMainWindow* form = nullptr;
};

TEST_F(Wiring, StartUpResetsTheWheelAndFillsTheReadouts) {
  EXPECT_EQ(TheWheel().runState, rsStopped);
  EXPECT_EQ(TheWheel().wheelAngle, DEG_TO_RAD);
  EXPECT_EQ(form->statusText->Caption(), "stopped");
  EXPECT_EQ(form->angleText->Caption(), "1");
  EXPECT_EQ(form->fillText->Caption(), "0.0");
  EXPECT_EQ(form->leakText->Caption(), "0.0");
  EXPECT_EQ(form->simTimeText->Caption(), "00:00:00:0");
  EXPECT_EQ(form->frictionText->Caption(), "1.0");
  EXPECT_EQ(form->cycleText->Caption(), "");
  EXPECT_EQ(form->ActiveControl, nullptr);
  EXPECT_NE(form->machine.Buffer(), nullptr);
  EXPECT_NE(form->instruments.phase.Bitmap(), nullptr);
  // Run control and the model reach this window, and pace the frames with its timer.
  ASSERT_NE(form->runLink, nullptr);
  EXPECT_EQ(&form->session.run.Window(), form->runLink.get());
  EXPECT_EQ(form->session.run.Window().Timer(), form->timer.get());
  EXPECT_TRUE(app->OnIdle) << "the application's loop paces the window's session";
  EXPECT_FALSE(backend->windowShown);  // shown by Run, after the creation handler
}

TEST_F(Wiring, RateKnobsCombineWholeUnitsAndTenths) {
  struct Step {
    TRotaryKnob* TMainWindow::*knob;
    uint8_t position;
    float fill, leak;
    uint8_t fillTenths, leakTenths;  // positions of the tenths knobs afterwards
    const char *fillText, *leakText;
  } steps[] = {
      {&TMainWindow::fillWholeKnob, 2, 2.0f, 0.0f, 0, 0, "2.0", "0.0"},
      {&TMainWindow::fillTenthsKnob, 5, 2.5f, 0.0f, 5, 0, "2.5", "0.0"},
      {&TMainWindow::fillWholeKnob, 3, 3.0f, 0.0f, 0, 0, "3.0", "0.0"},  // the tenths start again
      {&TMainWindow::fillWholeKnob, 2, 2.0f, 0.0f, 0, 0, "2.0", "0.0"},
      {&TMainWindow::fillTenthsKnob, 9, 2.9f, 0.0f, 9, 0, "2.9", "0.0"},
      {&TMainWindow::leakTenthsKnob, 3, 2.9f, 0.3f, 9, 3, "2.9", "0.3"},
      {&TMainWindow::leakWholeKnob, 10, 2.9f, 10.0f, 9, 0, "2.9", "10.0"},
      {&TMainWindow::leakTenthsKnob, 9, 2.9f, 10.9f, 9, 9, "2.9", "10.9"},
      {&TMainWindow::fillWholeKnob, 20, 20.0f, 10.9f, 0, 9, "20.0", "10.9"},
  };
  for (const Step& s : steps) {
    TRotaryKnob* knob = form->*s.knob;
    SCOPED_TRACE(knob->Name + " to " + std::to_string(s.position));
    knob->SetPosition(s.position);
    // The position argument is not used: the handler reads the knobs.
    knob->onChange(knob, 0);
    EXPECT_EQ(TheWheel().fillRateSet, s.fill);
    EXPECT_EQ(TheWheel().leakRate, s.leak);
    EXPECT_EQ(form->fillTenthsKnob->position(), s.fillTenths);
    EXPECT_EQ(form->leakTenthsKnob->position(), s.leakTenths);
    EXPECT_EQ(form->fillText->Caption(), s.fillText);
    EXPECT_EQ(form->leakText->Caption(), s.leakText);
  }
}

TEST_F(Wiring, DraggingAFillKnobReachesTheRate) {
  DragUp(form->fillWholeKnob, 35, backend->Now());  // 10 pixels a step
  Pump();
  EXPECT_EQ(form->fillWholeKnob->position(), 3);
  EXPECT_EQ(TheWheel().fillRateSet, 3.0f);
  EXPECT_EQ(form->fillText->Caption(), "3.0");
}

TEST_F(Wiring, AValveClickWhileStoppedShowsTheLeverAtOnce) {
  // The middle lever's hotspot centre, in machineView's coordinates.
  const int x = form->machineView->Left() + 309, y = form->machineView->Top() + 34;
  Pump();
  auto levers = [this] {
    std::vector<uint32_t> px;
    for (int sy = 15; sy < 55; ++sy)
      for (int sx = 238; sx < 380; ++sx) px.push_back(form->machine.Buffer()->ScanLine(sy)[sx]);
    return px;
  };
  const std::vector<uint32_t> open = levers();
  backend->PushMouseMove(x, y, backend->Now());
  backend->PushMouseDown(x, y, mbLeft, backend->Now());
  backend->PushMouseUp(x, y, mbLeft, backend->Now());
  Pump();
  EXPECT_EQ(TheWheel().valveMask, 0);
  EXPECT_NE(levers(), open) << "the closed lever is composed without a frame loop";
}

// Every press on a lever's hotspot toggles its valve through the window's input, and a
// press beside the levers changes nothing.
TEST_F(Wiring, EveryPressOverAValveHotspotTogglesItsValve) {
  struct Case {
    int x, y;  // machineView's coordinates
    uint8_t before;
    int presses;
    uint8_t after;
  };
  const Case cases[] = {
      {300, 30, 2, 1, 0},  // closes the middle valve
      {300, 30, 2, 2, 2},  // a double click leaves it as it was
      {250, 45, 2, 1, 3},  {350, 20, 7, 1, 3}, {350, 20, 0, 3, 4}, {250, 30, 5, 2, 5},
      {100, 300, 2, 1, 2},  // not on a lever
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y << " mask " << int(c.before));
    ASSERT_TRUE(form->session.run.ApplyInput({inValves, c.before}));
    const int x = form->machineView->Left() + c.x, y = form->machineView->Top() + c.y;
    backend->PushMouseMove(x, y, backend->Now());
    for (int i = 0; i < c.presses; ++i) {
      backend->PushMouseDown(x, y, mbLeft, backend->Now());
      backend->PushMouseUp(x, y, mbLeft, backend->Now());
    }
    Pump();
    EXPECT_EQ(TheWheel().valveMask, c.after);
  }
}

TEST_F(Wiring, FrictionLabelFollowsItsKnob) {
  struct Case {
    uint8_t position;
    float friction;
    const char* text;
  } cases[] = {{0, 0.0f, "0.0"}, {40, 4.0f, "4.0"}, {10, 1.0f, "1.0"}, {13, 1.3f, "1.3"}, {1, 0.1f, "0.1"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.position));
    form->frictionKnob->SetPosition(c.position);
    form->FrictionKnobChange(form->frictionKnob, 0);
    EXPECT_EQ(TheWheel().dynFriction, c.friction);
    EXPECT_EQ(form->frictionText->Caption(), c.text);
  }
}

TEST_F(Wiring, ClockClearSlowToggleAndHelp) {
  TheWheel().simTimeMs = 3723400;
  form->cycleText->SetCaption("2.5");
  Click(form->clearClockBtn, backend->Now());
  Click(form->slowBtn, backend->Now());
  Click(form->helpBtn, backend->Now());
  Pump();
  EXPECT_EQ(TheWheel().simTimeMs, 0u);
  EXPECT_EQ(form->simTimeText->Caption(), "00:00:00:0");
  EXPECT_TRUE(form->slowBtn->Down());
  EXPECT_EQ(form->cycleText->Caption(), "");
  EXPECT_EQ(form->ActiveControl, nullptr);
  ASSERT_EQ(backend->openedUrls.size(), 1u);
  // The configured root as an address: a source path with a space is percent-encoded.
  EXPECT_EQ(backend->openedUrls[0], ConfiguredRoot(KELVORRA_HELP_ROOT) + "/math/waterwheel.html");
  // A second click puts the toggle up again and empties the text again.
  form->cycleText->SetCaption("1.2");
  Click(form->slowBtn, backend->Now());
  Pump();
  EXPECT_FALSE(form->slowBtn->Down());
  EXPECT_EQ(form->cycleText->Caption(), "");
}

TEST_F(Wiring, RunButtonsStartPauseResumeAndStop) {
  const int64_t t0 = backend->Now();
  Press(form->startBtn, t0, mbRight);  // any button
  Release(form->startBtn, t0 + 5 * kMs, mbRight);
  Click(form->pauseBtn, t0 + 55 * kMs);
  Pump();
  EXPECT_EQ(TheWheel().runState, rsPaused);
  EXPECT_EQ(form->statusText->Caption(), "paused");
  EXPECT_EQ(TheWheel().simTimeMs, 60u);
  EXPECT_EQ(form->simTimeText->Caption(), "00:00:00:0");
  EXPECT_EQ(form->angleText->Caption(), "");

  // Stop is ignored while paused; resume, then stop.
  const int64_t t1 = backend->Now();
  Click(form->stopBtn, t1);
  Click(form->pauseBtn, t1);
  Click(form->stopBtn, t1 + 115 * kMs);
  Pump();
  EXPECT_EQ(TheWheel().runState, rsStopped);
  EXPECT_EQ(form->statusText->Caption(), "stopped");
  EXPECT_EQ(TheWheel().simTimeMs, 180u);
  EXPECT_EQ(form->simTimeText->Caption(), "00:00:00:1");
  EXPECT_EQ(form->angleText->Caption(), IntToStr(AngleReadout(TheWheel().wheelAngle)));
}

TEST_F(Wiring, TurnButtonsTurnTheStoppedWheel) {
  const int64_t t0 = backend->Now();
  Press(form->rightBtn, t0);
  Release(form->rightBtn, t0 + 700 * kMs);  // steps at 0, 330 and 650 ms
  Pump();
  EXPECT_EQ(form->angleText->Caption(), "4");
  Press(form->leftBtn, backend->Now());
  Release(form->leftBtn, backend->Now() + 10 * kMs);
  Pump();
  EXPECT_EQ(form->angleText->Caption(), "3");
}

// Closing ends the program whatever runs: Run() returns at once, the window is destroyed
// and its bitmaps freed.
TEST_F(Wiring, CloseWhileRunningDrainingOrTurningEndsTheProgram) {
  enum What { kRunning, kDraining, kTurning };
  for (What what : {kRunning, kDraining, kTurning}) {
    SCOPED_TRACE(int(what));
    if (!form) SetUp();
    for (TBucket& b : TheWheel().buckets) b.water = 1.5f;
    const int64_t t0 = backend->Now();
    if (what == kTurning) {
      Press(form->leftBtn, t0);
    } else {
      Click(form->startBtn, t0);
      if (what == kDraining) Click(form->stopBtn, t0 + 31 * kMs);
    }
    backend->PushClose(t0 + 55 * kMs);
    app->Run();
    EXPECT_EQ(MainWindow(), nullptr);
    EXPECT_FALSE(backend->windowShown);
    EXPECT_FALSE(app->OnIdle) << "nothing paces the destroyed window";
    const int64_t took = backend->Now() - t0;
    if (what == kRunning) {
      EXPECT_EQ(TheWheel().runState, rsRunning);
      EXPECT_EQ(TheWheel().simTimeMs, 60u);
      EXPECT_LT(took, 70 * kMs);
    } else if (what == kDraining) {
      EXPECT_EQ(TheWheel().runState, rsStopping);  // the drain ends with the window
      EXPECT_GT(TheWheel().buckets[0].water, 0.0f);
      EXPECT_LT(took, 70 * kMs);
    } else {
      EXPECT_EQ(TheWheel().wheelAngle, float((long double)DEG_TO_RAD - DEG_TO_RAD));
      EXPECT_LT(took, 70 * kMs);  // no wait for the turn's next step
    }
    form = nullptr;
    app.reset();
  }
}

}  // namespace
