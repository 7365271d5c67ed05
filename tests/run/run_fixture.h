// A small window for run control tests: the run and turn buttons as real controls (so
// presses arrive through the event dispatch, between the frames exactly as in the
// program), a headless backend whose clock the test drives, the application's own loop
// pacing a session, and every hook of run control recorded in one list.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/Controls.h"
#include "platform/Forms.h"
#include "platform/HeadlessBackend.h"
#include "platform/SysUtils.h"
#include "run/RunControl.h"
#include "run/FrameTimer.h"
#include "run/Session.h"
#include "ui/ApplicationClock.h"
#include "sim/Frame.h"
#include "sim/Motion.h"

class RunFixture;

// Every hook of run control recorded in the fixture's list; the model's phase points are
// recorded only when a test asks for them, and the detector's texts go nowhere.
struct RunRecorder : TRunWindow {
  RunFixture* fixture = nullptr;
  bool recordPlot = false;
  void DrawScene() override;
  void PresentPhasePlot() override;
  void FadePhaseRow() override;
  void DrawPhaseBackground() override;
  void RefreshPhasePlot() override;
  void ShowSimTime() override;
  void ShowRates() override;
  void ShowButtonStates(uint8_t mask) override;
  void ShowTurnButton(int8_t direction, bool pressed) override;
  void ResetRateKnobs() override;
  void SetText(TRunText which, const std::string& s) override;
  void ShowComputingShare(double percent) override;
  bool SlowDown() override;
  TFrameTimer* Timer() override;
  void PlotPhasePoint(float, float) override;
};

class RunFixture : public ::testing::Test {
  friend struct RunRecorder;

 protected:
  // Button centres in client coordinates.
  static constexpr int kStartX = 20, kStartY = 10;
  static constexpr int kPauseX = 20, kPauseY = 40;
  static constexpr int kStopX = 20, kStopY = 70;
  static constexpr int kLeftX = 80, kLeftY = 10;
  static constexpr int kRightX = 80, kRightY = 40;

  void SetUp() override {
    wheel = LoadTimeWheelState();
    auto b = std::make_unique<THeadlessBackend>();
    backend = b.get();
    app = std::make_unique<TApplication>();
    app->Initialize(std::move(b));
    form = new TForm(nullptr);
    form->SetClientSize(120, 100);
    startBtn = Button("startBtn", 1, 0, 0);
    pauseBtn = Button("pauseBtn", 2, 0, 30);
    stopBtn = Button("stopBtn", 3, 0, 60);
    leftBtn = Turner("leftBtn", 1, 60, 0);
    rightBtn = Turner("rightBtn", 2, 60, 30);
    form->OnClose = [this](TObject*, TCloseAction&) { wheel.stopRequest = true; };
    // Calibration needs a moving clock; afterwards each read moves it by a microsecond,
    // so the pacing waits end and due events arrive at their times.
    backend->advancePerRead = 1000;
    timer = std::make_unique<TFrameTimer>(&clock);
    backend->advancePerRead = 1;
    app->AdoptForm(form);
    backend->ShowWindow();

    recorder.fixture = this;
    session.run.Bind(&recorder);
    app->OnIdle = [this] { session.Pace(); };
    current = this;
  }

  void TearDown() override {
    current = nullptr;
    session.run.Bind(nullptr);
    app.reset();  // deletes the form and its controls
  }

  void Record(const std::string& s) {
    if (onRecord) onRecord(s);
    log.push_back(s);
  }

  TLabel* Button(const char* name, int tag, int x, int y) {
    auto* l = new TLabel(form);
    l->Name = name;
    l->Tag = tag;
    l->AutoSize = false;
    l->SetBounds(x, y, 40, 25);
    l->OnMouseDown = [](TObject* s, TMouseButton, TShiftState, int, int) {
      static const uint8_t codes[] = {0, cmdStart, cmdPause, cmdStop};
      current->session.run.Command(codes[static_cast<TComponent*>(s)->Tag]);
    };
    l->OnMouseUp = [](TObject* s, TMouseButton, TShiftState, int, int) {
      static const uint8_t codes[] = {0, cmdStartUp, cmdPauseUp, cmdStopUp};
      current->session.run.Command(codes[static_cast<TComponent*>(s)->Tag]);
    };
    return l;
  }

