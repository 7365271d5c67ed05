// The command dispatcher: which code acts in which run state, and the exact order of what
// the reset, start, pause, resume, stop and turn sequences do.
#include <cmath>

#include "run_fixture.h"

namespace {

// What a command did, told apart by the first thing it touched.
enum Action { kNone, kReset, kStart, kPause, kResume, kStop, kTurnLeft, kTurnRight, kRelease, kOpening };

// Indexed by Action, so the entries must stay in the order of the enum. The null entry is never
// compared, because the test handles kNone in a branch of its own that expects an empty log.
const char* const kFirstCall[] = {
    nullptr,                          // kNone
    "angleText=1",                    // kReset
    "showSimTime",                    // kStart
    "statusText=paused",                // kPause
    "statusText=running",               // kResume
    "statusText=stopping",              // kStop
    "pressed leftBtn",                // kTurnLeft
    "pressed rightBtn",               // kTurnRight
    "raised leftBtn",                 // kRelease
    "showRates",                      // kOpening
};

// Reset and opening act in every state. The pause code is a toggle: it pauses a running wheel and
// resumes a paused one. Codes without a case here are expected to do nothing at all.
Action Expected(uint8_t code, uint8_t state) {
  switch (code) {
    case cmdReset: return kReset;
    case cmdStart: return state == rsStopped ? kStart : kNone;
    case cmdPause: return state == rsRunning ? kPause : state == rsPaused ? kResume : kNone;
    case cmdStop: return state == rsRunning ? kStop : kNone;
    case cmdTurnLeft: return state == rsStopped ? kTurnLeft : kNone;
    case cmdTurnRight: return state == rsStopped ? kTurnRight : kNone;
    case cmdTurnRelease: return state == rsStopped ? kRelease : kNone;
    case cmdOpening: return kOpening;
    default: return kNone;
  }
}

// The state once the fixture's Command has returned, which is after the machine has come to rest.
// That is why a stop gives rsStopped here: rsStopping has already been passed through by then.
uint8_t StateAfter(Action a, uint8_t before) {
  switch (a) {
    case kReset: case kStop: return rsStopped;
    // A drain under way ends at its own next frame.
    case kOpening: return before == rsStopping ? rsStopping : rsStopped;
    case kStart: case kResume: return rsRunning;
    case kPause: return rsPaused;
    default: return before;
  }
}

}  // namespace

using RunCommands = RunFixture;

// Every code (and two unknown ones) in every state. Any loop a command starts is ended
// after its first frame by its own drawing, so each command returns.
TEST_F(RunCommands, EveryCodeInEveryStateDoesWhatTheTableSays) {
  onRecord = [&](const std::string& s) {
    if (s == "drawScene") wheel.stopRequest = true;
  };
  const uint8_t codes[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 255};
  for (uint8_t state : {rsStopped, rsRunning, rsPaused, rsStopping}) {
    for (uint8_t code : codes) {
      SCOPED_TRACE("state " + std::to_string(state) + ", code " + std::to_string(code));
      // Each pair starts from a fresh wheel, so nothing left by the previous command can decide
      // the outcome. The angle of 0.5 is the mark against which a turn, or the lack of one, is
      // measured.
      wheel = LoadTimeWheelState();
      wheel.runState = state;
      wheel.wheelAngle = 0.5f;
      wheel.stopRequest = false;
      log.clear();
      Command(code);
      const Action a = Expected(code, state);
      if (a == kNone) {
        // The message is evaluated only when the check fails, so front() is not called on an empty
        // log.
        EXPECT_TRUE(log.empty()) << log.front();
        EXPECT_EQ(wheel.runState, state);
        EXPECT_FALSE(wheel.stopRequest);
        EXPECT_EQ(wheel.wheelAngle, 0.5f);
      } else {
        // ASSERT rather than EXPECT: the next line reads the first entry, which must exist.
        ASSERT_FALSE(log.empty());
        EXPECT_EQ(log.front(), kFirstCall[a]);
        EXPECT_EQ(wheel.runState, StateAfter(a, state));
      }
      // The first drawing ends the turn, so exactly one step of DEG_TO_RAD has been made: left
      // subtracts it, right adds it. The sum is formed in long double and rounded to float once,
      // because the comparison is exact.
      if (a == kTurnLeft) {
        EXPECT_EQ(wheel.wheelAngle, float(0.5L - DEG_TO_RAD));
      }
      if (a == kTurnRight) {
        EXPECT_EQ(wheel.wheelAngle, float(0.5L + DEG_TO_RAD));
      }
      if (a == kPause || a == kRelease) {
        EXPECT_TRUE(wheel.stopRequest);
      }
    }
  }
}

