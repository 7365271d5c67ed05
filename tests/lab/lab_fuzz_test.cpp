// Seeded random sequences on both windows, headless, with time driven by the test: the
// lab opened and closed by key and by its close button from either window, twins
// started, exports, the run buttons and the fill knob on the main window, and a close of
// the main window at the end, in whatever state the run is then. After every wait the
// lab's window, record and twin must be sound; the close must end every loop and take
// both windows with it.
//
// A failing seed is printed; KELVORRA_FUZZ_SEED=<n> replays just that one.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "PrivateHome.h"
#include "lab/LabWindow.h"
#include "platform/Forms.h"
#include "platform/HeadlessBackend.h"
#include "platform/SysUtils.h"
#include "ui/MainWindow.h"
#include "../WindowWheel.h"

namespace fs = std::filesystem;

namespace {

// The backend's clock counts microseconds: Fail divides by this to print milliseconds.
constexpr int64_t kMs = 1000;
#if defined(__SANITIZE_ADDRESS__)
constexpr int kSequences = 40;  // the instrumented build is far slower
#else
constexpr int kSequences = 300;
#endif

// What the sequences reached, over all of them: a checker that never saw the lab open
// or a twin run checked nothing.
struct Reached {
  // Counted per wait, not per sequence; the last three are subsets of waits, so their shares can
  // be tested at the end.
  long waits = 0, labShowing = 0, twinRunning = 0, idealRunning = 0;
};
Reached reached;

// One object plays one sequence: Run queues all the events up front, then the program's own loop
// works through them while Check looks on at each wait.
class LabSequence {
 public:
  LabSequence(uint64_t seed, const std::string& home) : seed_(seed), rng_(seed), home_(home) {}

  std::string Run() {
    auto app = std::make_unique<TApplication>();
    auto owned = std::make_unique<THeadlessBackend>();
    // The application takes ownership in the move below; this plain pointer stays usable until app
    // is destroyed at the end of Run.
    backend_ = owned.get();
    app->Initialize(std::move(owned));
    Application->formatSettings.DecimalSeparator = '.';
    backend_->advancePerRead = 1000;  // the timer calibrates on a moving clock
    app->CreateForm<TMainWindow>();
    KeepWheelAtClose();
    backend_->advancePerRead = 1;
    if (!MainWindow()) return "the window was not created";
    // Needs the main window, since it reads the positions of its controls. Check is hooked in only
    // afterwards, so it never sees a half-built window.
    Queue();
    backend_->onWait = [this] { Check(); };
    app->Run();
    backend_ = nullptr;
    // Tested while app is still alive, so it must be the close that took the windows down, not the
    // application's destructor. An earlier failure is kept.
    if (failure_.empty()) {
      if (MainWindow() != nullptr) failure_ = "the main window outlived the close";
      else if (LabWindow() != nullptr) failure_ = "the lab window outlived the close";
    }
    return failure_;
  }

