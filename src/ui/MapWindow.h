// The map window: a regime map over fill and leak coloured by class, the default map
// computed in the background or a table of kelvorra-map, and a click on a cell that runs
// the wheel there. The window never waits on its workers: the application's loop hands it
// a turn (MapPoll) and it takes whatever cells have finished.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/Controls.h"
#include "platform/Forms.h"
#include "ui/MapData.h"

class TMainWindow;

class TMapWindow : public TForm {
 public:
  explicit TMapWindow(TComponent* owner);
  ~TMapWindow() override;

  TPaintBox* mapView = nullptr;    // title, axes, legend and the cells
  TPaintBox* cellsView = nullptr;  // over the cells alone: the hand cursor, the hint, the click
  TPaintBox* progressView = nullptr;
  TLabel* infoText = nullptr;

  // The default map (or the grid given), its unknown cells computed on threads workers
  // (0: the processors but one) while the window is shown.
  void ComputeMap(const TMapGrid& grid = TMapGrid{}, int threads = 0);
  // A table of kelvorra-map in place of what is shown; the reason when refused, and then
  // nothing changes.
  std::string LoadTable(const std::string& path);
  // A turn of the application's loop: the cells finished since, the knobs' setting.
  void Poll();

  // A click on a cell hands it here: fill and leak in tenths, the map's friction position
  // and valves.
  std::function<void(int fill, int leak, int friction, int valves)> onStartCell;
  // Where the knobs stand now, in tenths, to mark on the map.
  std::function<void(int& fill, int& leak)> currentSetting;

  const TMapGrid& Grid() const { return grid_; }
  const std::vector<int>& Regimes() const { return regimes_; }
  bool Computing() const { return job_ != nullptr; }
  // A map is shown: the default one, or a table that was read.
  bool HasMap() const { return !source_.empty(); }
  const TMapJob* Job() const { return job_.get(); }
  // The cell under a point of cellsView, or -1; and a cell's place in cellsView.
  int CellAt(int x, int y) const;
  TRect CellRect(int index) const;
  std::string CellText(int index) const;

 private:
  void Layout();
  void PaintMap();
  void PaintCells();
  void PaintProgress();
  void StartJob();
  void StopJob();
  void ShowInfo();

  TMapGrid grid_;
  std::vector<int> regimes_;
  std::unique_ptr<TMapJob> job_;
  bool computed_ = false;  // the cells come from the workers, not a table
  int threads_ = 0;
  std::string source_;     // what the map is: the default, or the table's name
  std::string error_;
  int cell_ = 1;           // pixels per cell side
  int markFill_ = -1, markLeak_ = -1;
};

// The map window among the application's forms (null until first opened).
TMapWindow* MapWindow();
// Opens the map window, or shows it again, wired to the main window's knobs and start; the
// first time it starts computing the default map unless table (a CSV) is given. The reason
// a table was refused, else empty.
std::string OpenMap(TMainWindow& main, const std::string& table = {});
// The application's loop calls this between dispatches.
void MapPoll();