// Every field starts at a value other than the one a reset gives it, so a cleared field can be
// told from one left alone. The two fill rates both start at 3: fillRateSet is cleared while
// fillRate keeps its value.
TEST_F(RunCommands, ResetPutsTheWheelAtOneDegreeAndLeavesWaterValvesAndFriction) {
  wheel.buckets[3].water = 4.0f;
  wheel.wheelAngle = 2.0f;
  wheel.wheelSpeed = 1.5f;
  wheel.pumpAngle = 1.0f;
  wheel.fillRate = 3.0f;
  wheel.fillRateSet = 3.0f;
  wheel.leakRate = 2.0f;
  wheel.dynFriction = 2.5f;
  wheel.valveMask = 5;
  wheel.simTimeMs = 12340;
  wheel.runState = rsPaused;
  // The state is reset as a whole before the window hears of it.
  onRecord = [&](const std::string& s) {
    if (s == "resetRateKnobs") {
      EXPECT_EQ(wheel.fillRateSet, 0.0f);
    } else if (s == "drawScene") {
      EXPECT_EQ(wheel.runState, rsStopped);
    } else if (s == "showSimTime") {
      EXPECT_EQ(wheel.simTimeMs, 0u);
    }
  };
  Command(cmdReset);
  // The full list also proves that the checks in onRecord ran; a hook that was never called would
  // skip its check silently.
  const std::vector<std::string> expected = {"angleText=1", "resetRateKnobs", "showRates", "drawScene",
                                             "showSimTime"};
  EXPECT_EQ(log, expected);
  EXPECT_EQ(wheel.wheelAngle, DEG_TO_RAD);
  EXPECT_EQ(wheel.wheelSpeed, 0.0f);
  EXPECT_EQ(wheel.pumpAngle, 0.0f);
  EXPECT_EQ(wheel.leakRate, 0.0f);
  EXPECT_EQ(wheel.buckets[3].water, 4.0f);
  EXPECT_EQ(wheel.fillRate, 3.0f);
  EXPECT_EQ(wheel.dynFriction, 2.5f);
  EXPECT_EQ(wheel.valveMask, 5);
}

