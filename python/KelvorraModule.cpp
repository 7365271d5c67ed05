// import kelvorra: the wheel model of the tools as Python values and numpy arrays.
//
// Arguments are read by the trace tool's own reader, from their Python text, so a value the
// tool refuses is refused here with the tool's words (as ValueError). The model runs with
// the GIL released; long calls still answer Ctrl+C within a tenth of a second, and the calls
// on one Wheel take turns.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <charconv>
#include <chrono>
#include <climits>
#include <cmath>
#include <condition_variable>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <exception>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "MapArgs.h"
#include "MapDiagram.h"
#include "io/ReplacingFile.h"
#include "sim/MapRun.h"
#include "MapSweep.h"
#include "TraceArgs.h"
#include "TraceIdeal.h"
#include "TraceRun.h"
#include "sim/Frame.h"
#include "sim/NumberText.h"
#include "sim/StateFile.h"

namespace py = pybind11;

namespace {

// ---- Ctrl+C, memory, paths and sharing: what keeps a long or shared call well behaved.

// Signals are looked for this often during a long call (the interpreter runs its handlers,
// so Ctrl+C raises KeyboardInterrupt), well inside the tenth of a second a user notices.
constexpr auto kSignalPeriod = std::chrono::milliseconds(50);

// For a loop running with the GIL released: every few dozen rounds it reads the clock, and
// every kSignalPeriod it takes the GIL and runs the signal handlers. True once a handler
// raised; its exception is then set, for py::error_already_set.
class TSignalWatch {
 public:
  bool Raised() {
    if (++rounds_ % 64 != 0) return false;
    const auto now = std::chrono::steady_clock::now();
    if (now - last_ < kSignalPeriod) return false;
    last_ = now;
    py::gil_scoped_acquire gil;
    return PyErr_CheckSignals() != 0;
  }

 private:
  unsigned rounds_ = 0;
  std::chrono::steady_clock::time_point last_ = std::chrono::steady_clock::now();
};

// Runs work (which must touch no Python object) on a thread of its own with the GIL
// released, while this thread runs the signal handlers every kSignalPeriod. Work is handed
// the stop flag to pass on with its options: a handler's exception sets it, which stops the
// work at its next model frame (every thread of it: MapStop.h), and is raised here; the
// work's own exceptions are rethrown.
template <class F>
auto Interruptible(F work) -> decltype(work(nullptr)) {
  using R = decltype(work(nullptr));
  std::atomic<bool> stop{false};
  std::optional<R> result;
  std::exception_ptr failure;
  std::mutex m;
  std::condition_variable finished;
  bool done = false, raised = false;
  auto body = [&] {
    try {
      result.emplace(work(&stop));
    } catch (...) {
      failure = std::current_exception();
    }
    std::lock_guard<std::mutex> hold(m);
    done = true;
    finished.notify_all();
  };
  {
    py::gil_scoped_release free;
    std::optional<std::thread> worker;
    try {
      worker.emplace(body);
    } catch (const std::system_error&) {
      body();  // no thread to be had: the work runs here, without the watch
    }
    std::unique_lock<std::mutex> lock(m);
    while (!finished.wait_for(lock, kSignalPeriod, [&] { return done; }) && !raised) {
      lock.unlock();
      {
        py::gil_scoped_acquire gil;
        raised = PyErr_CheckSignals() != 0;
      }
      if (raised) stop = true;
      lock.lock();
    }
    finished.wait(lock, [&] { return done; });
    lock.unlock();
    if (worker) worker->join();
  }
  if (raised) throw py::error_already_set();
  if (failure) std::rethrow_exception(failure);
  return std::move(*result);
}

// A result refused because it would not fit in memory: raised as MemoryError with its text.
struct TTooLarge : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Results below this size are not measured against the memory left: they fit, or the
// allocation says so.
constexpr unsigned long long kMeasuredResult = 64ull << 20;

// A kB figure of /proc/meminfo ("MemAvailable:   123456 kB"), or -1.
long long MeminfoKb(const std::string& text, const char* key) {
  const size_t at = text.find(key);
  if (at == std::string::npos) return -1;
  size_t p = text.find_first_of("0123456789", at);
  long long v = -1;
  if (p != std::string::npos) std::from_chars(text.data() + p, text.data() + text.size(), v);
  return v;
}

// The bytes this process can still have, and what sets that bound: the memory the system
// has for it (available memory and free swap), or what its address-space or data limit
// (ulimit -v, -d) leaves.
std::pair<unsigned long long, std::string> MemoryRoom() {
  unsigned long long room = ULLONG_MAX;
  std::string what = "no limit known";
  if (std::FILE* f = std::fopen("/proc/meminfo", "r")) {
    char buf[4096];
    const size_t n = std::fread(buf, 1, sizeof buf, f);
    std::fclose(f);
    const std::string text(buf, n);
    const long long avail = MeminfoKb(text, "MemAvailable:"), swap = MeminfoKb(text, "SwapFree:");
    if (avail >= 0) {
      room = (unsigned long long)(avail + (swap > 0 ? swap : 0)) * 1024;
      what = "by the memory free on this machine";
    }
  }
  // The sizes the limits count: the whole address space and the data segment, in pages.
  unsigned long long pages[7] = {};
  if (std::FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%llu %llu %llu %llu %llu %llu", &pages[0], &pages[1], &pages[2], &pages[3], &pages[4],
                    &pages[5]) != 6)
      pages[0] = pages[5] = 0;
    std::fclose(f);
  }
  const unsigned long long page = (unsigned long long)sysconf(_SC_PAGESIZE);
  const std::pair<int, const char*> limits[] = {{RLIMIT_AS, "by its address-space limit, ulimit -v"},
                                                {RLIMIT_DATA, "by its data limit, ulimit -d"}};
  for (const auto& [resource, name] : limits) {
    rlimit l{};
    if (getrlimit(resource, &l) != 0 || l.rlim_cur == RLIM_INFINITY) continue;
    const unsigned long long used = (resource == RLIMIT_AS ? pages[0] : pages[5]) * page;
    const unsigned long long left = l.rlim_cur > used ? l.rlim_cur - used : 0;
    if (left < room) {
      room = left;
      what = name;
    }
  }
  return {room, what};
}