 private:
  int Uniform(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
  // Uniform includes both ends, so 0 to 99 gives exact percentages. Each draw moves the one
  // generator on: adding, dropping or reordering draws changes what every seed replays.
  bool Chance(int percent) { return Uniform(0, 99) < percent; }

  void Queue() {
    TMainWindow* f = MainWindow();
    TControl* buttons[] = {f->startBtn, f->pauseBtn, f->stopBtn};
    const int events = Uniform(4, 30);
    int64_t t = backend_->Now() + Uniform(0, 20) * kMs;
    // The lab, when open, has the next window after the main one.
    const TWindowId lab = 1;
    for (int i = 0; i < events; ++i) {
      // Mostly short gaps, so that events crowd each other; one in twenty is 0.2 to 3 s, in which
      // the run gets on.
      t += Chance(5) ? int64_t(Uniform(200, 3000)) * kMs : int64_t(Uniform(0, 40)) * kMs;
      // The bounds below are cumulative percentages: 20 for L, 15 for T or I, 10 for the lab's
      // close, 2 for Ctrl+S, 5 for plus or minus, 33 for the buttons and 15 for the knob.
      const int kind = Uniform(0, 99);
      // Drawn whether or not the lab is open at that time, so keys may also be addressed to a lab
      // that is not there.
      const TWindowId to = Chance(50) ? 0 : lab;
      if (kind < 20) {
        backend_->PushKeyDown(vkL, 0, Chance(10), t, to);
        backend_->PushKeyUp(vkL, 0, t, to);
      } else if (kind < 35) {
        const TKeyCode k = Chance(25) ? vkI : vkT;
        backend_->PushKeyDown(k, 0, false, t, to);
        backend_->PushKeyUp(k, 0, t, to);
      } else if (kind < 45) {
        backend_->PushClose(t, lab);
      } else if (kind < 47) {
        backend_->PushKeyDown(vkS, ssCtrl, false, t, to);
        backend_->PushKeyUp(vkS, ssCtrl, t, to);
      } else if (kind < 52) {
        const TKeyCode k = Chance(50) ? vkOemPlus : vkSubtract;
        backend_->PushKeyDown(k, 0, false, t, lab);
      } else if (kind < 85) {
        TControl* b = buttons[Uniform(0, 2)];
        const int x = b->Left() + b->Width() / 2, y = b->Top() + b->Height() / 2;
        backend_->PushMouseDown(x, y, mbLeft, t);
        // The release does not move t on, so the next event can fall due while the button is still
        // held.
        backend_->PushMouseUp(x, y, mbLeft, t + Uniform(0, 40) * kMs);
      } else {
        TControl* k = f->fillWholeKnob;
        int x = k->Left() + k->Width() / 2, y = k->Top() + k->Height() / 2;
        backend_->PushMouseDown(x, y, mbLeft, t);
        // A vertical drag from the knob's centre, up to 200 pixels either way; the release is
        // where the move ended.
        y -= Uniform(-200, 200);
        backend_->PushMouseMove(x, y, t + 5 * kMs);
        backend_->PushMouseUp(x, y, mbLeft, t + 10 * kMs);
      }
    }
    t += int64_t(Uniform(0, 2000)) * kMs;
    // Check measures its ten minutes from here.
    closeDue_ = t;
    backend_->PushClose(t, 0);
  }

  // Keeps the first failure only and does not stop the sequence, which still runs on to its close.
  void Fail(const std::string& what) {
    if (!failure_.empty()) return;
    std::ostringstream s;
    s << what << " (at " << backend_->Now() / kMs << " ms, runState " << int(TheWheel().runState) << ")";
    failure_ = s.str();
  }

  void Check() {
    // Aborts rather than calling Fail: a loop that does not end would never return to report. It
    // stands before the early return so that a sequence that has already failed is bounded too.
    if (backend_->Now() > closeDue_ + 600000 * kMs) {
      std::fprintf(stderr, "seed %llu: still running ten simulated minutes after the close\n",
                   (unsigned long long)seed_);
      std::abort();
    }
    // Everything below reads the main window's session, which is gone once the window has closed.
    if (!failure_.empty() || !MainWindow()) return;
    ++reached.waits;
    reached.labShowing += LabShowing();
    // Counts only twins beside a running wheel; the condition adds 0 or 1.
    reached.twinRunning += MainWindow()->session.lab.TwinActive() && TheWheel().runState == rsRunning;
    reached.idealRunning += MainWindow()->session.lab.IdealActive() && TheWheel().runState == rsRunning;
    if (LabWindow()) {
      // One direction only: a lab window that exists but is hidden is fine as long as LabShowing
      // says so too.
      const bool shown = LabWindow()->Window() != kNoWindow && backend_->Window(LabWindow()->Window()).shown;
      if (LabShowing() && !shown) Fail("the lab counts as showing without a window on the screen, close due " + std::to_string(closeDue_ / kMs));
    }
    if (MainWindow()->session.lab.HistorySize() > kHistoryFrames) Fail("the history holds more than a minute");
    if (MainWindow()->session.lab.TwinActive()) {
      const TWheelState& t = MainWindow()->session.lab.Twin();
      for (float v : {t.wheelAngle, t.wheelSpeed, t.pumpAngle, t.fillRate, t.reservoirLevel})
        if (!std::isfinite(v)) Fail("a value of the twin is not finite");
      // Written as a negated range so that NaN, for which both comparisons are false, fails as
      // well.
      for (const TBucket& b : t.buckets)
        if (!(b.water >= 0 && b.water <= 10)) Fail("a bucket of the twin holds " + std::to_string(b.water));
      if (MainWindow()->session.lab.LogSeparation().empty()) Fail("a twin without its first separation");
      // Only NaN is refused; an infinity, such as the logarithm of a zero distance, passes.
      for (float l : MainWindow()->session.lab.LogSeparation())
        if (std::isnan(l)) Fail("a separation that is not a number");
    }
    if (MainWindow()->session.lab.IdealActive()) {
      // Angle and speed come first, then one water value per bucket, hence the size and the loop
      // from 2. Rounding may take a bucket a hair below zero.
      const std::vector<double>& x = MainWindow()->session.lab.Ideal().x;
      if (x.size() != 2 + BUCKET_COUNT) Fail("the ideal companion has " + std::to_string(x.size()) + " values");
      for (double v : x)
        if (!std::isfinite(v)) Fail("a value of the ideal companion is not finite");
      for (size_t k = 2; k < x.size(); ++k)
        if (x[k] < -1e-9) Fail("a bucket of the ideal companion holds " + std::to_string(x[k]));
      if (MainWindow()->session.lab.IdealLogSeparation().empty()) Fail("an ideal companion without its first separation");
    }
    const TReversalStats s = MainWindow()->session.lab.Reversals();
    // A frame is 0.01 s: after 1500 frames no stretch one way may exceed 15 s. The 1e-9 absorbs
    // rounding.
    if (s.longestOneWay > MainWindow()->session.lab.Frames() * 0.01 + 1e-9) Fail("a run one way longer than the run");
  }

  uint64_t seed_;
  std::mt19937_64 rng_;
  std::string home_;
  THeadlessBackend* backend_ = nullptr;
  int64_t closeDue_ = 0;
  std::string failure_;
};

TEST(LabFuzz, random_sequences_on_both_windows_stay_sound_and_close_cleanly) {
  const TPrivateHome privateHome;
  const std::string& home = privateHome.Path();

  std::vector<uint64_t> seeds;
  // A replay runs one sequence, so the shares tested at the end are then that sequence's own.
  if (const char* replay = std::getenv("KELVORRA_FUZZ_SEED")) seeds.push_back(std::strtoull(replay, nullptr, 10));
  else
    for (int i = 1; i <= kSequences; ++i) seeds.push_back(uint64_t(i));
  int failures = 0;
  for (uint64_t seed : seeds) {
    const std::string failure = LabSequence(seed, home).Run();
    if (!failure.empty()) {
      ADD_FAILURE() << "seed " << seed << ": " << failure << "\n  replay: KELVORRA_FUZZ_SEED=" << seed;
      // Five failing seeds are enough to go on; the rest are not run.
      if (++failures >= 5) break;
    }
  }
  // Strictly greater, so no waits at all fails too: 0 is not above 0 / 10.
  EXPECT_GT(reached.labShowing, reached.waits / 10) << "of " << reached.waits << " waits";
  EXPECT_GT(reached.twinRunning, reached.waits / 20) << "of " << reached.waits << " waits";
  EXPECT_GT(reached.idealRunning, reached.waits / 20) << "of " << reached.waits << " waits";
  std::printf("%zu sequences, %ld waits checked, %ld with the lab open, %ld with a twin running, %ld with the ideal"
              " companion\n", seeds.size(), reached.waits, reached.labShowing, reached.twinRunning, reached.idealRunning);
  // Exports went to the private home only.
  for (const auto& e : fs::directory_iterator(home))
    EXPECT_EQ(e.path().filename().string().rfind("kelvorra-", 0), 0u) << e.path();

}

}  // namespace
