/*
 * Shows the regime map with its legend, progress bar and info line, and lets a click run the wheel
 * with a cell's settings. OpenMap finds or makes the window, ties it to the main window through
 * two hooks and gives it a table or a computed map. Both ways set the grid, the classes and the
 * cell size together, because painting and hit testing rely on their agreement. Poll, called again
 * and again, starts the job, copies its results into regimes_ and asks for repaints. The painters
 * read regimes_ and never the job, so cells outlast the job that computed them.
 */
#include "ui/MapWindow.h"

#include <algorithm>

#include "run/Input.h"
#include "run/RunControl.h"
#include "sim/NumberText.h"
#include "ui/MainWindow.h"

TMapWindow* MapWindow() { return Application ? Application->FindForm<TMapWindow>() : nullptr; }

namespace {

constexpr int kClientWidth = 800, kClientHeight = 612;
// The map's picture: the cells' square at most kPlotSide wide, with room for the axes'
// labels left and below and the legend to the right.
constexpr int kViewLeft = 10, kViewTop = 10, kViewWidth = 780, kViewHeight = 556;
// Below a full square, which ends at 58 + 440 = 498, 58 pixels of the view are left for the tick
// labels and the axis title.
constexpr int kPlotLeft = 74, kPlotTop = 58, kPlotSide = 440;
// Keeps a small grid from growing huge: three cells across would otherwise be 146 pixels each.
constexpr int kMostCellSide = 60;

// The lab's paper, ink and grid (0x00BBGGRR, as the canvas takes colours).
constexpr TColor kPaper = 0xF0FFFF;
constexpr TColor kInk = 0x404040;
constexpr TColor kGridLine = 0x8080FF;
constexpr TColor kUnknownCell = 0xFFFFFF;
constexpr TColor kBarFill = 0xC46C2B;

// Indexed by the valve mask: bit 0 is left, bit 1 middle, bit 2 right, so 5 reads "left and
// right".
const char* const kValveNames[8] = {"none", "left", "middle", "left and middle", "right", "left and right",
                                    "middle and right", "all"};

std::string Tenths(int tenths) { return FixedText(tenths / 10.0, 1); }

// Clears the brush as well, so text gets no filled box behind it. Fill leaves a solid brush, which
// is why this is called again after each Fill that text follows.
void UseFont(TCanvas& c, TColor colour, int height, bool bold = true) {
  c.Brush.Style = bsClear;
  c.Font.Name = "Arial";
  c.Font.Height = height;
  c.Font.Bold = bold;
  c.Font.Color = colour;
}

void Fill(TCanvas& c, const TRect& r, TColor colour) {
  c.Brush.Style = bsSolid;
  c.Brush.Color = colour;
  c.FillRect(r);
}

// Every how many cells a tick is labelled, so labels stay apart.
int LabelEvery(int cellSide, int pixels) { return std::max(1, (pixels + cellSide - 1) / cellSide); }

}  // namespace

