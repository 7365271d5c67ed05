// The main window: its controls, the sprite holders, the timer and the decorations
// painted on its surface.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "instruments/Instruments.h"
#include "platform/Controls.h"
#include "platform/Forms.h"
#include "run/RunControl.h"
#include "run/FrameTimer.h"
#include "run/Session.h"
#include "ui/ApplicationClock.h"
#include "ui/RotaryKnob.h"
#include "view/Scene.h"

class TMainWindow : public TForm {
 public:
  // Builds every control from the window's table of components (MainWindow().cpp).
  explicit TMainWindow(TComponent* owner);
  ~TMainWindow() override;

  // Drawing surfaces.
  TPaintBox* machineView = nullptr;  // machine view
  TPaintBox* phasePlotView = nullptr;  // phase plot
  TPaintBox* speedDial = nullptr;  // speedometer

  // Run and turn buttons, toggles.
  TLabel* startBtn = nullptr;
  TLabel* pauseBtn = nullptr;
  TLabel* stopBtn = nullptr;
  TImage* leftBtn = nullptr;
  TImage* rightBtn = nullptr;
  TSpeedButton* slowBtn = nullptr;
  TSpeedButton* clearClockBtn = nullptr;  // clears the simulated clock
  TSpeedButton* clearPlotBtn = nullptr;  // clears the phase plot
  TBitBtn* helpBtn = nullptr;

  // Knobs.
  TRotaryKnob* fillWholeKnob = nullptr;
  TRotaryKnob* fillTenthsKnob = nullptr;
  TRotaryKnob* leakWholeKnob = nullptr;
  TRotaryKnob* leakTenthsKnob = nullptr;
  TRotaryKnob* frictionKnob = nullptr;

  // Readouts.
  TStaticText* simTimeText = nullptr;
  TStaticText* angleText = nullptr;
  TStaticText* fillText = nullptr;
  TStaticText* leakText = nullptr;
  TStaticText* frictionText = nullptr;
  TStaticText* cycleText = nullptr;
  TStaticText* modeText = nullptr;
  TStaticText* procTimeText = nullptr;
  TLabel* statusText = nullptr;

  // Captions.
  TLabel* fillRateCaption = nullptr;
  TLabel* leakRateCaption = nullptr;
  TLabel* unitCaption = nullptr;
  TLabel* procTimeCaption = nullptr;
  TLabel* statusCaption = nullptr;
  TLabel* cycleCaption = nullptr;
  TLabel* modeCaption = nullptr;
  TLabel* versionCaption = nullptr;
  TLabel* dynamicCaption = nullptr;
  TLabel* frictionCaption = nullptr;

  // The pacing timer on the backend's clock; it takes the clock's rate when created.
  TApplicationClock clock;
  std::unique_ptr<TFrameTimer> timer = std::make_unique<TFrameTimer>(&clock);
  // The window's wheel, its run machine, recorder
  // and replay; the application's loop paces it.
  TSession session;
  // The machine view and the instruments beside it, drawn from the wheel they are handed.
  TMachineView machine;
  TInstruments instruments;
  // A frame of the machine view with the speedometer refreshed after it; the readouts and
  // the phase plot, from the wheel.
  void DrawScene();
#ifdef __EMSCRIPTEN__
  // The page shows one picture per animation frame: while holdScene, the frames due in it
  // leave the scene to be drawn once after the last of them (web/WebMain.cpp).
  bool holdScene = false;
  bool sceneHeld = false;
#endif
  void ShowSimTime();
  void ShowRates();
  void DrawPhaseBackground();
  void RefreshPhasePlot();
  // The run control's and the model's way to this window, bound while it exists.
  std::unique_ptr<TRunWindow> runLink;

  // Invisible holders of the sprites, each named after its picture.
  TImage* pump = nullptr;
  TImage* tsplit = nullptr;
  TImage* vopen = nullptr;
  TImage* vclosed = nullptr;
  TImage* glass = nullptr;
  TImage* lefttop = nullptr;
  TImage* righttop = nullptr;
  TImage* leftbottom = nullptr;
  TImage* rightbottom = nullptr;
  TImage* inlet = nullptr;
  TImage* hpipe1 = nullptr;
  TImage* hpipe2 = nullptr;
  TImage* hpipe3 = nullptr;
  TImage* hpipe4 = nullptr;
  TImage* vpipe1 = nullptr;
  TImage* vpipe2 = nullptr;
  TImage* nozzle = nullptr;
  TImage* longnozzle = nullptr;
  TImage* triplecon = nullptr;
  TImage* lightoff = nullptr;
  TImage* lighton = nullptr;
  TImage* drop1 = nullptr;
  TImage* openhandle = nullptr;
  TImage* closedhandle = nullptr;
  TImage* bucket = nullptr;

