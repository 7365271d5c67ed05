// Handlers of the main window's events.
#include <memory>
#include <string>

#include "instruments/Instruments.h"
#include "instruments/Readouts.h"
#include "instruments/Speedometer.h"
#include "instruments/pgunit.h"
#include "platform/Shell.h"
#include "platform/SysUtils.h"
#include "run/RunControl.h"
#include "sim/Rates.h"
#include "ui/HelpRoot.h"
#include "ui/Unit1.h"
#include "view/Scene.h"
#include "view/Valves.h"
#include "view/Wheel.h"

namespace {

// The help site's root: the installed copy, or the build setting; the page's place in it is
// fixed. Worked out when first asked for, not while the program loads.
const std::string& helpUrl() {
  // The string is built on the first call and then kept, so HelpRoot() is asked once and later
  // calls get a reference to the same text.
  static const std::string url = HelpRoot() + "/math/waterwheel.html";
  return url;
}

// A null sender and one that is not a component both give 0. The handlers below have no case 0, so
// such an event ends in their default branch.
int TagOf(TObject* sender) {
  auto* c = dynamic_cast<TComponent*>(sender);
  return c ? c->Tag : 0;
}

}  // namespace

namespace {

// What the run control and the model reach of this window.
class TWindowLink final : public TRunWindow {
 public:
  // The form is borrowed: it holds this link in runLink, and FormDestroy drops the link while the
  // form still exists.
  explicit TWindowLink(TForm1* form) : f_(form) {}

  // The leading :: is needed in these forwards. The free functions have the same names and
  // parameters as the members, so without it a member would call itself without end.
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
  // Turns the knobs back only; this method does not itself write wheel.fillRateSet or
  // wheel.leakRate.
  void ResetRateKnobs() override {
    f_->fillspeed1->SetPosition(0);
    f_->fillspeed2->SetPosition(0);
    f_->leakspeed1->SetPosition(0);
    f_->leakspeed2->SetPosition(0);
  }
  void SetText(TRunText which, const std::string& s) override {
    switch (which) {
      case rtMessage: f_->msglabel->SetCaption(s); break;
      case rtAngle: f_->Angletext->SetCaption(s); break;
      case rtCycle: f_->cycletext->SetCaption(s); break;
      case rtMode: f_->modustext->SetCaption(s); break;
      case rtProcTime: f_->proctimetext->SetCaption(s); break;
    }
  }
  // Only a negative direction means left, so 0 gives the right button.
  TControl* TurnButton(int8_t direction) override { return direction < 0 ? f_->leftBtn : f_->rightBtn; }
  Tzel4Timer* Timer() override { return f_->timer; }

  void PlotPhasePoint(float angle, float speed) override { ::PlotPhasePoint(angle, speed); }
  uint64_t ReadStamp() override { return f_->timer->ReadStamp(); }
  double StampsToMicroseconds(int64_t d) override { return f_->timer->StampsToMicroseconds(d); }
  // Down state of the slow toggle, read afresh every frame.
  bool SlowDown() override { return f_->slowBtn->Down(); }
  // Shares cycletext with SetCycleText, SetText(rtCycle) and slowBtnClick; whichever writes last
  // is what the user sees.
  void ShowCycleSeconds(double s) override { f_->cycletext->SetCaption(FormatFloat("##0.###", s)); }
  void SetCycleText(const std::string& s) override { f_->cycletext->SetCaption(s); }
  void SetModeText(const std::string& s) override { f_->modustext->SetCaption(s); }

 private:
  TForm1* f_;
};

}  // namespace

void TForm1::FormCreate(TObject*) {
  BindInstruments(this);
  BindView(this);

  runLink = std::make_unique<TWindowLink>(this);
  BindRunControl(runLink.get());

  CreateViewBitmaps();
  PrepareSprites();
  BuildSurfaceTable();
  ActiveControl = nullptr;
  // The reset comes last, when the link is bound and the bitmaps, sprites and surface table have
  // been set up for whatever it draws.
  WheelCommand(cmdReset);
}

void TForm1::FormDestroy(TObject*) {
  FreeViewBitmaps();
  // Every loop has returned by now; nothing may reach this window's controls any more.
  BindRunControl(nullptr);
  // The run control was given a plain pointer to this link, so it must be unbound first; the other
  // order would leave it holding a dangling pointer.
  runLink.reset();
}

