// import kelvorra: the wheel model of the tools as Python values and numpy arrays.
//
// Arguments are read by the trace tool's own reader, from their Python text, so a value the
// tool refuses is refused here with the tool's words (as ValueError). The model runs with
// the GIL released.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cmath>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "MapArgs.h"
#include "MapDiagram.h"
#include "ReplacingFile.h"
#include "MapRun.h"
#include "MapSweep.h"
#include "TraceArgs.h"
#include "TraceRun.h"
#include "sim/Frame.h"
#include "sim/StateFile.h"

namespace py = pybind11;

namespace {

// One row of the trace tool's CSV, as numbers: the model's floats exactly; the extra
// columns as the doubles the tool prints with %.9g.
struct TRow {
  uint32_t frame;
  uint32_t sim_ms;
  float wheelAngle, wheelSpeed, pumpAngle, fillRate, reservoirLevel;
  float water[BUCKET_COUNT];
  TTraceExtra extra;
};

py::dtype RowType(bool extra) {
  py::list fields;
  auto add = [&](const std::string& name, const char* type) { fields.append(py::make_tuple(name, type)); };
  add("frame", "<u4");
  add("sim_ms", "<u4");
  for (const char* n : {"wheelAngle", "wheelSpeed", "pumpAngle", "fillRate", "reservoirLevel"}) add(n, "<f4");
  for (int k = 0; k < BUCKET_COUNT; ++k) add("water" + std::to_string(k), "<f4");
  if (extra)
    for (const char* n : {"turns", "com_across", "com_up", "water", "inflow"}) add(n, "<f8");
  return py::dtype::from_args(fields);
}

TRow RowOf(const TTraceRun& run, bool extra) {
  const TWheelState& w = run.State();
  TRow r{run.FrameNumber(), w.simTimeMs, w.wheelAngle, w.wheelSpeed, w.pumpAngle, w.fillRate, w.reservoirLevel,
         {}, {}};
  for (int k = 0; k < BUCKET_COUNT; ++k) r.water[k] = w.buckets[k].water;
  if (extra) r.extra = run.Extra();
  return r;
}

constexpr size_t kBaseBytes = 2 * 4 + (5 + BUCKET_COUNT) * 4;
static_assert(offsetof(TRow, extra) == kBaseBytes, "the base columns are packed as the dtype says");

py::array Rows(const std::vector<TRow>& rows, bool extra) {
  py::array out(RowType(extra), std::vector<py::ssize_t>{py::ssize_t(rows.size())});
  auto* p = static_cast<char*>(out.mutable_data());
  for (const TRow& r : rows) {
    std::memcpy(p, &r, kBaseBytes);
    p += kBaseBytes;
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
  return py::str(value);
}

// A command line for one of the tools, made from Python values and read by the tool's own
// reader, so a refusal carries the tool's words.
class TToolArgs {
 public:
  explicit TToolArgs(const char* program) : args_{program} {}
  void Word(const std::string& w) { args_.push_back(w); }
  // The option with the value's text; nothing for None.
  void Add(const char* name, const py::handle& value) {
    if (value.is_none()) return;
    args_.push_back(name);
    args_.push_back(ArgumentText(value));
  }
  template <class R>
  auto Parse(R (*parse)(int, const char* const*)) const {
    std::vector<const char*> argv;
    for (const std::string& a : args_) argv.push_back(a.c_str());
    const R r = parse(int(argv.size()), argv.data());
    if (!r.ok) throw py::value_error(r.error);
    return r.options;
  }

 private:
  std::vector<std::string> args_;
};

TTraceOptions Options(const py::object& fill, const py::object& leak, const py::object& friction,
                      const py::object& valves, const py::object& angle, const py::object& waters,
                      const py::object& perturb, bool extra) {
  TToolArgs args("kelvorra-trace");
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

uint32_t Count(long long v, const char* what, long long lo) {
  if (v < lo || v > 100000000LL)
    throw py::value_error(std::string("kelvorra: ") + what + " must be a whole number " + std::to_string(lo) +
                          " .. 100000000, not " + std::to_string(v));
  return uint32_t(v);
}

class TWheel {
 public:
  explicit TWheel(const TTraceOptions& o) : run_(o), extra_(o.extraColumns) {}

  // Running frames, every k-th returned, numbered on from the frames run before.
  py::array Run(long long frames, long long every) {
    const uint32_t n = Count(frames, "frames", 0), k = Count(every, "every", 1);
    if (run_.Draining()) throw py::value_error("kelvorra: the wheel was stopped; it runs no more frames");
    std::vector<TRow> rows;
    rows.reserve(n / k + 1);
    {
      py::gil_scoped_release free;
      for (uint32_t i = 0; i < n; ++i) {
        run_.Frame();
        if (run_.FrameNumber() % k == 0) rows.push_back(RowOf(run_, extra_));
      }
    }
    return Rows(rows, extra_);
  }

  // The stop command: the drain, every frame of it, until the wheel rests with every
  // bucket empty (the rows kelvorra-trace --stop-at prints from the stop on).
  py::array Stop() {
    std::vector<TRow> rows;
    {
      py::gil_scoped_release free;
      run_.Stop();
      while (!run_.Rested()) {
        run_.Frame();
        rows.push_back(RowOf(run_, extra_));
      }
    }
    return Rows(rows, extra_);
  }

  TWheel(const TTraceOptions& o, const TWheelState& state, uint32_t frame) : run_(o, state, frame), extra_(o.extraColumns) {}

  // A state file of this wheel, written whole or not at all.
  void WriteState(const std::string& path) const {
    const std::string text = WriteStateText(run_.State(), run_.FrameNumber(), KELVORRA_VERSION);
    TReplacingFile out;
    std::string error;
    if (!out.Open(path, &error) || !out.Write(text.data(), text.size(), &error) || !out.Commit(&error))
      throw std::runtime_error("kelvorra: " + error);
  }

  TWheel Copy() const { return *this; }
  uint32_t Frame() const { return run_.FrameNumber(); }
  const TWheelState& State() const { return run_.State(); }
  TWheelState& State() { return run_.State(); }
  void SetFrame(uint32_t f) { run_.SetFrameNumber(f); }
  bool Extra() const { return extra_; }

 private:
  TTraceRun run_;
  bool extra_;
};

// Every field of the record, exactly (floats as Python floats hold every float exactly).
py::dict StateDict(const TWheel& wheel) {
  const TWheelState& w = wheel.State();
  py::dict d;
  d["frame"] = wheel.Frame();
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
  d["extra"] = wheel.Extra();
  return d;
}

float FloatField(const py::dict& d, const char* key) {
  if (!d.contains(key)) throw py::value_error(std::string("kelvorra: the state has no \"") + key + "\"");
  const double v = d[key].cast<double>();
  const float f = float(v);
  if (!std::isfinite(v) || double(f) != v)
    throw py::value_error(std::string("kelvorra: \"") + key + "\" is not a float the model holds");
  return f;
}

long long WholeField(const py::dict& d, const char* key, long long lo, long long hi) {
  if (!d.contains(key)) throw py::value_error(std::string("kelvorra: the state has no \"") + key + "\"");
  const long long v = d[key].cast<long long>();
  if (v < lo || v > hi)
    throw py::value_error(std::string("kelvorra: \"") + key + "\" must be " + std::to_string(lo) + " .. " +
                          std::to_string(hi));
  return v;
}

TWheel FromState(const py::dict& d) {
  TTraceOptions o;
  o.extraColumns = d.contains("extra") && d["extra"].cast<bool>();
  TWheel wheel{o};
  TWheelState& w = wheel.State();
  const py::list water = d.contains("water") ? d["water"].cast<py::list>() : py::list();
  if (py::len(water) != BUCKET_COUNT) throw py::value_error("kelvorra: the state needs 15 bucket waters");
  for (int k = 0; k < BUCKET_COUNT; ++k) {
    py::dict one;
    one["water"] = water[k];
    const float v = FloatField(one, "water");
    if (!(v >= 0.0f && v <= 10.0f)) throw py::value_error("kelvorra: a bucket holds 0 .. 10 litres");
    w.buckets[k].water = v;
    w.buckets[k].waterHeight = uint8_t(rintl((long double)v * 6));
  }
  w.wheelAngle = FloatField(d, "wheelAngle");
  w.wheelSpeed = FloatField(d, "wheelSpeed");
  // A drain slows the wheel 0.01 rad/s a frame; beyond this it could never come to rest.
  if (!(std::fabs(w.wheelSpeed) <= 1000.0f)) throw py::value_error("kelvorra: \"wheelSpeed\" must be -1000 .. 1000");
  if (!(std::fabs(w.wheelAngle) <= float(TURN_WRAP_BOUND)))
    throw py::value_error("kelvorra: \"wheelAngle\" is more than 16 turns out");
  w.pumpAngle = FloatField(d, "pumpAngle");
  w.fillRate = FloatField(d, "fillRate");
  w.fillRateSet = FloatField(d, "fillRateSet");
  w.leakRate = FloatField(d, "leakRate");
  w.dynFriction = FloatField(d, "dynFriction");
  w.reservoirLevel = FloatField(d, "reservoirLevel");
  for (float v : {w.fillRate, w.fillRateSet}) 
    if (!(v >= 0.0f && v <= 20.9f)) throw py::value_error("kelvorra: fill rates must be 0 .. 20.9");
  if (!(w.leakRate >= 0.0f && w.leakRate <= 10.9f)) throw py::value_error("kelvorra: \"leakRate\" must be 0 .. 10.9");
  if (!(w.dynFriction >= 0.0f && w.dynFriction <= 4.0f))
    throw py::value_error("kelvorra: \"dynFriction\" must be 0 .. 4.0");
  w.valveMask = uint8_t(WholeField(d, "valveMask", 0, 7));
  w.simTimeMs = uint32_t(WholeField(d, "simTimeMs", 0, UINT32_MAX));
  w.nudgeCountdown = int32_t(WholeField(d, "nudgeCountdown", INT32_MIN, INT32_MAX));
  w.runState = uint8_t(WholeField(d, "runState", rsStopped, rsStopping));
  wheel.SetFrame(uint32_t(WholeField(d, "frame", 0, UINT32_MAX)));
  return wheel;
}

// The map tool's options for the given values, read by its own reader; mode is the tool's
// first word (bifurcation, return-map) or empty, more holds further option pairs.
TMapOptions MapOptions(const py::object& fill, const py::object& leak, const py::object& friction,
                       const py::object& valves, const py::object& seconds, const py::object& transient,
                       const py::object& threads, const char* mode = nullptr,
                       const std::vector<std::pair<const char*, py::object>>& more = {}) {
  TToolArgs args("kelvorra-map");
  if (mode) args.Word(mode);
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
  d["lyapunov_per_s"] = s.lyapunov;
  d["mean_abs_speed"] = s.meanSpeed;
  d["line_share"] = s.lineShare;
  return d;
}

// One cell of the map, measured as kelvorra-map measures it.
TPointResult OneCell(const TMapOptions& o) {
  if (o.PointCount() != 1) throw py::value_error("kelvorra: classify takes one fill and one leak, not ranges");
  py::gil_scoped_release free;
  return ComputePoint(o, 0);
}

// kelvorra-map bifurcation: one row per measured value, (knob value, value), as its CSV.
py::array Bifurcation(const TMapOptions& o) {
  std::vector<TDiagramColumn> columns;
  std::string error;
  bool ok = false;
  {
    py::gil_scoped_release free;
    ok = RunBifurcation(o, columns, &error);
  }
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
  TReturnMap map;
  {
    py::gil_scoped_release free;
    map = ComputeReturnMap(o);
  }
  py::dict d;
  d["abs_speed"] = py::array_t<double>(py::ssize_t(map.absMaxima.size()), map.absMaxima.data());
  d["speed"] = py::array_t<double>(py::ssize_t(map.signedMaxima.size()), map.signedMaxima.data());
  return d;
}

py::array RegimeMap(const TMapOptions& o) {
  std::vector<TPointResult> results;
  std::string error;
  bool ok = false;
  {
    py::gil_scoped_release free;
    ok = RunSweep(o, results, &error);
  }
  if (!ok) throw std::runtime_error("kelvorra-map: " + error);
  py::list fields;
  auto add = [&](const char* name, const char* type) { fields.append(py::make_tuple(name, type)); };
  add("fill", "<f8");
  add("leak", "<f8");
  add("class", "<U24");
  add("reversals", "<u4");
  for (const char* n : {"rest_share", "net_turns"}) add(n, "<f8");
  add("period", "<i4");
  for (const char* n : {"period_s", "mean_interval_s", "cv", "lyapunov_per_s", "mean_abs_speed", "line_share"}) add(n, "<f8");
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
  py::class_<TWheel>(m, "Wheel")
      .def(py::init([](py::object fill, py::object leak, py::object friction, py::object valves, py::object angle,
                       py::object waters, py::object perturb, bool extra) {
             return TWheel(Options(fill, leak, friction, valves, angle, waters, perturb, extra));
           }),
           py::arg("fill") = 0, py::arg("leak") = 0, py::arg("friction") = py::none(), py::arg("valves") = py::none(),
           py::arg("angle") = py::none(), py::arg("waters") = py::none(), py::arg("perturb") = py::none(),
           py::arg("extra") = false,
           "A wheel in the trace tool's start state: knobs set, start angle and waters as given (angle in\n"
           "radians, waters one value or fifteen, litres), the angle moved by perturb radians (a twin),\n"
           "the run started. extra adds the trace tool's --extra columns.")
      .def("run", &TWheel::Run, py::arg("frames"), py::arg("every") = 1,
           "Runs frames 10 ms frames; returns every every-th row as kelvorra-trace prints it.")
      .def("stop", &TWheel::Stop, "The stop command: drains to rest; returns every frame of the drain.")
      .def("copy", &TWheel::Copy, "An independent wheel in the same state (a twin).")
      .def("write_state", &TWheel::WriteState, py::arg("path"),
           "Writes a state file (the format kelvorra-trace --state reads), whole or not at all.")
      .def_static(
          "from_state_file",
          [](const std::string& path, py::object perturb, bool extra) {
            const TTraceOptions o = Options(py::none(), py::none(), py::none(), py::none(), py::none(), py::none(),
                                            perturb, extra);
            TTraceOptions withFile = o;
            withFile.statePath = path;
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
      .def_property_readonly("columns", [](const TWheel& w) {
        const py::dtype row = RowType(w.Extra());
        return py::list(row.attr("names"));
      });

  m.def(
      "classify",
      [](py::object fill, py::object leak, py::object friction, py::object valves, py::object seconds,
         py::object transient) {
        return StatsDict(OneCell(MapOptions(fill, leak, friction, valves, seconds, transient, py::none())));
      },
      py::arg("fill"), py::arg("leak"), py::arg("friction") = py::none(), py::arg("valves") = py::none(),
      py::arg("seconds") = py::none(), py::arg("transient") = py::none(),
      "One cell of kelvorra-map: its class and measured numbers, as the map's CSV row gives them.");
  m.def(
      "lyapunov",
      [](py::object fill, py::object leak, py::object friction, py::object valves, py::object seconds,
         py::object transient) {
        return OneCell(MapOptions(fill, leak, friction, valves, seconds, transient, py::none())).stats.lyapunov;
      },
      py::arg("fill"), py::arg("leak"), py::arg("friction") = py::none(), py::arg("valves") = py::none(),
      py::arg("seconds") = py::none(), py::arg("transient") = py::none(),
      "The map tool's estimate of the largest Lyapunov exponent (1/s) of one cell; nan where none.");
  m.def(
      "regime_map",
      [](py::object fill, py::object leak, py::object friction, py::object valves, py::object seconds,
         py::object transient, py::object threads) {
        return RegimeMap(MapOptions(fill, leak, friction, valves, seconds, transient, threads));
      },
      py::arg("fill") = py::none(), py::arg("leak") = py::none(), py::arg("friction") = py::none(),
      py::arg("valves") = py::none(), py::arg("seconds") = py::none(), py::arg("transient") = py::none(),
      py::arg("threads") = py::none(),
      "kelvorra-map's sweep as a structured array, one row per cell, fill-major; ranges as the tool\n"
      "takes them (\"0:20:1\"), threads as its --threads.");
  m.def(
      "bifurcation",
      [](py::object fill, py::object leak, py::object friction, py::object valves, py::object seconds,
         py::object transient, py::object threads, py::object x, py::object measure) {
        return Bifurcation(MapOptions(fill, leak, friction, valves, seconds, transient, threads, "bifurcation",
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
         py::object transient) {
        return ReturnMap(
            MapOptions(fill, leak, friction, valves, seconds, transient, py::none(), "return-map"));
      },
      py::arg("fill") = py::none(), py::arg("leak") = py::none(), py::arg("friction") = py::none(),
      py::arg("valves") = py::none(), py::arg("seconds") = py::none(), py::arg("transient") = py::none(),
      "kelvorra-map return-map: {'abs_speed': maxima of |speed|, 'speed': the same with their sign},\n"
      "each in order, so m[:-1] against m[1:] is the map.");
}