TMapWindow::TMapWindow(TComponent* owner) : TForm(owner) {
  Caption = "Kelvorra map";
  Color = clBtnFace;
  Centred = false;
  BesideMain = true;
  SetClientSize(kClientWidth, kClientHeight);

  mapView = new TPaintBox(this);
  mapView->Name = "mapView";
  mapView->SetBounds(kViewLeft, kViewTop, kViewWidth, kViewHeight);
  mapView->OnPaint = [this](TObject*) { PaintMap(); };

  cellsView = new TPaintBox(this);
  cellsView->Name = "cellsView";
  cellsView->Cursor = crHandPoint;
  cellsView->OnPaint = [this](TObject*) { PaintCells(); };
  // Off the cells CellAt gives -1 and CellText an empty string, which takes the old hint away.
  cellsView->OnMouseMove = [this](TObject*, TShiftState, int x, int y) { cellsView->Hint = CellText(CellAt(x, y)); };
  cellsView->OnMouseDown = [this](TObject*, TMouseButton b, TShiftState, int x, int y) {
    const int i = CellAt(x, y);
    // The cell need not be computed yet: its settings come from the grid alone.
    if (b != mbLeft || i < 0 || !onStartCell) return;
    onStartCell(grid_.FillAt(i), grid_.LeakAt(i), grid_.frictionPosition, grid_.valveMask);
  };

  progressView = new TPaintBox(this);
  progressView->Name = "progressView";
  progressView->SetBounds(kViewLeft, 580, 300, 18);
  progressView->OnPaint = [this](TObject*) { PaintProgress(); };

  infoText = new TLabel(this);
  infoText->Name = "infoText";
  infoText->AutoSize = false;
  infoText->SetBounds(320, 580, 470, 20);
  infoText->Font.Name = "Arial";
  infoText->Font.Height = 14;

  // A close ends the workers; the cells they finished stay for the next open.
  OnClose = [this](TObject*, TCloseAction&) { StopJob(); };
  // Keys pressed here go to the main form's own handler, with the main form as sender, so they act
  // as they would there.
  OnKeyDown = [](TObject*, TKeyCode key, TShiftState shift, bool repeat) {
    TForm* main = Application ? Application->MainForm : nullptr;
    if (main && main->OnKeyDown) main->OnKeyDown(main, key, shift, repeat);
  };
  OnKeyUp = [](TObject*, TKeyCode key, TShiftState shift, bool repeat) {
    TForm* main = Application ? Application->MainForm : nullptr;
    if (main && main->OnKeyUp) main->OnKeyUp(main, key, shift, repeat);
  };
  // Sized before anything is painted or pointed at, since the number of classes must match the
  // grid's cells.
  regimes_.assign(size_t(grid_.CellCount()), kCellUnknown);
  Layout();
}

TMapWindow::~TMapWindow() { job_.reset(); }

void TMapWindow::Layout() {
  const int nx = grid_.fill.Count(), ny = grid_.leak.Count();
  // The default 21 by 21 grid gets 440 / 21 = 20 pixels a cell, a square of 420. The lower bound
  // of 1 keeps CellAt from dividing by zero.
  cell_ = std::clamp(kPlotSide / std::max(nx, ny), 1, kMostCellSide);
  // These bounds are in the form's coordinates, hence both offsets. CellAt and CellRect count from
  // the square's own corner.
  cellsView->SetBounds(kViewLeft + kPlotLeft, kViewTop + kPlotTop, nx * cell_, ny * cell_);
}

void TMapWindow::ComputeMap(const TMapGrid& grid, int threads) {
  // Comes first because it collects into regimes_: after the new grid was set, the old map's
  // classes would land in the new map.
  StopJob();
  grid_ = grid;
  regimes_.assign(size_t(grid_.CellCount()), kCellUnknown);
  computed_ = true;
  threads_ = threads;
  source_ = "default map";
  error_.clear();
  Layout();
  // A hidden window starts no workers; Poll starts them once it is shown.
  if (Showing()) StartJob();
  ShowInfo();
  mapView->Invalidate();
  cellsView->Invalidate();
}

std::string TMapWindow::LoadTable(const std::string& path) {
  TMapRead r = ReadMapFile(path);
  // A refused table leaves the grid, the classes and a running job untouched.
  if (!r.ok) {
    // The map shown stays; the reason goes where the map's state is told.
    error_ = r.error;
    ShowInfo();
    return r.error;
  }
  StopJob();
  grid_ = r.grid;
  regimes_ = std::move(r.regimes);
  // Cells the table lacks stay unknown: StartJob computes only for a map set by ComputeMap.
  computed_ = false;
  const size_t slash = path.find_last_of('/');
  source_ = slash == std::string::npos ? path : path.substr(slash + 1);
  error_.clear();
  Layout();
  ShowInfo();
  mapView->Invalidate();
  cellsView->Invalidate();
  progressView->Invalidate();
  return {};
}

void TMapWindow::StartJob() {
  // Poll calls this every time, so a job already there must make it do nothing.
  if (!computed_ || job_ || !MapComputeAvailable()) return;
  // Without this check a complete map would get a new, empty job at every Poll.
  if (std::none_of(regimes_.begin(), regimes_.end(), [](int v) { return v == kCellUnknown; })) return;
  // Hands over the classes already known, so a map closed halfway goes on with the cells still
  // missing.
  job_ = std::make_unique<TMapJob>(grid_, regimes_, threads_);
}

