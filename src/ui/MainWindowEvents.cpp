// Handlers of the main window's events.
#include <memory>
#include <string>

#include "instruments/Instruments.h"
#include "instruments/Readouts.h"
#include "instruments/Speedometer.h"
#include "instruments/PhasePlot.h"
#include "platform/Shell.h"
#include "platform/SysUtils.h"
#include "run/RunControl.h"
#include "sim/Presets.h"
#include "sim/Rates.h"
#include "ui/HelpRoot.h"
#include "ui/LaunchArgs.h"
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

  void PlotPhasePoint(float angle, float speed) override { ::PlotPhasePoint(angle, speed); }
  int FrameMultiple() override { return f_->FrameMultiple(); }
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
  CancelPendingStart();
}

void TMainWindow::MachineViewPaint(TObject*) { ::MachineViewPaint(); }
void TMainWindow::MachineViewMouseMove(TObject*, TShiftState, int X, int Y) {
  ::MachineViewMouseMove(X, Y);
  // Of the machine view only the valve handles explain themselves.
  machineView->Hint = hoveredValve != 0 ? "inlet valve: click to open or close it" : "";
}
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

void TMainWindow::SlowButtonClick(TObject*) {
  fastMultiple = 1;
  slowBtn->Caption = "slow";
  slowBtn->Invalidate();
  cycleText->SetCaption("");
}

void TMainWindow::StepSpeed(int direction) {
  const bool slow = slowBtn->Down();
  if (direction > 0) {
    if (slow)
      slowBtn->SetDown(false);
    else if (fastMultiple < 8)
      fastMultiple *= 2;
    else
      return;
  } else {
    if (fastMultiple > 1)
      fastMultiple /= 2;
    else if (!slow)
      slowBtn->SetDown(true);
    else
      return;
  }
  slowBtn->Caption = fastMultiple > 1 ? "\u00D7" + IntToStr(fastMultiple) : "slow";
  slowBtn->Invalidate();
  // A swing timed across the change would mix two speeds.
  cycleText->SetCaption("");
}

void TMainWindow::SetSettings(int fillTenths, int leakTenths, int frictionPosition, uint8_t valveMask) {
  fillWholeKnob->SetPosition(uint8_t(fillTenths / 10));
  fillTenthsKnob->SetPosition(uint8_t(fillTenths % 10));
  leakWholeKnob->SetPosition(uint8_t(leakTenths / 10));
  leakTenthsKnob->SetPosition(uint8_t(leakTenths % 10));
  frictionKnob->SetPosition(uint8_t(frictionPosition));
  wheel.fillRateSet = RateFromKnobs(fillTenths / 10, fillTenths % 10);
  wheel.leakRate = RateFromKnobs(leakTenths / 10, leakTenths % 10);
  wheel.dynFriction = FrictionFromKnob(frictionPosition);
  wheel.valveMask = valveMask;
  ShowRates();
  frictionText->SetCaption(FormatFloat("0.0", wheel.dynFriction));
  if (wheel.runState != rsRunning) DrawScene();
}

void TMainWindow::ApplyLaunchSettings(const TLaunchOptions& o) {
  const int fill = o.fillTenths >= 0 ? o.fillTenths : fillWholeKnob->position() * 10 + fillTenthsKnob->position();
  const int leak = o.leakTenths >= 0 ? o.leakTenths : leakWholeKnob->position() * 10 + leakTenthsKnob->position();
  const int friction = o.frictionPosition >= 0 ? o.frictionPosition : frictionKnob->position();
  const uint8_t valves = o.valveMask >= 0 ? uint8_t(o.valveMask) : wheel.valveMask;
  SetSettings(fill, leak, friction, valves);
  if (o.slow) slowBtn->SetDown(true);
}

void TMainWindow::LoadPreset(int index) {
  if (index < 0 || index >= kPresetCount) return;
  const TPreset& p = kPresets[index];
  SetSettings(p.fillTenths, p.leakTenths, p.frictionPosition, p.valveMask);
  ReturnToOpening(true);
}

void TMainWindow::FormKeyDown(TObject*, TKeyCode key, TShiftState, bool repeat) {
  // Only + and - step on with the key's repeat; for every other key a held key is one
  // press, as a held button is (no loop is started again from inside its own wait).
  switch (key) {
    case vkOemPlus:
    case vkAdd:
    case vkOemMinus:
    case vkSubtract: {
      const int step = (key == vkOemPlus || key == vkAdd) ? 1 : -1;
      const int tenths = fillWholeKnob->position() * 10 + fillTenthsKnob->position() + step;
      if (tenths < 0 || tenths > 209) return;
      fillWholeKnob->SetPosition(uint8_t(tenths / 10));
      fillTenthsKnob->SetPosition(uint8_t(tenths % 10));
      RateKnobChange(fillTenthsKnob, fillTenthsKnob->position());
      return;
    }
    default:
      break;
  }
  if (repeat) return;
  switch (key) {
    case vkSpace:
      WheelCommand(wheel.runState == rsStopped ? cmdStart : cmdPause);
      break;
    case vkS:
      WheelCommand(cmdStop);
      break;
    case vkR:
      WheelCommand(cmdOpening);
      break;
    case vkLeft:
      WheelCommand(cmdTurnLeft);
      break;
    case vkRight:
      WheelCommand(cmdTurnRight);
      break;
    case vk1: case vk2: case vk3: case vk4: case vk5: case vk6:
      LoadPreset(key - vk1);
      break;
    case vkOemCloseBracket:
      StepSpeed(+1);
      break;
    case vkOemOpenBracket:
      StepSpeed(-1);
      break;
    case vkF1:
      HelpButtonClick(helpBtn);
      break;
    case vkF11:
      SetFullScreen(!FullScreen());
      break;
    case vkEscape:
      SetFullScreen(false);
      break;
    default:
      break;
  }
}

void TMainWindow::FormKeyUp(TObject*, TKeyCode key, TShiftState, bool) {
  if (key == vkLeft || key == vkRight) WheelCommand(cmdTurnRelease);
}

void TMainWindow::HelpButtonClick(TObject*) {
  ActiveControl = nullptr;
  ShellOpen(helpUrl());  // a browser that cannot be started is not reported
}
