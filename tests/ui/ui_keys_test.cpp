// The keys, the presets, the reset, the mouse wheel on the knobs and the tooltips, on the
// real main window with the headless backend. Keys arrive through the event dispatch,
// between the frames of the application's loop as they are in the program.
#include <gtest/gtest.h>

#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "platform/Forms.h"
#include "platform/HeadlessBackend.h"
#include "platform/SysUtils.h"
#include "lab/LabWindow.h"
#include "run/RunControl.h"
#include "sim/Presets.h"
#include "sim/Rates.h"
#include "sim/Recording.h"
#include "sim/WheelState.h"
#include "ui/MainWindow.h"
#include "view/Valves.h"
#include "../WindowWheel.h"

namespace {

constexpr int64_t kMs = 1000;

class Keys : public ::testing::Test {
 protected:
  void SetUp() override {
    backend = StartHeadlessWindow(app);
    form = MainWindow();
    form->Show();
    backend->onWait = [this] { maxDepth = std::max(maxDepth, app->DispatchDepth()); };
  }
  void TearDown() override { app.reset(); }
  // Runs the application's loop until every queued event, due or not, has been taken and
// nothing is under way.
  void Settle() {
    app->ProcessMessages();
    while (!app->Terminated && (backend->Pending() || MainWindow()->session.Busy())) app->RunOnce();
  }

  void Key(TKeyCode k, int64_t due, bool repeat = false) {
    backend->PushKeyDown(k, 0, repeat, due);
    backend->PushKeyUp(k, 0, due);
  }
  static TPoint Centre(TControl* c) { return {c->Left() + c->Width() / 2, c->Top() + c->Height() / 2}; }
  int KnobTenths(TRotaryKnob* whole, TRotaryKnob* tenths) { return whole->position() * 10 + tenths->position(); }

  // Brings the window into a run state at t0 + 100 ms, with water on the wheel.
  enum TSetup { kStopped, kRunning, kPaused, kDraining, kTurning };
  int64_t Into(TSetup s) {
    const int64_t t0 = backend->Now();
    form->SetSettings(150, 5, 10, 2);
    for (TBucket& b : TheWheel().buckets) b.water = 2.0f;
    TheWheel().wheelSpeed = 1.0f;
    if (s == kRunning || s == kPaused || s == kDraining) Key(vkSpace, t0);
    if (s == kPaused) Key(vkSpace, t0 + 50 * kMs);
    if (s == kDraining) Key(vkS, t0 + 50 * kMs);
    if (s == kTurning) backend->PushKeyDown(vkLeft, 0, false, t0);
    return t0 + 100 * kMs;
  }