void TMapWindow::StopJob() {
  if (!job_) return;
  // Fetches what was finished since the last Poll; the job's own store goes with the reset below,
  // which also joins the workers.
  job_->Collect(regimes_);
  job_.reset();
  if (mapView) {
    mapView->Invalidate();
    cellsView->Invalidate();
  }
}

void TMapWindow::Poll() {
  // Hidden, neither the job nor the knobs' mark is followed.
  if (!Showing()) return;
  StartJob();
  if (job_) {
    const bool changed = job_->Collect(regimes_);
    // Copied here because the job, and its message with it, may be gone a line later.
    if (const std::string e = job_->Error(); !e.empty()) error_ = e;
    // When workers have failed, cells stay unknown and Finished() remains false, so a job with no
    // worker left is dropped too.
    if (job_->Finished() || job_->Running() == 0) job_.reset();
    // The end of the job counts as a change in itself, as ", computing" has to leave the info
    // line.
    if (changed || !job_) {
      // Only the cells' square changes between frames of the computation.
      cellsView->Invalidate();
      progressView->Invalidate();
      ShowInfo();
    }
  }
  if (currentSetting) {
    // -1 means no setting, and PaintCells then draws no mark.
    int fill = -1, leak = -1;
    currentSetting(fill, leak);
    if (fill != markFill_ || leak != markLeak_) {
      markFill_ = fill;
      markLeak_ = leak;
      cellsView->Invalidate();
    }
  }
}

void TMapWindow::ShowInfo() {
  const size_t known = size_t(std::count_if(regimes_.begin(), regimes_.end(), [](int v) { return v != kCellUnknown; }));
  std::string s;
  // An error hides the cell count until a new map is computed or a table loads.
  if (!error_.empty()) s = error_;
  else if (computed_ && !MapComputeAvailable()) s = "computing needs the desktop program: open a table of kelvorra-map";
  else {
    s = source_ + ": " + std::to_string(known) + " of " + std::to_string(regimes_.size()) + " cells";
    if (job_) s += ", computing";
    s += "   click a cell to run it";
  }
  infoText->SetCaption(s);
}

int TMapWindow::CellAt(int x, int y) const {
  const int nx = grid_.fill.Count(), ny = grid_.leak.Count();
  // Negative positions must go before the division, which rounds toward zero: -5 / 20 is 0 and
  // would hit the first column.
  if (x < 0 || y < 0 || x >= nx * cell_ || y >= ny * cell_) return -1;
  // The lowest leak is the bottom row, so y is turned over. With 20-pixel cells and 21 leak
  // values, (65, 410) is column 3 and leak position 0: cell 63.
  return x / cell_ * ny + (ny - 1 - y / cell_);
}

// The inverse of CellAt, with the same turn of y: cell 64 on the default grid has its corner at
// (60, 380). Change the two together.
TRect TMapWindow::CellRect(int index) const {
  const int ny = grid_.leak.Count();
  const int x = index / ny * cell_, y = (ny - 1 - index % ny) * cell_;
  return Rect(x, y, x + cell_, y + cell_);
}

std::string TMapWindow::CellText(int index) const {
  if (index < 0 || index >= int(regimes_.size())) return {};
  const int r = regimes_[size_t(index)];
  return "fill " + Tenths(grid_.FillAt(index)) + " l/s, leak " + Tenths(grid_.LeakAt(index)) + " l/s: " +
         (r == kCellUnknown ? "not computed yet" : RegimeName(TRegime(r))) + " (click to run it)";
}