std::string Gigabytes(unsigned long long bytes) { return FixedText(double(bytes) / 1e9, 1) + " GB"; }

// Refuses a result of rows rows of rowBytes bytes that would not fit in what this process
// can still have, before anything is allocated or run.
void CheckResultFits(const char* call, unsigned long long rows, size_t rowBytes) {
  const unsigned long long bytes = rows * rowBytes;
  if (bytes < kMeasuredResult) return;
  const auto [room, what] = MemoryRoom();
  if (bytes <= room) return;
  throw TTooLarge("kelvorra: " + std::string(call) + " would return " + std::to_string(rows) + " rows of " +
                  std::to_string(rowBytes) + " bytes, " + Gigabytes(bytes) + ", more than this process can still have (" +
                  Gigabytes(room) + ", " + what + "); run fewer frames per call, or keep every k-th row (every=k)");
}

// A file name from a str, bytes or path-like object; a NUL in it, which the system would
// take as its end, is refused.
std::string PathArgument(const py::object& path) {
  const py::object name = py::module_::import("os").attr("fspath")(path);
  const std::string s = py::isinstance<py::bytes>(name) ? std::string(name.cast<py::bytes>()) : name.cast<std::string>();
  if (s.find('\0') != std::string::npos) throw py::value_error("kelvorra: a file name cannot hold a NUL character");
  return s;
}

// A wheel's lock; it copies as a fresh one (a copied wheel is a wheel of its own). A call
// from a signal handler that runs while its own thread holds the lock (a handler asking a
// wheel in the middle of its run) is refused rather than left waiting for itself.
class TWheelLock {
 public:
  TWheelLock() = default;
  TWheelLock(const TWheelLock&) {}
  TWheelLock& operator=(const TWheelLock&) { return *this; }

  class THold {
   public:
    explicit THold(TWheelLock& l) : l_(l) {
      if (l_.owner_.load() == std::this_thread::get_id())
        throw std::runtime_error("kelvorra: the wheel is in the middle of a call on this thread");
      l_.m_.lock();
      l_.owner_ = std::this_thread::get_id();
    }
    ~THold() {
      l_.owner_ = std::thread::id();
      l_.m_.unlock();
    }
    THold(const THold&) = delete;
    THold& operator=(const THold&) = delete;

   private:
    TWheelLock& l_;
  };

 private:
  std::mutex m_;
  std::atomic<std::thread::id> owner_{};
};


// One row of the trace tool's CSV, as numbers: the model's floats exactly; the extra
// columns as the doubles the tool prints with %.9g.
struct TRow {
  uint64_t frame;  // both 64-bit: a long run's clock passes 2^32 ms
  uint64_t sim_ms;
  float wheelAngle, wheelSpeed, pumpAngle, fillRate, reservoirLevel;
  float water[BUCKET_COUNT];
  // Stays zero unless the extra columns were asked for, and Rows then leaves it out of the array.
  TTraceExtra extra;
};

py::dtype RowType(bool extra) {
  py::list fields;
  auto add = [&](const std::string& name, const char* type) { fields.append(py::make_tuple(name, type)); };
  add("frame", "<u8");
  add("sim_ms", "<u8");
  for (const char* n : {"wheelAngle", "wheelSpeed", "pumpAngle", "fillRate", "reservoirLevel"}) add(n, "<f4");
  for (int k = 0; k < BUCKET_COUNT; ++k) add("water" + std::to_string(k), "<f4");
  if (extra)
    for (const char* n : {"turns", "com_across", "com_up", "water", "inflow"}) add(n, "<f8");
  return py::dtype::from_args(fields);
}

// Reads the model and touches no Python object, which is what lets Run and Stop call it while the
// GIL is released.
TRow RowOf(const TTraceRun& run, bool extra) {
  const TWheelState& w = run.State();
  // The initialisers follow the declaration order of TRow. The empty braces zero the waters and
  // the extra columns before they are filled below.
  TRow r{run.FrameNumber(), w.simTimeMs, w.wheelAngle, w.wheelSpeed, w.pumpAngle, w.fillRate, w.reservoirLevel,
         {}, {}};
  for (int k = 0; k < BUCKET_COUNT; ++k) r.water[k] = w.buckets[k].water;
  if (extra) r.extra = run.Extra();
  return r;
}

constexpr size_t kBaseBytes = 2 * 8 + (5 + BUCKET_COUNT) * 4;
static_assert(offsetof(TRow, extra) == kBaseBytes, "the base columns are packed as the dtype says");

// Packs the collected rows into a new one-dimensional array. It creates Python objects, so the
// caller must hold the GIL again by then.
py::array Rows(const std::vector<TRow>& rows, bool extra) {
  py::array out(RowType(extra), std::vector<py::ssize_t>{py::ssize_t(rows.size())});
  auto* p = static_cast<char*>(out.mutable_data());
  for (const TRow& r : rows) {
    std::memcpy(p, &r, kBaseBytes);
    p += kBaseBytes;
    // The step from row to row depends on the flag: 88 bytes without the extra columns, 88 plus
    // the size of TTraceExtra with them. That is why the vector cannot be copied in one piece.
    if (extra) {
      std::memcpy(p, &r.extra, sizeof r.extra);
      p += sizeof r.extra;
    }
  }
  return out;
}