  THeadlessBackend* backend = nullptr;
  std::unique_ptr<TApplication> app;
  TMainWindow* form = nullptr;
  int maxDepth = 0;
};

const char* const kSetupName[] = {"stopped", "running", "paused", "draining", "turning"};

// A preset from every run state: its settings on the knobs and in the readouts, the wheel
// from the opening state, the run going. Ended by a pause 200 ms later.
TEST_F(Keys, APresetFromEveryRunStateStartsFromTheOpeningState) {
  for (TSetup s : {kStopped, kRunning, kPaused, kDraining, kTurning}) {
    SCOPED_TRACE(kSetupName[s]);
    if (!form) SetUp();
    const int64_t t = Into(s);
    Key(vk3, t);  // regular pendulum: 18.0, 7.0, friction 1.0
    Key(vk3, t + 5 * kMs, true);  // the key's repeat: one press
    uint32_t clockAtPause = 0;
    bool reservoirFull = false;
    backend->Push({.kind = TBackendEvent::KeyDown, .key = vkSpace}, t + 200 * kMs);
    backend->onWait = [&] {
      maxDepth = std::max(maxDepth, app->DispatchDepth());
      if (backend->Now() >= t + 20 * kMs && backend->Now() < t + 40 * kMs)
        reservoirFull = TheWheel().reservoirLevel == 200.0f;  // no water on the wheel yet
    };
    if (s == kTurning) backend->PushKeyUp(vkLeft, 0, t + 300 * kMs);
    Settle();
    clockAtPause = TheWheel().simTimeMs;
    EXPECT_EQ(KnobTenths(form->fillWholeKnob, form->fillTenthsKnob), 180);
    EXPECT_EQ(KnobTenths(form->leakWholeKnob, form->leakTenthsKnob), 70);
    EXPECT_EQ(form->frictionKnob->position(), 10);
    EXPECT_EQ(form->fillText->Caption(), "18.0");
    EXPECT_EQ(form->leakText->Caption(), "7.0");
    EXPECT_EQ(form->frictionText->Caption(), "1.0");
    EXPECT_EQ(TheWheel().runState, rsPaused);
    EXPECT_EQ(form->statusText->Caption(), "paused");
    EXPECT_TRUE(reservoirFull);
    // Started within a frame of the key (a drain first finishes its frame).
    EXPECT_GE(clockAtPause, 180u);
    EXPECT_LE(clockAtPause, 210u);
    EXPECT_EQ(maxDepth, 0) << "a wait inside a dispatch" << "a preset reuses the loop that runs";
    form = nullptr;
    app.reset();
    maxDepth = 0;
  }
}

// R from every run state: the opening state at once, the knobs kept, no drain.
TEST_F(Keys, ResetFromEveryRunStateGoesBackToTheOpeningState) {
  for (TSetup s : {kStopped, kRunning, kPaused, kDraining, kTurning}) {
    SCOPED_TRACE(kSetupName[s]);
    if (!form) SetUp();
    const int64_t t = Into(s);
    Key(vkR, t);
    if (s == kTurning) backend->PushKeyUp(vkLeft, 0, t + 1 * kMs);
    Settle();
    EXPECT_LT(backend->Now() - t, 400 * kMs);
    EXPECT_EQ(TheWheel().runState, rsStopped);
    EXPECT_EQ(form->statusText->Caption(), s == kStopped || s == kTurning ? "stopped" : "stopped");
    EXPECT_EQ(TheWheel().simTimeMs, 0u);
    EXPECT_EQ(TheWheel().reservoirLevel, 200.0f);
    EXPECT_EQ(TheWheel().wheelSpeed, 0.0f);
    for (const TBucket& b : TheWheel().buckets) EXPECT_EQ(b.water, 0.0f);
    if (s != kTurning) {
      EXPECT_EQ(TheWheel().wheelAngle, DEG_TO_RAD);
      EXPECT_EQ(form->angleText->Caption(), "1");
    }
    EXPECT_EQ(form->fillText->Caption(), "15.0");
    EXPECT_EQ(form->leakText->Caption(), "0.5");
    EXPECT_EQ(TheWheel().fillRateSet, 15.0f);
    form = nullptr;
    app.reset();
  }
}

TEST_F(Keys, SpaceStartsPausesAndResumesAndSStops) {
  const int64_t t0 = backend->Now();
  Key(vkSpace, t0);
  Key(vkSpace, t0 + 1 * kMs, true);  // repeats neither pause nor start again
  Key(vkSpace, t0 + 55 * kMs);
  Settle();
  EXPECT_EQ(TheWheel().runState, rsPaused);
  EXPECT_EQ(TheWheel().simTimeMs, 60u);
  const int64_t t1 = backend->Now();
  Key(vkSpace, t1);
  Key(vkS, t1 + 35 * kMs);
  Settle();
  EXPECT_EQ(TheWheel().runState, rsStopped);
  EXPECT_EQ(form->statusText->Caption(), "stopped");
  EXPECT_EQ(TheWheel().simTimeMs, 100u);
  EXPECT_EQ(maxDepth, 0) << "a wait inside a dispatch";
}

TEST_F(Keys, ArrowsTurnTheStoppedWheelAsTheButtonsDo) {
  const int64_t t0 = backend->Now();
  Key(vkLeft, t0);  // a tap: one degree
  Settle();
  EXPECT_EQ(form->angleText->Caption(), "0");
  // Held 700 ms with the key's repeats: steps at 0, 330 and 650 ms, one loop.
  const int64_t t1 = backend->Now();
  backend->PushKeyDown(vkRight, 0, false, t1);
  for (int64_t r = 1; r <= 20; ++r) backend->PushKeyDown(vkRight, 0, true, t1 + r * 30 * kMs);
  backend->PushKeyUp(vkRight, 0, t1 + 700 * kMs);
  maxDepth = 0;
  Settle();
  EXPECT_EQ(form->angleText->Caption(), "3");
  EXPECT_EQ(maxDepth, 0) << "a wait inside a dispatch";
}

TEST_F(Keys, PlusAndMinusStepTheFillByATenth) {
  struct Step {
    TKeyCode key;
    bool repeat;
    int tenths;
    const char* shown;
  };
  form->SetSettings(199, 0, 10, 2);
  const Step steps[] = {
      {vkOemPlus, false, 200, "20.0"}, {vkAdd, true, 201, "20.1"},  // the keypad's too, and repeats
      {vkOemMinus, false, 200, "20.0"}, {vkSubtract, false, 199, "19.9"},
  };
  for (const Step& s : steps) {
    Key(s.key, backend->Now(), s.repeat);
    Settle();
    EXPECT_EQ(KnobTenths(form->fillWholeKnob, form->fillTenthsKnob), s.tenths);
    EXPECT_EQ(form->fillText->Caption(), s.shown);
  }
  form->SetSettings(209, 0, 10, 2);
  Key(vkOemPlus, backend->Now());
  form->SetSettings(0, 0, 10, 2);
  Key(vkOemMinus, backend->Now());
  Settle();
  EXPECT_EQ(form->fillText->Caption(), "0.0");  // held at the ends
}

TEST_F(Keys, CtrlAndAltWithPlusAndMinusStepTheLeakAndTheFriction) {
  struct Step {
    TKeyCode key;
    TShiftState shift;
    int fill, leak, friction;
    const char* leakShown;
    const char* frictionShown;
  };
  form->SetSettings(150, 100, 39, 2);
  const Step steps[] = {
      {vkOemPlus, ssCtrl, 150, 101, 39, "10.1", "3.9"},
      {vkAdd, ssCtrl, 150, 102, 39, "10.2", "3.9"},
      {vkOemMinus, ssCtrl, 150, 101, 39, "10.1", "3.9"},
      {vkOemPlus, ssAlt, 150, 101, 40, "10.1", "4.0"},
      {vkOemPlus, ssAlt, 150, 101, 40, "10.1", "4.0"},  // held at the friction's end
      {vkSubtract, ssAlt, 150, 101, 39, "10.1", "3.9"},
      {vkOemPlus, ssShift, 151, 101, 39, "10.1", "3.9"},  // Shift is how "+" is typed: the fill
  };
  for (const Step& s : steps) {
    backend->PushKeyDown(s.key, s.shift, false, backend->Now());
    backend->PushKeyUp(s.key, s.shift, backend->Now());
    Settle();
    EXPECT_EQ(KnobTenths(form->fillWholeKnob, form->fillTenthsKnob), s.fill);
    EXPECT_EQ(KnobTenths(form->leakWholeKnob, form->leakTenthsKnob), s.leak);
    EXPECT_EQ(form->frictionKnob->position(), s.friction);
    EXPECT_EQ(form->leakText->Caption(), s.leakShown);
    EXPECT_EQ(form->frictionText->Caption(), s.frictionShown);
  }
  EXPECT_EQ(TheWheel().leakRate, RateFromKnobs(10, 1));
  EXPECT_EQ(TheWheel().dynFriction, FrictionFromKnob(39));
}

TEST_F(Keys, SevenEightAndNineToggleTheLeftMiddleAndRightValves) {
  form->SetSettings(150, 5, 10, 2);
  const struct {
    TKeyCode key;
    uint8_t mask;
  } steps[] = {{vk7, 3}, {vk9, 7}, {vk8, 5}, {vk7, 4}, {vk9, 0}, {vk8, 2}};
  for (const auto& s : steps) {
    Key(s.key, backend->Now());
    Settle();
    EXPECT_EQ(TheWheel().valveMask, s.mask) << "after key " << char(s.key);
  }
}

TEST_F(Keys, F1OpensTheHelpPage) {
  Key(vkF1, backend->Now());
  Settle();
  ASSERT_EQ(backend->openedUrls.size(), 1u);
  EXPECT_NE(backend->openedUrls[0].find("waterwheel.html"), std::string::npos);
  EXPECT_EQ(form->statusWhole, "stopped") << "a browser that starts needs no word";
  // No browser: the status says so and where the page is.
  backend->openUrlResult = false;
  testing::internal::CaptureStderr();
  Key(vkF1, backend->Now());
  Settle();
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_EQ(form->statusWhole, "no browser could be started; the help page is " + backend->openedUrls[1]);
  EXPECT_NE(said.find(backend->openedUrls[1]), std::string::npos) << said;
}

TEST_F(Keys, F11SwitchesFullScreenAndEscapeLeavesIt) {
  const struct {
    TKeyCode key;
    bool fullScreen;
  } steps[] = {{vkEscape, false}, {vkF11, true}, {vkF11, false}, {vkF11, true}, {vkEscape, false}, {vkEscape, false}};
  for (const auto& s : steps) {
    Key(s.key, backend->Now());
    Settle();
    EXPECT_EQ(form->FullScreen(), s.fullScreen) << "after key " << int(s.key);
    EXPECT_EQ(backend->Window(0).fullScreen, s.fullScreen);
  }
  EXPECT_EQ(backend->Window(0).border, SwapRedBlue(form->Color));
}

TEST_F(Keys, BracketsStepTheRunSpeedAndShowIt) {
  struct Step {
    TKeyCode key;
    bool slow;
    int multiple;
    const char* caption;
  };
  const Step steps[] = {
      {vkOemCloseBracket, false, 2, "\u00D72"}, {vkOemCloseBracket, false, 4, "\u00D74"},
      {vkOemCloseBracket, false, 8, "\u00D78"}, {vkOemCloseBracket, false, 8, "\u00D78"},  // the top
      {vkOemOpenBracket, false, 4, "\u00D74"},  {vkOemOpenBracket, false, 2, "\u00D72"},
      {vkOemOpenBracket, false, 1, "slow"},     {vkOemOpenBracket, true, 1, "slow"},
      {vkOemOpenBracket, true, 1, "slow"},      {vkOemCloseBracket, false, 1, "slow"},
  };
  for (const Step& s : steps) {
    Key(s.key, backend->Now());
    Settle();
    EXPECT_EQ(form->slowBtn->Down(), s.slow);
    EXPECT_EQ(form->FrameMultiple(), s.multiple);
    EXPECT_EQ(form->slowBtn->Caption, s.caption);
  }
  // At x8 every screen frame is eight model frames: 80 ms of simulated time.
  for (int i = 0; i < 3; ++i) Key(vkOemCloseBracket, backend->Now());
  const int64_t t0 = backend->Now() + 1;
  Key(vkSpace, t0);
  Key(vkSpace, t0 + 25 * kMs);
  Settle();
  EXPECT_EQ(TheWheel().simTimeMs, 240u);
  // The slow button goes back to plain slow.
  backend->PushMouseDown(Centre(form->slowBtn).X, Centre(form->slowBtn).Y);
  backend->PushMouseUp(Centre(form->slowBtn).X, Centre(form->slowBtn).Y);
  Settle();
  EXPECT_TRUE(form->slowBtn->Down());
  EXPECT_EQ(form->FrameMultiple(), 1);
  EXPECT_EQ(form->slowBtn->Caption, "slow");
}

TEST_F(Keys, AWheelNotchStepsAKnobAsATenPixelDrag) {
  struct Step {
    TRotaryKnob* TMainWindow::*knob;
    int notches;
    const char* fill;
    const char* leak;
  };
  const Step steps[] = {
      {&TMainWindow::fillWholeKnob, 1, "1.0", "0.0"},  {&TMainWindow::fillWholeKnob, 3, "4.0", "0.0"},
      {&TMainWindow::fillTenthsKnob, 2, "4.2", "0.0"}, {&TMainWindow::fillWholeKnob, -1, "3.0", "0.0"},
      {&TMainWindow::leakTenthsKnob, 1, "3.0", "0.1"}, {&TMainWindow::leakTenthsKnob, -5, "3.0", "0.0"},
      {&TMainWindow::fillWholeKnob, 40, "20.0", "0.0"},  // held at its maximum
  };
  for (const Step& s : steps) {
    TRotaryKnob* k = form->*(s.knob);
    backend->PushMouseWheel(Centre(k).X, Centre(k).Y, s.notches);
    Settle();
    EXPECT_EQ(form->fillText->Caption(), s.fill) << k->Name << " " << s.notches;
    EXPECT_EQ(form->leakText->Caption(), s.leak) << k->Name << " " << s.notches;
  }
  EXPECT_EQ(TheWheel().fillRateSet, 20.0f);
}

TEST_F(Keys, AStatusTooLongForItsBoxIsShortenedInTheMiddleAndSaidWhole) {
  std::string longText = "state saved to /home/a-teacher/";
  while (longText.size() < 190) longText += "folder-" + std::to_string(longText.size()) + "/";
  longText += "kelvorra-state-20270101-120000.state";
  testing::internal::CaptureStderr();
  form->Status(longText);
  const std::string said = testing::internal::GetCapturedStderr();
  const std::string shown = form->statusText->Caption();
  EXPECT_LE(form->statusText->Canvas().TextWidth(shown), form->statusText->Width());
  const size_t cut = shown.find("\u2026");
  ASSERT_NE(cut, std::string::npos) << shown;
  EXPECT_EQ(longText.rfind(shown.substr(0, cut), 0), 0u) << "its start is the text's start: " << shown;
  const std::string end = shown.substr(cut + 3);
  EXPECT_GT(end.size(), 5u);
  EXPECT_EQ(longText.compare(longText.size() - end.size(), end.size(), end), 0) << "its end the text's end: " << shown;
  EXPECT_EQ(form->statusText->Hint, longText) << "the tooltip holds it whole";
  EXPECT_EQ(said, "kelvorra: " + longText + "\n") << "and so does stderr";
  // A text that fits is shown whole, with the box's own tooltip and nothing on stderr.
  testing::internal::CaptureStderr();
  form->Status("paused");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(form->statusText->Caption(), "paused");
  EXPECT_EQ(form->statusText->Hint, form->statusHint);
  EXPECT_NE(form->statusHint.find("run state"), std::string::npos);
}

TEST_F(Keys, TheValveFrameGoesWhenThePointerLeavesTheHandle) {
  const TValveRect& v = valveHotspots[2];
  const TPoint onHandle{form->machineView->Left() + (v.Left + v.Right) / 2,
                        form->machineView->Top() + (v.Top + v.Bottom) / 2};
  const TColor unlit = form->machineView->Canvas().GetPixel(v.Left, (v.Top + v.Bottom) / 2);
  struct Way {
    const char* why;
    std::function<void()> leave;
  };
  const Way ways[] = {
      {"out of the window", [&] { backend->Push(TBackendEvent{.kind = TBackendEvent::MouseLeave}); }},
      {"straight onto the phase plot", [&] { backend->PushMouseMove(Centre(form->phasePlotView).X, Centre(form->phasePlotView).Y); }},
  };
  for (const Way& w : ways) {
    SCOPED_TRACE(w.why);
    backend->PushMouseMove(onHandle.X, onHandle.Y);
    Settle();
    ASSERT_EQ(form->machine.Valves().Hovered(), 2);
    EXPECT_NE(form->machineView->Canvas().GetPixel(v.Left, (v.Top + v.Bottom) / 2), unlit) << "the frame is drawn";
    w.leave();
    Settle();
    EXPECT_EQ(form->machine.Valves().Hovered(), 0);
    EXPECT_EQ(form->machineView->Canvas().GetPixel(v.Left, (v.Top + v.Bottom) / 2), unlit) << "the frame is gone";
  }
}

TEST_F(Keys, TooltipsExplainWhatThePointerRestsOn) {
  struct Case {
    TControl* control;
    TPoint at;
    const char* says;
  };
  const TValveRect& v = valveHotspots[2];
  const Case cases[] = {
      {form->startBtn, Centre(form->startBtn), "(space)"},
      {form->fillWholeKnob, Centre(form->fillWholeKnob), "litres per second"},
      {form->simTimeText, Centre(form->simTimeText), "seconds"},
      {form->phasePlotView, Centre(form->phasePlotView), "phase plot"},
      {form->machineView,
       {form->machineView->Left() + (v.Left + v.Right) / 2, form->machineView->Top() + (v.Top + v.Bottom) / 2},
       "valve"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.control->Name);
    const int64_t t = backend->Now();
    backend->PushMouseMove(c.at.X, c.at.Y, t);
    backend->PushExpose(t + int64_t(kHintDelayMs + 50) * kMs);
    Settle();
    ASSERT_TRUE(form->HintShowing());
    EXPECT_NE(form->HintText().find(c.says), std::string::npos) << form->HintText();
    backend->PushMouseMove(c.at.X + 1, c.at.Y);
    Settle();
    EXPECT_FALSE(form->HintShowing());
  }
  // The machine view away from the valves has nothing to say.
  backend->PushMouseMove(form->machineView->Left() + 300, form->machineView->Top() + 400, backend->Now());
  backend->PushExpose(backend->Now() + int64_t(kHintDelayMs + 50) * kMs);
  Settle();
  EXPECT_FALSE(form->HintShowing());
}

// E saves the state whole into the export folder, or leaves nothing there: a file that
// could not be written (here: no file may grow past nothing) is taken away again.
TEST_F(Keys, ESavesTheStateWholeOrLeavesNoFile) {
  const char* base = std::getenv("TMPDIR");
  std::string tmpl = std::string(base && *base ? base : P_tmpdir) + "/kelvorra-state-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
  const std::string dir = tmpl;
  setenv("XDG_PICTURES_DIR", dir.c_str(), 1);
  auto files = [&] { return std::distance(std::filesystem::directory_iterator(dir), std::filesystem::directory_iterator()); };

  rlimit old{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  rlimit none = old;
  none.rlim_cur = 0;
  const auto oldSignal = signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &none), 0);
  form->ExportState();
  setrlimit(RLIMIT_FSIZE, &old);
  signal(SIGXFSZ, oldSignal);
  EXPECT_EQ(form->statusWhole.rfind("saving the state failed: " + dir + "/kelvorra-state-", 0), 0u)
      << form->statusWhole;
  // The reason, as the system gives it.
  EXPECT_NE(form->statusWhole.find(": File too large"), std::string::npos) << form->statusWhole;
  EXPECT_EQ(files(), 0);

