// Handlers of the main window's events.
#include <memory>
#include <string>

#include "instruments/Instruments.h"
#include "instruments/Readouts.h"
#include "instruments/Speedometer.h"
#include "instruments/PhasePlot.h"
#include "lab/LabWindow.h"
#include "platform/Shell.h"
#include "platform/SysUtils.h"
#include "run/RunControl.h"
#include "sim/Rates.h"
#include "ui/HelpRoot.h"
#include "ui/MainWindow.h"
#include "view/Scene.h"
#include "view/Valves.h"
#include "view/Wheel.h"

namespace {

// The help site's root: the installed copy, or the build setting; the page's place in it is
// fixed. Worked out when first asked for, not while the program loads.
const std::string& helpUrl() {
  static const std::string url = HelpRoot() + "/math/waterwheel.html";
  return url;
}

int TagOf(TObject* sender) {
  auto* c = dynamic_cast<TComponent*>(sender);
  return c ? c->Tag : 0;
}

}  // namespace

namespace {

// What the run control and the model reach of this window.
class TWindowLink final : public TRunWindow {
 public:
  explicit TWindowLink(TMainWindow* form) : f_(form) {}

  void DrawScene() override { ::DrawScene(); }
  void PresentPhasePlot() override { ::PresentPhasePlot(); }
  void FadePhaseRow() override { ::FadePhaseRow(); }
  void DrawPhaseBackground() override { ::DrawPhaseBackground(); }
  void RefreshPhasePlot() override { ::RefreshPhasePlot(); }
  void ShowSimTime() override { ::ShowSimTime(); }
  void ShowRates() override { ::ShowRates(); }
  void ShowButtonStates(uint8_t mask) override { ::ShowButtonStates(mask); }
  void BevelFrame(TControl* c, TColor topLeft, TColor bottomRight, uint8_t width) override {
    ::BevelFrame(c, topLeft, bottomRight, width);
  }
  void ResetRateKnobs() override {
    f_->fillWholeKnob->SetPosition(0);
    f_->fillTenthsKnob->SetPosition(0);
    f_->leakWholeKnob->SetPosition(0);
    f_->leakTenthsKnob->SetPosition(0);
  }
  void SetText(TRunText which, const std::string& s) override {
    switch (which) {
      case rtMessage: f_->statusText->SetCaption(s); break;
      case rtAngle: f_->angleText->SetCaption(s); break;
      case rtCycle: f_->cycleText->SetCaption(s); break;
      case rtMode: f_->modeText->SetCaption(s); break;
      case rtProcTime: f_->procTimeText->SetCaption(s); break;
    }
  }
  TControl* TurnButton(int8_t direction) override { return direction < 0 ? f_->leftBtn : f_->rightBtn; }
  TFrameTimer* Timer() override { return f_->timer; }
  void AfterWheelStep(TWheelStep step, int8_t direction) override { LabAfterWheelStep(step, direction, wheel); }

  void PlotPhasePoint(float angle, float speed) override { ::PlotPhasePoint(angle, speed); }
  uint64_t ReadStamp() override { return f_->timer->ReadStamp(); }
  double StampsToMicroseconds(int64_t d) override { return f_->timer->StampsToMicroseconds(d); }
  // Down state of the slow toggle, read afresh every frame.
  bool SlowDown() override { return f_->slowBtn->Down(); }
  void ShowCycleSeconds(double s) override { f_->cycleText->SetCaption(FormatFloat("##0.###", s)); }
  void SetCycleText(const std::string& s) override { f_->cycleText->SetCaption(s); }
  void SetModeText(const std::string& s) override { f_->modeText->SetCaption(s); }

 private:
  TMainWindow* f_;
};

}  // namespace

void TMainWindow::FormCreate(TObject*) {
  BindInstruments(this);
  BindView(this);

  runLink = std::make_unique<TWindowLink>(this);
  BindRunControl(runLink.get());

  CreateViewBitmaps();
  CreateInstrumentBitmaps();
  PrepareSprites();
  BuildSurfaceTable();
  ActiveControl = nullptr;
  OnKeyDown = [](TObject*, TKeyCode key, TShiftState shift, bool repeat) {
    if (!repeat) LabKey(key, shift);
  };
  WheelCommand(cmdReset);
}

