// Handlers of the main window's events.
#include <memory>
#include <string>

#include "lab/LabWindow.h"
#include "platform/Shell.h"
#include "platform/SysUtils.h"
#include "run/RunControl.h"
#include "sim/Presets.h"
#include "sim/Rates.h"
#include "ui/HelpRoot.h"
#include "ui/LaunchArgs.h"
#include "ui/MainWindow.h"
#include "ui/MapWindow.h"
#include "view/BucketDrag.h"

namespace {

// The help site's root: the installed copy, or the build setting; the page's place in it is
// fixed. Worked out when first asked for, not while the program loads.
std::string helpUrl() { return HelpRoot() + "/math/waterwheel.html"; }

}  // namespace

namespace {

// What the run control and the model reach of this window.
class TWindowLink final : public TRunWindow {
 public:
  explicit TWindowLink(TMainWindow* form) : f_(form) {}

  void DrawScene() override {
    f_->DrawScene();
    LabAfterScreenFrame();
  }
  void PresentPhasePlot() override { f_->instruments.phase.Present(); }
  void FadePhaseRow() override { f_->instruments.phase.FadeRow(); }
  void DrawPhaseBackground() override { f_->DrawPhaseBackground(); }
  void RefreshPhasePlot() override { f_->RefreshPhasePlot(); }
  void ShowSimTime() override { f_->ShowSimTime(); }
  void ShowRates() override { f_->ShowRates(); }
  void ShowButtonStates(uint8_t mask) override { ::ShowButtonStates(mask); }
  void ShowTurnButton(int8_t direction, bool pressed) override {
    TControl* button = direction < 0 ? f_->leftBtn : f_->rightBtn;
    if (!button) return;
    if (pressed)
      ::BevelFrame(button, clBlack, clWhite, 5);
    else
      ::BevelFrame(button, clWhite, clBlack, 5);
  }
  void ResetRateKnobs() override {
    f_->fillWholeKnob->SetPosition(0);
    f_->fillTenthsKnob->SetPosition(0);
    f_->leakWholeKnob->SetPosition(0);
    f_->leakTenthsKnob->SetPosition(0);
  }
  void SetText(TRunText which, const std::string& s) override {
    switch (which) {
      case rtMessage: f_->Status(f_->Replaying() ? "replay: " + s : s); break;
      case rtReport: f_->Status(f_->Replaying() ? "replay: " + s : s, true); break;
      case rtAngle: f_->angleText->SetCaption(s); break;
      case rtCycle: f_->cycleText->SetCaption(s); break;
      case rtMode: f_->modeText->SetCaption(s); break;
      case rtProcTime: f_->procTimeText->SetCaption(s); break;
    }
  }
  void ShowComputingShare(double percent) override { SetText(rtProcTime, FormatFloat("#0.00", percent)); }
  TFrameTimer* Timer() override { return f_->timer.get(); }
  void AfterWheelStep(TWheelStep step, int8_t direction) override {
    f_->session.lab.AfterWheelStep(step, direction, f_->session.wheel);
    LabAfterWheelStep(step);
    if (step == wsStart || step == wsStop || step == wsReset || step == wsOpening) f_->angleFollows = false;
    if (step == wsStop) {
      // The drain feeds neither the motion detector nor the frame timer: what they said
      // of the run would stand unchanged over a wheel coming to rest.
      f_->cycleText->SetCaption("");
      f_->modeText->SetCaption("");
      f_->procTimeText->SetCaption("");
    }
  }

  void PlotPhasePoint(float angle, float speed) override { f_->instruments.phase.Plot(angle, speed); }
  int FrameMultiple() override { return f_->FrameMultiple(); }
  // Down state of the slow toggle, read afresh every frame.
  bool SlowDown() override { return f_->slowBtn->Down(); }
  void ShowCycleSeconds(double s) override { f_->cycleText->SetCaption(FormatFloat("##0.###", s)); }
  void SetCycleText(const std::string& s) override { f_->cycleText->SetCaption(s); }
  void SetModeText(const std::string& s) override { f_->modeText->SetCaption(s); }
  void ShowInput(const TInput& in) override { f_->ShowInput(in); }

 private:
  TMainWindow* f_;
};

}  // namespace

