// Seeded random sequences of user input on the real main window, headless, with time
// driven by the test: presses and releases of any button on every button, knob drags of
// every size, valve clicks, pointer moves, repaints, and a close at the end. After every
// wait the wheel state and every readout must be sound; the close must end every loop.
//
// A failing seed is printed; KELVORRA_FUZZ_SEED=<n> replays just that one.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "instruments/PhasePlot.h"
#include "platform/Forms.h"
#include "platform/HeadlessBackend.h"
#include "platform/SysUtils.h"
#include "sim/WheelState.h"
#include "ui/MainWindow.h"
#include "view/Scene.h"
#include "../WindowWheel.h"

namespace {

constexpr int64_t kMs = 1000;
constexpr uint64_t kLongSeeds = 1000000;  // seeds from here on make long sequences

#if defined(__SANITIZE_ADDRESS__)
constexpr int kShortSequences = 100;  // the instrumented build is far slower
constexpr int kLongSequences = 2;
#else
constexpr int kShortSequences = 2000;
constexpr int kLongSequences = 20;
#endif

// KELVORRA_FUZZ_SEQUENCES=<short>/<long> runs that many instead (a long soak by hand);
// KELVORRA_FUZZ_ACTIONS=<n> runs long sequences until they hold n actions in all (a
// monkey run of a given length: 100000 is some 330 sequences).
int SequenceCount(bool isLong) {
  int n = isLong ? kLongSequences : kShortSequences;
  if (const char* v = std::getenv("KELVORRA_FUZZ_SEQUENCES")) {
    int s = 0, l = 0;
    if (std::sscanf(v, "%d/%d", &s, &l) == 2 && s >= 0 && l >= 0) n = isLong ? l : s;
  }
  return n;
}

// The application's loop is flat: it waits outside any dispatch, and a dispatch never runs
// inside another, however the presses fall.
constexpr int kMaxDispatchDepth = 1;

struct Outcome {
  std::string failure;  // empty when every check held
  int maxDepth = 0;
  int waits = 0;
  int actions = 0;  // inputs queued: presses, releases, clicks, drags, moves, repaints, the close
};

long ActionGoal() {
  const char* v = std::getenv("KELVORRA_FUZZ_ACTIONS");
  return v ? std::strtol(v, nullptr, 10) : 0;
}

// Everything a readout may show, per control.
struct Patterns {
  std::regex clock{R"(\d[0-9]:[0-5]\d:[0-5]\d:\d)"};
  std::regex rate{R"(\d{1,2}\.\d)"};         // "#0.0"
  std::regex friction{R"(\d\.\d)"};          // "0.0"
  std::regex cycle{R"(\d+(\.\d{1,3})?)"};    // "##0.###"
  std::regex proctime{R"(\d+\.\d\d)"};       // "#0.00"
  std::regex angle{R"(-?\d{1,3})"};
};

const char* StatusWord(uint8_t state) {
  static const char* words[] = {"stopped", "running", "paused", "stopping"};
  return state < 4 ? words[state] : "?";
}

class Sequence {
 public:
  explicit Sequence(uint64_t seed) : seed_(seed), rng_(seed) {}

  Outcome Run() {
    auto app = std::make_unique<TApplication>();
    auto owned = std::make_unique<THeadlessBackend>();
    backend_ = owned.get();
    app->Initialize(std::move(owned));
    Application->formatSettings.DecimalSeparator = '.';
    backend_->advancePerRead = 1000;  // the timer calibrates on a moving clock
    app->CreateForm<TMainWindow>();
    KeepWheelAtClose();
    backend_->advancePerRead = 1;
    form_ = MainWindow();
    if (!form_) return {"the window was not created", 0, 0};

    Queue();
    backend_->onWait = [this, &app] { Check(*app); };
    app->Run();
    // The backend went with the window; nothing of it may be touched from here on.
    backend_ = nullptr;
    outcome_.maxDepth = std::max(outcome_.maxDepth, app->DeepestDispatch());
    if (outcome_.failure.empty() && app->NestedCalls() != 0) Fail("a handler dispatched or waited");
    if (outcome_.failure.empty()) {
      if (MainWindow() != nullptr) Fail("the window outlived the close");
      else if (app->DispatchDepth() != 0) Fail("a dispatch is still in progress after Run");
    }
    return outcome_;
  }