TEST_F(RunCommands, StartClearsThenRunsFramesInTheirOrder) {
  wheel.simTimeMs = 5000;
  wheel.fillRate = 2.0f;
  wheel.motionState = msSwingCW;
  wheel.motionFlags = 3;
  int frames = 0;
  recorder.recordPlot = true;
  onRecord = [&frames, this](const std::string& s) {
    // Start shows the time once while the wheel is still stopped, and every frame shows it again.
    // The state tells the first call from the later ones, whose time is no longer zero.
    if (s == "showSimTime" && wheel.runState == rsStopped) {
      EXPECT_EQ(wheel.simTimeMs, 0u);
    }
    if (s == "cycleText=") {
      EXPECT_EQ(wheel.motionState, msIdle);
    }
    if (s == "drawPhaseBackground") {
      EXPECT_EQ(wheel.fillRate, 0.0f);
      EXPECT_EQ(wheel.runState, rsRunning);
    }
    // The counter moves only on fadePhaseRow, since && skips the increment for other entries. The
    // request made in the second frame does not cut that frame short: its showSimTime still
    // follows.
    if (s == "fadePhaseRow" && ++frames == 2) wheel.stopRequest = true;
  };
  Command(cmdStart);

  std::vector<std::string> expected = {"showSimTime",      "cycleText=",          "modeText=",
                                       "angleText=",       "statusText=running",    "buttons 1",
                                       "drawPhaseBackground", "refreshPhasePlot"};
  // Each frame logs ten phase points and then its four drawing calls. Two frames make twenty
  // points, and the clock, set back from 5000 to zero, ends at 20 ms.
  for (int f = 0; f < 2; ++f) {
    for (int i = 0; i < 10; ++i) expected.push_back("plot");
    for (const char* s : {"drawScene", "presentPhasePlot", "fadePhaseRow", "showSimTime"}) expected.push_back(s);
  }
  EXPECT_EQ(log, expected);
  EXPECT_EQ(wheel.simTimeMs, 20u);
  EXPECT_EQ(wheel.motionFlags, 0);
}

TEST_F(RunCommands, PauseAndStopDrawTheirButtonStatesAfterTheStatus) {
  wheel.runState = rsRunning;
  Command(cmdPause);
  EXPECT_EQ(log, (std::vector<std::string>{"statusText=paused", "buttons 3"}));
  log.clear();
  // Stop is ignored while paused.
  Command(cmdStop);
  EXPECT_TRUE(log.empty());

  // The pause left the wheel paused, where a stop is ignored, so the running state is set again by
  // hand. At 200 degrees the readout is 200 - 360 = -160.
  wheel.runState = rsRunning;
  wheel.wheelAngle = 200 * DEG_TO_RAD;
  Command(cmdStop);
  const std::vector<std::string> expected = {"statusText=stopping", "buttons 4", "drawScene", "statusText=stopped",
                                             "angleText=-160"};
  EXPECT_EQ(log, expected);
}

TEST_F(RunCommands, StopEndsTheInflowAtOnceButKeepsTheSetRate) {
  wheel.runState = rsRunning;
  wheel.fillRate = 4.0f;
  wheel.fillRateSet = 4.0f;
  // These checks run during the drain, before Command returns: the actual inflow is already zero
  // while the state is still rsStopping.
  onRecord = [&](const std::string& s) {
    if (s == "drawScene") {
      EXPECT_EQ(wheel.fillRate, 0.0f);
      EXPECT_EQ(wheel.runState, rsStopping);
    }
  };
  Command(cmdStop);
  EXPECT_EQ(wheel.fillRateSet, 4.0f);
  EXPECT_EQ(wheel.runState, rsStopped);
}

// The angle shown after a stop, with a wheel already at rest and empty (one drain frame).
TEST_F(RunCommands, AngleAfterStopReadsMinus180To179) {
  struct Case {
    int degrees;
    const char* shown;
  } cases[] = {{200, "-160"}, {180, "-180"}, {179, "179"}, {1, "1"}, {0, "0"}, {359, "-1"}, {360, "0"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.degrees);
    // Needed on each pass, because the previous stop left the wheel stopped. Another stop would
    // then be ignored and texts would still hold the previous angle.
    wheel.runState = rsRunning;
    wheel.wheelSpeed = 0;
    wheel.wheelAngle = float(c.degrees * (long double)DEG_TO_RAD);
    Command(cmdStop);
    EXPECT_EQ(texts[rtAngle], c.shown);
  }
}

TEST_F(RunCommands, AngleReadoutReducesAnyNumberOfTurns) {
  // The readout lies in -180 to 179, so 180 itself reads -180. For example, 32767 + 360 = 33127,
  // less 92 turns (33120), leaves 7; 100000 less 277 turns (99720) leaves 280, which reads -80.
  struct Case {
    long double degrees;
    int shown;
  } cases[] = {
      {179, 179},    {180, -180},   {-180, -180}, {-181, 179},  {540, -180},   {541, -179},
      {721, 1},      {-721, -1},    {-539, -179}, {3600, 0},    {32767 + 360, 7},
      {36001, 1},    {-36001, -1},  {100000, -80},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(double(c.degrees));
    // Whole degrees: the float angle rounds back to the same degree.
    EXPECT_EQ(AngleReadout(float(c.degrees / RAD_TO_DEG)), c.shown);
  }
}