void TMainWindow::DrawScene() {
#ifdef __EMSCRIPTEN__
  if (holdScene) {
    sceneHeld = true;
    return;
  }
#endif
  if (angleFollows && session.wheel.runState == rsRunning)
    angleText->SetCaption(IntToStr(AngleReadout(session.wheel.wheelAngle)));
  machine.Draw(session.wheel);
  instruments.dial.Show(session.wheel.wheelSpeed);
}
void TMainWindow::ShowSimTime() { instruments.readouts.ShowSimTime(session.wheel); }
void TMainWindow::ShowRates() { instruments.readouts.ShowRates(session.wheel); }
void TMainWindow::DrawPhaseBackground() { instruments.phase.DrawBackground(); }
void TMainWindow::RefreshPhasePlot() { instruments.phase.Refresh(); }

void TMainWindow::FormCreate(TObject*) {
  instruments.Bind(this);
  machine.Bind(this);

  runLink = std::make_unique<TWindowLink>(this);
  session.run.Bind(runLink.get());
  // The application's loop paces this window's session between its dispatches.
  // The map window takes its finished cells in the same turn.
  if (Application) Application->OnIdle = [this] {
    session.Pace();
    MapPoll();
  };

  machine.CreateBitmaps();
  instruments.CreateBitmaps();
  ActiveControl = nullptr;
  session.run.Command(cmdReset);
}

void TMainWindow::FormDestroy(TObject*) {
  machine.FreeBitmaps();
  instruments.FreeBitmaps();
  // Nothing may reach this window's controls any more.
  if (Application) Application->OnIdle = nullptr;
  session.replay.reset();
  session.recorder.reset();
  session.run.Bind(nullptr);
  runLink.reset();
}

void TMainWindow::FormClose(TObject*, TCloseAction&) {
  // Whatever was under way ends with the window.
  session.run.Halt();
  if (session.replay) session.replay->Abandon();
  EndRecording();
}

void TMainWindow::MachineViewPaint(TObject*) {
  machine.Paint();
  // A repaint covers the frame of a handle still under the pointer; a running frame
  // draws it again itself.
  if (machine.Valves().Hovered() != 0 && session.wheel.runState != rsRunning) machine.Valves().DrawHighlight(machine.Scene());
}
bool TMainWindow::BucketsByHand() const {
  return session.wheel.runState == rsStopped && !session.run.Busy() && !Replaying();
}

int TMainWindow::BucketByHandAt(int x, int y) const {
  return BucketsByHand() ? BucketAt(machine.Wheel().Places(), x, y) : -1;
}

void TMainWindow::MachineViewMouseMove(TObject*, TShiftState, int X, int Y) {
  if (bucketDrag.bucket >= 0) {
    // A press that has not moved leaves a run's water as it was, off the tenths.
    if (!bucketDrag.moved && Y == bucketDrag.pressY) return;
    bucketDrag.moved = true;
    const int k = bucketDrag.bucket, tenths = DraggedWaterTenths(bucketDrag.waterAtPress, bucketDrag.pressY, Y);
    if (RateFromKnobs(tenths / 10, tenths % 10) == session.wheel.buckets[k].water) return;
    // Refused once a key has set the wheel going since the press: the drag is over.
    if (!UserInput({inWater, tenths, k})) bucketDrag.bucket = -1;
    return;
  }
  machine.Valves().MouseMove(machine.Scene(), X, Y, session.wheel.runState == rsRunning);
  const bool bucket = machine.Valves().Hovered() == 0 && BucketByHandAt(X, Y) >= 0;
  machineView->SetCursor(bucket ? crHandPoint : crDefault);
  // Of the machine view only the valve handles and a bucket to fill explain themselves.
  machineView->Hint = machine.Valves().Hovered() != 0 ? "inlet valve: click to open or close it (keys 7 8 9: left, middle, right)"
                      : bucket ? "bucket: drag up to pour water in, down to let it out (while the wheel is stopped)"
                               : "";
}
// Onto another control or out of the window: no handle is under the pointer any more.
void TMainWindow::MachineViewMouseLeave(TObject*) {
  machine.Valves().MouseMove(machine.Scene(), -1, -1, session.wheel.runState == rsRunning);
  machineView->Hint = "";
  if (bucketDrag.bucket < 0) machineView->SetCursor(crDefault);
}
void TMainWindow::MachineViewMouseDown(TObject*, TMouseButton button, TShiftState, int X, int Y) {
  if (machine.Valves().Hovered() != 0) {
    UserInput({inValves, machine.Valves().ClickedMask(session.wheel.valveMask)});
    return;
  }
  // Only the left button holds the pointer for a drag.
  const int k = button == mbLeft ? BucketByHandAt(X, Y) : -1;
  if (k >= 0) bucketDrag = {k, Y, session.wheel.buckets[k].water, false};
}
void TMainWindow::MachineViewMouseUp(TObject*, TMouseButton button, TShiftState, int X, int Y) {
  if (button != mbLeft || bucketDrag.bucket < 0) return;
  bucketDrag.bucket = -1;
  const bool inside = X >= 0 && Y >= 0 && X < machineView->Width() && Y < machineView->Height();
  machineView->SetCursor(inside && BucketByHandAt(X, Y) >= 0 ? crHandPoint : crDefault);
}
void TMainWindow::PhasePlotPaint(TObject*) { RefreshPhasePlot(); }
// A paint of the box may have covered the face: the whole dial is drawn again.
void TMainWindow::SpeedDialPaint(TObject*) { instruments.dial.Paint(session.wheel); }

