/*
 * Reads a sweep's table into a grid with one class per cell, and fills in the missing cells on
 * worker threads. Reading runs from ReadMapFile through ParseMapTable: the first line sets the
 * grid, which fixes the number of cells, and then each row lands in its cell or fails the whole
 * read. TMapJob puts the unknown cells in order before it starts its workers, which draw from that
 * list through one shared counter. Results pass through atomics to Collect, and error text passes
 * under a lock.
 */
#include "ui/MapData.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <fstream>
#include <sstream>
#include <system_error>

#include "sim/MapStop.h"
#include "sim/NumberText.h"

// With lo 0, hi 100 and step 5, 35 gives 7, while 37 and 105 give -1. The step must not be zero;
// ReadAxis refuses one that is.
int TMapAxis::IndexOf(int tenths) const {
  if (tenths < lo || tenths > hi || (tenths - lo) % step != 0) return -1;
  return (tenths - lo) / step;
}

TPointSettings TMapGrid::CellSettings(int index, const std::atomic<bool>* stop) const {
  TPointSettings p;
  p.fillTenths = FillAt(index);
  p.leakTenths = LeakAt(index);
  p.frictionPosition = frictionPosition;
  p.valveMask = valveMask;
  // A hundred frames to the second: 300 s become 30000. The most ReadCommand lets in, 1000000 s,
  // makes 100000000, which still fits 32 bits.
  p.transientFrames = transientSeconds * 100;
  p.measuredFrames = seconds * 100;
  // Only the pointer is handed on, so the flag has to outlive the run that uses these settings.
  p.stop = stop;
  return p;
}