void TMapWindow::PaintMap() {
  TCanvas& c = mapView->Canvas();
  Fill(c, Rect(0, 0, kViewWidth, kViewHeight), kPaper);
  const int nx = grid_.fill.Count(), ny = grid_.leak.Count();
  const int left = kPlotLeft, top = kPlotTop, right = left + nx * cell_, bottom = top + ny * cell_;

  UseFont(c, kInk, 18);
  c.TextOut(left, 10, "Regime map over fill and leak");
  UseFont(c, kInk, 13, false);
  // The mask is cut to three bits so that it cannot index past the eight names.
  c.TextOut(left, 32, "friction " + Tenths(grid_.frictionPosition) + ", valves " + kValveNames[grid_.valveMask & 7] +
                          ", after " + std::to_string(grid_.transientSeconds) + " s, measured " +
                          std::to_string(grid_.seconds) + " s");

  // The cells themselves are cellsView's, painted over this.
  c.Pen.Width = 1;
  c.Pen.Color = kInk;
  c.Brush.Style = bsClear;
  // One pixel outside the cells on every side, so cellsView does not cover the frame.
  c.Rectangle(left - 1, top - 1, right + 1, bottom + 1);
  UseFont(c, kInk, 13);
  // With 20-pixel cells both come to 2: every second cell is labelled, 40 pixels apart.
  const int everyX = LabelEvery(cell_, 36), everyY = LabelEvery(cell_, 30);
  for (int i = 0; i < nx; i += everyX) {
    // Ticks stand at the middle of a cell, since a cell stands for one knob value and not for a
    // range.
    const int x = left + i * cell_ + cell_ / 2;
    Fill(c, Rect(x, bottom + 1, x + 1, bottom + 5), kInk);
    const std::string t = Tenths(grid_.fill.At(i));
    UseFont(c, kInk, 13);
    c.TextOut(x - c.TextWidth(t) / 2, bottom + 6, t);
  }
  for (int j = 0; j < ny; j += everyY) {
    const int y = bottom - j * cell_ - cell_ / 2;
    Fill(c, Rect(left - 5, y, left - 1, y + 1), kInk);
    const std::string t = Tenths(grid_.leak.At(j));
    UseFont(c, kInk, 13);
    c.TextOut(left - 8 - c.TextWidth(t), y - 7, t);
  }
  UseFont(c, kInk, 14);
  const std::string xLabel = "fill rate, l/s";
  c.TextOut((left + right - c.TextWidth(xLabel)) / 2, bottom + 24, xLabel);
  c.TextOut(8, top - 22, "leak, l/s");

  // The legend: every class in its colour, then what is not known and the knobs' mark.
  int y = top;
  // Reckoned from the largest square and not from this grid's right edge, so the legend stays at
  // 564 whatever the grid.
  const int lx = kPlotLeft + kPlotSide + 50;
  UseFont(c, kInk, 14);
  c.TextOut(lx, y - 22, "class");
  // y runs on past the loop: the two rows after the classes are placed from where it ends.
  for (int r = 0; r < kRegimeCount; ++r, y += 26) {
    Fill(c, Rect(lx, y, lx + 18, y + 18), RegimeColor(r));
    c.Pen.Color = kInk;
    c.Brush.Style = bsClear;
    c.Rectangle(lx, y, lx + 18, y + 18);
    UseFont(c, kInk, 14, false);
    c.TextOut(lx + 26, y + 1, RegimeName(TRegime(r)));
  }
  Fill(c, Rect(lx, y, lx + 18, y + 18), kUnknownCell);
  c.Pen.Color = kInk;
  c.Brush.Style = bsClear;
  c.Rectangle(lx, y, lx + 18, y + 18);
  UseFont(c, kInk, 14, false);
  c.TextOut(lx + 26, y + 1, "not computed yet");
  y += 26;
  c.Pen.Color = clBlack;
  c.Pen.Width = 2;
  c.Ellipse(lx + 2, y + 2, lx + 16, y + 16);
  c.Pen.Width = 1;
  UseFont(c, kInk, 14, false);
  c.TextOut(lx + 26, y + 1, "the knobs now");

}