  form->ExportState();
  EXPECT_EQ(form->statusWhole.rfind("state saved to " + dir + "/kelvorra-state-", 0), 0u)
      << form->statusWhole;
  EXPECT_EQ(files(), 1);

  unsetenv("XDG_PICTURES_DIR");
  std::error_code ignored;
  std::filesystem::remove_all(dir, ignored);
}

// Every file a key saves is named whole on stderr, whatever the status box has room for:
// the state (E), a recording (Ctrl+R to begin, again to end), and each picture and CSV of
// an export (Ctrl+S, the lab open so it writes its picture too).
TEST_F(Keys, EverySavedFilesPathIsSaidOnStderr) {
  const char* base = std::getenv("TMPDIR");
  std::string tmpl = std::string(base && *base ? base : P_tmpdir) + "/kelvorra-said-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
  const std::string dir = tmpl;
  setenv("XDG_PICTURES_DIR", dir.c_str(), 1);
  auto press = [&](TKeyCode k, TShiftState shift) {
    backend->PushKeyDown(k, shift, false, backend->Now());
    backend->PushKeyUp(k, shift, backend->Now());
    Settle();
  };
  struct Case {
    const char* what;
    std::function<void()> act;
    size_t files;  // new in the folder
  };
  const Case cases[] = {
      {"E", [&] { press(vkE, 0); }, 1},
      {"Ctrl+R twice", [&] { press(vkR, ssCtrl); press(vkR, ssCtrl); }, 1},
      {"Ctrl+S with the lab open", [&] { press(vkL, 0); press(vkS, ssCtrl); }, 4},
  };
  std::vector<std::string> seen;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing::internal::CaptureStderr();
    c.act();
    const std::string said = testing::internal::GetCapturedStderr();
    size_t fresh = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
      const std::string path = e.path().string();
      if (std::find(seen.begin(), seen.end(), path) != seen.end()) continue;
      seen.push_back(path);
      ++fresh;
      EXPECT_NE(said.find(path + "\n"), std::string::npos) << path << " not in: " << said;
    }
    EXPECT_EQ(fresh, c.files) << said;
  }
  unsetenv("XDG_PICTURES_DIR");
  std::error_code ignored;
  std::filesystem::remove_all(dir, ignored);
}