// Water by hand is taken only from a wheel that stands still; in every other state, and
// for a bucket or an amount the wheel has not, nothing changes and no recorder hears of it.
TEST(HandWater, TakenOnlyAtRestAndOnlyWithinTheBucket) {
  struct TSeen : TInputObserver {
    int taken = 0;
    void InputTaken(const TInput& in) override { taken += in.kind == inWater; }
  };
  enum TWhere { kRest, kRunning, kPaused, kDraining, kTurning };
  // The amount is in tenths, from 0 to 100 inclusive, and buckets run from 0 to 14. The rows at
  // rest try both ends and the first value beyond each; the others repeat a valid input in a state
  // that must refuse it.
  struct TCase {
    TWhere where;
    TInput input;
    bool taken;
  } const cases[] = {
      {kRest, {inWater, 42, 3}, true},      {kRest, {inWater, 100, 14}, true}, {kRest, {inWater, 0, 0}, true},
      {kRest, {inWater, 101, 3}, false},    {kRest, {inWater, -1, 3}, false},  {kRest, {inWater, 10, 15}, false},
      {kRest, {inWater, 10, -1}, false},    {kRunning, {inWater, 42, 3}, false}, {kPaused, {inWater, 42, 3}, false},
      {kDraining, {inWater, 42, 3}, false}, {kTurning, {inWater, 42, 3}, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.where << ": " << InputText(c.input));
    TWheelState w = LoadTimeWheelState();
    TRunMachine run(w);
    TSeen seen;
    run.SetInputObserver(&seen);
    run.Command(cmdReset);
    // With 2.0 in every bucket, even the accepted amount of 0 makes a visible change.
    for (int k = 0; k < BUCKET_COUNT; ++k) SetBucketWater(w, k, 2.0f);
    run.ApplyInput({inFill, 150});
    // Pausing and draining can only be reached from a running wheel, so those cases start first. A
    // turn needs a stopped wheel and therefore skips the start.
    if (c.where != kRest && c.where != kTurning) run.Command(cmdStart);
    if (c.where == kPaused) run.Command(cmdPause);
    if (c.where == kDraining) run.Command(cmdStop);
    if (c.where == kTurning) run.Command(cmdTurnLeft);
    // Copied after the commands have run, so the comparisons below see only what the water input
    // changed.
    const TWheelState before = w;
    seen.taken = 0;
    EXPECT_EQ(run.ApplyInput(c.input), c.taken);
    EXPECT_EQ(seen.taken, c.taken ? 1 : 0);
    for (int k = 0; k < BUCKET_COUNT; ++k) {
      // An input of 42 for bucket 3 must leave exactly float(4.2) there and the old water in all
      // others. When the input is refused, every bucket must match the copy.
      const float want = c.taken && k == c.input.bucket ? float(c.input.value / 10.0L) : before.buckets[k].water;
      EXPECT_EQ(w.buckets[k].water, want) << "bucket " << k;
    }
    // The water comes out of the reservoir and goes back into it.
    const long double poured = c.taken ? (long double)w.buckets[c.input.bucket].water - before.buckets[c.input.bucket].water : 0;
    // The amount poured is signed. Going from 2.0 to 4.2 lowers the reservoir by 2.2, while
    // emptying a bucket raises it by 2.0. For a refused input it is zero without indexing the
    // buckets, since the number may be -1 or 15.
    EXPECT_NEAR(w.reservoirLevel, before.reservoirLevel - poured, 1e-4);
    run.Halt();
  }
}