namespace {

// Longer lines and larger files are not kelvorra-map's tables; they are not read on.
constexpr size_t kLongestLine = 1024;
constexpr std::streamsize kLargestFile = 16 << 20;
// More cells than the window can show one pixel each.
constexpr int kMostCells = 500 * 500;

// Gives at least one part, even for an empty string, so callers may read the first without a
// check. Empty fields are kept: "a,,b" makes three.
std::vector<std::string> Split(const std::string& s, char by) {
  std::vector<std::string> parts(1);
  for (char c : s) {
    if (c == by) parts.emplace_back();
    else parts.back() += c;
  }
  return parts;
}

// "12.5" as 125 tenths, within 0 .. most.
bool ReadTenths(const std::string& s, int most, int& tenths) {
  double v = 0;
  if (s.empty() || s.size() > 16 || !ReadNumberText(s, v) || !std::isfinite(v)) return false;
  const double t = std::nearbyint(v * 10);
  // The tolerance takes up binary rounding only: 12.34 gives 123.4, which is 0.4 from a whole
  // tenth and is refused.
  if (std::fabs(t - v * 10) > 1e-6 || t < 0 || t > most) return false;
  tenths = int(t);
  return true;
}

// "0:20:1" becomes lo 0, hi 200, step 10. A single value becomes an axis of one position, with
// step 1 so that IndexOf can still divide by it.
bool ReadAxis(const std::string& s, int most, TMapAxis& a) {
  const std::vector<std::string> p = Split(s, ':');
  if (p.size() == 1) {
    if (!ReadTenths(p[0], most, a.lo)) return false;
    a.hi = a.lo;
    a.step = 1;
    return true;
  }
  return p.size() == 3 && ReadTenths(p[0], most, a.lo) && ReadTenths(p[1], most, a.hi) &&
         ReadTenths(p[2], most, a.step) && a.step > 0 && a.hi >= a.lo;
}

bool ReadCount(const std::string& s, long most, long& v) {
  if (s.empty() || s.size() > 9 || !std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return false;
  // Nine digits at most, and no sign: the value fits even a 32-bit long, so stol cannot throw
  // here.
  v = std::stol(s);
  return v <= most;
}

// The sweep's own command line, as kelvorra-map writes it above its table.
std::string ReadCommand(const std::string& line, TMapGrid& g) {
  // The caller has made sure that the line begins with #, which is dropped here.
  std::vector<std::string> w;
  std::istringstream in(line.substr(1));
  for (std::string word; in >> word;) w.push_back(word);
  if (w.empty() || w[0] != "kelvorra-map") return "not a table of kelvorra-map (its first line names the tool)";
  if (w.size() > 1 && w[1].rfind("--", 0) != 0) return "a " + w[1] + " table, not a map";
  for (size_t i = 1; i < w.size(); ++i) {
    const std::string& o = w[i];
    if (o == "--x" || o == "--y") return "a map over other knobs than fill and leak";
    if (o.rfind("--model", 0) == 0 || o == "--buckets" || o == "--stepper" || o == "--physics")
      return "a map of another model than the classic wheel";
    // An option that matches nothing below is stepped over alone; its value then comes round as a
    // word of its own and is passed over in the same way.
    if (i + 1 >= w.size()) break;
    const std::string& v = w[i + 1];
    long n = 0;
    bool good = true;
    if (o == "--fill") good = ReadAxis(v, 209, g.fill);
    else if (o == "--leak") good = ReadAxis(v, 109, g.leak);
    else if (o == "--friction") good = ReadTenths(v, 40, g.frictionPosition);
    else if (o == "--valves") good = ReadCount(v, 7, n) && (g.valveMask = int(n), true);
    else if (o == "--transient") good = ReadCount(v, 1000000, n) && (g.transientSeconds = uint32_t(n), true);
    else if (o == "--seconds") good = ReadCount(v, 1000000, n) && n >= 1 && (g.seconds = uint32_t(n), true);
    else continue;
    if (!good) return "cannot read " + o + " " + v;
    ++i;
  }
  if (g.fill.Count() > 500 || g.leak.Count() > 500 || g.CellCount() > kMostCells) return "too many cells to show";
  return {};
}

}  // namespace

TMapRead ParseMapTable(const std::string& text, const std::string& name) {
  TMapRead r;
  auto fail = [&](int line, const std::string& why) {
    r.ok = false;
    r.error = name + ": " + (line > 0 ? "line " + std::to_string(line) + ": " : "") + why;
    r.regimes.clear();
    return r;
  };
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    // A table cut off in the middle of a row is refused here, before a shortened value could pass
    // for a whole one.
    if (end == std::string::npos) return fail(int(lines.size()) + 1, "the last line has no end");
    if (end - at > kLongestLine) return fail(int(lines.size()) + 1, "a line too long for a map table");
    lines.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  if (lines.empty()) return fail(0, "empty, not a map table");
  if (lines[0].empty() || lines[0][0] != '#') return fail(1, "not a table of kelvorra-map (no # line)");
  if (const std::string why = ReadCommand(lines[0], r.grid); !why.empty()) return fail(1, why);
  if (lines.size() < 2 || lines[1].rfind("fill,leak,class,", 0) != 0)
    return fail(2, "the header is not a map's (fill,leak,class,...)");
  // Needs the grid from the command line above, since its counts give the size.
  r.regimes.assign(size_t(r.grid.CellCount()), kCellUnknown);
  for (size_t n = 2; n < lines.size(); ++n) {
    const int line = int(n) + 1;
    const std::vector<std::string> f = Split(lines[n], ',');
    // A blank line splits into one empty part, so it fails here too.
    if (f.size() < 3) return fail(line, "fewer than three columns");
    int fill = 0, leak = 0;
    if (!ReadTenths(f[0], 209, fill) || !ReadTenths(f[1], 109, leak)) return fail(line, "fill or leak is no knob value");
    const int x = r.grid.fill.IndexOf(fill), y = r.grid.leak.IndexOf(leak);
    if (x < 0 || y < 0) return fail(line, "fill " + f[0] + ", leak " + f[1] + " lies off the map's grid");
    const int regime = RegimeFromName(f[2].c_str());
    if (regime < 0) return fail(line, "no class is called \"" + f[2] + "\"");
    // On the default grid, with 21 leak values, fill 3.0 and leak 0.5 are x 3 and y 1: cell 3 * 21
    // + 1 = 64.
    int& cell = r.regimes[size_t(x * r.grid.leak.Count() + y)];
    if (cell != kCellUnknown) return fail(line, "fill " + f[0] + ", leak " + f[1] + " twice");
    cell = regime;
  }
  r.ok = true;
  return r;
}

TMapRead ReadMapFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    TMapRead r;
    r.error = path + ": cannot be opened";
    return r;
  }
  std::string text;
  // One byte more than the limit, so that a file of exactly the limit passes and a longer one
  // shows itself without being read to its end.
  text.resize(size_t(kLargestFile) + 1);
  in.read(text.data(), kLargestFile + 1);
  text.resize(size_t(in.gcount()));
  if (text.size() > size_t(kLargestFile)) {
    TMapRead r;
    r.error = path + ": too large for a map table";
    return r;
  }
  return ParseMapTable(text, path);
}

bool MapComputeAvailable() {
#ifdef __EMSCRIPTEN__
  return false;
#else
  return true;
#endif
}

