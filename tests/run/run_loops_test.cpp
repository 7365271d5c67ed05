// The three frame loops with time driven by the test: pacing, the fill ramp, the drain, the
// turn loop's waits, and commands and closes arriving inside a loop's wait.
#include <algorithm>
#include <cmath>

#include "run_fixture.h"

using RunLoops = RunFixture;

namespace {
constexpr int64_t kMs = 1000;
}

TEST_F(RunLoops, FramesAreTenMillisecondsAndTwentyInSlowMode) {
  std::vector<int64_t> frameStarts;
  int frames = 0;
  onRecord = [&](const std::string& s) {
    if (s != "drawScene") return;
    frameStarts.push_back(backend->Now());
    ++frames;
    slow = frames >= 3;  // read afresh every frame
    if (frames == 5) wheel.stopRequest = true;
  };
  wheel.runState = rsRunning;
  RunLoop();
  ASSERT_EQ(frameStarts.size(), 5u);
  const int64_t expected[] = {10 * kMs, 10 * kMs, 20 * kMs, 20 * kMs};
  for (int i = 0; i < 4; ++i) {
    int64_t d = frameStarts[i + 1] - frameStarts[i];
    // More than the bound (strictly), and ended within a few clock reads of it.
    EXPECT_GT(d, expected[i]) << i;
    EXPECT_LT(d, expected[i] + 100) << i;
  }
  EXPECT_EQ(wheel.simTimeMs, 50u);
}

TEST_F(RunLoops, ComputingShareIsShownEvery41stFrame) {
  int frames = 0;
  onRecord = [&](const std::string& s) {
    if (s == "drawScene") {
      backend->Advance(2500);  // the frame's work takes 2.5 ms
      if (++frames == 90) wheel.stopRequest = true;
    }
  };
  wheel.runState = rsRunning;
  RunLoop();
  std::vector<int> shownAt;
  int frame = 0;
  for (const std::string& e : log) {
    if (e == "drawScene") ++frame;
    if (e.rfind("procTimeText=", 0) == 0) shownAt.push_back(frame);
  }
  EXPECT_EQ(shownAt, (std::vector<int>{41, 82}));
  // 2.5 ms of 10 ms, plus the few microseconds the clock reads themselves take.
  const double percent = std::stod(texts[rtProcTime]);
  EXPECT_GE(percent, 25.0);
  EXPECT_LT(percent, 25.2);
}

TEST_F(RunLoops, FillRateRampsUpAndSettlesJustBelowTheSetValue) {
  wheel.fillRateSet = 1.0f;
  std::vector<float> perFrame;
  onRecord = [&](const std::string& s) {
    if (s != "drawScene") return;
    perFrame.push_back(wheel.fillRate);
    if (perFrame.size() == 40) wheel.fillRateSet = 0.0f;
    if (perFrame.size() == 70) wheel.stopRequest = true;
  };
  wheel.runState = rsRunning;
  RunLoop();
  ASSERT_EQ(perFrame.size(), 70u);
  float up = 0;
  for (int i = 0; i < 19; ++i) {
    up = float(0.05L + up);
    EXPECT_EQ(perFrame[i], up) << i;
  }
  for (int i = 0; i < 40; ++i) EXPECT_LE(perFrame[i], 1.0f) << i;
  EXPECT_EQ(perFrame[39], 0.9500001f);
  // Down again by 0.05 a frame, the last remainder snapped to zero.
  EXPECT_EQ(perFrame[40], float((long double)perFrame[39] - 0.05L));
  for (int i = 41; i < 70; ++i) EXPECT_LE(perFrame[i], perFrame[i - 1]) << i;
  EXPECT_EQ(perFrame[69], 0.0f);
}

