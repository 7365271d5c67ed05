// The main window: its controls, the sprite holders, the timer and the decorations
// painted on its surface.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/Controls.h"
#include "platform/Forms.h"
#include "run/RunControl.h"
#include "run/zel4components.h"
#include "ui/zel4RotationBtn.h"

class TForm1 : public TForm {
 public:
  // Builds every control from the window's stored description.
  explicit TForm1(TComponent* owner);
  ~TForm1() override;

  // Drawing surfaces.
  TPaintBox* PaintBox1 = nullptr;  // machine view
  TPaintBox* PaintBox2 = nullptr;  // phase plot
  TPaintBox* PaintBox3 = nullptr;  // speedometer

  // Run and turn buttons, toggles.
  TLabel* startBtn = nullptr;
  TLabel* pauseBtn = nullptr;
  TLabel* stopBtn = nullptr;
  TImage* leftBtn = nullptr;
  TImage* rightBtn = nullptr;
  TSpeedButton* slowBtn = nullptr;
  TSpeedButton* SpeedButton1 = nullptr;  // clears the simulated clock
  TSpeedButton* SpeedButton2 = nullptr;  // clears the phase plot
  TBitBtn* helpBtn = nullptr;

  // Knobs.
  TZel4RotationBtn* fillspeed1 = nullptr;
  TZel4RotationBtn* fillspeed2 = nullptr;
  TZel4RotationBtn* leakspeed1 = nullptr;
  TZel4RotationBtn* leakspeed2 = nullptr;
  TZel4RotationBtn* frictionBtn = nullptr;

  // Readouts.
  TStaticText* simtimetext = nullptr;
  TStaticText* Angletext = nullptr;
  TStaticText* filltext = nullptr;
  TStaticText* leaktext = nullptr;
  TStaticText* frictionlabel = nullptr;
  TStaticText* cycletext = nullptr;
  TStaticText* modustext = nullptr;
  TStaticText* proctimetext = nullptr;
  TLabel* msglabel = nullptr;

  // Captions.
  TLabel* Label1 = nullptr;
  TLabel* Label2 = nullptr;
  TLabel* Label3 = nullptr;
  TLabel* Label4 = nullptr;
  TLabel* Label5 = nullptr;
  TLabel* Label6 = nullptr;
  TLabel* Label7 = nullptr;
  TLabel* Label8 = nullptr;
  TLabel* Label9 = nullptr;
  TLabel* Label10 = nullptr;

  Tzel4Timer* timer = nullptr;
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

  // Event handlers, bound by the stored description.
  void FormCreate(TObject* Sender);
  void FormDestroy(TObject* Sender);
  void FormPaint(TObject* Sender);
  void FormClose(TObject* Sender, TCloseAction& Action);
  void PaintBox1Paint(TObject* Sender);
  void PaintBox1MouseMove(TObject* Sender, TShiftState Shift, int X, int Y);
  void PaintBox1MouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
  void PaintBox2Paint(TObject* Sender);
  void PaintBox3Paint(TObject* Sender);
  void fillspeed1Change(TObject* Sender, uint8_t position);
  void frictionBtnChange(TObject* Sender, uint8_t position);
  void SpeedButton1Click(TObject* Sender);
  void SpeedButton2Click(TObject* Sender);
  void pauseBtnMouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
  void startBtnMouseUp(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
  void leftBtnMouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
  void leftBtnMouseUp(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
  void slowBtnClick(TObject* Sender);
  void helpBtnClick(TObject* Sender);
};

extern TForm1* Form1;

// One-pixel rings at distances width down to 2 around a control, on the window surface;
// the ring touching the control keeps the background. Top-right corners take topLeft,
// bottom-left corners bottomRight. The surface's pen keeps width 1 and the last colour.
void BevelFrame(TControl* control, TColor topLeft, TColor bottomRight, uint8_t width);
// Short blue downward arrow on the window surface, tail at (x, y).
void DrawArrow(uint16_t x, uint16_t y);
// Frames of startBtn, pauseBtn, stopBtn: bit i of mask set draws button i pressed.
void ShowButtonStates(uint8_t mask);
