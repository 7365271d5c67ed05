#include "lab/LabWindow.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "lab/Export.h"
#include "run/RunControl.h"
#include "sim/TextLines.h"
#include "sim/Twin.h"

TLabWindow* LabWindow() { return Application ? Application->FindForm<TLabWindow>() : nullptr; }

namespace {

constexpr int kClientWidth = 1310, kClientHeight = 820;
// Pictures drawn afresh every so many frames; the butterfly follows every frame. A
// column of the history is a minute's 6000 frames over its 836 columns, about seven
// frames: drawn more often it would not move.
constexpr uint32_t kHistoryEvery = 7;
constexpr uint32_t kSeparationEvery = 20;
// Rows of the butterfly aged per frame: a point fades out in about 50 simulated seconds.
constexpr int kFadeRowsPerFrame = 2;

std::string KeysText(long double twinOffset) {
  return "twin offset " + TwinOffsetText(twinOffset) +
         " rad    T twin    + - offset    I ideal    Ctrl+S export    L close";
}

TPaintBox* Box(TLabWindow* f, const char* name, int l, int t, int w, int h) {
  auto* p = new TPaintBox(f);
  p->Name = name;
  p->SetBounds(l, t, w, h);
  return p;
}

// A bold word on the bottom row in its trail's colour that a click sends as its key.
TLabel* KeyButton(TLabWindow* f, const char* name, int left, const char* caption, uint32_t trail, const char* hint) {
  auto* b = new TLabel(f);
  b->Name = name;
  b->AutoSize = false;
  b->SetBounds(left, 788, 65, 22);
  b->SetCaption(caption);
  b->Alignment = taCenter;
  b->Font.Name = "Arial";
  b->Font.Height = 16;
  b->Font.Bold = true;
  b->Font.Color = SwapRedBlue(trail);
  b->Color = clInfoBk;
  b->Cursor = crHandPoint;
  b->Hint = hint;
  return b;
}

// The power of ten a decade up or down from v (v need not be one), read from its
// decimal text so it is exactly the literal "1e-5" and no product's rounding.
long double NextDecade(long double v, int step) {
  const int e = int(std::floor(std::log10(double(v)) + 1e-9)) + step;
  return std::strtold(("1e" + std::to_string(e)).c_str(), nullptr);
}

}  // namespace