TMapJob::TMapJob(const TMapGrid& grid, const std::vector<int>& known, int threads)
    : grid_(grid), cells_(size_t(grid.CellCount())), shown_(size_t(grid.CellCount()), kCellUnknown) {
  const int ny = grid.leak.Count();
  // The corners of a grid four cells apart first, then two, then the rest: the map's
  // shape shows early and sharpens.
  std::vector<std::pair<int, int>> ranked;
  for (size_t i = 0; i < cells_.size(); ++i) {
    const int v = i < known.size() ? known[i] : kCellUnknown;
    // Relaxed is enough here: no worker exists yet, and starting a thread makes these writes
    // visible to it.
    cells_[i].store(v, std::memory_order_relaxed);
    if (v != kCellUnknown) {
      known_.fetch_add(1, std::memory_order_relaxed);
      continue;
    }
    const int x = int(i) / ny, y = int(i) % ny;
    // Position (4, 8) ranks 0, (2, 4) ranks 1 and (1, 4) ranks 2. The stable sort keeps cell order
    // within a rank.
    ranked.emplace_back(x % 4 == 0 && y % 4 == 0 ? 0 : x % 2 == 0 && y % 2 == 0 ? 1 : 2, int(i));
  }
  std::stable_sort(ranked.begin(), ranked.end(), [](auto& a, auto& b) { return a.first < b.first; });
  for (const auto& r : ranked) order_.push_back(r.second);
  if (!MapComputeAvailable() || order_.empty()) return;
  // hardware_concurrency may return 0 when the number is unknown; the max turns the resulting -1
  // into one worker.
  if (threads <= 0) threads = std::max(1, int(std::thread::hardware_concurrency()) - 1);
  threads = std::min<int>(threads, int(order_.size()));
  for (int t = 0; t < threads; ++t) {
    try {
      // Counted before the thread starts, so that a worker that ends at once cannot take the count
      // below zero. A failed start takes it back.
      running_.fetch_add(1, std::memory_order_acq_rel);
      threads_.emplace_back([this] { Work(); });
    } catch (const std::system_error& e) {
      running_.fetch_sub(1, std::memory_order_acq_rel);
      // Once one worker runs, a later failure is no error: the shared counter lets those already
      // started do all the cells.
      if (threads_.empty()) {
        std::lock_guard<std::mutex> hold(errorLock_);
        error_ = std::string("no worker thread could be started: ") + e.what();
      }
      break;
    }
  }
}

TMapJob::~TMapJob() { Stop(); }

void TMapJob::Stop() {
  // The flag goes up before the joins, which would otherwise wait for the rest of the map. Nothing
  // lowers it again, so a stopped job cannot be resumed.
  stop_.store(true, std::memory_order_relaxed);
  for (std::thread& t : threads_)
    if (t.joinable()) t.join();
  threads_.clear();
}

void TMapJob::Work() {
  for (;;) {
    if (stop_.load(std::memory_order_relaxed)) break;
    // Each k goes to exactly one worker. The counter runs past the end of the list, once for every
    // worker that finds no more work.
    const size_t k = next_.fetch_add(1, std::memory_order_relaxed);
    if (k >= order_.size()) break;
    const int index = order_[k];
    try {
      const TPointResult r = SettledPoint(grid_.CellSettings(index, &stop_));
      // Stored before known_ is raised, so whoever sees Known() equal Total() also finds every
      // class in place.
      cells_[size_t(index)].store(r.regime, std::memory_order_release);
      known_.fetch_add(1, std::memory_order_acq_rel);
    } catch (const TFrameStopped&) {
      // The cell in hand stays unknown, and no error is noted.
      break;
    } catch (const std::exception& e) {
      std::lock_guard<std::mutex> hold(errorLock_);
      // The first reason is kept. Only this worker ends; its cell stays unknown, so Finished()
      // never turns true for this job and the owner must look at Running() as well.
      if (error_.empty()) error_ = std::string("a cell could not be computed: ") + e.what();
      break;
    }
  }
  running_.fetch_sub(1, std::memory_order_acq_rel);
}

bool TMapJob::Collect(std::vector<int>& regimes) {
  regimes.resize(cells_.size(), kCellUnknown);
  bool changed = false;
  for (size_t i = 0; i < cells_.size(); ++i) {
    const int v = cells_[i].load(std::memory_order_acquire);
    // The caller's vector is compared too, so a fresh one is filled in full even if those classes
    // were handed out before.
    if (v != shown_[i] || regimes[i] != v) {
      shown_[i] = v;
      regimes[i] = v;
      changed = true;
    }
  }
  return changed;
}

std::string TMapJob::Error() const {
  std::lock_guard<std::mutex> hold(errorLock_);
  return error_;
}