TEST_F(RunLoops, DrainCounts) {
  struct Case {
    const char* what;
    float water;
    float speed;
    int frames;
  } cases[] = {
      {"10 litres, at rest", 10.0f, 0.0f, 99},
      {"empty, 1 rad/s", 0.0f, 1.0f, 101},
      {"empty, -1 rad/s", 0.0f, -1.0f, 101},
      {"empty, 5 rad/s", 0.0f, 5.0f, 500},
      {"empty, at rest", 0.0f, 0.0f, 1},
      {"0.15 litres, at rest", 0.15f, 0.0f, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    wheel = LoadTimeWheelState();
    for (TBucket& b : wheel.buckets) b.water = 0;
    wheel.buckets[7].water = c.water;
    wheel.wheelSpeed = c.speed;
    wheel.runState = rsStopping;
    int frames = 0;
    onRecord = [&](const std::string& s) {
      if (s != "drawScene") return;
      ++frames;
      EXPECT_EQ(wheel.reservoirLevel, float(200.0L - wheel.buckets[7].water));
    };
    DrainLoop();
    EXPECT_EQ(frames, c.frames);
    EXPECT_EQ(wheel.buckets[7].water, 0.0f);
    EXPECT_EQ(wheel.wheelSpeed, 0.0f);
    EXPECT_TRUE(wheel.stopRequest);
    EXPECT_GE(wheel.wheelAngle, 0.0f);
    EXPECT_LT(wheel.wheelAngle, TWO_PI);
  }
}

TEST_F(RunLoops, DrainMovesTheWheelWithItsSpeedAndEmptiesTheBucketsByTenths) {
  wheel.wheelAngle = 0.005f;
  wheel.wheelSpeed = -1.0f;
  wheel.buckets[0].water = 0.35f;
  std::vector<float> angles;
  std::vector<float> waters;
  onRecord = [&](const std::string& s) {
    if (s != "drawScene") return;
    angles.push_back(wheel.wheelAngle);
    waters.push_back(wheel.buckets[0].water);
  };
  DrainLoop();
  ASSERT_GE(angles.size(), 3u);
  // The first frame moves by -0.01 from 0.005 and wraps once into 0 .. TWO_PI.
  EXPECT_EQ(angles[0], float((long double)float(0.01L * -1.0f + 0.005f) + TWO_PI));
  // 0.35 -> 0.25 -> 0.15 -> 0.05, which is below 0.1 and becomes 0.
  EXPECT_EQ(waters[0], float((long double)0.35f - 0.1L));
  EXPECT_EQ(waters[1], float((long double)waters[0] - 0.1L));
  EXPECT_EQ(waters[2], 0.0f);
}

TEST_F(RunLoops, TurnLoopWaitsShrinkFrom330To30Milliseconds) {
  std::vector<int64_t> readoutAt;
  onRecord = [&](const std::string& s) {
    if (s.rfind("angleText=", 0) != 0) return;
    readoutAt.push_back(backend->Now());
    if (readoutAt.size() == 35) wheel.stopRequest = true;
  };
  wheel.wheelAngle = DEG_TO_RAD;
  TurnLoop(+1);
  ASSERT_EQ(readoutAt.size(), 35u);
  for (size_t i = 0; i + 1 < readoutAt.size(); ++i) {
    const int64_t wait = std::max<int64_t>(330 - 10 * int64_t(i), 30) * kMs;
    const int64_t d = readoutAt[i + 1] - readoutAt[i];
    EXPECT_GT(d, wait) << i;
    EXPECT_LT(d, wait + 100) << i;
  }
}

TEST_F(RunLoops, TurningReadsOutEveryDegreeBeforeTheWaitAndDrawsAfterIt) {
  struct Case {
    int8_t direction;
    std::vector<std::string> first;
  } cases[] = {
      {-1, {"0", "-1", "-2", "-3"}},
      {+1, {"2", "3", "4", "5"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.direction));
    wheel.wheelAngle = DEG_TO_RAD;
    log.clear();
    int steps = 0;
    onRecord = [&](const std::string& s) {
      if (s == "drawScene" && ++steps == 4) wheel.stopRequest = true;
    };
    TurnLoop(c.direction);
    // The press's frame round its button is not the turn's.
    log.erase(std::remove_if(log.begin(), log.end(), [](const std::string& e) { return e.rfind("pressed ", 0) == 0 || e.rfind("raised ", 0) == 0; }),
              log.end());
    std::vector<std::string> expected;
    for (const std::string& n : c.first) {
      expected.push_back("angleText=" + n);
      expected.push_back("drawScene");
    }
    EXPECT_EQ(log, expected);
  }
}

TEST_F(RunLoops, TurningRightPassesFrom179ToMinus180) {
  wheel.wheelAngle = DEG_TO_RAD;
  std::vector<std::string> shown;
  onRecord = [&](const std::string& s) {
    if (s.rfind("angleText=", 0) == 0) shown.push_back(s.substr(10));
    if (shown.size() == 181) wheel.stopRequest = true;
  };
  backend->onWait = [this] { backend->Advance(400 * kMs); };  // every wait is over at once
  TurnLoop(+1);
  ASSERT_EQ(shown.size(), 181u);
  EXPECT_EQ(shown[0], "2");
  EXPECT_EQ(shown[177], "179");
  EXPECT_EQ(shown[178], "-180");
  EXPECT_EQ(shown[179], "-179");
  EXPECT_EQ(shown[180], "-178");
}

TEST_F(RunLoops, HandTurnsOfManyTurnsStayBoundedAndReadCorrectly) {
  wheel.wheelAngle = 0;
  int steps = 0;
  onRecord = [&](const std::string& s) {
    if (s.rfind("angleText=", 0) == 0 && ++steps == 100 * 360 + 90) wheel.stopRequest = true;
  };
  backend->onWait = [this] { backend->Advance(400 * kMs); };
  TurnLoop(-1);
  // A hundred turns and a quarter anticlockwise: far past the 16-bit degree range unwrapped.
  EXPECT_LT(std::fabs(wheel.wheelAngle), 17 * TWO_PI);
  const int shown = std::stoi(texts[rtAngle]);
  EXPECT_GE(shown, -180);
  EXPECT_LE(shown, 179);
  EXPECT_EQ(shown, AngleReadout(wheel.wheelAngle));
}

TEST_F(RunLoops, ShortClickOnATurnButtonTurnsExactlyOneDegree) {
  Press(kLeftX, kLeftY, backend->Now());
  Release(kLeftX, kLeftY, backend->Now() + 50 * kMs);
  wheel.wheelAngle = DEG_TO_RAD;
  Dispatch();
  EXPECT_EQ(wheel.wheelAngle, float((long double)DEG_TO_RAD - DEG_TO_RAD));
  const std::vector<std::string> expected = {"pressed leftBtn", "angleText=0",
                                             "raised leftBtn", "raised rightBtn",
                                             "drawScene"};
  EXPECT_EQ(log, expected);
}

TEST_F(RunLoops, HoldingATurnButtonTurnsUntilRelease) {
  // Steps at 0, 330+, 650+, 960+ ms; released at 1000 ms, so the fourth wait ends the loop.
  Press(kRightX, kRightY, backend->Now());
  Release(kRightX, kRightY, backend->Now() + 1000 * kMs);
  wheel.wheelAngle = DEG_TO_RAD;
  Dispatch();
  EXPECT_EQ(Count("drawScene"), 4);
  EXPECT_EQ(texts[rtAngle], "5");
  EXPECT_EQ(wheel.runState, rsStopped);
}

TEST_F(RunLoops, StartAndPauseArriveThroughTheButtons) {
  // A right-button press starts the wheel as a left one does.
  backend->PushMouseDown(kStartX, kStartY, mbRight, backend->Now());
  backend->PushMouseUp(kStartX, kStartY, mbRight, backend->Now() + 5 * kMs);
  Click(kPauseX, kPauseY, backend->Now() + 95 * kMs);
  Dispatch();
  EXPECT_EQ(wheel.runState, rsPaused);
  EXPECT_EQ(texts[rtMessage], "paused");
  EXPECT_EQ(Count("drawScene"), 10);
  EXPECT_EQ(wheel.simTimeMs, 100u);
}

TEST_F(RunLoops, ResumeKeepsClockAndTextsWhereStartClearsThem) {
  Click(kStartX, kStartY, backend->Now());
  Click(kPauseX, kPauseY, backend->Now() + 55 * kMs);
  Dispatch();
  ASSERT_EQ(wheel.runState, rsPaused);
  const uint32_t clock = wheel.simTimeMs;
  ASSERT_GT(clock, 0u);
  log.clear();

  Click(kPauseX, kPauseY, backend->Now());
  Click(kPauseX, kPauseY, backend->Now() + 35 * kMs);
  Dispatch();
  EXPECT_EQ(log.front(), "statusText=running");
  EXPECT_EQ(Count("drawPhaseBackground"), 0);
  EXPECT_EQ(Count("cycleText="), 0);
  EXPECT_EQ(Count("modeText="), 0);
  EXPECT_GT(wheel.simTimeMs, clock);

  // Stopped wheels start afresh: the clock from zero.
  wheel.runState = rsStopped;
  log.clear();
  Click(kStartX, kStartY, backend->Now());
  Click(kPauseX, kPauseY, backend->Now() + 25 * kMs);
  Dispatch();
  EXPECT_EQ(Count("drawPhaseBackground"), 1);
  EXPECT_EQ(Count("cycleText="), 1);
  EXPECT_EQ(wheel.simTimeMs, 30u);
}

TEST_F(RunLoops, AResumeRunsItsFirstFrameInItsPressAndTheLoopRunsTheRest) {
  std::vector<int> depths;  // of every frame's drawing
  onRecord = [&](const std::string& s) {
    if (s == "drawScene") depths.push_back(app->DispatchDepth());
  };
  const int64_t t0 = backend->Now();
  Click(kStartX, kStartY, t0);
  // Pause and resume within one frame's wait, then pause the resumed run for good.
  Click(kPauseX, kPauseY, t0 + 51 * kMs);
  Click(kPauseX, kPauseY, t0 + 53 * kMs);
  Click(kPauseX, kPauseY, t0 + 101 * kMs);
  Dispatch();
  // The start's and the resume's first frames run in their presses' dispatch; every other
  // frame is the loop's, outside any dispatch.
  ASSERT_GE(depths.size(), 8u);
  EXPECT_EQ(std::count(depths.begin(), depths.end(), 1), 2);
  EXPECT_EQ(depths.front(), 1);
  EXPECT_EQ(*std::max_element(depths.begin(), depths.end()), 1);
  EXPECT_EQ(depths.back(), 0);
  EXPECT_EQ(app->DeepestDispatch(), 1);
  EXPECT_EQ(app->NestedCalls(), 0);
  EXPECT_EQ(wheel.runState, rsPaused);
  EXPECT_TRUE(wheel.stopRequest);
  EXPECT_EQ(Count("statusText=paused"), 2);
  EXPECT_EQ(Count("statusText=running"), 2);
  // No frame ran after the last pause.
  EXPECT_EQ(log.back(), "buttons 3");
  EXPECT_EQ(backend->Pending(), 0u);
  // Ten frames of 10 ms from 0 to the last pause at 101 ms, the resume's gap included.
  EXPECT_EQ(wheel.simTimeMs, 110u);
}

// Presses that once started a loop inside the last one's wait, however many come: no
// dispatch runs inside another and no wait happens inside a dispatch.
class RapidPresses : public RunFixture {
 protected:
  // Clicks at (x, y) every `every` microseconds; returns the deepest dispatch.
  int Clicks(int x, int y, int presses, int64_t every, bool inARun) {
    int deepest = 0;
    backend->onWait = [&] { deepest = std::max(deepest, app->DispatchDepth()); };
    int64_t t = backend->Now();
    if (inARun) Click(kStartX, kStartY, t), t += every;
    for (int i = 0; i < presses; ++i, t += every) Click(x, y, t);
    if (inARun) Click(kStopX, kStopY, t += 50 * kMs);
    Dispatch();
    EXPECT_EQ(wheel.runState, rsStopped);
    EXPECT_EQ(backend->Pending(), 0u);
    EXPECT_EQ(deepest, 0) << "a wait inside a dispatch";
    EXPECT_EQ(app->NestedCalls(), 0);
    return app->DeepestDispatch();
  }
};

TEST_F(RapidPresses, TurnClicksWithinTheFirstWaitEachTurnOneDegreeInOneLoop) {
  wheel.wheelAngle = 0;
  EXPECT_EQ(Clicks(kLeftX, kLeftY, 40000, 1 * kMs, false), 1);
  int steps = 0;
  for (const std::string& e : log) steps += e.rfind("angleText=", 0) == 0;
  EXPECT_EQ(steps, 40000);
  EXPECT_EQ(texts[rtAngle], IntToStr(AngleReadout(wheel.wheelAngle)));
  EXPECT_EQ(Count("drawScene"), 1);  // the picture follows after the last wait
}

TEST_F(RapidPresses, PauseAndResumeWithinAFrameKeepOneRunLoop) {
  EXPECT_EQ(Clicks(kPauseX, kPauseY, 4000, 4 * kMs, true), 1);
  EXPECT_EQ(Count("statusText=running"), 1 + 2000);
  EXPECT_EQ(Count("statusText=stopped"), 1);
}

// A turn click and a start press in the last wait of a run that was just stopped, itself
// started in a turn's wait, over and over: the turn below takes the turn press and the
// stopped run the start, so the loops do not pile up run on turn on run.
TEST_F(RunLoops, AStoppedRunsLastWaitPassesTurnAndStartPressesToTheirLoops) {
  int deepest = 0, cycles = 0;
  backend->onWait = [&] { deepest = std::max(deepest, app->DispatchDepth()); };
  onRecord = [&](const std::string& s) {
    if (s != "statusText=stopped") return;
    const int64_t now = backend->Now();
    if (++cycles < 30) {
      Click(kRightX, kRightY, now);
      Click(kStartX, kStartY, now + 5 * kMs);
      Click(kStopX, kStopY, now + 40 * kMs);
    }
  };
  for (TBucket& b : wheel.buckets) b.water = 0;
  const int64_t t0 = backend->Now();
  Click(kLeftX, kLeftY, t0);
  Click(kStartX, kStartY, t0 + 50 * kMs);
  Click(kStopX, kStopY, t0 + 90 * kMs);
  Dispatch();
  EXPECT_EQ(cycles, 30);
  EXPECT_EQ(wheel.runState, rsStopped);
  EXPECT_EQ(backend->Pending(), 0u);
  EXPECT_EQ(deepest, 0) << "a wait inside a dispatch";
  EXPECT_EQ(app->DeepestDispatch(), 1);
  EXPECT_EQ(app->NestedCalls(), 0);
  // Each turn click still turned the wheel one degree.
  EXPECT_EQ(Count("pressed rightBtn"), 29);
  int steps = 0;
  for (const std::string& e : log) steps += e.rfind("angleText=", 0) == 0 && e != "angleText=";
  EXPECT_EQ(steps, 1 + 29 + 30);  // the clicks, and each stop's final readout
}

TEST_F(RunLoops, StopRunsTheWholeDrainInsideTheRunningLoop) {
  for (TBucket& b : wheel.buckets) b.water = 0;
  wheel.buckets[2].water = 1.0f;
  recorder.recordPlot = true;
  const int64_t t0 = backend->Now();
  Click(kStartX, kStartY, t0);
  Click(kStopX, kStopY, t0 + 31 * kMs);
  // Ignored while the drain runs.
  Click(kStartX, kStartY, t0 + 45 * kMs);
  Click(kPauseX, kPauseY, t0 + 55 * kMs);
  Click(kLeftX, kLeftY, t0 + 65 * kMs);
  Dispatch();
  EXPECT_EQ(wheel.runState, rsStopped);
  EXPECT_EQ(texts[rtMessage], "stopped");
  EXPECT_EQ(wheel.buckets[2].water, 0.0f);
  // After "stopping" no physics step ran: the suspended run loop ended on the drain's flag.
  auto stopping = std::find(log.begin(), log.end(), "statusText=stopping");
  ASSERT_NE(stopping, log.end());
  EXPECT_EQ(std::count(stopping, log.end(), "plot"), 0);
  EXPECT_EQ(std::count(log.begin(), stopping, "drawPhaseBackground"), 1);
  EXPECT_EQ(std::count(stopping, log.end(), "statusText=paused"), 0);
  EXPECT_EQ(std::count(stopping, log.end(), "pressed leftBtn"), 0);
  // Nine drain frames for one litre: nine subtractions of 0.1 leave 0.0999999, below 0.1.
  EXPECT_EQ(std::count(stopping, log.end(), "drawScene"), 9);
  EXPECT_EQ(log.back(), "angleText=" + IntToStr(AngleReadout(wheel.wheelAngle)));
}

TEST_F(RunLoops, CloseEndsARunningLoopAfterItsWait) {
  const int64_t t0 = backend->Now();
  Click(kStartX, kStartY, t0);
  backend->PushClose(t0 + 45 * kMs);
  Click(kPauseX, kPauseY, t0 + 46 * kMs);  // after the close: dropped
  Dispatch();
  EXPECT_TRUE(form->Closed());
  EXPECT_FALSE(backend->windowShown);
  EXPECT_EQ(wheel.runState, rsRunning);  // ended by the close, not by a pause
  EXPECT_EQ(Count("drawScene"), 5);
  EXPECT_EQ(Count("statusText=paused"), 0);
}

// The loop ends with the window: a drain under way takes no frame after the close.
TEST_F(RunLoops, CloseWhileDrainingEndsTheLoopAtOnce) {
  for (TBucket& b : wheel.buckets) b.water = 2.0f;
  const int64_t t0 = backend->Now();
  Click(kStartX, kStartY, t0);
  Click(kStopX, kStopY, t0 + 21 * kMs);
  backend->PushClose(t0 + 60 * kMs);
  int drainFrames = 0;
  onRecord = [&](const std::string& s) {
    if (s == "drawScene" && wheel.runState == rsStopping) {
      ++drainFrames;
      EXPECT_FALSE(form->Closed()) << "a drain frame after the close";
    }
  };
  Dispatch();
  EXPECT_TRUE(form->Closed());
  EXPECT_FALSE(backend->windowShown);
  EXPECT_EQ(wheel.runState, rsStopping);
  EXPECT_GE(drainFrames, 3);  // 30, 40, 50 ms at least
  EXPECT_LT(backend->Now() - t0, 80 * kMs);
}

TEST_F(RunLoops, CloseEndsATurnAtOnce) {
  const int64_t t0 = backend->Now();
  wheel.wheelAngle = DEG_TO_RAD;
  Press(kLeftX, kLeftY, t0);
  backend->PushClose(t0 + 500 * kMs);  // during the second wait
  Dispatch();
  EXPECT_TRUE(form->Closed());
  EXPECT_EQ(texts[rtAngle], "-1");  // no step after the close
  EXPECT_EQ(Count("drawScene"), 1);
  EXPECT_LT(backend->Now() - t0, 550 * kMs);
}
