// A small window for run control tests: the run and turn buttons as real controls (so
// presses arrive through the event dispatch, nested in the frame waits exactly as in the
// program), a headless backend whose clock the test drives, and every hook of run control
// recorded in one list.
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
#include "run/zel4components.h"
#include "sim/Motion.h"
#include "sim/Physics.h"
#include "sim/WheelState.h"

class RunFixture : public ::testing::Test {
 protected:
  // Button centres in client coordinates.
  static constexpr int kStartX = 20, kStartY = 10;
  static constexpr int kPauseX = 20, kPauseY = 40;
  static constexpr int kStopX = 20, kStopY = 70;
  static constexpr int kLeftX = 80, kLeftY = 10;
  static constexpr int kRightX = 80, kRightY = 40;

  void SetUp() override {
    wheel = LoadTimeWheelState();
    motionHooks = {};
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
    form->OnClose = [](TObject*, TCloseAction&) { wheel.stopRequest = true; };
    // Calibration needs a moving clock; afterwards each read moves it by a microsecond,
    // so the pacing waits end and due events arrive at their times.
    backend->advancePerRead = 1000;
    timer = new Tzel4Timer(form);
    backend->advancePerRead = 1;
    app->AdoptForm(form);
    backend->ShowWindow();

    TRunWindow w;
    w.drawScene = [this] { Record("drawScene"); };
    w.presentPhasePlot = [this] { Record("presentPhasePlot"); };
    w.fadePhaseRow = [this] { Record("fadePhaseRow"); };
    w.drawPhaseBackground = [this] { Record("drawPhaseBackground"); };
    w.refreshPhasePlot = [this] { Record("refreshPhasePlot"); };
    w.showSimTime = [this] { Record("showSimTime"); };
    w.showRates = [this] { Record("showRates"); };
    w.showButtonStates = [this](uint8_t mask) { Record("buttons " + std::to_string(mask)); };
    w.bevelFrame = [this](TControl* c, TColor tl, TColor br, uint8_t width) {
      Record("bevel " + c->Name + " " + Hex(tl) + " " + Hex(br) + " " + std::to_string(width));
    };
    w.resetRateKnobs = [this] { Record("resetRateKnobs"); };
    w.setText = [this](TRunText which, const std::string& s) {
      static const char* names[] = {"msglabel", "Angletext", "cycletext", "modustext", "proctimetext"};
      texts[which] = s;
      Record(std::string(names[which]) + "=" + s);
    };
    w.slowDown = [this] { return slow; };
    w.leftBtn = leftBtn;
    w.rightBtn = rightBtn;
    w.timer = timer;
    BindRunControl(w);
    current = this;
    physicsHooks.plotPhasePoint = [](float, float) {};
    physicsHooks.motionUpdate = nullptr;
  }

  void TearDown() override {
    current = nullptr;
    BindRunControl(TRunWindow{});
    physicsHooks = {};
    motionHooks = {};
    app.reset();  // deletes the form and its controls
  }

  static std::string Hex(TColor c) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%06X", unsigned(c));
    return buf;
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
      WheelCommand(codes[static_cast<TComponent*>(s)->Tag]);
    };
    l->OnMouseUp = [](TObject* s, TMouseButton, TShiftState, int, int) {
      static const uint8_t codes[] = {0, cmdStartUp, cmdPauseUp, cmdStopUp};
      WheelCommand(codes[static_cast<TComponent*>(s)->Tag]);
    };
    return l;
  }

  TImage* Turner(const char* name, int tag, int x, int y) {
    auto* i = new TImage(form);
    i->Name = name;
    i->Tag = tag;
    i->SetBounds(x, y, 25, 25);
    i->OnMouseDown = [](TObject* s, TMouseButton, TShiftState, int, int) {
      WheelCommand(static_cast<TComponent*>(s)->Tag == 1 ? cmdTurnLeft : cmdTurnRight);
    };
    i->OnMouseUp = [](TObject*, TMouseButton, TShiftState, int, int) { WheelCommand(cmdTurnRelease); };
    return i;
  }

  // The physics hooks are plain function pointers: these record through the running test.
  static void RecordPlot(float, float) { current->Record("plot"); }
  static void RecordMotion() { current->Record("motion"); }
  static inline RunFixture* current = nullptr;

  // A press (and release) of a button at a time on the test's clock, microseconds.
  void Press(int x, int y, int64_t due) { backend->PushMouseDown(x, y, mbLeft, due); }
  void Release(int x, int y, int64_t due) { backend->PushMouseUp(x, y, mbLeft, due); }
  void Click(int x, int y, int64_t due) {
    Press(x, y, due);
    Release(x, y, due);
  }

  // Delivers what is due now (a command started here returns when its loop has ended).
  void Dispatch() { app->ProcessMessages(); }

  int Count(const std::string& s) const {
    int n = 0;
    for (const std::string& e : log) n += (e == s);
    return n;
  }

  THeadlessBackend* backend = nullptr;
  std::unique_ptr<TApplication> app;
  TForm* form = nullptr;
  Tzel4Timer* timer = nullptr;
  TLabel *startBtn = nullptr, *pauseBtn = nullptr, *stopBtn = nullptr;
  TImage *leftBtn = nullptr, *rightBtn = nullptr;
  bool slow = false;
  std::vector<std::string> log;
  std::string texts[5];
  std::function<void(const std::string&)> onRecord;
};