// Positions come from the knobs themselves, not from the event; a whole knob turned puts
// its tenths knob to 0.
void TMainWindow::FillWholeKnobChange(TObject*, uint8_t) { RateInput({inFill, fillWholeKnob->position() * 10}); }
void TMainWindow::FillTenthsKnobChange(TObject*, uint8_t) {
  RateInput({inFill, fillWholeKnob->position() * 10 + fillTenthsKnob->position()});
}
void TMainWindow::LeakWholeKnobChange(TObject*, uint8_t) { RateInput({inLeak, leakWholeKnob->position() * 10}); }
void TMainWindow::LeakTenthsKnobChange(TObject*, uint8_t) {
  RateInput({inLeak, leakWholeKnob->position() * 10 + leakTenthsKnob->position()});
}

void TMainWindow::RateInput(const TInput& in) {
  if (!UserInput(in)) ShowWheelSettings();
}

void TMainWindow::FrictionKnobChange(TObject*, uint8_t) {
  if (!UserInput({inFriction, frictionKnob->position()})) ShowWheelSettings();
}

void TMainWindow::ClearClockClick(TObject*) { UserInput({inClearClock, 0}); }

void TMainWindow::ClearPlotClick(TObject*) { UserInput({inClearPlot, 0}); }

void TMainWindow::StartButtonMouseDown(TObject*, TMouseButton, TShiftState, int, int) { UserInput({inStart, 0}); }
void TMainWindow::StartButtonMouseUp(TObject*, TMouseButton, TShiftState, int, int) { session.run.Command(cmdStartUp); }
void TMainWindow::PauseButtonMouseDown(TObject*, TMouseButton, TShiftState, int, int) {
  UserInput({session.wheel.runState == rsPaused ? inResume : inPause, 0});
}
void TMainWindow::PauseButtonMouseUp(TObject*, TMouseButton, TShiftState, int, int) { session.run.Command(cmdPauseUp); }
void TMainWindow::StopButtonMouseDown(TObject*, TMouseButton, TShiftState, int, int) { UserInput({inStop, 0}); }
void TMainWindow::StopButtonMouseUp(TObject*, TMouseButton, TShiftState, int, int) { session.run.Command(cmdStopUp); }

void TMainWindow::LeftButtonMouseDown(TObject*, TMouseButton, TShiftState, int, int) { UserInput({inTurn, -1}); }
void TMainWindow::RightButtonMouseDown(TObject*, TMouseButton, TShiftState, int, int) { UserInput({inTurn, +1}); }
void TMainWindow::TurnButtonMouseUp(TObject*, TMouseButton, TShiftState, int, int) { UserInput({inRelease, 0}); }

void TMainWindow::SlowButtonClick(TObject*) { UserInput({inSpeed, slowBtn->Down() ? 0 : 1}); }

void TMainWindow::SetRunSpeed(int speed) {
  slowBtn->SetDown(speed == 0);
  fastMultiple = speed == 0 ? 1 : speed;
  slowBtn->Caption = fastMultiple > 1 ? "\u00D7" + IntToStr(fastMultiple) : "slow";
  slowBtn->Invalidate();
  // A swing timed across the change would mix two speeds.
  cycleText->SetCaption("");
}

void TMainWindow::StepSpeed(int direction) {
  // Through 1/2 (0), 1, 2, 4, 8; nothing past either end.
  const int speed = RunSpeed();
  int next = speed;
  if (direction > 0)
    next = speed == 0 ? 1 : speed < 8 ? speed * 2 : speed;
  else
    next = speed > 1 ? speed / 2 : 0;
  if (next != speed) UserInput({inSpeed, next});
}