  TImage* Turner(const char* name, int tag, int x, int y) {
    auto* i = new TImage(form);
    i->Name = name;
    i->Tag = tag;
    i->SetBounds(x, y, 25, 25);
    i->OnMouseDown = [](TObject* s, TMouseButton, TShiftState, int, int) {
      current->session.run.Command(static_cast<TComponent*>(s)->Tag == 1 ? cmdTurnLeft : cmdTurnRight);
    };
    i->OnMouseUp = [](TObject*, TMouseButton, TShiftState, int, int) { current->session.run.Command(cmdTurnRelease); };
    return i;
  }

  static inline RunFixture* current = nullptr;
  TSession session;
  TWheelState& wheel = session.wheel;
  RunRecorder recorder;

  // A press (and release) of a button at a time on the test's clock, microseconds.
  void Press(int x, int y, int64_t due) { backend->PushMouseDown(x, y, mbLeft, due); }
  void Release(int x, int y, int64_t due) { backend->PushMouseUp(x, y, mbLeft, due); }
  void Click(int x, int y, int64_t due) {
    Press(x, y, due);
    Release(x, y, due);
  }

  // Runs the application's loop as Run does, until every queued event has been taken and
  // the machine rests (or the window has closed).
  void Dispatch() {
    app->ProcessMessages();
    while (!app->Terminated && (backend->Pending() || session.Busy())) app->RunOnce();
  }
  // A command as a handler gives it, then the loop until the machine rests.
  void Command(uint8_t code) {
    session.run.Command(code);
    Dispatch();
  }
  // The three phases from a wheel already in their state.
  void RunLoop() {
    wheel.runState = rsRunning;
    EnterRunLoop(wheel);
    session.run.Continue();
    Dispatch();
  }
  void DrainLoop() {
    wheel.runState = rsStopping;
    session.run.Continue();
    Dispatch();
  }
  void TurnLoop(int8_t direction) { Command(direction < 0 ? cmdTurnLeft : cmdTurnRight); }

  int Count(const std::string& s) const {
    int n = 0;
    for (const std::string& e : log) n += (e == s);
    return n;
  }

  THeadlessBackend* backend = nullptr;
  std::unique_ptr<TApplication> app;
  TForm* form = nullptr;
  TApplicationClock clock;
  std::unique_ptr<TFrameTimer> timer;
  TLabel *startBtn = nullptr, *pauseBtn = nullptr, *stopBtn = nullptr;
  TImage *leftBtn = nullptr, *rightBtn = nullptr;
  bool slow = false;
  std::vector<std::string> log;
  std::string texts[5];
  std::function<void(const std::string&)> onRecord;
};

inline void RunRecorder::DrawScene() { fixture->Record("drawScene"); }
inline void RunRecorder::PresentPhasePlot() { fixture->Record("presentPhasePlot"); }
inline void RunRecorder::FadePhaseRow() { fixture->Record("fadePhaseRow"); }
inline void RunRecorder::DrawPhaseBackground() { fixture->Record("drawPhaseBackground"); }
inline void RunRecorder::RefreshPhasePlot() { fixture->Record("refreshPhasePlot"); }
inline void RunRecorder::ShowSimTime() { fixture->Record("showSimTime"); }
inline void RunRecorder::ShowRates() { fixture->Record("showRates"); }
inline void RunRecorder::ShowButtonStates(uint8_t mask) { fixture->Record("buttons " + std::to_string(mask)); }
inline void RunRecorder::ShowTurnButton(int8_t direction, bool pressed) {
  fixture->Record(std::string(pressed ? "pressed " : "raised ") + (direction < 0 ? "leftBtn" : "rightBtn"));
}
inline void RunRecorder::ResetRateKnobs() { fixture->Record("resetRateKnobs"); }
inline void RunRecorder::SetText(TRunText which, const std::string& s) {
  static const char* names[] = {"statusText", "angleText", "cycleText", "modeText", "procTimeText", "statusText"};
  // A report is a status message too.
  if (which == rtReport) which = rtMessage;
  fixture->texts[which] = s;
  fixture->Record(std::string(names[which]) + "=" + s);
}
inline void RunRecorder::ShowComputingShare(double percent) { SetText(rtProcTime, FormatFloat("#0.00", percent)); }
inline bool RunRecorder::SlowDown() { return fixture->slow; }
inline TFrameTimer* RunRecorder::Timer() { return fixture->timer.get(); }
inline void RunRecorder::PlotPhasePoint(float, float) {
  if (recordPlot) fixture->Record("plot");
}