// A stop ends what the motion detector and the frame timer said of the run: the mode, its
// cycle time and the computing share are emptied with the stop command, as the drain
// begins, since the drain measures neither; a pause keeps them for the run it holds.
TEST_F(Keys, TheReadoutsOfMotionAreEmptiedByAStopAndKeptByAPause) {
  const int64_t t0 = backend->Now();
  Key(vk3, t0);  // the regular pendulum
  Key(vkSpace, t0 + 20000 * kMs);
  Settle();
  ASSERT_EQ(TheWheel().runState, rsPaused);
  EXPECT_EQ(form->modeText->Caption(), "pendulum");
  EXPECT_NE(form->cycleText->Caption(), "");
  EXPECT_NE(form->procTimeText->Caption(), "");
  form->session.run.Command(cmdPause);  // resumes
  form->session.run.Command(cmdStop);
  ASSERT_EQ(TheWheel().runState, rsStopping);
  EXPECT_NE(TheWheel().wheelSpeed, 0.0f) << "still moving as the drain begins";
  EXPECT_EQ(form->modeText->Caption(), "");
  EXPECT_EQ(form->cycleText->Caption(), "");
  EXPECT_EQ(form->procTimeText->Caption(), "");
  Settle();
  EXPECT_EQ(TheWheel().runState, rsStopped);
  EXPECT_EQ(form->modeText->Caption(), "");
  EXPECT_EQ(form->cycleText->Caption(), "");
  EXPECT_EQ(form->procTimeText->Caption(), "");
}

