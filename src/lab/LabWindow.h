// The lab window: the history, the butterfly, the twin's separation and the 3-D view beside
// the machine, and what opens, closes and exports it. The record behind it (the session's lab
// record) follows the wheel whether or not the window is open; the window only draws it.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

#include "run/LabRecord.h"
#include "lab/LabViews.h"
#include "lab/ReversalView.h"
#include "lab/SpaceView.h"
#include "platform/Controls.h"
#include "platform/Forms.h"
#include "run/RunControl.h"
#include "run/Session.h"

class TLabWindow : public TForm {
 public:
  // Draws session's record and starts its twins; the session outlives the window.
  TLabWindow(TComponent* owner, TSession& session);
  ~TLabWindow() override;

  TPaintBox* historyView = nullptr;
  TPaintBox* butterflyView = nullptr;
  TPaintBox* separationView = nullptr;
  TPaintBox* spaceView = nullptr;
  TPaintBox* reversalView = nullptr;
  TLabel* twinBtn = nullptr;
  TLabel* idealBtn = nullptr;
  TLabel* infoText = nullptr;

  THistoryView history;
  TButterflyView butterfly;
  TSeparationView separation;
  TSpaceView space;
  TReversalView reversals;

  // Brings the pictures up to date after a frame of the wheel.
  void AfterFrame();
  void AfterScreenFrame();
  // Draws every picture afresh from the record and shows it.
  void Redraw();

 private:
  TSession& session_;
  uint32_t frames_ = 0;  // frames drawn since the pictures were made afresh
};

// The lab window among the application's forms (null until first opened).
TLabWindow* LabWindow();

// The main window's run-control link hands every step of the wheel here, once the
// session's record has taken it.
void LabAfterWheelStep(TWheelStep step);
// And here once a screen frame is drawn, whatever number of model frames it took.
void LabAfterScreenFrame();

void OpenLab(TSession& session);
void CloseLab();
bool LabShowing();

// Keys of the lab, from either window: L opens or closes it, T (re)starts the twin, I
// starts or ends the ideal companion, Ctrl+S exports, its message told to report. True
// when the key was the lab's. (The lab window itself takes + and - for the twin's
// offset, and hands the main window the rest.)
bool LabKey(TKeyCode key, TShiftState shift, TSession& session, TRunWindow* report);

// The smallest offset the lab's - key reaches, radians: it changes the float angle anywhere.
constexpr long double kLeastTwinOffset = 1e-6L;
// The session's twin offset for the next T, radians, kept between kLeastTwinOffset and
// 1e-1 (the lab's + and - multiply it by ten or divide it).
void SetLabTwinOffset(TSession& session, long double radians);

// Ctrl+S: a PNG of each open window and the run as CSV into ExportFolder(); the status
// text says where (told to report, if any). Returns the message.
std::string LabExport(std::time_t when, const TSession& session, TRunWindow* report = nullptr);