void TMainWindow::FormDestroy(TObject*) {
  FreeViewBitmaps();
  FreeInstrumentBitmaps();
  // Every loop has returned by now; nothing may reach this window's controls any more.
  BindRunControl(nullptr);
  runLink.reset();
}

void TMainWindow::FormClose(TObject*, TCloseAction&) {
  // The loops notice this at their next test; a drain runs to its end meanwhile, with the
  // window already hidden.
  wheel.stopRequest = true;
}

void TMainWindow::MachineViewPaint(TObject*) { ::MachineViewPaint(); }
void TMainWindow::MachineViewMouseMove(TObject*, TShiftState, int X, int Y) { ::MachineViewMouseMove(X, Y); }
void TMainWindow::MachineViewMouseDown(TObject*, TMouseButton, TShiftState, int, int) {
  if (::MachineViewMouseDown() && wheel.runState != rsRunning) DrawScene();
}
void TMainWindow::PhasePlotPaint(TObject*) { RefreshPhasePlot(); }
void TMainWindow::SpeedDialPaint(TObject*) { ShowSpeed(wheel.wheelSpeed); }

void TMainWindow::RateKnobChange(TObject* Sender, uint8_t) {
  // Positions come from the knobs themselves, not from the event.
  switch (TagOf(Sender)) {
    case 1:
      wheel.fillRateSet = RateFromKnobs(fillWholeKnob->position(), 0);
      if (fillTenthsKnob->position() != 0) fillTenthsKnob->SetPosition(0);
      break;
    case 2:
      wheel.fillRateSet = RateFromKnobs(fillWholeKnob->position(), fillTenthsKnob->position());
      break;
    case 3:
      wheel.leakRate = RateFromKnobs(leakWholeKnob->position(), 0);
      if (leakTenthsKnob->position() != 0) leakTenthsKnob->SetPosition(0);
      break;
    case 4:
      wheel.leakRate = RateFromKnobs(leakWholeKnob->position(), leakTenthsKnob->position());
      break;
    default:
      break;
  }
  ShowRates();
}

void TMainWindow::FrictionKnobChange(TObject*, uint8_t) {
  wheel.dynFriction = FrictionFromKnob(frictionKnob->position());
  frictionText->SetCaption(FormatFloat("0.0", wheel.dynFriction));
}

void TMainWindow::ClearClockClick(TObject*) {
  wheel.simTimeMs = 0;
  ShowSimTime();
}

void TMainWindow::ClearPlotClick(TObject*) {
  DrawPhaseBackground();
  RefreshPhasePlot();
}

void TMainWindow::RunButtonMouseDown(TObject* Sender, TMouseButton, TShiftState, int, int) {
  switch (TagOf(Sender)) {
    case 1: WheelCommand(cmdStart); break;
    case 2: WheelCommand(cmdPause); break;
    case 3: WheelCommand(cmdStop); break;
    default: break;
  }
}

void TMainWindow::RunButtonMouseUp(TObject* Sender, TMouseButton, TShiftState, int, int) {
  switch (TagOf(Sender)) {
    case 1: WheelCommand(cmdStartUp); break;
    case 2: WheelCommand(cmdPauseUp); break;
    case 3: WheelCommand(cmdStopUp); break;
    default: break;
  }
}

void TMainWindow::TurnButtonMouseDown(TObject* Sender, TMouseButton, TShiftState, int, int) {
  switch (TagOf(Sender)) {
    case 1: WheelCommand(cmdTurnLeft); break;
    case 2: WheelCommand(cmdTurnRight); break;
    default: break;
  }
}

void TMainWindow::TurnButtonMouseUp(TObject*, TMouseButton, TShiftState, int, int) { WheelCommand(cmdTurnRelease); }

void TMainWindow::SlowButtonClick(TObject*) { cycleText->SetCaption(""); }

void TMainWindow::HelpButtonClick(TObject*) {
  ActiveControl = nullptr;
  ShellOpen(helpUrl());  // a browser that cannot be started is not reported
}