  // Event handlers, bound by that table.
  void FormCreate(TObject* source);
  void FormDestroy(TObject* source);
  void FormPaint(TObject* source);
  void FormClose(TObject* source, TCloseAction& Action);
  void MachineViewPaint(TObject* source);
  void MachineViewMouseMove(TObject* source, TShiftState Shift, int X, int Y);
  void MachineViewMouseLeave(TObject* source);
  void MachineViewMouseDown(TObject* source, TMouseButton Button, TShiftState Shift, int X, int Y);
  void MachineViewMouseUp(TObject* source, TMouseButton Button, TShiftState Shift, int X, int Y);
  void PhasePlotPaint(TObject* source);
  void SpeedDialPaint(TObject* source);
  void FillWholeKnobChange(TObject*, uint8_t position);
  void FillTenthsKnobChange(TObject*, uint8_t position);
  void LeakWholeKnobChange(TObject*, uint8_t position);
  void LeakTenthsKnobChange(TObject*, uint8_t position);
  void RateInput(const TInput& in);
  void FrictionKnobChange(TObject* source, uint8_t position);
  void ClearClockClick(TObject* source);
  void ClearPlotClick(TObject* source);
  void StartButtonMouseDown(TObject*, TMouseButton, TShiftState, int, int);
  void StartButtonMouseUp(TObject*, TMouseButton, TShiftState, int, int);
  void PauseButtonMouseDown(TObject*, TMouseButton, TShiftState, int, int);
  void PauseButtonMouseUp(TObject*, TMouseButton, TShiftState, int, int);
  void StopButtonMouseDown(TObject*, TMouseButton, TShiftState, int, int);
  void StopButtonMouseUp(TObject*, TMouseButton, TShiftState, int, int);
  void LeftButtonMouseDown(TObject*, TMouseButton, TShiftState, int, int);
  void RightButtonMouseDown(TObject*, TMouseButton, TShiftState, int, int);
  void TurnButtonMouseUp(TObject* source, TMouseButton Button, TShiftState Shift, int X, int Y);
  void SlowButtonClick(TObject* source);
  void HelpButtonClick(TObject* source);
  void FormKeyDown(TObject* source, TKeyCode Key, TShiftState Shift, bool Repeat);
  void FormKeyUp(TObject* source, TKeyCode Key, TShiftState Shift, bool Repeat);

  // Knobs and valves to these settings, drawn and shown in the readouts, as if turned by
  // hand (fill and leak in tenths, friction as its knob position).
  void SetSettings(int fillTenths, int leakTenths, int frictionPosition, uint8_t valveMask);
  // The command line's settings, before the window is shown (no run is started here).
  void ApplyLaunchSettings(const struct TLaunchOptions& options);
  // Preset `index` (0 .. 5, the keys 1 .. 6): its settings, the opening state, the run.
  void LoadPreset(int index);

  // Run speed: the slow toggle down is 1/2; otherwise this many model frames per screen
  // frame (1, 2, 4 or 8), shown on the slow button.
  int fastMultiple = 1;
  // One step faster (+1) or slower (-1) through 1/2, 1, 2, 4, 8.
  void StepSpeed(int direction);
  // A keyboard step of a whole-and-tenths knob pair (0 .. most tenths) or of the friction.
  void StepKnobPair(TRotaryKnob* whole, TRotaryKnob* tenths, int most, int step);
  void StepFriction(int step);
  int FrameMultiple() const { return slowBtn && slowBtn->Down() ? 1 : fastMultiple; }

  // Water by hand: the bucket a press on the machine view took (-1: none), the height of
  // the press and the water the bucket held then.
  struct TBucketDrag {
    int bucket = -1;
    int pressY = 0;
    float waterAtPress = 0;
    bool moved = false;
  } bucketDrag;
  // The wheel stands still and no replay plays: a bucket under the pointer can be filled.
  bool BucketsByHand() const;
  // The bucket under (x, y) of the machine view while they can be, else -1.
  int BucketByHandAt(int x, int y) const;

  // Recording, replay and state files (MainWindowRecord.cpp).
  // The live controls' way to the model: ApplyInput, or while a replay plays only the run
  // speed, and a pause that holds the replay. False when nothing was taken.
  bool UserInput(const TInput& input);
  // What an input the model took looks like on the controls.
  void ShowInput(const TInput& input);
  // Knobs, valves and readouts as the wheel record holds them (a state just loaded).
  void ShowWheelSettings();
  // 0 for half speed, else the model frames per screen frame.
  int RunSpeed() const { return slowBtn && slowBtn->Down() ? 0 : fastMultiple; }
  void SetRunSpeed(int speed);
  // Records into a new file at path (empty: the export folder); false with the reason.
  bool BeginRecording(const std::string& path, std::string& error);
  void EndRecording();
  void ToggleRecording();  // Ctrl+R
  void ExportState();      // E
  // A state file into the wheel, shown, and a run or drain in it going on; the reason when
  // refused, nothing changed then.
  std::string LoadState(const std::string& path);
  // Reads a recording and plays it through once without the window, so a file that parts
  // from its run is refused before anything changes; the reason when refused.
  std::string PrepareReplay(const std::string& path);
  // Begins playing the prepared recording; the application's loop plays it on.
  void PlayReplay();
  bool Replaying() const { return session.Replaying(); }
  // Empty, or why the replay stops short of the recorded run (a file without its end line).
  std::string replayWarning;
  // The status box: a text too wide for it is shortened in the middle, and then goes whole
  // to the box's tooltip and to stderr; log sends it to stderr in any case (saved files).
  void Status(const std::string& s, bool log = false);
  // What the box shows of a text.
  std::string FitStatus(const std::string& text);
  std::string statusHint;   // the box's own tooltip, while its text is whole
  std::string statusWhole;  // the last status text, whole
  bool destroying = false;  // MainWindow() finds it no more
  // A run carried on from a state file or a recording, not begun with start: its angle box
  // follows the wheel, since no start emptied it.
  bool angleFollows = false;
};

// The application's main form, while it is a main window not yet being destroyed; else null.
TMainWindow* MainWindow();

// One-pixel rings at distances width down to 2 around a control, on the window surface;
// the ring touching the control keeps the background. Top-right corners take topLeft,
// bottom-left corners bottomRight. The surface's pen keeps width 1 and the last colour.
void BevelFrame(TControl* control, TColor topLeft, TColor bottomRight, uint8_t width);
// Short blue downward arrow on the window surface, tail at (x, y).
void DrawArrow(uint16_t x, uint16_t y);
// Frames of startBtn, pauseBtn, stopBtn: bit i of mask set draws button i pressed.
void ShowButtonStates(uint8_t mask);