TLabWindow::TLabWindow(TComponent* owner, TSession& session) : TForm(owner), session_(session) {
  Caption = "Kelvorra lab";
  Color = clBtnFace;
  // Beside the main window where the screen has room, not over its middle.
  Centred = false;
  BesideMain = true;
  Resizable = true;
  SetClientSize(kClientWidth, kClientHeight);

  historyView = Box(this, "historyView", 10, 10, 880, 230);
  butterflyView = Box(this, "butterflyView", 10, 250, 440, 330);
  separationView = Box(this, "separationView", 460, 250, 430, 330);
  history.SetSize(880, 230);
  butterfly.SetSize(440, 330);
  separation.SetSize(430, 330);
  historyView->OnPaint = [this](TObject*) { historyView->Canvas().Draw(0, 0, history.Picture()); };
  butterflyView->OnPaint = [this](TObject*) { butterflyView->Canvas().Draw(0, 0, butterfly.Picture()); };
  separationView->OnPaint = [this](TObject*) { separationView->Canvas().Draw(0, 0, separation.Picture()); };
  historyView->Hint = "signed speed: clockwise up; ticks mark reversals";
  butterflyView->Hint = "signed speed against the water's centre of mass";
  separationView->Hint = "how far the twin has drifted from the wheel";

  // The 3-D view, right of the others; it turns by itself and follows a drag.
  spaceView = Box(this, "spaceView", 900, 10, 400, 570);
  space.SetSize(400, 570);
  spaceView->OnPaint = [this](TObject*) { spaceView->Canvas().Draw(0, 0, space.Picture()); };
  spaceView->Hint = "speed and the water's centre of mass in 3-D: drag to turn";
  spaceView->Cursor = crHandPoint;
  spaceView->OnMouseDown = [this](TObject*, TMouseButton b, TShiftState, int x, int y) {
    if (b == mbLeft) space.MouseDown(x, y);
  };
  spaceView->OnMouseMove = [this](TObject*, TShiftState, int x, int y) {
    if (space.MouseMove(x, y)) space.Present(spaceView->Canvas());
  };
  spaceView->OnMouseUp = [this](TObject*, TMouseButton, TShiftState, int, int) { space.MouseUp(); };

  // The reversal histograms, a row along the bottom.
  reversalView = Box(this, "reversalView", 10, 590, 1290, 185);
  reversals.SetSize(1290, 185);
  reversalView->OnPaint = [this](TObject*) { reversalView->Canvas().Draw(0, 0, reversals.Picture()); };
  reversalView->Hint = "the run's intervals between reversals and whole turns one way between them";

  twinBtn = KeyButton(this, "twinBtn", 10, "twin", lab::kTwinTrail,
                      "starts a twin from the wheel's state, its angle moved a hair (T)");
  twinBtn->OnMouseDown = [this](TObject*, TMouseButton, TShiftState, int, int) { LabKey(vkT, 0, session_, nullptr); };

  // Where the build has no ideal model there is nothing to switch on.
  idealBtn = KeyButton(this, "idealBtn", 85, "ideal", lab::kIdealTrail,
                       "runs the ideal model beside the wheel from its state and knobs, or ends it (I)");
  idealBtn->OnMouseDown = [this](TObject*, TMouseButton, TShiftState, int, int) { LabKey(vkI, 0, session_, nullptr); };
  idealBtn->SetVisible(TLabRecord::IdealAvailable());

  infoText = new TLabel(this);
  infoText->Name = "infoText";
  infoText->AutoSize = false;
  infoText->SetBounds(160, 790, 730, 20);
  infoText->Font.Name = "Arial";
  infoText->Font.Height = 14;
  infoText->SetCaption(KeysText(session_.twinOffset));

  OnKeyDown = [this](TObject*, TKeyCode key, TShiftState shift, bool repeat) {
    // + and - set the twin's offset here; in the main window they are its own.
    if (key == vkOemPlus || key == vkAdd || key == vkOemMinus || key == vkSubtract) {
      SetLabTwinOffset(session_, NextDecade(session_.twinOffset, key == vkOemPlus || key == vkAdd ? 1 : -1));
      return;
    }
    if (repeat) return;
    // The main window's keys work from here too, the lab's own among them.
    TForm* main = Application ? Application->MainForm : nullptr;
    if (main && main != this && main->OnKeyDown) main->OnKeyDown(main, key, shift, repeat);
  };
  // Their releases too: a turn held here ends when its key is let go here.
  OnKeyUp = [this](TObject*, TKeyCode key, TShiftState shift, bool repeat) {
    TForm* main = Application ? Application->MainForm : nullptr;
    if (main && main != this && main->OnKeyUp) main->OnKeyUp(main, key, shift, repeat);
  };
}

TLabWindow::~TLabWindow() = default;

void TLabWindow::Redraw() {
  // The ideal button shows whether the companion runs.
  constexpr TColor kPaleGreen = 0x00D8F0D8;
  idealBtn->Color = session_.lab.IdealActive() ? kPaleGreen : clInfoBk;
  idealBtn->Invalidate();
  history.Draw(session_.lab);
  butterfly.Clear(session_.lab.IdealActive());
  butterfly.Plot(session_.lab);
  separation.Draw(session_.lab);
  space.Follow(session_.lab.RunId(), session_.lab.TwinId());
  reversals.Draw(session_.lab);
  frames_ = 0;
  historyView->Invalidate();
  butterflyView->Invalidate();
  separationView->Invalidate();
  spaceView->Invalidate();
  reversalView->Invalidate();
}

void TLabWindow::AfterFrame() {
  ++frames_;
  const TLabRecord& lab = session_.lab;
  space.Frame(session_.wheel, lab.TwinActive() ? &lab.Twin() : nullptr, lab.HistoryAt(lab.HistorySize() - 1));
  butterfly.Plot(session_.lab);
  butterfly.Fade(kFadeRowsPerFrame);
  if (frames_ % kHistoryEvery == 0) {
    history.Draw(session_.lab);
    CopyChangedPixels(historyView->Canvas(), 0, 0, history.Picture());
  }
  if (reversals.Draw(session_.lab)) CopyChangedPixels(reversalView->Canvas(), 0, 0, reversals.Picture());
  if (frames_ % kSeparationEvery == 0 && (session_.lab.TwinActive() || session_.lab.IdealActive())) {
    separation.Draw(session_.lab);
    CopyChangedPixels(separationView->Canvas(), 0, 0, separation.Picture());
  }
}

// The butterfly's rows changed by all the model frames of a screen frame go out once.
void TLabWindow::AfterScreenFrame() {
  butterfly.Present(butterflyView->Canvas());
  space.Present(spaceView->Canvas());
}

namespace {
// The lab window while it is shown and the program goes on, else null.
TLabWindow* ShownLab() {
  TLabWindow* lab = LabWindow();
  return lab && lab->Showing() && !(Application && Application->Terminated) ? lab : nullptr;
}
}  // namespace