 private:
  int Uniform(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
  bool Chance(int percent) { return Uniform(0, 99) < percent; }
  TMouseButton AnyButton() { return TMouseButton(Uniform(0, 2)); }
  TPoint Inside(TControl* c) {
    return {c->Left() + Uniform(0, c->Width() - 1), c->Top() + Uniform(0, c->Height() - 1)};
  }

  void Down(int x, int y, TMouseButton b, int64_t due) {
    backend_->PushMouseDown(x, y, b, due);
  }

  void Queue() {
    TMainWindow* f = form_;
    TControl* buttons[] = {f->startBtn, f->pauseBtn, f->stopBtn, f->leftBtn, f->rightBtn,
                           f->slowBtn, f->clearClockBtn, f->clearPlotBtn, f->helpBtn};
    TControl* knobs[] = {f->fillWholeKnob, f->fillTenthsKnob, f->leakWholeKnob, f->leakTenthsKnob, f->frictionKnob};
    const TPoint scene{f->machineView->Left(), f->machineView->Top()};
    const int valveX[] = {241, 291, 341};  // hotspots, 36 x 36 from y 16 in the scene

    const bool isLong = seed_ >= kLongSeeds;
    const int events = isLong ? Uniform(200, 400) : Uniform(3, 16);
    int64_t t = backend_->Now() + Uniform(0, 20) * kMs;
    auto gap = [&] {
      // Mostly inside one frame or the next few; now and then long enough for a drain.
      if (Chance(isLong ? 4 : 2)) return int64_t(Uniform(200, 2500)) * kMs;
      return int64_t(Uniform(0, 25)) * kMs + Uniform(0, 999);
    };
    for (int i = 0; i < events; ++i) {
      t += gap();
      const int kind = Uniform(0, 99);
      if (kind < 18) {  // press on a button
        TPoint p = Inside(buttons[Uniform(0, 8)]);
        Down(p.X, p.Y, AnyButton(), t);
      } else if (kind < 34) {  // release on a button, pressed or not
        TPoint p = Inside(buttons[Uniform(0, 8)]);
        backend_->PushMouseUp(p.X, p.Y, AnyButton(), t);
      } else if (kind < 52) {  // click, a short or long hold
        TPoint p = Inside(buttons[Uniform(0, 8)]);
        TMouseButton b = AnyButton();
        Down(p.X, p.Y, b, t);
        t += Chance(80) ? Uniform(0, 40) * kMs : Uniform(100, 900) * kMs;
        backend_->PushMouseUp(p.X, p.Y, Chance(90) ? b : AnyButton(), t);
      } else if (kind < 70) {  // knob drag of any size, also past either end
        TPoint p = Inside(knobs[Uniform(0, 4)]);
        static const int steps[] = {1, 4, 15, 60, 400};
        const int step = steps[Uniform(0, 4)];
        TMouseButton b = AnyButton();
        Down(p.X, p.Y, b, t);
        for (int m = Uniform(0, 12); m > 0; --m) {
          p.X += Uniform(-3, 3);
          p.Y += Uniform(-step, step);
          if (Chance(50)) t += Uniform(0, 15) * kMs;
          backend_->PushMouseMove(p.X, p.Y, t);
        }
        backend_->PushMouseUp(p.X, p.Y, Chance(90) ? b : AnyButton(), t);
      } else if (kind < 82) {  // valve click: onto a handle, press, release
        const int v = Uniform(0, 2);
        const int x = scene.X + valveX[v] + Uniform(-2, 37), y = scene.Y + 16 + Uniform(-2, 37);
        TMouseButton b = AnyButton();
        backend_->PushMouseMove(x, y, t);
        Down(x, y, b, t + Uniform(0, 5) * kMs);
        backend_->PushMouseUp(x, y, b, t + Uniform(5, 30) * kMs);
        t += 30 * kMs;
      } else if (kind < 94) {  // pointer anywhere
        backend_->PushMouseMove(Uniform(0, f->ClientWidth() - 1), Uniform(0, f->ClientHeight() - 1), t);
      } else {
        backend_->PushExpose(t);
      }
    }
    t += gap();
    closeDue_ = t;
    backend_->PushClose(t);
    outcome_.actions = events + 1;
  }

  void Fail(const std::string& what) {
    if (!outcome_.failure.empty()) return;
    std::ostringstream s;
    s << what << " (at " << (backend_ ? backend_->Now() / kMs : -1) << " ms, runState " << int(TheWheel().runState)
      << ", depth " << outcome_.maxDepth << ")";
    outcome_.failure = s.str();
  }

  void CheckText(const char* name, const std::string& text, const std::regex& pattern, bool emptyAllowed) {
    if (text.empty() && emptyAllowed) return;
    if (!std::regex_match(text, pattern)) Fail(std::string(name) + " shows \"" + text + "\"");
  }

  void Check(TApplication& app) {
    ++outcome_.waits;
    const int depth = app.DispatchDepth();
    if (depth != 0) Fail("a wait " + std::to_string(depth) + " dispatches deep");
    if (app.DeepestDispatch() > outcome_.maxDepth) outcome_.maxDepth = app.DeepestDispatch();
    if (app.DeepestDispatch() > kMaxDispatchDepth) Fail("dispatches nest " + std::to_string(app.DeepestDispatch()) + " deep");
    if (app.NestedCalls() != 0) Fail("a handler dispatched or waited");
    // A close that ends nothing would hold Run() for ever; give up long after it.
    if (backend_->Now() > closeDue_ + 600000 * kMs) {
      std::fprintf(stderr, "seed %llu: still running ten simulated minutes after the close\n",
                   (unsigned long long)seed_);
      std::abort();
    }
    if (!outcome_.failure.empty()) return;

    const TWheelState& w = TheWheel();
    long double water = 0;
    for (int k = 0; k < BUCKET_COUNT; ++k) {
      const float v = w.buckets[k].water;
      if (!(v >= 0.0f && v <= 10.0f)) Fail("bucket " + std::to_string(k) + " holds " + std::to_string(v));
      water += v;
    }
    // Summed in single precision: one rounding per bucket, each at most half a unit of 256.
    if (std::fabs((long double)w.reservoirLevel - (200.0L - water)) > 16 * 256.0L * 0x1p-24L)
      Fail("reservoir " + std::to_string(w.reservoirLevel) + " with " + std::to_string(double(water)) +
           " litres on the wheel");
    for (float v : {w.wheelAngle, w.wheelSpeed, w.pumpAngle, w.fillRate, w.fillRateSet, w.leakRate,
                    w.dynFriction, w.reservoirLevel, w.refAngle})
      if (!std::isfinite(v)) Fail("a value of the wheel state is not finite");
    if (w.runState > 3) Fail("runState " + std::to_string(w.runState));
    if (!(w.fillRateSet >= 0 && w.fillRateSet <= 20.95f)) Fail("fillRateSet " + std::to_string(w.fillRateSet));
    if (!(w.fillRate >= 0 && w.fillRate <= 20.95f)) Fail("fillRate " + std::to_string(w.fillRate));
    if (!(w.leakRate >= 0 && w.leakRate <= 10.95f)) Fail("leakRate " + std::to_string(w.leakRate));
    if (!(w.dynFriction >= 0 && w.dynFriction <= 4.0f)) Fail("dynFriction " + std::to_string(w.dynFriction));

    TMainWindow* f = MainWindow();
    if (!f) return;  // the window is going away
    if (f->statusText->Caption() != StatusWord(w.runState))
      Fail("status \"" + f->statusText->Caption() + "\" in runState " + std::to_string(w.runState));
    CheckText("simTimeText", f->simTimeText->Caption(), patterns_.clock, false);
    CheckText("fillText", f->fillText->Caption(), patterns_.rate, false);
    CheckText("leakText", f->leakText->Caption(), patterns_.rate, false);
    CheckText("frictionText", f->frictionText->Caption(), patterns_.friction, false);
    CheckText("cycleText", f->cycleText->Caption(), patterns_.cycle, true);
    CheckText("procTimeText", f->procTimeText->Caption(), patterns_.proctime, true);
    const std::string mode = f->modeText->Caption();
    if (!(mode.empty() || mode == "pendulum" || mode == "rotation")) Fail("modeText shows \"" + mode + "\"");
    const std::string angle = f->angleText->Caption();
    CheckText("angleText", angle, patterns_.angle, true);
    // However far the wheel has been turned by hand, the readout stays in -180 .. 179.
    if (!angle.empty() && std::regex_match(angle, patterns_.angle)) {
      const int a = std::stoi(angle);
      if (a < -180 || a > 179) Fail("angleText shows " + angle);
    }
  }

  uint64_t seed_;
  std::mt19937_64 rng_;
  THeadlessBackend* backend_ = nullptr;
  TMainWindow* form_ = nullptr;
  int64_t closeDue_ = 0;
  Outcome outcome_;
  Patterns patterns_;
};

// Runs the seeds and reports every failing one with the way to replay it. With an action
// goal, runs seeds from the first on until their sequences hold that many actions.
void RunSeeds(std::vector<uint64_t> seeds, long actionGoal = 0) {
  int failures = 0, maxDepth = 0;
  long waits = 0, actions = 0;
  for (size_t i = 0; i < seeds.size(); ++i) {
    const uint64_t seed = seeds[i];
    Outcome o = Sequence(seed).Run();
    waits += o.waits;
    actions += o.actions;
    if (actionGoal > 0 && actions < actionGoal && i + 1 == seeds.size()) seeds.push_back(seed + 1);
    if (o.maxDepth > maxDepth) maxDepth = o.maxDepth;
    if (!o.failure.empty()) {
      ADD_FAILURE() << "seed " << seed << ": " << o.failure << "\n  replay: KELVORRA_FUZZ_SEED=" << seed;
      if (++failures >= 5) break;
    }
  }
  // Every sequence waits, at least at its close: a checker that never ran checks nothing.
  EXPECT_GE(waits, long(seeds.size()));
  std::printf("%zu sequences, %ld actions, %ld waits checked, deepest dispatch %d\n", seeds.size(), actions, waits,
              maxDepth);
}

std::vector<uint64_t> SeedsFrom(uint64_t first, int count) {
  if (const char* replay = std::getenv("KELVORRA_FUZZ_SEED")) {
    const uint64_t s = std::strtoull(replay, nullptr, 10);
    if ((s >= kLongSeeds) == (first >= kLongSeeds)) return {s};
    return {};
  }
  std::vector<uint64_t> seeds;
  for (int i = 0; i < count; ++i) seeds.push_back(first + uint64_t(i));
  return seeds;
}

TEST(UiFuzz, short_random_sequences_keep_the_state_and_readouts_sound_and_close_cleanly) {
  RunSeeds(SeedsFrom(1, SequenceCount(false)));
}

TEST(UiFuzz, long_random_sequences_keep_the_state_and_readouts_sound_and_close_cleanly) {
  const long goal = ActionGoal();
  RunSeeds(SeedsFrom(kLongSeeds, goal > 0 ? 1 : SequenceCount(true)), goal);
}

// Seeds that once found a fault, run every time.
TEST(UiFuzz, seeds_that_once_nested_frame_loops_without_bound) {
  RunSeeds({1000047});
}

}  // namespace