void TMapWindow::PaintCells() {
  TCanvas& c = cellsView->Canvas();
  // Unknown cells go through RegimeColor as well, so it has to accept -1.
  for (int i = 0; i < int(regimes_.size()); ++i) Fill(c, CellRect(i), RegimeColor(regimes_[size_t(i)]));
  if (markFill_ < 0 || markLeak_ < 0) return;
  const TMapAxis& f = grid_.fill;
  const TMapAxis& l = grid_.leak;
  // Between cells too: the knobs move in tenths, the grid in its steps.
  const double fx = (markFill_ - f.lo) / double(f.step) + 0.5, ly = (markLeak_ - l.lo) / double(l.step) + 0.5;
  // Fill 12.5 on a grid from 0 in steps of 1.0 gives 12.5 + 0.5 = 13, the border between cells 12
  // and 13. The mark may lie up to half a step outside the first and last values, which is still
  // within the drawn cells.
  if (fx < 0 || fx > f.Count() || ly < 0 || ly > l.Count()) return;
  const int x = int(fx * cell_), y = int((l.Count() - ly) * cell_);
  // At least 5 pixels, so the mark can be found on a map of tiny cells.
  const int r = std::max(5, cell_ / 2);
  c.Brush.Style = bsClear;
  c.Pen.Color = clBlack;
  c.Pen.Width = 2;
  c.Ellipse(x - r, y - r, x + r + 1, y + r + 1);
  // A white ring inside the black one keeps the mark visible on dark cells as well as light ones.
  c.Pen.Color = clWhite;
  c.Pen.Width = 1;
  c.Ellipse(x - r + 2, y - r + 2, x + r - 1, y + r - 1);
}

void TMapWindow::PaintProgress() {
  TCanvas& c = progressView->Canvas();
  const int w = progressView->Width(), h = progressView->Height();
  Fill(c, Rect(0, 0, w, h), clWhite);
  const size_t known = size_t(std::count_if(regimes_.begin(), regimes_.end(), [](int v) { return v != kCellUnknown; }));
  // The product comes before the division, which drops fractions: 298 * 64 / 441 is 43 pixels,
  // while 64 / 441 alone would be 0. An empty map would divide by zero.
  const int done = regimes_.empty() ? 0 : int((w - 2) * known / regimes_.size());
  Fill(c, Rect(1, 1, 1 + done, h - 1), kBarFill);
  c.Pen.Color = kInk;
  c.Pen.Width = 1;
  c.Brush.Style = bsClear;
  c.Rectangle(0, 0, w, h);
}

std::string OpenMap(TMainWindow& main, const std::string& table) {
  // The application owns the map as it owns every form; without one it could not show.
  if (!Application) return {};
  TMapWindow* map = MapWindow();
  if (!map) map = new TMapWindow(nullptr);
  {
    // Both hooks are set anew at each call and hold main by reference, so main has to live as long
    // as they can be called.
    map->onStartCell = [&main](int fill, int leak, int friction, int valves) {
      // As the knobs and the start button would: a recording keeps it, a replay refuses
      // it. From the opening state, as the map ran the cell.
      for (const TInput& in : {TInput{inFill, fill}, TInput{inLeak, leak}, TInput{inFriction, friction},
                               TInput{inValves, valves}, TInput{inReset, 0}, TInput{inStart, 0}})
        main.UserInput(in);
      main.session.run.Command(cmdStartUp);
      // Brings the knobs to the wheel's settings; the next Poll reads the knobs and moves the mark
      // to match.
      main.ShowWheelSettings();
    };
    map->currentSetting = [&main](int& fill, int& leak) {
      // Whole and tenths knobs make one number in tenths: 12 and 5 give 125.
      fill = main.fillWholeKnob->position() * 10 + main.fillTenthsKnob->position();
      leak = main.leakWholeKnob->position() * 10 + main.leakTenthsKnob->position();
    };
  }
  std::string refused;
  // A refused table still opens the window, which shows the reason; the caller gets it too.
  if (!table.empty()) refused = map->LoadTable(table);
  else if (!map->HasMap()) map->ComputeMap();
  // Asked before Show, after which the answer would no longer tell an open window from a new one.
  const bool wasOpen = map->Showing();
  map->Show();
  if (wasOpen) map->BringToFront();
  // After Show, because Poll does nothing while hidden. The job and the mark then start without
  // waiting for the next round.
  map->Poll();
  return refused;
}

void MapPoll() {
  // Once the application is ending, no Poll may start new workers.
  if (TMapWindow* map = MapWindow(); map && !(Application && Application->Terminated)) map->Poll();
}