void LabAfterScreenFrame() {
  if (TLabWindow* lab = ShownLab()) lab->AfterScreenFrame();
}

void LabAfterWheelStep(TWheelStep step) {
  TLabWindow* lab = ShownLab();
  if (!lab) return;
  switch (step) {
    case wsFrame:
    case wsDrainFrame:
      lab->AfterFrame();
      break;
    case wsStart:
    case wsReset:
    case wsOpening:
      lab->Redraw();
      break;
    default:
      break;
  }
}

// Once the main window is closed every window is hidden; the lab draws no more then.
bool LabShowing() { return ShownLab() != nullptr; }

void OpenLab(TSession& session) {
  // The application owns the lab as it owns every form; without one it could not show.
  if (!Application) return;
  TLabWindow* lab = LabWindow();
  if (!lab) lab = new TLabWindow(nullptr, session);
  if (!lab->Showing()) {
    // What the last export said belongs to the lab as it was then.
    lab->infoText->SetCaption(KeysText(session.twinOffset));
    lab->infoText->Hint = "";
    lab->Show();
    // Closed, it drew nothing: the run so far, from the record.
    lab->Redraw();
  }
}

void CloseLab() {
  if (TLabWindow* lab = ShownLab()) lab->Close();
}

void SetLabTwinOffset(TSession& session, long double radians) {
  // Smaller offsets leave the float angle unchanged somewhere on the wheel (its resolution
  // is 4.8e-7 rad just below 2 pi): the lab offers none.
  if (!(radians >= kLeastTwinOffset)) radians = kLeastTwinOffset;
  if (radians > 1e-1L) radians = 1e-1L;
  session.twinOffset = radians;
  if (TLabWindow* lab = LabWindow()) {
    lab->infoText->SetCaption(KeysText(radians));
    lab->infoText->Hint = "";
  }
}

bool LabKey(TKeyCode key, TShiftState shift, TSession& session, TRunWindow* report) {
  const bool ctrl = (shift & ssCtrl) != 0;
  switch (key) {
    case vkL:
      if (ctrl) return false;
      if (LabShowing()) CloseLab();
      else OpenLab(session);
      return true;
    case vkT:
      if (ctrl) return false;
      session.lab.StartTwin(session.wheel, EffectiveTwinOffset(session.wheel, session.twinOffset));
      if (TLabWindow* lab = ShownLab()) lab->Redraw();
      return true;
    case vkI:
      if (ctrl) return false;
      if (session.lab.IdealActive()) session.lab.StopIdeal();
      else if (!session.lab.StartIdeal(session.wheel)) {
        if (report) report->SetText(rtMessage, "this build has no ideal model");
        return true;
      }
      if (TLabWindow* lab = ShownLab()) lab->Redraw();
      return true;
    case vkS:
      if (!ctrl) return false;
      LabExport(std::time(nullptr), session, report);
      return true;
    default:
      return false;
  }
}

namespace {
// A long folder is shortened in the middle, as the status box does; the tooltip holds it whole.
void ShowInfo(TLabWindow* lab, const std::string& text) {
  const std::string shown = FitTextInMiddle(lab->infoText->Font, PrintableText(text), lab->infoText->Width());
  lab->infoText->SetCaption(shown);
  lab->infoText->Hint = shown == PrintableText(text) ? "" : PrintableText(text);
}
}  // namespace

std::string LabExport(std::time_t when, const TSession& session, TRunWindow* report) {
  std::vector<std::pair<std::string, const TBitmap*>> pictures;
  if (Application && Application->MainForm) pictures.emplace_back("main", &Application->MainForm->Surface());
  TLabWindow* const lab = LabWindow();
  if (LabShowing()) pictures.emplace_back("lab", &lab->Surface());
  const TExportResult r = ExportRun(pictures, session.lab, when);
  std::string message;
  if (r.ok) {
    message = "exported to " + r.folder;
    // The status names the folder; each file's own path goes to stderr.
    for (const std::string& f : r.files) std::fprintf(stderr, "kelvorra: saved %s\n", PrintableText(f).c_str());
    if (lab) {
      std::string names;
      for (const std::string& f : r.files) names += (names.empty() ? "" : "  ") + f.substr(f.rfind('/') + 1);
      ShowInfo(lab, "saved in " + r.folder + ": " + names);
    }
  } else {
    message = "export failed: " + r.error;
    if (lab) ShowInfo(lab, "export failed: " + r.error);
  }
  if (report) report->SetText(rtReport, message);
  return message;
}
