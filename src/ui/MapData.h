// The regime map the map window shows: its grid over fill and leak and each cell's class as
// far as known, read from kelvorra-map's CSV or computed on worker threads by the map's
// own cell code (sim/MapRun.h).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "sim/MapRun.h"

// Knob values along one axis, in tenths: lo, lo + step, ..., hi.
struct TMapAxis {
  int lo = 0, hi = 0, step = 1;
  int Count() const { return (hi - lo) / step + 1; }
  int At(int i) const { return lo + i * step; }
  // The position of tenths on the axis, or -1 off it.
  int IndexOf(int tenths) const;
};

// What kelvorra-map runs with no arguments, unless read otherwise from a CSV's first line.
struct TMapGrid {
  TMapAxis fill{0, 200, 10};  // 0 .. 20 l/s
  TMapAxis leak{0, 100, 5};   // 0 .. 10 l/s
  int frictionPosition = 10;
  int valveMask = 2;
  uint32_t transientSeconds = 300;
  uint32_t seconds = 120;
  int CellCount() const { return fill.Count() * leak.Count(); }
  // Cells are numbered as kelvorra-map numbers its grid: fill position * leak count + leak position.
  int FillAt(int index) const { return fill.At(index / leak.Count()); }
  int LeakAt(int index) const { return leak.At(index % leak.Count()); }
  // What kelvorra-map runs at the cell; stop, when given, ends the run early.
  TPointSettings CellSettings(int index, const std::atomic<bool>* stop = nullptr) const;
};

constexpr int kCellUnknown = -1;

struct TMapRead {
  bool ok = false;
  std::string error;  // "name: line N: why" when not ok
  TMapGrid grid;
  std::vector<int> regimes;  // per cell, kCellUnknown where the table has no row
};
// A table written by kelvorra-map over fill and leak for the classic model (a shard too:
// its missing cells stay unknown). name is what an error calls the text.
TMapRead ParseMapTable(const std::string& text, const std::string& name);
TMapRead ReadMapFile(const std::string& path);

// Whether this build can compute a map (the page has no threads).
bool MapComputeAvailable();

// The cells of a grid not yet known, run on worker threads, each with its own model values.
// The owner polls Collect from its loop; nothing here calls back. Destroying it stops the
// runs at their next frame and joins the threads.
class TMapJob {
 public:
  // threads <= 0: one fewer than the processors (at least one), so the window keeps one.
  TMapJob(const TMapGrid& grid, const std::vector<int>& known, int threads = 0);
  ~TMapJob();
  TMapJob(const TMapJob&) = delete;
  TMapJob& operator=(const TMapJob&) = delete;

  // Ends the runs at their next frame and joins the threads; the cells finished stay.
  void Stop();
  // Copies the classes known since the last call into regimes (sized to the grid);
  // true when any changed.
  bool Collect(std::vector<int>& regimes);
  size_t Known() const { return known_.load(std::memory_order_acquire); }
  size_t Total() const { return cells_.size(); }
  bool Finished() const { return Known() == Total(); }
  // Threads still running (0 once stopped or finished and joined).
  int Running() const { return running_.load(std::memory_order_acquire); }
  // Why a cell could not be computed; empty while all is well.
  std::string Error() const;

 private:
  void Work();

  TMapGrid grid_;
  std::vector<std::atomic<int>> cells_;
  std::vector<int> order_;   // the unknown cells, a coarse grid's first
  std::vector<int> shown_;   // what Collect handed out
  std::atomic<size_t> next_{0};
  std::atomic<size_t> known_{0};
  std::atomic<int> running_{0};
  std::atomic<bool> stop_{false};
  mutable std::mutex errorLock_;
  std::string error_;
  std::vector<std::thread> threads_;
};