// Under a file-size limit of 0 (as `ulimit -f 0`), each way the window writes a file says
// what failed and why, and leaves nothing behind; the program is not killed (its own
// SIGXFSZ handling lets the write fail, as this test's ignoring it does here).
TEST_F(Keys, UnderAFileSizeLimitEverySaveSaysWhyAndLeavesNoFile) {
  const char* base = std::getenv("TMPDIR");
  std::string tmpl = std::string(base && *base ? base : P_tmpdir) + "/kelvorra-limits-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
  const std::string dir = tmpl;
  setenv("XDG_PICTURES_DIR", dir.c_str(), 1);
  auto files = [&] { return std::distance(std::filesystem::directory_iterator(dir), std::filesystem::directory_iterator()); };
  struct Case {
    const char* what;
    std::function<std::string()> act;  // the message it left
    const char* says;
  };
  const Case cases[] = {
      {"E", [&] { form->ExportState(); return form->statusWhole; }, "saving the state failed: "},
      {"Ctrl+S", [&] { return LabExport(1700000000, form->session); }, "export failed: "},
      {"Ctrl+R", [&] { form->ToggleRecording(); return form->statusWhole; }, "recording failed: "},
  };
  rlimit old{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  for (const Case& c : cases) {
    rlimit none = old;
    none.rlim_cur = 0;
    const auto oldSignal = signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &none), 0);
    const std::string said = c.act();
    setrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, oldSignal);
    EXPECT_EQ(said.rfind(c.says, 0), 0u) << c.what << ": " << said;
    EXPECT_NE(said.find("File too large"), std::string::npos) << c.what << ": " << said;
    EXPECT_EQ(files(), 0) << c.what;
    EXPECT_FALSE(form->session.recorder && form->session.recorder->Recording()) << c.what;
  }
  unsetenv("XDG_PICTURES_DIR");
  std::error_code ignored;
  std::filesystem::remove_all(dir, ignored);
}