void TForm1::FormClose(TObject*, TCloseAction&) {
  // The loops notice this at their next test; a drain runs to its end meanwhile, with the
  // window already hidden.
  wheel.stopRequest = true;
}

// Here :: is needed because the member hides the free function of the same name.
void TForm1::PaintBox1Paint(TObject*) { ::PaintBox1Paint(); }
void TForm1::PaintBox1MouseMove(TObject*, TShiftState, int X, int Y) { ::PaintBox1MouseMove(X, Y); }
void TForm1::PaintBox1MouseDown(TObject*, TMouseButton, TShiftState, int, int) { ::PaintBox1MouseDown(); }
void TForm1::PaintBox2Paint(TObject*) { RefreshPhasePlot(); }
void TForm1::PaintBox3Paint(TObject*) { ShowSpeed(wheel.wheelSpeed); }

// One handler serves four knobs, told apart by Tag. Turning a first knob restarts its second from
// 0: with fill knobs at 3 and 7, moving the first to 4 stores RateFromKnobs(4, 0) and puts the
// second at 0. Moving the second to 2 then stores RateFromKnobs(4, 2).
void TForm1::fillspeed1Change(TObject* Sender, uint8_t) {
  // Positions come from the knobs themselves, not from the event.
  switch (TagOf(Sender)) {
    case 1:
      wheel.fillRateSet = RateFromKnobs(fillspeed1->position(), 0);
      if (fillspeed2->position() != 0) fillspeed2->SetPosition(0);
      break;
    case 2:
      wheel.fillRateSet = RateFromKnobs(fillspeed1->position(), fillspeed2->position());
      break;
    case 3:
      // Leak knobs write the rate itself, while fill knobs write fillRateSet, not the fillRate
      // from which the streams are drawn.
      wheel.leakRate = RateFromKnobs(leakspeed1->position(), 0);
      if (leakspeed2->position() != 0) leakspeed2->SetPosition(0);
      break;
    case 4:
      wheel.leakRate = RateFromKnobs(leakspeed1->position(), leakspeed2->position());
      break;
    default:
      break;
  }
  ShowRates();
}

void TForm1::frictionBtnChange(TObject*, uint8_t) {
  wheel.dynFriction = FrictionFromKnob(frictionBtn->position());
  frictionlabel->SetCaption(FormatFloat("0.0", wheel.dynFriction));
}

void TForm1::SpeedButton1Click(TObject*) {
  wheel.simTimeMs = 0;
  ShowSimTime();
}

void TForm1::SpeedButton2Click(TObject*) {
  // The background must be redrawn before the refresh, which is also what answers a paint of
  // PaintBox2.
  DrawPhaseBackground();
  RefreshPhasePlot();
}

// Serves start, pause and stop by Tag, acting on the press; startBtnMouseUp sends the matching
// release command. The mouse button is ignored, so whichever one is pressed counts.
void TForm1::pauseBtnMouseDown(TObject* Sender, TMouseButton, TShiftState, int, int) {
  switch (TagOf(Sender)) {
    case 1: WheelCommand(cmdStart); break;
    case 2: WheelCommand(cmdPause); break;
    case 3: WheelCommand(cmdStop); break;
    default: break;
  }
}

void TForm1::startBtnMouseUp(TObject* Sender, TMouseButton, TShiftState, int, int) {
  switch (TagOf(Sender)) {
    case 1: WheelCommand(cmdStartUp); break;
    case 2: WheelCommand(cmdPauseUp); break;
    case 3: WheelCommand(cmdStopUp); break;
    default: break;
  }
}

// Tags are local to a handler: 1 and 2 mean left and right here, but start and pause above.
void TForm1::leftBtnMouseDown(TObject* Sender, TMouseButton, TShiftState, int, int) {
  switch (TagOf(Sender)) {
    case 1: WheelCommand(cmdTurnLeft); break;
    case 2: WheelCommand(cmdTurnRight); break;
    default: break;
  }
}

void TForm1::leftBtnMouseUp(TObject*, TMouseButton, TShiftState, int, int) { WheelCommand(cmdTurnRelease); }

// Only blanks the old cycle time. The toggle itself is read through TWindowLink::SlowDown.
void TForm1::slowBtnClick(TObject*) { cycletext->SetCaption(""); }

void TForm1::helpBtnClick(TObject*) {
  ActiveControl = nullptr;
  ShellOpen(helpUrl());  // a browser that cannot be started is not reported
}