// The text the trace tool would be given for a Python value: 15 and 15.0 read as "15" and
// "15.0", a bool or anything else as its str(), which the reader then refuses.
std::string ArgumentText(const py::handle& value) {
  if (py::isinstance<py::bool_>(value)) return py::str(value);
  if (py::isinstance<py::float_>(value)) {
    const double d = value.cast<double>();
    if (std::isfinite(d)) {
      // The shortest text that reads back to the same double, as Python prints it.
      return py::repr(value);
    }
  }
  const std::string text = py::str(value);
  // A command line would end the word at the NUL; "15\0x" is no 15.
  if (text.find('\0') != std::string::npos) throw py::value_error("kelvorra: an argument cannot hold a NUL character");
  return text;
}

// A command line for one of the tools, made from Python values and read by the tool's own
// reader, so a refusal carries the tool's words.
class TToolArgs {
 public:
  // The program name takes the place of argv[0], so the reader finds the arguments where a real
  // command line has them.
  explicit TToolArgs(const char* program) : args_{program} {}
  void Word(const std::string& w) { args_.push_back(w); }
  // The option with the value's text; nothing for None.
  void Add(const char* name, const py::handle& value) {
    // Leaving out both the option and its value lets the reader apply its own default, so no
    // defaults are repeated for such arguments.
    if (value.is_none()) return;
    args_.push_back(name);
    args_.push_back(ArgumentText(value));
  }
  // Works with any reader whose result has ok, error and options; the type of the options follows
  // from the function passed in.
  template <class R>
  auto Parse(R (*parse)(int, const char* const*)) const {
    std::vector<const char*> argv;
    // The pointers refer to the strings inside args_, which stays unchanged while the reader runs.
    for (const std::string& a : args_) argv.push_back(a.c_str());
    const R r = parse(int(argv.size()), argv.data());
    // pybind11 turns this exception into a Python ValueError carrying the reader's text.
    if (!r.ok) throw py::value_error(r.error);
    return r.options;
  }

 private:
  std::vector<std::string> args_;
};

// The model keywords both the wheel and the map functions take, as the tools' options:
// model="classic"|"ideal", buckets (8 .. 64 or "continuum"), stepper, step, tolerance,
// substeps, and switches, a list of switch names ("real-leak", "momentum-inflow",
// "spill-free", "double-state").
void AddModelWords(TToolArgs& args, const py::kwargs& kw) {
  for (auto item : kw) {
    const std::string key = py::str(item.first);
    if (key == "switches") {
      if (py::isinstance<py::str>(item.second)) throw py::type_error("kelvorra: switches is a list of names");
      for (const py::handle& name : item.second) args.Word("--" + std::string(py::str(name)));
      continue;
    }
    if (key != "model" && key != "buckets" && key != "stepper" && key != "step" && key != "tolerance" &&
        key != "substeps")
      throw py::type_error("kelvorra: unexpected keyword argument '" + key + "'");
    args.Add(("--" + key).c_str(), item.second);
  }
}

TTraceOptions Options(const py::object& fill, const py::object& leak, const py::object& friction,
                      const py::object& valves, const py::object& angle, const py::object& waters,
                      const py::object& perturb, bool extra, const py::kwargs& model = {}) {
  TToolArgs args("kelvorra-trace");
  AddModelWords(args, model);
  args.Add("--fill", fill);
  args.Add("--leak", leak);
  args.Add("--friction", friction);
  args.Add("--valves", valves);
  args.Add("--angle", angle);
  if (!waters.is_none()) {
    // One value for every bucket, or fifteen, as --waters takes them.
    std::string list;
    if (py::isinstance<py::str>(waters) || !py::hasattr(waters, "__iter__")) {
      list = ArgumentText(waters);
    } else {
      for (const py::handle& v : waters) list += (list.empty() ? "" : ",") + ArgumentText(v);
    }
    args.Word("--waters");
    args.Word(list);
  }
  args.Add("--perturb", perturb);
  if (extra) args.Word("--extra");
  return args.Parse(&ParseTraceArgs);
}

// Takes a signed 64-bit value so that a negative number or one beyond 32 bits arrives intact and
// is refused with its real value, instead of wrapping in the conversion. The upper limit fits in
// uint32_t.
uint32_t Count(long long v, const char* what, long long lo) {
  if (v < lo || v > 100000000LL)
    throw py::value_error(std::string("kelvorra: ") + what + " must be a whole number " + std::to_string(lo) +
                          " .. 100000000, not " + std::to_string(v));
  return uint32_t(v);
}