// The disk fills while recording: the status says so at once, and the file keeps every
// whole line written before, so it replays as a cut recording.
TEST_F(Keys, ARecordingWhoseDiskFillsEndsOnItsLastWholeLine) {
  const char* base = std::getenv("TMPDIR");
  std::string tmpl = std::string(base && *base ? base : P_tmpdir) + "/kelvorra-full-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
  const std::string dir = tmpl, path = dir + "/run.rec";
  std::string why;
  ASSERT_TRUE(form->BeginRecording(path, why)) << why;
  ASSERT_TRUE(form->session.recorder->Started());
  form->UserInput({inFill, 50});
  const auto written = std::filesystem::file_size(path);
  rlimit old{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  rlimit room = old;
  room.rlim_cur = written + 4;  // part of the next line fits
  const auto oldSignal = signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &room), 0);
  form->UserInput({inLeak, 25});
  setrlimit(RLIMIT_FSIZE, &old);
  signal(SIGXFSZ, oldSignal);
  EXPECT_EQ(form->statusWhole.rfind("recording failed: " + path + ": File too large", 0), 0u)
      << form->statusWhole;
  form->UserInput({inLeak, 30});  // disk space again: nothing more goes in after a gap
  form->EndRecording();
  EXPECT_EQ(std::filesystem::file_size(path), written);
  std::ifstream in(path, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const TRecordingRead r = ReadRecordingText(text);
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_TRUE(r.cut);
  ASSERT_FALSE(r.recording.inputs.empty());
  EXPECT_EQ(r.recording.inputs.back().input, (TInput{inFill, 50}));
  std::error_code ignored;
  std::filesystem::remove_all(dir, ignored);
}

}  // namespace
