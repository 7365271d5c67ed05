#include "TraceRun.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <string>

#include "TraceIdeal.h"

#include "io/CsvRow.h"
#include "sim/Frame.h"
#include "sim/Measures.h"
#include "sim/NumberText.h"
#include "sim/Physics.h"
#include "sim/Rates.h"
#include "sim/StateFile.h"
#include "sim/TextLines.h"
#include "sim/Twin.h"

const char* const kTraceHeader = kWheelColumnsLine.data();

namespace {
// A twin: the lab's arithmetic, so a twin seen in the window is this run bit for bit.
void Perturb(TWheelState& w, double perturb) {
  // Zero skips the call, so a run without an offset keeps its angle untouched.
  if (perturb != 0) PerturbAngle(w, static_cast<long double>(perturb));
}
}  // namespace

TWheelState TraceStartState(const TTraceOptions& o) {
  TWheelState w = LoadTimeWheelState();
  ApplyReset(w);
  w.fillRateSet = RateFromKnobs(o.fillWhole, o.fillTenths);
  w.leakRate = RateFromKnobs(o.leakWhole, o.leakTenths);
  w.dynFriction = FrictionFromKnob(o.frictionPosition);
  w.valveMask = static_cast<uint8_t>(o.valveMask);
  if (o.angleSet) w.wheelAngle = o.startAngle;
  Perturb(w, o.perturb);
  if (o.watersGiven > 0) {
    float total = 0;
    for (int k = 0; k < BUCKET_COUNT; ++k) {
      w.buckets[k].water = o.startWaters[k];
      total = static_cast<float>(static_cast<long double>(total) + o.startWaters[k]);
    }
    w.reservoirLevel = static_cast<float>(200.0L - total);
  }
  ApplyStart(w);
  EnterRunLoop(w);
  return w;
}

namespace {
// Up to capacity bytes of text into row; the bytes written.
int CopyOut(const char* text, const char* end, char* row, int capacity) {
  const int n = static_cast<int>(std::min<std::ptrdiff_t>(end - text, capacity > 0 ? capacity : 0));
  std::memcpy(row, text, static_cast<size_t>(n));
  return n;
}
}  // namespace

int FormatTraceRow(const TWheelState& w, uint32_t frame, char* row, int capacity) {
  char text[kWheelColumnsMax + 1];
  char* p = PutWheelColumns(text, WheelColumns(w, frame));
  *p++ = '\n';
  return CopyOut(text, p, row, capacity);
}

const char* const kTraceExtraHeader = ",turns,com_across,com_up,water,inflow";

namespace {
constexpr long double kTurn = 2 * 3.14159265358979323846L;

// Water the streams pour into buckets, summed over the steps of the frame it watches.
class TInflowWatch : public TStepWatch {
 public:
  explicit TInflowWatch(const TWheelState& start) : next_(Pour(start)) {}
  long double Poured() const { return poured_; }

  void AfterStep(const TWheelState& after, const TStepReport&) override {
    poured_ += next_;
    next_ = Pour(after);
  }

 private:
  // What a full bucket cannot take spills and is not delivered.
  static long double Pour(const TWheelState& w) {
    const uint16_t buckets = PouredBuckets(w);
    if (!buckets) return 0.0L;
    const long double inflow = StepInflow(w);
    long double sum = 0;
    // Each bucket under a stream is offered the full inflow but counts only its room below 10
    // litres: at 9.75 with an inflow of 0.5 it adds 0.25.
    for (int k = 0; k < BUCKET_COUNT; ++k)
      if (buckets & (1u << k)) sum += std::fmin(inflow, std::fmax(0.0L, 10.0L - w.buckets[k].water));
    return sum;
  }
  long double poured_ = 0, next_ = 0;
};

int FormatExtra(const TTraceExtra& e, char* row, int capacity) {
  char text[5 * (kNumberTextMax + 1)];
  char* p = text;
  for (double v : {e.turns, e.comAcross, e.comUp, e.water, e.inflow}) {
    *p++ = ',';
    p = PutGeneral(p, v);
  }
  return CopyOut(text, p, row, capacity);
}
}  // namespace

TTraceRun::TTraceRun(const TTraceOptions& o)
    : w_(TraceStartState(o)), model_(o.model), extra_(o.extraColumns), turns_(static_cast<long double>(w_.wheelAngle) / kTurn) {}

TTraceRun::TTraceRun(const TTraceOptions& o, const TWheelState& state, uint32_t frame)
    : w_(state), model_(o.model), frame_(frame), extra_(o.extraColumns) {
  Perturb(w_, o.perturb);
  switch (w_.runState) {
    case rsStopping: draining_ = true; break;
    case rsStopped: ApplyStart(w_); EnterRunLoop(w_); break;
    case rsPaused: w_.runState = rsRunning; EnterRunLoop(w_); break;
    // Runs on, as the window runs it; a request to end the loop was the writing session's.
    case rsRunning: w_.stopRequest = false; break;
    default: break;
  }
  turns_ = static_cast<long double>(w_.wheelAngle) / kTurn;
}