void TMainWindow::SetSettings(int fillTenths, int leakTenths, int frictionPosition, uint8_t valveMask) {
  // As the knobs would give them, so a recording begun later starts from these.
  for (const TInput& in : {TInput{inFill, fillTenths}, TInput{inLeak, leakTenths}, TInput{inFriction, frictionPosition},
                           TInput{inValves, valveMask}})
    session.run.ApplyInput(in);
  ShowWheelSettings();
}

void TMainWindow::ApplyLaunchSettings(const TLaunchOptions& o) {
  const int fill = o.fillTenths >= 0 ? o.fillTenths : fillWholeKnob->position() * 10 + fillTenthsKnob->position();
  const int leak = o.leakTenths >= 0 ? o.leakTenths : leakWholeKnob->position() * 10 + leakTenthsKnob->position();
  const int friction = o.frictionPosition >= 0 ? o.frictionPosition : frictionKnob->position();
  const uint8_t valves = o.valveMask >= 0 ? uint8_t(o.valveMask) : session.wheel.valveMask;
  SetSettings(fill, leak, friction, valves);
  if (o.slow) slowBtn->SetDown(true);
}

void TMainWindow::LoadPreset(int index) {
  if (index < 0 || index >= kPresetCount) return;
  UserInput({inPreset, index});
}

void TMainWindow::StepKnobPair(TRotaryKnob* whole, TRotaryKnob* tenths, int most, int step) {
  const int value = whole->position() * 10 + tenths->position() + step;
  if (value < 0 || value > most) return;
  whole->SetPosition(uint8_t(value / 10));
  tenths->SetPosition(uint8_t(value % 10));
  tenths->onChange(tenths, tenths->position());
}

void TMainWindow::StepFriction(int step) {
  const int position = frictionKnob->position() + step;
  if (position < 0 || position > 40) return;
  frictionKnob->SetPosition(uint8_t(position));
  FrictionKnobChange(frictionKnob, frictionKnob->position());
}

void TMainWindow::FormKeyDown(TObject*, TKeyCode key, TShiftState shift, bool repeat) {
  // The lab's keys first (L, T, Ctrl+S), whichever window has the keyboard.
  if (!repeat && LabKey(key, shift, session, runLink.get())) return;
  // Only + and - step on with the key's repeat; for every other key a held key is one
  // press, as a held button is (no loop is started again from inside its own wait).
  switch (key) {
    case vkOemPlus:
    case vkAdd:
    case vkOemMinus:
    case vkSubtract: {
      // Shift cannot tell "+" from "=", so the leak and the friction take Ctrl and Alt.
      const int step = (key == vkOemPlus || key == vkAdd) ? 1 : -1;
      if (shift & ssCtrl)
        StepKnobPair(leakWholeKnob, leakTenthsKnob, 109, step);
      else if (shift & ssAlt)
        StepFriction(step);
      else
        StepKnobPair(fillWholeKnob, fillTenthsKnob, 209, step);
      return;
    }
    default:
      break;
  }
  if (repeat) return;
  if (key == vkR && (shift & ssCtrl)) {
    ToggleRecording();
    return;
  }
  switch (key) {
    case vkSpace:
      UserInput({session.wheel.runState == rsStopped ? inStart : session.wheel.runState == rsPaused ? inResume : inPause, 0});
      break;
    case vkS:
      UserInput({inStop, 0});
      break;
    case vkR:
      UserInput({inReset, 0});
      break;
    case vkE:
      ExportState();
      break;
    case vkM:
      if (!(shift & ssCtrl)) OpenMap(*this);
      break;
    case vkLeft:
      UserInput({inTurn, -1});
      break;
    case vkRight:
      UserInput({inTurn, +1});
      break;
    case vk1: case vk2: case vk3: case vk4: case vk5: case vk6:
      LoadPreset(key - vk1);
      break;
    case vk7: case vk8: case vk9:  // left, middle, right, as the handles stand
      UserInput({inValves, session.wheel.valveMask ^ (1 << (key - vk7))});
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
  if (key == vkLeft || key == vkRight) UserInput({inRelease, 0});
}

void TMainWindow::HelpButtonClick(TObject*) {
  ActiveControl = nullptr;
  // The page's place is said, so it can be opened by hand.
  if (!ShellOpen(helpUrl())) Status("no browser could be started; the help page is " + helpUrl(), true);
}