// The ideal wheel's rows: frame and sim_ms, then the doubles of kelvorra-trace --model ideal.
py::dtype IdealRowType(const TIdealParams& p) {
  py::list fields;
  fields.append(py::make_tuple("frame", "<u4"));
  fields.append(py::make_tuple("sim_ms", "<u8"));
  const std::string header = IdealTraceHeader(p);
  std::vector<std::string> names;
  std::string cur;
  for (char c : header) {
    if (c == ',' || c == '\n') {
      names.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  for (size_t i = 2; i < names.size(); ++i) fields.append(py::make_tuple(names[i], "<f8"));
  return py::dtype::from_args(fields);
}

size_t RowBytes(bool extra) { return kBaseBytes + (extra ? sizeof(TTraceExtra) : 0); }

// The row of the frame just run, at p, packed as RowType has it; p moves past it.
void PutRow(char*& p, const TTraceRun& run, bool extra) {
  const TRow r = RowOf(run, extra);
  std::memcpy(p, &r, kBaseBytes);
  p += kBaseBytes;
  if (extra) {
    std::memcpy(p, &r.extra, sizeof r.extra);
    p += sizeof r.extra;
  }
}

// A wheel may be shared by threads: its calls take turns on a lock of its own, which is only
// ever waited for with the GIL released (a call holding it takes the GIL to look for signals).
class TWheel {
 public:
  explicit TWheel(const TTraceOptions& o) : run_(o), extra_(o.extraColumns), ideal_(o.model.ideal) {
    if (ideal_) {
      params_ = IdealParamsFor(o);
      idealState_ = IdealStart(params_);
      if (o.angleSet) idealState_.x[0] = o.startAngle;
      if (o.perturb != 0) idealState_.x[0] = std::fmod(idealState_.x[0] + o.perturb + 2 * M_PI, 2 * M_PI);
      description_ = DescribeModel(o);
    } else if (!o.model.PlainClassic()) {
      description_ = DescribeModel(o);
    }
  }
  TWheel(const TTraceOptions& o, const TWheelState& state, uint32_t frame) : run_(o, state, frame), extra_(o.extraColumns) {}
  TWheel(const TTraceRun& run, bool extra) : run_(run), extra_(extra) {}

  // Running frames, every k-th returned, numbered on from the frames run before. The rows
  // are written straight into the array returned; a call cut short by a signal leaves the
  // wheel as it was.
  py::array Run(long long frames, long long every) {
    const uint32_t n = Count(frames, "frames", 0), k = Count(every, "every", 1);
    if (ideal_) return RunIdeal(n, k);
    py::array out;  // made and let go with the GIL held
    bool raised = false;
    {
      py::gil_scoped_release free;
      TWheelLock::THold hold(lock_);
      if (run_.Draining()) throw py::value_error("kelvorra: the wheel was stopped; it runs no more frames");
      const uint32_t first = run_.FrameNumber();
      if (uint64_t(first) + n > UINT32_MAX)
        throw py::value_error("kelvorra: the frame count would pass 4294967295 (the wheel is at frame " +
                              std::to_string(first) + ")");
      const uint64_t rows = (uint64_t(first) + n) / k - first / k;
      char* p = nullptr;
      {
        py::gil_scoped_acquire gil;
        CheckResultFits(("run(" + std::to_string(n) + ")").c_str(), rows, RowBytes(extra_));
        out = py::array(RowType(extra_), std::vector<py::ssize_t>{py::ssize_t(rows)});
        p = static_cast<char*>(out.mutable_data());
      }
      const TTraceRun before = run_;
      TSignalWatch signals;
      for (uint32_t i = 0; i < n && !raised; ++i) {
        run_.Frame();
        if (run_.FrameNumber() % k == 0) PutRow(p, run_, extra_);
        raised = signals.Raised();
      }
      if (raised) run_ = before;
    }
    if (raised) throw py::error_already_set();
    return out;
  }

  // The stop command: the drain, every frame of it, until the wheel rests with every
  // bucket empty (the rows kelvorra-trace --stop-at prints from the stop on).
  py::array Stop() {
    ClassicOnly("stop");
    std::vector<TRow> rows;
    bool raised = false;
    {
      py::gil_scoped_release free;
      TWheelLock::THold hold(lock_);
      const TTraceRun before = run_;
      run_.Stop();
      TSignalWatch signals;
      while (!run_.Rested() && !raised) {
        run_.Frame();
        rows.push_back(RowOf(run_, extra_));
        raised = signals.Raised();
      }
      if (raised) run_ = before;
    }
    if (raised) throw py::error_already_set();
    return Rows(rows, extra_);
  }

  // A state file of this wheel, written whole or not at all.
  void WriteState(const py::object& where) const {
    ClassicOnly("write_state");
    const std::string path = PathArgument(where);
    const TTraceRun now = Snapshot();
    const std::string text = WriteStateText(now.State(), now.FrameNumber(), KELVORRA_VERSION);
    TReplacingFile out;
    std::string error;
    if (!out.Open(path, &error) || !out.Write(text.data(), text.size(), &error) || !out.Commit(&error))
      throw std::runtime_error("kelvorra: " + error);
  }

  // The run as it is now, taken between the calls of other threads.
  TTraceRun Snapshot() const {
    py::gil_scoped_release free;
    TWheelLock::THold hold(lock_);
    return run_;
  }
  TWheel Copy() const {
    py::gil_scoped_release free;
    TWheelLock::THold hold(lock_);
    return *this;
  }
  uint32_t Frame() const {
    if (!ideal_) return Snapshot().FrameNumber();
    py::gil_scoped_release free;
    TWheelLock::THold hold(lock_);
    return idealFrame_;
  }
  bool Extra() const { return extra_; }
  bool Ideal() const { return ideal_; }
  const TIdealParams& Params() const { return params_; }
  const std::string& Description() const { return description_; }
  void ClassicOnly(const char* what) const {
    if (ideal_) throw py::value_error(std::string("kelvorra: ") + what + " belongs to the classic model");
  }

 private:
  py::array RunIdeal(uint32_t n, uint32_t k) {
    const py::dtype type = IdealRowType(params_);
    std::vector<double> values;
    std::vector<uint32_t> framesSeen;
    bool raised = false;
    {
      py::gil_scoped_release free;
      TWheelLock::THold hold(lock_);
      const TIdealState before = idealState_;
      const uint32_t beforeFrame = idealFrame_;
      TSignalWatch signals;
      for (uint32_t i = 0; i < n && !raised; ++i) {
        IdealFrame(params_, idealState_);
        ++idealFrame_;
        raised = signals.Raised();
        if (idealFrame_ % k) continue;
        framesSeen.push_back(idealFrame_);
        values.push_back(idealState_.x[0]);
        values.push_back(idealState_.x[1]);
        values.push_back(IdealInflowNow(params_, idealState_));
        values.push_back(IdealWater(params_, idealState_));
        for (size_t j = params_.buckets == kIdealContinuum ? 3 : 2; j < idealState_.x.size(); ++j)
          values.push_back(idealState_.x[j]);
      }
      if (raised) {
        idealState_ = before;
        idealFrame_ = beforeFrame;
      }
    }
    if (raised) throw py::error_already_set();
    const size_t perRow = values.empty() ? 0 : values.size() / framesSeen.size();
    py::array out(type, std::vector<py::ssize_t>{py::ssize_t(framesSeen.size())});
    auto* p = static_cast<char*>(out.mutable_data());
    for (size_t r = 0; r < framesSeen.size(); ++r) {
      const uint64_t ms = uint64_t(framesSeen[r]) * 10;
      std::memcpy(p, &framesSeen[r], 4);
      std::memcpy(p + 4, &ms, 8);
      std::memcpy(p + 12, values.data() + r * perRow, perRow * sizeof(double));
      p += 12 + perRow * sizeof(double);
    }
    return out;
  }

  mutable TWheelLock lock_;
  TTraceRun run_;
  bool extra_;
  bool ideal_ = false;
  TIdealParams params_;
  TIdealState idealState_;
  uint32_t idealFrame_ = 0;
  std::string description_;
};

// Every field of the record, exactly (floats as Python floats hold every float exactly).
py::dict StateDict(const TWheel& wheel) {
  wheel.ClassicOnly("state");
  const TTraceRun run = wheel.Snapshot();
  const TWheelState& w = run.State();
  py::dict d;
  d["frame"] = run.FrameNumber();
  py::list water;
  for (const TBucket& b : w.buckets) water.append(double(b.water));
  d["water"] = water;
  d["wheelAngle"] = double(w.wheelAngle);
  d["wheelSpeed"] = double(w.wheelSpeed);
  d["pumpAngle"] = double(w.pumpAngle);
  d["fillRate"] = double(w.fillRate);
  d["fillRateSet"] = double(w.fillRateSet);
  d["leakRate"] = double(w.leakRate);
  d["dynFriction"] = double(w.dynFriction);
  d["valveMask"] = int(w.valveMask);
  d["reservoirLevel"] = double(w.reservoirLevel);
  d["simTimeMs"] = w.simTimeMs;
  d["nudgeCountdown"] = w.nudgeCountdown;
  d["runState"] = int(w.runState);
  d["stopRequest"] = bool(w.stopRequest);
  d["motionState"] = int(w.motionState);
  d["motionFlags"] = int(w.motionFlags);
  d["refAngle"] = double(w.refAngle);
  d["motionTimeMs"] = w.motionTimeMs;
  d["refTimeMs"] = w.refTimeMs;
  d["extra"] = wheel.Extra();
  return d;
}

// ---- from_state: a state given as state() gives it is put in the fields' C types (what
// does not fit them is refused), then written as a state file and read back by the state
// file's own reader, so it is refused exactly where a state file would be, in its words.

std::string Key(const char* key) { return std::string("\"") + key + "\""; }

std::string TypeName(const py::handle& v) { return py::str(py::type::of(v).attr("__name__")); }

py::handle Field(const py::dict& d, const char* key) {
  if (!d.contains(key)) throw py::value_error("kelvorra: the state has no " + Key(key));
  return d[key];
}

// A float field: an int, a float or a numpy float, holding exactly a float.
float FloatValue(const py::handle& v, const std::string& key) {
  static const py::object numpyFloat = py::module_::import("numpy").attr("floating");
  const bool number = PyFloat_Check(v.ptr()) || (PyLong_Check(v.ptr()) && !PyBool_Check(v.ptr())) ||
                      py::isinstance(v, numpyFloat);
  if (!number) throw py::type_error("kelvorra: " + key + " must be a number, not " + TypeName(v));
  const double d = PyFloat_AsDouble(v.ptr());
  if (d == -1.0 && PyErr_Occurred()) throw py::error_already_set();
  const float f = float(d);
  if (!std::isfinite(d) || double(f) != d) throw py::value_error("kelvorra: " + key + " is not a float the model holds");
  return f;
}

// A whole-number field: an int or a numpy integer within lo .. hi, the C field's range.
long long WholeValue(const py::handle& v, const std::string& key, long long lo, long long hi) {
  if (PyBool_Check(v.ptr()) || PyFloat_Check(v.ptr()) || !PyIndex_Check(v.ptr()))
    throw py::type_error("kelvorra: " + key + " must be a whole number (int), not " + TypeName(v));
  const py::object index = py::reinterpret_steal<py::object>(PyNumber_Index(v.ptr()));
  if (!index) throw py::error_already_set();
  int overflow = 0;
  const long long x = PyLong_AsLongLongAndOverflow(index.ptr(), &overflow);
  if (overflow != 0 || x < lo || x > hi)
    throw py::value_error("kelvorra: " + key + " must be " + std::to_string(lo) + " .. " + std::to_string(hi));
  return x;
}

// A flag: a bool, or 0 or 1.
bool FlagValue(const py::handle& v, const std::string& key) {
  if (PyBool_Check(v.ptr())) return v.ptr() == Py_True;
  return WholeValue(v, key, 0, 1) != 0;
}

template <class T>
T Whole(const py::dict& d, const char* key) {
  return T(WholeValue(Field(d, key), Key(key), (long long)std::numeric_limits<T>::min(),
                      (long long)std::min<unsigned long long>(std::numeric_limits<T>::max(), LLONG_MAX)));
}

TWheel FromState(const py::dict& d) {
  TTraceOptions o;
  o.extraColumns = d.contains("extra") && d["extra"].cast<bool>();
  // Fields an older state() did not give keep the start state's values.
  TWheelState w = TraceStartState(o);
  const py::handle water = Field(d, "water");
  if (py::isinstance<py::str>(water) || py::isinstance<py::bytes>(water) || !PySequence_Check(water.ptr()))
    throw py::type_error("kelvorra: \"water\" must be a sequence of 15 numbers, not " + TypeName(water));
  const py::sequence waters = py::reinterpret_borrow<py::sequence>(water);
  if (py::len(waters) != BUCKET_COUNT) throw py::value_error("kelvorra: the state needs 15 bucket waters");
  for (int k = 0; k < BUCKET_COUNT; ++k) {
    w.buckets[k].water = FloatValue(waters[k], "water of bucket " + std::to_string(k));
  }
  for (auto [key, field] : {std::pair{"wheelAngle", &w.wheelAngle}, {"wheelSpeed", &w.wheelSpeed},
                            {"pumpAngle", &w.pumpAngle}, {"fillRate", &w.fillRate}, {"fillRateSet", &w.fillRateSet},
                            {"leakRate", &w.leakRate}, {"dynFriction", &w.dynFriction},
                            {"reservoirLevel", &w.reservoirLevel}})
    *field = FloatValue(Field(d, key), Key(key));
  w.valveMask = Whole<uint8_t>(d, "valveMask");
  w.simTimeMs = Whole<uint64_t>(d, "simTimeMs");
  w.nudgeCountdown = Whole<int32_t>(d, "nudgeCountdown");
  w.runState = Whole<uint8_t>(d, "runState");
  const uint32_t frame = Whole<uint32_t>(d, "frame");
  if (d.contains("stopRequest")) w.stopRequest = FlagValue(d["stopRequest"], Key("stopRequest"));
  if (d.contains("motionState")) w.motionState = Whole<uint8_t>(d, "motionState");
  if (d.contains("motionFlags")) w.motionFlags = Whole<uint8_t>(d, "motionFlags");
  if (d.contains("refAngle")) w.refAngle = FloatValue(d["refAngle"], Key("refAngle"));
  if (d.contains("motionTimeMs")) w.motionTimeMs = Whole<uint64_t>(d, "motionTimeMs");
  if (d.contains("refTimeMs")) w.refTimeMs = Whole<uint64_t>(d, "refTimeMs");
  const TStateRead read = ReadStateText(WriteStateText(w, frame, KELVORRA_VERSION));
  if (!read.ok) throw py::value_error("kelvorra: " + read.error.substr(read.error.find(": ") + 2));
  return TWheel(o, read.state, read.frame);
}

// ---- Pickles: the state as a state file's text, read back by its reader, and what the run
// holds besides (its long doubles in hexadecimal, exact).

constexpr int kPickleFormat = 1;

std::string HexText(long double v) {
  char buf[64];
  return std::string(buf, std::to_chars(buf, buf + sizeof buf, v, std::chars_format::hex).ptr);
}

long double HexValue(const std::string& s) {
  long double v = 0;
  const std::from_chars_result r = std::from_chars(s.data(), s.data() + s.size(), v, std::chars_format::hex);
  if (r.ec != std::errc() || r.ptr != s.data() + s.size() || !std::isfinite(v))
    throw py::value_error("kelvorra: not a pickled Wheel (a bad number)");
  return v;
}

py::tuple PickleWheel(const TWheel& wheel) {
  // The pickle is the state file's text: it has no place for another model or its switches.
  if (wheel.Ideal() || !wheel.Description().empty())
    throw py::value_error("kelvorra: only a classic wheel without physics switches can be pickled");
  const TTraceRun run = wheel.Snapshot();
  const TTraceRun::TCarry c = run.Carry();
  return py::make_tuple(kPickleFormat, WriteStateText(run.State(), run.FrameNumber(), KELVORRA_VERSION),
                        wheel.Extra(), c.draining, c.rested, HexText(c.turns), HexText(c.poured));
}

TWheel UnpickleWheel(const py::tuple& t) {
  if (t.size() != 7 || !py::isinstance<py::int_>(t[0]) || t[0].cast<int>() != kPickleFormat)
    throw py::value_error("kelvorra: not a pickled Wheel of this version");
  const TStateRead read = ReadStateText(t[1].cast<std::string>());
  if (!read.ok) throw py::value_error("kelvorra: the pickled state: " + read.error);
  TTraceOptions o;
  o.extraColumns = t[2].cast<bool>();
  TTraceRun::TCarry c;
  c.draining = t[3].cast<bool>();
  c.rested = t[4].cast<bool>();
  c.turns = HexValue(t[5].cast<std::string>());
  c.poured = HexValue(t[6].cast<std::string>());
  // A run runs, drains, or rests after its drain; nothing else is one.
  const uint8_t state = c.rested ? rsStopped : c.draining ? rsStopping : rsRunning;
  if ((c.rested && !c.draining) || read.state.runState != state)
    throw py::value_error("kelvorra: not a pickled Wheel (its run state does not fit its state)");
  return TWheel(TTraceRun(o, read.state, read.frame, c), o.extraColumns);
}

// The map tool's options for the given values, read by its own reader; mode is the tool's
// first word (bifurcation, return-map) or empty, more holds further option pairs.
TMapOptions MapOptions(const py::object& fill, const py::object& leak, const py::object& friction,
                       const py::object& valves, const py::object& seconds, const py::object& transient,
                       const py::object& threads, const py::kwargs& model, const char* mode = nullptr,
                       const std::vector<std::pair<const char*, py::object>>& more = {}) {
  TToolArgs args("kelvorra-map");
  if (mode) args.Word(mode);
  AddModelWords(args, model);
  for (const auto& [name, value] : more) args.Add(name, value);
  args.Add("--fill", fill);
  args.Add("--leak", leak);
  args.Add("--friction", friction);
  args.Add("--valves", valves);
  args.Add("--seconds", seconds);
  args.Add("--transient", transient);
  args.Add("--threads", threads);
  return args.Parse(&ParseMapArgs);
}

py::dict StatsDict(const TPointResult& r) {
  const TPointStats& s = r.stats;
  py::dict d;
  d["fill"] = double(r.fillTenths) / 10;
  d["leak"] = double(r.leakTenths) / 10;
  d["class"] = RegimeName(TRegime(r.regime));
  d["reversals"] = s.reversals;
  d["rest_share"] = s.restShare;
  d["net_turns"] = s.netTurns;
  d["period"] = s.period;
  d["period_s"] = s.periodSeconds;
  d["mean_interval_s"] = s.meanInterval;
  d["cv"] = s.cv;
  d["fsle_per_s"] = s.fsle;
  d["fsle_low"] = s.fsleLow;
  d["fsle_high"] = s.fsleHigh;
  d["fsle_used"] = s.fsleUsed;
  d["k01"] = s.k01;
  d["mean_abs_speed"] = s.meanSpeed;
  d["line_share"] = s.lineShare;
  d["settled_s"] = r.settledSeconds;
  d["transient"] = TransientName(r.transient);
  return d;
}

// One cell of the map, measured as kelvorra-map measures it.
TPointResult OneCell(const TMapOptions& o) {
  if (o.PointCount() != 1) throw py::value_error("kelvorra: classify takes one fill and one leak, not ranges");
  return Interruptible([&](const std::atomic<bool>* stop) {
    TMapOptions s = o;
    s.stop = stop;
    return ComputePoint(s, 0);
  });
}

// kelvorra-map bifurcation: one row per measured value, (knob value, value), as its CSV.
py::array Bifurcation(const TMapOptions& o) {
  std::vector<TDiagramColumn> columns;
  std::string error;
  const bool ok = Interruptible([&](const std::atomic<bool>* stop) {
    TMapOptions s = o;
    s.stop = stop;
    return RunBifurcation(s, columns, &error);
  });
  if (!ok) throw std::runtime_error("kelvorra-map: " + error);
  size_t n = 0;
  for (const TDiagramColumn& c : columns) n += c.values.size();
  py::list fields;
  fields.append(py::make_tuple("knob", "<f8"));
  fields.append(py::make_tuple("value", "<f8"));
  py::array out(py::dtype::from_args(fields), std::vector<py::ssize_t>{py::ssize_t(n)});
  auto* p = static_cast<double*>(out.mutable_data());
  for (const TDiagramColumn& c : columns)
    for (double v : c.values) {
      *p++ = c.knobTenths / 10.0;
      *p++ = v;
    }
  return out;
}

// kelvorra-map return-map: the successive maxima of |speed| and of the signed speed.
py::dict ReturnMap(const TMapOptions& o) {
  const TReturnMap map = Interruptible([&](const std::atomic<bool>* stop) {
    TMapOptions s = o;
    s.stop = stop;
    return ComputeReturnMap(s);
  });
  py::dict d;
  d["abs_speed"] = py::array_t<double>(py::ssize_t(map.absMaxima.size()), map.absMaxima.data());
  d["speed"] = py::array_t<double>(py::ssize_t(map.signedMaxima.size()), map.signedMaxima.data());
  return d;
}

py::array RegimeMap(const TMapOptions& o) {
  std::vector<TPointResult> results;
  std::string error;
  const bool ok = Interruptible([&](const std::atomic<bool>* stop) {
    TMapOptions s = o;
    s.stop = stop;
    return RunSweep(s, results, &error);
  });
  if (!ok) throw std::runtime_error("kelvorra-map: " + error);
  py::list fields;
  auto add = [&](const char* name, const char* type) { fields.append(py::make_tuple(name, type)); };
  add("fill", "<f8");
  add("leak", "<f8");
  add("class", "<U24");
  add("reversals", "<u4");
  for (const char* n : {"rest_share", "net_turns"}) add(n, "<f8");
  add("period", "<i4");
  for (const char* n : {"period_s", "mean_interval_s", "cv", "fsle_per_s", "fsle_low", "fsle_high", "fsle_used", "k01",
                        "mean_abs_speed", "line_share", "settled_s"})
    add(n, "<f8");
  add("transient", "<U16");
  py::array out(py::dtype::from_args(fields), std::vector<py::ssize_t>{py::ssize_t(results.size())});
  for (size_t i = 0; i < results.size(); ++i) {
    const py::dict d = StatsDict(results[i]);
    py::tuple row(d.size());
    size_t k = 0;
    for (auto item : d) row[k++] = item.second;
    out.attr("__setitem__")(py::int_(i), row);
  }
  return out;
}

}  // namespace

PYBIND11_MODULE(_kelvorra, m) {
  m.doc() = "The water wheel of Malkus and Lorenz: the model of kelvorra-trace and kelvorra-map.";
  py::register_exception_translator([](std::exception_ptr p) {
    try {
      if (p) std::rethrow_exception(p);
    } catch (const TTooLarge& e) {
      PyErr_SetString(PyExc_MemoryError, e.what());
    }
  });
  py::class_<TWheel>(m, "Wheel")
      .def(py::init([](py::object fill, py::object leak, py::object friction, py::object valves, py::object angle,
                       py::object waters, py::object perturb, bool extra, py::kwargs model) {
             return TWheel(Options(fill, leak, friction, valves, angle, waters, perturb, extra, model));
           }),
           py::arg("fill") = 0, py::arg("leak") = 0, py::arg("friction") = py::none(), py::arg("valves") = py::none(),
           py::arg("angle") = py::none(), py::arg("waters") = py::none(), py::arg("perturb") = py::none(),
           py::arg("extra") = false,
           "A wheel in the trace tool's start state: knobs set, start angle and waters as given (angle in\n"
           "radians, waters one value or fifteen, litres), the angle moved by perturb radians (a twin),\n"
           "the run started. extra adds the trace tool's --extra columns. model=\"ideal\" (with buckets=8 .. 64\n"
           "or \"continuum\", stepper=\"rk4\"|\"dopri5\", step, tolerance) runs the ideal wheel, whose rows are\n"
           "kelvorra-trace --model ideal's; switches=[names] and substeps switch the classic's physics.")
      .def("run", &TWheel::Run, py::arg("frames"), py::arg("every") = 1,
           "Runs frames 10 ms frames; returns every every-th row as kelvorra-trace prints it.")
      .def("stop", &TWheel::Stop, "The stop command: drains to rest; returns every frame of the drain.")
      .def("copy", &TWheel::Copy, "An independent wheel in the same state (a twin).")
      .def("write_state", &TWheel::WriteState, py::arg("path"),
           "Writes a state file (the format kelvorra-trace --state reads), whole or not at all.")
      .def_static(
          "from_state_file",
          [](const py::object& path, py::object perturb, bool extra) {
            const TTraceOptions o = Options(py::none(), py::none(), py::none(), py::none(), py::none(), py::none(),
                                            perturb, extra);
            TTraceOptions withFile = o;
            withFile.statePath = PathArgument(path);
            TWheelState state;
            uint32_t frame = 0;
            std::string error;
            if (!ReadTraceState(withFile, state, frame, &error)) throw py::value_error(error);
            return TWheel(withFile, state, frame);
          },
          py::arg("path"), py::arg("perturb") = py::none(), py::arg("extra") = false,
          "A wheel from a state file, as kelvorra-trace --state starts it (perturb moves its angle).")
      .def("state", &StateDict, "Every field of the model state, exactly.")
      .def_static("from_state", &FromState, py::arg("state"), "A wheel in a state given by state().")
      .def_property_readonly("frame", &TWheel::Frame, "Frames run so far.")
      .def_property_readonly("extra", &TWheel::Extra, "Whether rows have the --extra columns.")
      .def_property_readonly("model", [](const TWheel& w) { return w.Description(); },
                             "The model's description line (empty for the plain classic model).")
      .def_property_readonly("columns", [](const TWheel& w) {
        const py::dtype row = w.Ideal() ? IdealRowType(w.Params()) : RowType(w.Extra());
        return py::list(row.attr("names"));
      })
      .def(py::pickle(&PickleWheel, &UnpickleWheel));

  m.def(
      "classify",
      [](py::object fill, py::object leak, py::object friction, py::object valves, py::object seconds,
         py::object transient, py::kwargs model) {
        return StatsDict(OneCell(MapOptions(fill, leak, friction, valves, seconds, transient, py::none(), model)));
      },
      py::arg("fill"), py::arg("leak"), py::arg("friction") = py::none(), py::arg("valves") = py::none(),
      py::arg("seconds") = py::none(), py::arg("transient") = py::none(),
      "One cell of kelvorra-map: its class and measured numbers, as the map's CSV row gives them.");
  m.def(
      "lyapunov",
      [](py::object fill, py::object leak, py::object friction, py::object valves, py::object seconds,
         py::object transient, py::kwargs model) {
        return OneCell(MapOptions(fill, leak, friction, valves, seconds, transient, py::none(), model)).stats.fsle;
      },
      py::arg("fill"), py::arg("leak"), py::arg("friction") = py::none(), py::arg("valves") = py::none(),
      py::arg("seconds") = py::none(), py::arg("transient") = py::none(),
      "The map tool's finite-size Lyapunov exponent (1/s) of one cell's twin pairs; nan without pairs.");
  m.def(
      "regime_map",
      [](py::object fill, py::object leak, py::object friction, py::object valves, py::object seconds,
         py::object transient, py::object threads, py::kwargs model) {
        return RegimeMap(MapOptions(fill, leak, friction, valves, seconds, transient, threads, model));
      },
      py::arg("fill") = py::none(), py::arg("leak") = py::none(), py::arg("friction") = py::none(),
      py::arg("valves") = py::none(), py::arg("seconds") = py::none(), py::arg("transient") = py::none(),
      py::arg("threads") = py::none(),
      "kelvorra-map's sweep as a structured array, one row per cell, fill-major; ranges as the tool\n"
      "takes them (\"0:20:1\"), threads as its --threads.");
  m.def(
      "bifurcation",
      [](py::object fill, py::object leak, py::object friction, py::object valves, py::object seconds,
         py::object transient, py::object threads, py::object x, py::object measure, py::kwargs model) {
        return Bifurcation(MapOptions(fill, leak, friction, valves, seconds, transient, threads, model, "bifurcation",
                                      {{"--x", x}, {"--measure", measure}}));
      },
      py::arg("fill") = py::none(), py::arg("leak") = py::none(), py::arg("friction") = py::none(),
      py::arg("valves") = py::none(), py::arg("seconds") = py::none(), py::arg("transient") = py::none(),
      py::arg("threads") = py::none(), py::arg("x") = py::none(), py::arg("measure") = py::none(),
      "kelvorra-map bifurcation as a structured array of (knob, value) rows: along the knob x (fill by\n"
      "default, a range as \"0:20.9:0.1\"), the water's height at each of its maxima (measure=\"height\",\n"
      "the default), every local maximum of |speed| (measure=\"maxima\") or reversal interval\n"
      "(measure=\"intervals\") after the transient; a value at rest has no rows.");
  m.def(
      "return_map",
      [](py::object fill, py::object leak, py::object friction, py::object valves, py::object seconds,
         py::object transient, py::kwargs model) {
        return ReturnMap(
            MapOptions(fill, leak, friction, valves, seconds, transient, py::none(), model, "return-map"));
      },
      py::arg("fill") = py::none(), py::arg("leak") = py::none(), py::arg("friction") = py::none(),
      py::arg("valves") = py::none(), py::arg("seconds") = py::none(), py::arg("transient") = py::none(),
      "kelvorra-map return-map: {'abs_speed': maxima of |speed|, 'speed': the same with their sign},\n"
      "each in order, so m[:-1] against m[1:] is the map.");
}
