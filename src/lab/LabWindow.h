// The lab window: the history, the butterfly, the twin's separation and the 3-D view beside the
// machine, and what opens, closes and exports it. The record behind it (labRecord)
// follows the wheel whether or not the window is open; the window only draws it.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

#include "lab/LabRecord.h"
#include "lab/LabViews.h"
#include "lab/SpaceView.h"
#include "platform/Controls.h"
#include "platform/Forms.h"
#include "run/RunControl.h"

class TLabWindow : public TForm {
 public:
  explicit TLabWindow(TComponent* owner);
  ~TLabWindow() override;

  TPaintBox* historyView = nullptr;
  TPaintBox* butterflyView = nullptr;
  TPaintBox* separationView = nullptr;
  TPaintBox* spaceView = nullptr;
  TLabel* twinBtn = nullptr;
  TLabel* infoText = nullptr;

  THistoryView history;
  TButterflyView butterfly;
  TSeparationView separation;
  TSpaceView space;

  // Brings the pictures up to date after a frame of the wheel.
  void AfterFrame();
  void AfterScreenFrame();
  // Draws every picture afresh from the record and shows it.
  void Redraw();

 private:
  uint32_t frames_ = 0;  // frames drawn since the pictures were made afresh
};

// The program's lab record and its window (null until first opened).
extern TLabRecord labRecord;
extern TLabWindow* LabWindow;

// The main window's run-control link hands every step of the wheel here.
void LabAfterWheelStep(TWheelStep step, int8_t direction, const TWheelState& wheel);
// And here once a screen frame is drawn, whatever number of model frames it took.
void LabAfterScreenFrame();

void OpenLab();
void CloseLab();
bool LabShowing();

// Keys of the lab, from either window: L opens or closes it, T (re)starts the twin,
// Ctrl+S exports. True when the key was the lab's. (The lab window itself also takes +
// and - for the twin's offset, and hands the main window the keys it does not use.)
bool LabKey(TKeyCode key, TShiftState shift);

// The twin's offset for the next T, radians; the lab's + and - multiply it by ten or
// divide it, between kLeastTwinOffset and 1e-1.
long double LabTwinOffset();
// The smallest offset the lab's - key reaches, radians: it changes the float angle anywhere.
constexpr long double kLeastTwinOffset = 1e-6L;
void SetLabTwinOffset(long double radians);

// Ctrl+S: a PNG of each open window and the run as CSV into ExportFolder(); the status
// text says where. Returns the message shown.
std::string LabExport(std::time_t when);