bool ReadTraceState(const TTraceOptions& o, TWheelState& state, uint32_t& frame, std::string* error) {
  std::string text;
  int err = 0;
  // A state file is small; what is larger is not one.
  const bool readOk = ReadFileText(o.statePath, 65536, text, err);
  const std::string name = "kelvorra-trace: " + o.statePath + ": ";
  if (!readOk) {
    if (error) *error = name + ReadFailure(err, 65536);
    return false;
  }
  const TStateRead r = ReadStateText(text);
  if (!r.ok) {
    if (error) *error = name + r.error;
    return false;
  }
  if (o.perturb != 0) {
    // As without a state: a perturbation the float angle cannot hold would make no twin.
    TWheelState moved = r.state;
    PerturbAngle(moved, static_cast<long double>(o.perturb));
    if (moved.wheelAngle == r.state.wheelAngle) {
      char buf[200];
      std::snprintf(buf, sizeof buf, "--perturb %g is below the float resolution of the state's angle (%.3g rad)",
                    o.perturb,
                    static_cast<double>(std::nextafter(r.state.wheelAngle, 1e9f) - r.state.wheelAngle));
      if (error) *error = name + buf;
      return false;
    }
  }
  state = r.state;
  frame = r.frame;
  return true;
}

bool CheckFrameRoom(const TTraceOptions& o, const TTraceRun& run, std::string* error) {
  // The reader keeps speeds within 1000 rad/s, which a drain brings to rest in about
  // 100,000 frames; twice that is room enough for any drain.
  constexpr uint64_t kDrainBound = 200000;
  const uint64_t frame = run.FrameNumber();
  uint64_t need = o.frames;
  if (run.Draining()) need = kDrainBound;
  else if (o.stopAt != 0) need = (o.stopAt > frame ? o.stopAt - frame : 0) + kDrainBound;
  if (need <= UINT32_MAX - frame) return true;
  if (error)
    *error = "kelvorra-trace: " + o.statePath + ": the state is at frame " + std::to_string(frame) +
             "; this run could pass frame 4294967295, the last a frame number can be (" +
             std::to_string(UINT32_MAX - frame) + " frames are left)";
  return false;
}

void TTraceRun::Stop() {
  // A second stop, or one on a state that was already draining, does nothing.
  if (draining_) return;
  ApplyStop(w_);
  draining_ = true;
}

void TTraceRun::Frame() {
  if (rested_) return;
  ++frame_;
  const float angleBefore = w_.wheelAngle;
  if (draining_) {
    rested_ = DrainFrame(w_);
    if (rested_) FinishStop(w_);
    poured_ = 0;
  } else if (extra_) {
    TInflowWatch inflow(w_);
    if (model_.PlainClassic()) ModelFrame(w_, nullptr, &inflow);
    else SwitchedModelFrame(w_, shadow_, model_, &inflow);
    poured_ = inflow.Poured();
  } else if (model_.PlainClassic()) {
    ModelFrame(w_, nullptr);
  } else {
    SwitchedModelFrame(w_, shadow_, model_, nullptr);
  }
  if (extra_) {
    long double d = static_cast<long double>(w_.wheelAngle) - angleBefore;
    if (d > kTurn / 2) d -= TWO_PI;
    if (d < -kTurn / 2) d += TWO_PI;
    turns_ += d / kTurn;
  }
}

TTraceExtra TTraceRun::Extra() const {
  return TTraceExtra{static_cast<double>(turns_), CentreOfMassX(w_), CentreOfMassY(w_),
                     static_cast<double>(WaterOnWheel(w_)), static_cast<double>(poured_ / 0.01L)};
}

int RunTrace(const TTraceOptions& o, std::FILE* out, const TTraceRun* from) {
  TTraceRun run = from ? *from : TTraceRun(o);
  const std::string header = o.extraColumns ? std::string(kTraceHeader, std::strlen(kTraceHeader) - 1) +
                                                  kTraceExtraHeader + "\n"
                                            : std::string(kTraceHeader);
  if (!o.model.PlainClassic() && std::fprintf(out, "%s\n", DescribeModel(o).c_str()) < 0) return 1;
  if (std::fputs(header.c_str(), out) == EOF) return 1;
  char row[768];  // 25 values of at most 16 characters, two counters
  // --frames counts the frames this run adds; --stop-at is a frame number, as the rows show.
  const uint32_t firstFrame = run.FrameNumber();
  for (;;) {
    if (o.stopAt != 0 && run.FrameNumber() + 1 == o.stopAt) run.Stop();
    run.Frame();
    const uint32_t frame = run.FrameNumber();
    const bool last = run.Draining() ? run.Rested() : o.stopAt == 0 && frame - firstFrame >= o.frames;
    // The drain's last frame is always shown, so the output ends on the resting wheel.
    if (frame % o.every == 0 || (run.Draining() && last)) {
      int n = FormatTraceRow(run.State(), frame, row, sizeof row);
      if (o.extraColumns) {
        n -= 1;  // before the newline
        n += FormatExtra(run.Extra(), row + n, static_cast<int>(sizeof row) - n - 1);
        row[n++] = '\n';
      }
      if (std::fwrite(row, 1, static_cast<size_t>(n), out) != static_cast<size_t>(n)) return 1;
    }
    if (last || frame == UINT32_MAX) break;
  }
  return std::fflush(out) == 0 && !std::ferror(out) ? 0 : 1;
}
